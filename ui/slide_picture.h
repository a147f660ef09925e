// The check of a slide's bytes before they reach the picture decoder: only
// whole PNG and JPEG pictures of bounded sides (and, for a JPEG, of a bounded
// number of scans) are decoded. Portable: tested natively, also against the
// platform's real decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Neither side of a picture may be longer than this many pixels.
constexpr std::uint32_t kMaxSlideSide = 2048;
// A JPEG may have at most this many scans. Each scan is one more pass of the
// decoder over every block of its components, however few bytes it takes:
// 2 MiB hold over 120,000 scans of a few bytes, about 8 minutes of decoding
// at 2048x2048 pixels (libjpeg-turbo, about 4 ms a scan, measured natively).
// Encoders write one scan (baseline) or about ten (libjpeg's progression
// writes 10 for colour, 6 for grey); 100 leaves room for any scan script an
// encoder chooses and keeps the worst picture at about 0.4 s.
constexpr std::uint32_t kMaxSlideScans = 100;

enum class PictureFormat { kUnknown, kPng, kJpeg };

// What the first bytes of a picture say about it, read without decoding it.
struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;  // by its signature
  bool readable = false;  // its header was found and gives non-zero sides
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The picture's last part is there: a PNG's chunks lead within the bytes
  // to its IEND chunk, a JPEG's markers and scans to its end-of-image marker.
  bool whole = false;
  std::uint32_t scans = 0;  // a JPEG's start-of-scan markers up to its end
};

// Reads the signature and the header of a PNG (its IHDR chunk, the only one)
// or a JPEG (its one SOFn frame header), and walks the whole picture as a
// decoder reads it: a PNG's chunks by their lengths, a JPEG's markers with
// their fill bytes, segments and entropy-coded data (stuffed bytes, restart
// markers) to its end, counting its scans. What a decoder would read
// otherwise makes the header unreadable: a second IHDR or frame header,
// bytes or an unknown marker where a marker belongs, a JPEG table or header
// whose length disagrees with its content, a frame of a kind other than
// baseline, extended or progressive Huffman coding. Sides are those of the
// largest header seen, also of a refused one. Never reads outside the length
// given.
PictureHeader ReadPictureHeader(const char* data, std::size_t length);

// Empty when the bytes may go to the picture decoder: a whole, readable PNG
// or JPEG of at most kMaxSlideSide pixels on each side and, for a JPEG, at
// most kMaxSlideScans scans. Otherwise why not, in words for the trace.
std::string SlidePictureProblem(const std::string& bytes);

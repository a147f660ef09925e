// The slideshow's list file ("wf.ini") and its address. Portable: the reader
// and the arithmetic are tested natively, the fetching is ScreenshotManager's.
//
// The list is INI text in UTF-8 (a byte-order mark is skipped). In section
// "SCREENSHOTS" (names in any case): "NumScreenshots", the count of pictures;
// "ScreenshotInterval", optional, seconds per picture; "Screenshot0",
// "Screenshot1", ... their absolute URLs.
//
// The list and the pictures come from the network, often over plain HTTP,
// into an elevated process; the limits below keep what reaches the picture
// decoder to two well-known formats of a bounded size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// The leading decimal digits of text (no sign, no leading blank) as an
// unsigned 32-bit value that wraps on overflow; 0 when text is null or does
// not begin with a digit.
std::uint32_t ParseDigits(const wchar_t* text);

// Seconds per slide as ticks of the dialog's 150 ms timer, rounded to the
// nearest: 3 gives 20, 5 gives 33, 1 gives 7.
std::uint32_t SecondsToTicks(std::uint32_t seconds);

// At most this many picture addresses are taken from a list.
constexpr std::size_t kMaxSlides = 20;
// A picture's body is cut off beyond this many bytes, and the picture skipped.
constexpr std::uint32_t kMaxSlideBytes = 2u * 1024u * 1024u;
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

struct SlideList {
  std::uint32_t pictureCount = 0;     // as the list says
  bool hasInterval = false;           // "ScreenshotInterval" present
  std::uint32_t intervalTicks = 0;    // its value in ticks
  std::vector<std::wstring> pictureUrls;  // in list order
};

// Reads a list file's bytes. kFailed when the INI reader rejects them (the
// list is then empty); otherwise 0. The URLs are those of "Screenshot0" up to
// the count, taken as a signed number (2147483648 or more gives none), and
// end at the first number that has no key: a count beyond the keys present
// adds no empty addresses. No more than kMaxSlides are taken; the rest are
// left out with a trace line.
Result ReadSlideList(const std::string& body, SlideList& list);

// The list's address: marketing base (ending in "/marketing/3/"), the
// edition up to its first NUL, "/", the language code, "/wf.ini". A code that
// cannot be narrowed leaves its part empty.
std::string MakeScreenshotListUrl(const std::string& marketingBase, const std::string& edition,
                                  const std::wstring& languageCode);

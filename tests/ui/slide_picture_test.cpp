/*
 * Small builders assemble PNG and JPEG byte strings piece by piece, and two tests feed them to
 * ReadPictureHeader and SlidePictureProblem. The first test runs a table of accepted, oversized,
 * damaged and foreign pictures, and compares the format, the sides and the reason for refusal. The
 * second cuts one whole picture of each format at every shorter length and expects a refusal each
 * time. The string constants are built from one another at start-up, so a constant has to stand
 * below those it uses.
 */
#include "ui/slide_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pictures built byte by byte: only their structure matters to the header
// reader, so the checksums and the pixel data are stand-ins.
std::string Big16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Most significant byte first, as both formats store their numbers: 621 becomes 00 00 02 6D. Big16
// keeps just the low 16 bits of its argument, so a JPEG side or segment length above 65535 would
// be silently cut.
std::string Big32(std::uint32_t v) { return Big16(v >> 16) + Big16(v & 0xFFFF); }

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The length field counts the data alone, not the type or the four bytes at the end, so a chunk
// takes 12 bytes more than its data.
std::string PngChunk(const std::string& type, const std::string& data) {
  return Big32(static_cast<std::uint32_t>(data.size())) + type + data + "crc!";
}
// IHDR data is 13 bytes: two sides of 4 and five more, whose explicit count keeps the zeros that
// would otherwise end the literal. Signature and chunk together are 8 + 25 = 33 bytes, the offset
// at which the case with a second IHDR cuts a picture to append its remaining chunks.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  return kPngSignature + PngChunk("IHDR", Big32(width) + Big32(height) + std::string("\x08\x02\0\0\0", 5));
}
// For any sides this is 74 bytes: 33 of header, 29 of IDAT and 12 of IEND. Cutting 20 from the end
// thus removes IEND and reaches 8 bytes into IDAT.
std::string Png(std::uint32_t width, std::uint32_t height) {
  return PngHeader(width, height) + PngChunk("IDAT", "compressed pixels") + PngChunk("IEND", "");
}

// Unlike a PNG length, this one includes its own two bytes but not the marker: a payload of 14
// gives a length of 16 and 18 bytes in all. A length below 2 is therefore impossible here, and the
// case that needs one spells its bytes out.
std::string Segment(unsigned char marker, const std::string& payload) {
  return std::string("\xFF") + static_cast<char>(marker) + Big16(static_cast<std::uint32_t>(payload.size() + 2)) +
         payload;
}
// JPEG stores the height before the width, the reverse of PNG, so swapping the two here would go
// unnoticed in the square cases and show in those such as 640x480. The last four bytes describe a
// single colour component.
std::string Frame(unsigned char marker, std::uint32_t width, std::uint32_t height) {
  return Segment(marker, "\x08" + Big16(height) + Big16(width) + std::string("\x01\x01\x11\x00", 4));
}
// The scan data holds a stuffed FF 00 and a restart marker FF D3, neither of which ends the scan.
// The literal is split after \x00 and \xD3 because the letters c and d that follow are hex digits
// and would be taken into the escape.
const std::string kScan = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
                          std::string("entropy\xFF\x00" "coded\xFF\xD3" "data", 20);
const std::string kEnd("\xFF\xD9", 2);
// Segments go before the one scan, so cases with several scans, or with a scan before the frame,
// join their parts by hand.
std::string Jpeg(const std::string& segments) { return std::string("\xFF\xD8", 2) + segments + kScan + kEnd; }
const std::string kApp0 = Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
// A Huffman table whose bytes would read as sides of 4096 if it were taken
// for a frame header: 16 counts (two of 16 codes) and their 32 values.
const std::string kTable =
    Segment(0xC4, std::string("\x00\x10\x00\x10\x00", 5) + std::string(12, '\0') + std::string(32, '\x01'));
// Marker, length and 6 bytes of payload make 10, which leaves out the scan data so that a case can
// supply its own.
const std::string kScanHeader = kScan.substr(0, 10);
// 0xFF 0x00 and a length over bytes: a walk that takes them for a segment
// skips the bytes; a decoder skips the two and reads the bytes.
std::string Hiding(const std::string& bytes) {
  // The length spans exactly the hidden bytes, so a walk that trusts it lands on the next real
  // segment and sees nothing odd.
  return std::string("\xFF\x00", 2) + Big16(static_cast<std::uint32_t>(bytes.size() + 2)) + bytes;
}
std::string Scans(int count) {
  std::string scans;
  for (int i = 0; i < count; ++i) scans += kScan;
  return scans;
}

// Format and sides are what ReadPictureHeader must report even for a refused picture, so a refused
// row can still carry nonzero sides. The problem is checked separately, against
// SlidePictureProblem.
struct PictureCase {
  const char* name;
  std::string bytes;
  PictureFormat format;
  std::uint32_t width, height;
  const char* problem;  // "" when accepted, else a word of the reason
};

// Limits are tested on both sides of the edge: 2048 passes and 2049 fails, 100 scans pass and 101
// fail. Damaged rows keep the recognised format, while kUnknown is for bytes whose opening
// signature does not match or is incomplete.
TEST(SlidePicture, OnlyWholePngAndJpegOfBoundedSidesAreAccepted) {
  const std::string png = Png(621, 388);
  // A length close to 2^32 catches offset arithmetic in 32 bits: 33 + 12 + 0xFFFFFFF0 wraps to 29,
  // which would look like a position inside the picture.
  std::string bigChunk = PngHeader(10, 10) + Big32(0xFFFFFFF0u) + "IDAT";
  // The bytes end exactly where a chunk ends, so no chunk runs past them and just the absence of
  // IEND tells that the picture is cut.
  std::string pngWithoutIend = PngHeader(10, 10) + PngChunk("IDAT", "pixels");
  const PictureCase cases[] = {
      {"PNG", png, PictureFormat::kPng, 621, 388, ""},
      {"PNG at the limit", Png(2048, 2048), PictureFormat::kPng, 2048, 2048, ""},
      {"PNG one pixel too wide", Png(2049, 10), PictureFormat::kPng, 2049, 10, "more than 2048x2048"},
      {"PNG one pixel too high", Png(10, 2049), PictureFormat::kPng, 10, 2049, "more than 2048x2048"},
      {"PNG of 30000x30000", Png(30000, 30000), PictureFormat::kPng, 30000, 30000, "30000x30000"},
      {"PNG of 2^32-1 pixels a side", Png(0xFFFFFFFFu, 0xFFFFFFFFu), PictureFormat::kPng, 0xFFFFFFFFu,
       0xFFFFFFFFu, "more than"},
      {"PNG without width", Png(0, 10), PictureFormat::kPng, 0, 10, "readable header"},
      {"PNG signature only", kPngSignature + " but nothing after", PictureFormat::kPng, 0, 0, "readable header"},
      {"PNG whose first chunk is no IHDR",
       kPngSignature + PngChunk("IDAT", std::string(13, 'x')) + PngChunk("IEND", ""), PictureFormat::kPng, 0, 0,
       "readable header"},
      {"PNG cut in its data", png.substr(0, png.size() - 20), PictureFormat::kPng, 621, 388, "cut short"},
      {"PNG without IEND", pngWithoutIend, PictureFormat::kPng, 10, 10, "cut short"},
      {"PNG chunk longer than anything", bigChunk + std::string(100, 'x'), PictureFormat::kPng, 10, 10,
       "cut short"},
      {"JPEG", Jpeg(kApp0 + kTable + Frame(0xC0, 640, 480)), PictureFormat::kJpeg, 640, 480, ""},
      {"progressive JPEG at the limit", Jpeg(Frame(0xC2, 2048, 2048)), PictureFormat::kJpeg, 2048, 2048, ""},
      {"JPEG with fill bytes", Jpeg(kApp0 + "\xFF\xFF" + Frame(0xC1, 8, 8)), PictureFormat::kJpeg, 8, 8, ""},
      {"progressive JPEG too wide", Jpeg(Frame(0xC2, 3000, 100)), PictureFormat::kJpeg, 3000, 100, "3000x100"},
      {"JPEG too high", Jpeg(Frame(0xC0, 100, 2049)), PictureFormat::kJpeg, 100, 2049, "more than"},
      {"JPEG of 65535x65535", Jpeg(Frame(0xC0, 65535, 65535)), PictureFormat::kJpeg, 65535, 65535, "more than"},
      {"JPEG whose second frame is too large", Jpeg(Frame(0xC0, 8, 8) + Frame(0xC3, 4096, 8)),
       PictureFormat::kJpeg, 4096, 8, "more than"},
      {"JPEG with its height given later", Jpeg(Frame(0xC0, 640, 0)), PictureFormat::kJpeg, 0, 0,
       "readable header"},
      {"JPEG without a frame header", Jpeg(kApp0 + kTable), PictureFormat::kJpeg, 0, 0, "readable header"},
      // A decoder skips 0xFF 0x00 where a marker belongs and reads on: the
      // 4096x4096 frame is the one it decodes.
      {"JPEG with FF 00 after its start",
       "\xFF\xD8" + Hiding(Frame(0xC0, 4096, 4096)) + Jpeg(Frame(0xC0, 8, 8)).substr(2), PictureFormat::kJpeg, 0,
       0, "readable header"},
      {"JPEG with FF 00 between segments", Jpeg(kApp0 + Hiding(Frame(0xC0, 4096, 4096)) + Frame(0xC0, 8, 8)),
       PictureFormat::kJpeg, 0, 0, "readable header"},
      {"JPEG with an unknown marker", Jpeg(Segment(0x02, "xx") + Frame(0xC0, 8, 8)), PictureFormat::kJpeg, 0, 0,
       "readable header"},
      {"JPEG with a restart marker between segments", Jpeg(Frame(0xC0, 8, 8) + "\xFF\xD0"), PictureFormat::kJpeg,
       8, 8, "readable header"},
      {"JPEG with a table longer than its content",
       Jpeg(Segment(0xC4, std::string(20, '\0')) + Frame(0xC0, 8, 8)), PictureFormat::kJpeg, 0, 0,
       "readable header"},
      {"JPEG with a frame header after its first scan",
       std::string("\xFF\xD8", 2) + Frame(0xC2, 8, 8) + kScan + Frame(0xC2, 8, 8) + kScan + kEnd,
       PictureFormat::kJpeg, 8, 8, "readable header"},
      {"arithmetic-coded JPEG", Jpeg(Frame(0xC9, 8, 8)), PictureFormat::kJpeg, 8, 8, "readable header"},
      {"JPEG whose scan comes before its frame",
       std::string("\xFF\xD8", 2) + kScan + Frame(0xC0, 8, 8) + kScan + kEnd, PictureFormat::kJpeg, 0, 0,
       "readable header"},
      {"JPEG whose end is in a later segment",
       std::string("\xFF\xD8", 2) + Frame(0xC2, 8, 8) + kScan +
           Segment(0xFE, std::string("\xFF\xD9", 2) + std::string(40, 'x')).substr(0, 20),
       PictureFormat::kJpeg, 8, 8, "cut short"},
      {"JPEG with fill bytes and stuffed bytes after them in its scan",
       std::string("\xFF\xD8", 2) + Frame(0xC0, 8, 8) + kScanHeader +
           std::string("a\xFF\xFF\x00"
                       "b\xFF\xFF\xD9",
                       9),
       PictureFormat::kJpeg, 8, 8, ""},
      {"JPEG of 100 scans", std::string("\xFF\xD8", 2) + Frame(0xC2, 8, 8) + Scans(100) + kEnd,
       PictureFormat::kJpeg, 8, 8, ""},
      {"JPEG of 101 scans", std::string("\xFF\xD8", 2) + Frame(0xC2, 8, 8) + Scans(101) + kEnd,
       PictureFormat::kJpeg, 8, 8, "101 scans, more than 100"},
      {"PNG with a second IHDR",
       PngHeader(10, 10) + PngChunk("IHDR", std::string(13, '\0')) + Png(10, 10).substr(33), PictureFormat::kPng,
       10, 10, "readable header"},
      {"JPEG without its end", Jpeg(Frame(0xC0, 64, 48)).substr(0, Jpeg(Frame(0xC0, 64, 48)).size() - 2),
       PictureFormat::kJpeg, 64, 48, "cut short"},
      {"JPEG segment beyond the bytes", std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6) + "short",
       PictureFormat::kJpeg, 0, 0, "readable header"},
      {"JPEG segment length below 2",
       std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + Frame(0xC0, 8, 8) + kScan + kEnd, PictureFormat::kJpeg, 0, 0,
       "readable header"},
      {"JPEG ending before its scan", std::string("\xFF\xD8", 2) + Frame(0xC0, 8, 8) + kEnd, PictureFormat::kJpeg,
       8, 8, "readable header"},
      {"JPEG with bytes where a marker belongs",
       std::string("\xFF\xD8", 2) + Frame(0xC0, 8, 8) + "xx" + kScan + kEnd, PictureFormat::kJpeg, 8, 8,
       "readable header"},
      {"EMF", std::string("\x01\0\0\0\x6c\0\0\0", 8) + std::string(32, '\0') + " EMF" + std::string(64, '\0'),
       PictureFormat::kUnknown, 0, 0, "neither PNG nor JPEG"},
      {"placeable WMF", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0'), PictureFormat::kUnknown, 0, 0,
       "neither"},
      {"TIFF, Intel order", std::string("II*\0\x08\0\0\0", 8) + std::string(40, '\0'), PictureFormat::kUnknown, 0,
       0, "neither"},
      {"TIFF, Motorola order", std::string("MM\0*\0\0\0\x08", 8) + std::string(40, '\0'), PictureFormat::kUnknown,
       0, 0, "neither"},
      {"GIF", "GIF89a" + std::string(40, '\0'), PictureFormat::kUnknown, 0, 0, "neither"},
      {"BMP", "BM" + std::string(60, '\0'), PictureFormat::kUnknown, 0, 0, "neither"},
      {"ICO", std::string("\0\0\x01\0\x01\0", 6) + std::string(40, '\0'), PictureFormat::kUnknown, 0, 0,
       "neither"},
      {"JPEG signature without a marker after it", std::string("\xFF\xD8\x00", 3), PictureFormat::kUnknown, 0, 0,
       "neither"},
      {"PNG signature one byte short", kPngSignature.substr(0, 7), PictureFormat::kUnknown, 0, 0, "neither"},
      {"empty", "", PictureFormat::kUnknown, 0, 0, "neither"},
  };
  for (const PictureCase& c : cases) {
    const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.format, header.format) << c.name;
    EXPECT_EQ(c.width, header.width) << c.name;
    EXPECT_EQ(c.height, header.height) << c.name;
    const std::string problem = SlidePictureProblem(c.bytes);
    // An accepted picture needs its own branch: searching for "" succeeds in any string, so the
    // find below would let every reason pass.
    if (*c.problem == '\0') {
      EXPECT_EQ("", problem) << c.name;
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.name << ": " << problem;
    }
  }
  // The size is nonzero on purpose: a check of the size alone would go on to read through the null
  // pointer.
  EXPECT_EQ(PictureFormat::kUnknown, ReadPictureHeader(nullptr, 100).format);
}

// Every shorter prefix of a whole picture is refused, and none is read beyond
// its end: each prefix is a copy of its own, so that the sanitizer sees a read
// past it.
TEST(SlidePicture, EveryPrefixOfAWholePictureIsRefused) {
  for (const std::string& whole : {Png(621, 388), Jpeg(kApp0 + kTable + Frame(0xC2, 640, 480))}) {
    // Stops the test if the whole picture is refused, since refusing its prefixes would then prove
    // nothing.
    ASSERT_EQ("", SlidePictureProblem(whole));
    for (std::size_t length = 0; length < whole.size(); ++length) {
      // The block has exactly length bytes, and for length 0 it is still a valid pointer that must
      // not be read.
      std::unique_ptr<char[]> prefix(new char[length]);
      std::copy(whole.data(), whole.data() + length, prefix.get());
      EXPECT_FALSE(ReadPictureHeader(prefix.get(), length).whole) << length << " of " << whole.size();
      // This checks the verdict alone; a std::string keeps a terminator after its last character,
      // so reading one byte too far would stay inside its buffer.
      EXPECT_NE("", SlidePictureProblem(whole.substr(0, length))) << length << " of " << whole.size();
    }
  }
}

}  // namespace

// The slide picture check against real decoders (libjpeg-turbo and libpng):
// pictures made by their encoders, then bent the ways a hostile server would
// bend them. Whatever the check accepts, the decoder reads at the sides the
// check saw and to its end without a complaint; what the check refuses is
// shown to matter where the decoder reads it otherwise.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/slide_list.h"
#include "ui/slide_picture.h"

namespace {

// ---------------------------------------------------------------- libjpeg

// Errors jump back to the caller's setjmp; warnings are kept by code.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::vector<int>* warnings;
};
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<JpegErrors*>(info->err)->warnings->push_back(info->err->msg_code);
}
void Quiet(JpegErrors& errors, std::vector<int>* warnings) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorExit;
  errors.manager.emit_message = JpegMessage;
  errors.warnings = warnings;
}

struct JpegOptions {
  int width = 64, height = 48, components = 3;
  bool progressive = false;
  std::vector<jpeg_scan_info> script;  // a progression of its own when not empty
  int restartRows = 0;
  bool optimize = false;
  bool flat = false;  // one grey level: small at any size
};

// Only POD locals between setjmp and the calls that may jump.
bool EncodeJpegInto(const JpegOptions& o, unsigned char** out, unsigned long* size, std::vector<int>* warnings) {
  jpeg_compress_struct info;
  JpegErrors errors;
  Quiet(errors, warnings);
  info.err = &errors.manager;
  jpeg_create_compress(&info);
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_mem_dest(&info, out, size);
  info.image_width = o.width;
  info.image_height = o.height;
  info.input_components = o.components;
  info.in_color_space = o.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  if (o.progressive) jpeg_simple_progression(&info);
  if (!o.script.empty()) {
    info.scan_info = o.script.data();
    info.num_scans = static_cast<int>(o.script.size());
  }
  info.restart_in_rows = o.restartRows;
  info.optimize_coding = o.optimize ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  JSAMPARRAY row =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, o.width * o.components, 1);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < o.width * o.components; ++x)
      row[0][x] = static_cast<JSAMPLE>(o.flat ? 128 : (x * 7 + info.next_scanline * 3) & 0xFF);
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

std::string EncodeJpeg(const JpegOptions& o) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<int> warnings;
  std::string bytes;
  if (EncodeJpegInto(o, &out, &size, &warnings)) bytes.assign(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

struct Decoded {
  bool ok = false;  // read to its end, every row
  std::uint32_t width = 0, height = 0;
  std::vector<int> warnings;  // libjpeg's codes; libpng's count as one
};

bool DecodeJpegInto(const std::string& bytes, Decoded& d) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  Quiet(errors, &d.warnings);
  info.err = &errors.manager;
  jpeg_create_decompress(&info);
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  d.width = info.image_width;
  d.height = info.image_height;
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

Decoded DecodeJpeg(const std::string& bytes) {
  Decoded d;
  d.ok = DecodeJpegInto(bytes, d);
  return d;
}

// The parts of an encoder's JPEG in order: SOI, each marker segment, each
// scan with its entropy-coded data, EOI. Only for the encoder's own output.
std::vector<std::string> Parts(const std::string& jpeg) {
  std::vector<std::string> parts = {jpeg.substr(0, 2)};
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  for (std::size_t i = 2; i + 1 < jpeg.size();) {
    const unsigned char marker = at(i + 1);
    std::size_t end = i + 2;
    if (marker != 0xD9) end += (std::size_t{at(i + 2)} << 8) | at(i + 3);
    if (marker == 0xDA)
      while (!(at(end) == 0xFF && at(end + 1) != 0 && (at(end + 1) < 0xD0 || at(end + 1) > 0xD7))) ++end;
    parts.push_back(jpeg.substr(i, end - i));
    i = end;
  }
  return parts;
}
std::string Join(const std::vector<std::string>& parts, std::size_t from = 0,
                 std::size_t to = std::string::npos) {
  std::string joined;
  for (std::size_t i = from; i < parts.size() && i < to; ++i) joined += parts[i];
  return joined;
}
unsigned char MarkerOf(const std::string& part) { return static_cast<unsigned char>(part[1]); }
std::size_t FirstOf(const std::vector<std::string>& parts, unsigned char marker) {
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (MarkerOf(parts[i]) == marker) return i;
  return parts.size();
}

std::string Big16(std::size_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Segment(unsigned char marker, const std::string& payload) {
  return std::string("\xFF") + static_cast<char>(marker) + Big16(payload.size() + 2) + payload;
}
// A frame header part with other sides.
std::string Resized(std::string frame, std::size_t width, std::size_t height) {
  frame.replace(5, 2, Big16(height));
  frame.replace(7, 2, Big16(width));
  return frame;
}

// A grey progression of DC, then AC coefficient by coefficient, first
// passes and refinements: any number of scans up to 191 that a decoder
// reads without a complaint.
std::vector<jpeg_scan_info> GreyScans(std::size_t count) {
  std::vector<jpeg_scan_info> scans;
  auto add = [&](int ss, int se, int ah, int al) {
    if (scans.size() < count) scans.push_back(jpeg_scan_info{1, {0, 0, 0, 0}, ss, se, ah, al});
  };
  add(0, 0, 0, 1);
  for (int k = 1; k <= 63; ++k) add(k, k, 0, 2);
  add(0, 0, 1, 0);
  for (int k = 1; k <= 63; ++k) add(k, k, 2, 1);
  for (int k = 1; k <= 63; ++k) add(k, k, 1, 0);
  return scans;
}

// A flat 2048x2048 progressive JPEG whose last AC scan (a few bytes: one
// end-of-band run covers every block) is repeated until the picture is
// 2 MiB: a decoder passes over all blocks once for each.
std::string ManyScans(std::size_t* scanCount) {
  JpegOptions o;
  o.width = o.height = 2048;
  o.components = 1;
  o.flat = true;
  o.progressive = true;
  const std::vector<std::string> parts = Parts(EncodeJpeg(o));
  const std::string& repeated = parts[parts.size() - 2];
  std::string picture = Join(parts, 0, parts.size() - 1);
  *scanCount = 0;
  for (const std::string& part : parts) *scanCount += MarkerOf(part) == 0xDA;
  for (; picture.size() + repeated.size() + 2 <= kMaxSlideBytes; ++*scanCount) picture += repeated;
  return picture + parts.back();
}

// A start of image, then 0xFF 0x00 and a length: a walk that takes the
// bytes for a segment skips what follows; a decoder skips the two bytes and
// finds the whole 4096x4096 picture inside, then an 8x8 one where the walk
// reads on.
std::string HiddenFrame() {
  JpegOptions large;
  large.width = large.height = 4096;
  large.components = 1;
  large.flat = true;
  large.optimize = true;
  large.script = {jpeg_scan_info{1, {0, 0, 0, 0}, 0, 0, 0, 0}, jpeg_scan_info{1, {0, 0, 0, 0}, 1, 63, 0, 0}};
  const std::string hidden = EncodeJpeg(large).substr(2);
  JpegOptions small;
  small.width = small.height = 8;
  small.components = 1;
  return std::string("\xFF\xD8\xFF\x00", 4) + Big16(hidden.size() + 2) + hidden + EncodeJpeg(small).substr(2);
}

// ---------------------------------------------------------------- libpng

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
void PngFlush(png_structp) {}

bool EncodePngInto(std::uint32_t width, std::uint32_t height, bool interlaced, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_bytep row = static_cast<png_bytep>(png_malloc(png, width));
  for (int pass = 0; pass < passes; ++pass)
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<png_byte>(x ^ y);
      png_write_row(png, row);
    }
  png_free(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string EncodePng(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
  std::string bytes;
  if (!EncodePngInto(width, height, interlaced, &bytes)) bytes.clear();
  return bytes;
}

Decoded DecodePng(const std::string& bytes) {
  Decoded d;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return d;
  d.width = image.width;
  d.height = image.height;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  if ((image.warning_or_error & PNG_IMAGE_WARNING) != 0) d.warnings.push_back(0);
  png_image_free(&image);
  return d;
}

// A PNG chunk with its checksum, as libpng would write it.
std::string PngChunk(const std::string& type, const std::string& data) {
  auto big32 = [](std::uint32_t v) { return Big16(v >> 16) + Big16(v & 0xFFFF); };
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return big32(static_cast<std::uint32_t>(data.size())) + body + big32(crc);
}

// ---------------------------------------------------------------- the table

// What the decoder makes of a refused picture.
enum class Then {
  kComplains,  // it fails, or reads it only with a warning
  kReadsAs,    // it reads these sides (others than the walk's, or too large)
  kUnchecked,  // refused only to be safe, or too slow to decode here
};

struct Case {
  std::string name;
  std::string bytes;
  const char* problem;  // "" when the check accepts it, else a word of the reason
  Then then = Then::kComplains;
  std::uint32_t decodedWidth = 0, decodedHeight = 0;  // for kReadsAs
};

void Check(const Case& c, Decoded (*decode)(const std::string&)) {
  const std::string problem = SlidePictureProblem(c.bytes);
  const PictureHeader header = ReadPictureHeader(c.bytes.data(), c.bytes.size());
  if (*c.problem == '\0') {
    EXPECT_EQ("", problem) << c.name;
  } else {
    EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.name << ": " << problem;
  }
  if (!problem.empty() && c.then == Then::kUnchecked) return;
  const Decoded decoded = decode(c.bytes);
  if (problem.empty()) {
    EXPECT_TRUE(decoded.ok) << c.name << ": accepted, but the decoder fails on it";
    EXPECT_EQ(header.width, decoded.width) << c.name;
    EXPECT_EQ(header.height, decoded.height) << c.name;
    EXPECT_TRUE(decoded.warnings.empty())
        << c.name << ": accepted, but the decoder complains (" << decoded.warnings.size() << ")";
  } else if (c.then == Then::kReadsAs) {
    EXPECT_EQ(c.decodedWidth, decoded.width) << c.name;
    EXPECT_EQ(c.decodedHeight, decoded.height) << c.name;
  } else {
    EXPECT_TRUE(!decoded.ok || !decoded.warnings.empty()) << c.name << ": the decoder reads it cleanly";
  }
}

std::vector<std::string> Mapped(std::vector<std::string> parts, std::size_t index, const std::string& part) {
  parts[index] = part;
  return parts;
}
std::vector<std::string> Inserted(std::vector<std::string> parts, std::size_t index, const std::string& part) {
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(index), part);
  return parts;
}

TEST(SlidePictureDecoders, WhatTheJpegCheckAcceptsTheDecoderReadsWholeAtTheSameSize) {
  JpegOptions colour;
  const std::string baseline = EncodeJpeg(colour);
  colour.progressive = true;
  const std::string progressive = EncodeJpeg(colour);
  JpegOptions restarts;
  restarts.restartRows = 1;
  JpegOptions limit;
  limit.width = limit.height = 2048;
  limit.flat = true;
  limit.progressive = true;
  JpegOptions grey;
  grey.components = 1;
  grey.script = GreyScans(kMaxSlideScans);
  const std::string most = EncodeJpeg(grey);
  grey.script = GreyScans(kMaxSlideScans + 1);
  const std::string tooMany = EncodeJpeg(grey);
  std::size_t manyCount = 0;
  const std::string many = ManyScans(&manyCount);
  for (const std::string* made : {&baseline, &progressive, &most, &tooMany, &many}) ASSERT_FALSE(made->empty());
  ASSERT_LE(many.size(), kMaxSlideBytes);
  ASSERT_GT(manyCount, 100000u);

  const std::vector<std::string> parts = Parts(baseline), steps = Parts(progressive);
  const std::size_t frame = FirstOf(parts, 0xC0), scan = FirstOf(parts, 0xDA), table = FirstOf(parts, 0xC4);
  const std::size_t secondScan = FirstOf(steps, 0xDA) + 1;
  std::vector<std::string> filled = {parts[0]};
  for (std::size_t i = 1; i < parts.size(); ++i) filled.push_back(std::string("\xFF\xFF\xFF", 3) + parts[i]);
  const std::string hidingTable = parts[table].substr(0, 2) +
                                  Big16(parts[table].size() - 2 + parts[frame].size()) + parts[table].substr(4) +
                                  Resized(parts[frame], 4096, 4096);
  const std::string cut =
      Join(steps, 0, secondScan) + Segment(0xFE, std::string("end \xFF\xD9 here", 11) + std::string(100, 'x'));
  const std::string& scanData = parts[scan];

  const Case cases[] = {
      {"baseline", baseline, ""},
      {"progressive, 10 scans", progressive, ""},
      {"restart markers in the scan", EncodeJpeg(restarts), ""},
      {"fill bytes before every marker", Join(filled), ""},
      {"an APP segment and a comment holding FF D9 and FF 00",
       Join(Inserted(Inserted(parts, 1, Segment(0xE5, std::string("\xFF\xD9\xFF\x00\xFF\xC0", 6))), scan + 1,
                     Segment(0xFE, std::string("\xFF\xD9 \xFF\xC0 \x10\x00", 8)))),
       ""},
      {"progressive 2048x2048", EncodeJpeg(limit), ""},
      {"progressive of " + std::to_string(kMaxSlideScans) + " scans", most, ""},
      {"progressive of " + std::to_string(kMaxSlideScans + 1) + " scans", tooMany, "scans, more than",
       Then::kUnchecked},
      {"2 MiB progressive 2048x2048 of " + std::to_string(manyCount) + " scans", many, "scans, more than",
       Then::kUnchecked},
      {"FF 00 after the start hiding a 4096x4096 frame", HiddenFrame(), "readable header", Then::kReadsAs, 4096,
       4096},
      {"cut short after a comment holding FF D9", cut.substr(0, cut.size() - 50), "cut short"},
      {"cut in its scan", Join(parts, 0, scan) + scanData.substr(0, scanData.size() / 2), "cut short"},
      {"cut before its end", baseline.substr(0, baseline.size() - 2), "cut short"},
      {"bytes where a marker belongs", Join(Inserted(parts, frame, "\x12\x34")), "readable header"},
      {"a Huffman table longer than its tables, hiding a 4096x4096 frame",
       Join(Mapped(parts, table, hidingTable)), "readable header"},
      {"a second frame header", Join(Inserted(parts, scan, Resized(parts[frame], 64, 4000))), "more than"},
      {"a frame header after the first scan",
       Join(Inserted(steps, secondScan, Resized(steps[FirstOf(steps, 0xC2)], 64, 48))), "readable header"},
      {"a restart marker between segments", Join(Inserted(parts, scan, "\xFF\xD3")), "readable header",
       Then::kUnchecked},
      {"a lossless frame", Join(Mapped(parts, frame, "\xFF\xC3" + parts[frame].substr(2))), "readable header"},
      {"an end before any scan", Join(parts, 0, scan) + parts.back(), "readable header"},
  };
  for (const Case& c : cases) Check(c, DecodeJpeg);
  EXPECT_EQ(10u, ReadPictureHeader(progressive.data(), progressive.size()).scans);
  EXPECT_EQ(manyCount, ReadPictureHeader(many.data(), many.size()).scans);
}

TEST(SlidePictureDecoders, WhatThePngCheckAcceptsTheDecoderReadsWholeAtTheSameSize) {
  const std::string png = EncodePng(64, 48);
  ASSERT_FALSE(png.empty());
  const std::size_t afterHeader = 8 + 25;
  const std::string second = PngChunk("IHDR", std::string("\0\0\x10\0\0\0\x10\0\x08\0\0\0\0", 13));
  const std::string text =
      PngChunk("tEXt", std::string("Comment\0", 8) + std::string(8, 'x') +
                           std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12) + std::string(200, 'y'));
  const Case cases[] = {
      {"PNG", png, ""},
      {"interlaced PNG", EncodePng(64, 48, true), ""},
      {"PNG 2048x2048", EncodePng(2048, 2048), ""},
      {"PNG 2049x1", EncodePng(2049, 1), "more than", Then::kReadsAs, 2049, 1},
      {"a second IHDR of 4096x4096", png.substr(0, afterHeader) + second + png.substr(afterHeader),
       "readable header"},
      {"cut in its data", png.substr(0, png.size() - 20), "cut short"},
      {"cut short after a chunk holding IEND", png.substr(0, afterHeader) + text.substr(0, text.size() - 150),
       "cut short"},
  };
  for (const Case& c : cases) Check(c, DecodePng);
}

}  // namespace

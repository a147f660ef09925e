#include "ui/slide_picture.h"

#include <algorithm>

namespace {

// A view of the bytes that answers every read outside them with "no".
class Bytes {
 public:
  Bytes(const char* start, std::size_t byteCount) : data(start), length(start != nullptr ? byteCount : 0) {}
  std::size_t Size() const { return length; }
  bool Has(std::size_t at, std::size_t count) const { return at <= length && count <= length - at; }
  std::uint8_t At(std::size_t at) const { return static_cast<std::uint8_t>(data[at]); }
  bool Equals(std::size_t at, const char* text, std::size_t count) const {
    return Has(at, count) && std::equal(text, text + count, data + at);
  }
  std::uint32_t Big16(std::size_t at) const { return (std::uint32_t{At(at)} << 8) | At(at + 1); }
  std::uint32_t Big32(std::size_t at) const { return (Big16(at) << 16) | Big16(at + 2); }

 private:
  const char* data;
  std::size_t length;
};

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kPngSignatureSize = 8;
constexpr std::uint32_t kPngIhdrSize = 13;
constexpr std::uint32_t kPngMaxChunk = 0x7FFFFFFFu;

// Signature, then chunks of a length, a type, the data and a checksum; the
// first is IHDR (width, height, ...), the last IEND.
void ReadPng(const Bytes& bytes, PictureHeader& header) {
  header.format = PictureFormat::kPng;
  const std::size_t ihdr = kPngSignatureSize;
  if (!bytes.Has(ihdr, 8 + kPngIhdrSize + 4) || bytes.Big32(ihdr) != kPngIhdrSize ||
      !bytes.Equals(ihdr + 4, "IHDR", 4))
    return;
  header.width = bytes.Big32(ihdr + 8);
  header.height = bytes.Big32(ihdr + 12);
  header.readable = header.width != 0 && header.height != 0;
  for (std::size_t at = ihdr; bytes.Has(at, 8);) {
    const std::uint32_t size = bytes.Big32(at);
    if (size > kPngMaxChunk || !bytes.Has(at + 8, std::size_t{size} + 4)) return;
    if (at != ihdr && bytes.Equals(at + 4, "IHDR", 4)) {
      header.readable = false;  // decoders differ on which one counts
      return;
    }
    if (bytes.Equals(at + 4, "IEND", 4)) {
      header.whole = true;
      return;
    }
    at += 12 + std::size_t{size};
  }
}

// The JPEG walk reads the markers as a decoder does (libjpeg's jdmarker.c is
// the reference) and refuses whatever a decoder would read otherwise or only
// with a complaint: bytes where a marker belongs (a decoder skips them and
// reads on, so a frame header could hide in what looks like a segment's
// payload), a marker it does not know, a second frame header, a table or a
// header whose length disagrees with its content. So the frame header seen
// is the one decoded, and the end of image found is the decoder's end.
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kQuantTables = 0xDB;
constexpr std::uint8_t kRestartInterval = 0xDD;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kComment = 0xFE;

bool IsFrameHeader(std::uint8_t marker) {
  // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != kHuffmanTables && marker != 0xC8 && marker != 0xCC;
}
// Baseline, extended sequential and progressive, Huffman coded: what every
// decoder of the platform reads. Lossless, hierarchical and arithmetic coded
// frames are refused.
bool IsDecodedFrame(std::uint8_t marker) { return marker >= 0xC0 && marker <= 0xC2; }
bool IsSkipped(std::uint8_t marker) { return (marker >= 0xE0 && marker <= 0xEF) || marker == kComment; }
// The markers a decoder reads a length after; of the others, where a marker
// belongs, only EOI is taken.
bool IsSegment(std::uint8_t marker) {
  return IsFrameHeader(marker) || IsSkipped(marker) || marker == kStartOfScan || marker == kHuffmanTables ||
         marker == kQuantTables || marker == kRestartInterval;
}
// In entropy-coded data 0xFF 0x00 is a stuffed 0xFF and 0xFF 0xD0-0xD7 a
// restart marker; any other marker ends the data.
bool StaysInData(std::uint8_t marker) { return marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7); }

class JpegWalk {
 public:
  JpegWalk(const Bytes& source, PictureHeader& result) : bytes(source), header(result) {}
  void Run();

 private:
  enum class Step { kOn, kEnd, kFault };
  Step Next();
  Step Segment(std::uint8_t marker, std::size_t size);
  Step Frame(std::uint8_t marker, std::size_t size);
  Step Scan(std::size_t size);
  bool TablesFit(std::uint8_t marker, std::size_t size) const;
  bool SkipEntropyData();

  const Bytes& bytes;
  PictureHeader& header;
  std::size_t at = 2;  // after SOI
  std::uint32_t frames = 0;
};

void JpegWalk::Run() {
  header.format = PictureFormat::kJpeg;
  Step step = Step::kOn;
  while (step == Step::kOn) step = Next();
  if (step == Step::kFault) header.readable = false;
}

// One marker where the data says one belongs: 0xFF, fill bytes 0xFF, the
// marker, and but for SOI and EOI a length that counts itself. kEnd when the
// bytes end or the image does.
JpegWalk::Step JpegWalk::Next() {
  if (!bytes.Has(at, 1)) return Step::kEnd;
  if (bytes.At(at) != 0xFF) return Step::kFault;
  while (bytes.Has(at, 2) && bytes.At(at + 1) == 0xFF) ++at;
  if (!bytes.Has(at, 2)) return Step::kEnd;
  const std::uint8_t marker = bytes.At(at + 1);
  at += 2;
  if (marker == kEndOfImage) {
    header.whole = header.scans != 0;
    return header.whole ? Step::kEnd : Step::kFault;
  }
  if (!IsSegment(marker)) return Step::kFault;
  if (!bytes.Has(at, 2)) return Step::kEnd;
  const std::size_t size = bytes.Big16(at);
  if (size < 2) return Step::kFault;
  if (!bytes.Has(at, size)) return Step::kEnd;
  return Segment(marker, size);
}

JpegWalk::Step JpegWalk::Segment(std::uint8_t marker, std::size_t size) {
  if (IsFrameHeader(marker)) return Frame(marker, size);
  if (marker == kStartOfScan) return Scan(size);
  const bool fits = IsSkipped(marker) || (marker == kRestartInterval && size == 4) || TablesFit(marker, size);
  if (!fits) return Step::kFault;
  at += size;
  return Step::kOn;
}

// Precision, height, width, the component count and three bytes a component.
JpegWalk::Step JpegWalk::Frame(std::uint8_t marker, std::size_t size) {
  if (size < 8) return Step::kFault;
  const std::uint32_t height = bytes.Big16(at + 3), width = bytes.Big16(at + 5);
  if (width == 0 || height == 0) return Step::kFault;  // a height given later (DNL) is not taken
  header.width = std::max(header.width, width);
  header.height = std::max(header.height, height);
  const std::size_t components = bytes.At(at + 7);
  if (!IsDecodedFrame(marker) || ++frames > 1 || header.scans != 0 || components == 0 ||
      size != 8 + 3 * components)
    return Step::kFault;
  at += size;
  return Step::kOn;
}

// The component count, two bytes a component, three of the spectral
// selection; then the entropy-coded data up to the next marker.
JpegWalk::Step JpegWalk::Scan(std::size_t size) {
  if (frames == 0 || size < 8) return Step::kFault;
  const std::size_t components = bytes.At(at + 2);
  if (components > 4 || size != 6 + 2 * components) return Step::kFault;
  ++header.scans;
  header.readable = true;
  at += size;
  return SkipEntropyData() ? Step::kOn : Step::kEnd;
}

// DQT: tables of a precision and index byte and 64 or 128 values. DHT:
// tables of a class and index byte, 16 counts, and as many values as they add
// up to. They fill the segment exactly.
bool JpegWalk::TablesFit(std::uint8_t marker, std::size_t size) const {
  const std::size_t end = at + size;
  for (std::size_t table = at + 2; table != end;) {
    const std::uint8_t kind = bytes.At(table) >> 4, index = bytes.At(table) & 0x0F;
    if (kind > 1 || index > 3) return false;
    std::size_t length = 1 + (kind == 1 ? 128 : 64);
    if (marker == kHuffmanTables) {
      if (end - table < 17) return false;
      length = 17;
      for (std::size_t i = 1; i <= 16; ++i) length += bytes.At(table + i);
      if (length > 17 + 256) return false;
    }
    if (end - table < length) return false;
    table += length;
  }
  return true;
}

// Leaves at on the marker that ends the data (on the last of its fill
// bytes); false when the bytes end first.
bool JpegWalk::SkipEntropyData() {
  for (; bytes.Has(at, 1); ++at) {
    if (bytes.At(at) != 0xFF) continue;
    std::size_t marker = at;
    while (bytes.Has(marker, 2) && bytes.At(marker + 1) == 0xFF) ++marker;
    if (!bytes.Has(marker, 2)) return false;
    if (!StaysInData(bytes.At(marker + 1))) {
      at = marker;
      return true;
    }
    at = marker + 1;
  }
  return false;
}

}  // namespace

PictureHeader ReadPictureHeader(const char* data, std::size_t length) {
  const Bytes bytes(data, length);
  PictureHeader header;
  if (bytes.Equals(0, kPngSignature, kPngSignatureSize)) {
    ReadPng(bytes, header);
  } else if (bytes.Has(0, 3) && bytes.At(0) == 0xFF && bytes.At(1) == kStartOfImage && bytes.At(2) == 0xFF) {
    JpegWalk(bytes, header).Run();
  }
  return header;
}

std::string SlidePictureProblem(const std::string& bytes) {
  const PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (header.format == PictureFormat::kUnknown) return "neither PNG nor JPEG";
  const char* format = header.format == PictureFormat::kPng ? "PNG" : "JPEG";
  if (header.width > kMaxSlideSide || header.height > kMaxSlideSide)
    return std::string(format) + " of " + std::to_string(header.width) + "x" + std::to_string(header.height) +
           " pixels, more than " + std::to_string(kMaxSlideSide) + "x" + std::to_string(kMaxSlideSide);
  if (!header.readable) return std::string(format) + " without a readable header";
  if (header.scans > kMaxSlideScans)
    return std::string(format) + " of " + std::to_string(header.scans) + " scans, more than " +
           std::to_string(kMaxSlideScans);
  if (!header.whole) return std::string(format) + " cut short";
  return std::string();
}


#include "ui/slide_list.h"

#include <algorithm>

// Debian's SimpleIni.h keeps its template code behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "platform/debug_trace.h"
#include "platform/text.h"

namespace {
constexpr wchar_t kSection[] = L"SCREENSHOTS";
constexpr std::uint32_t kTickMilliseconds = 150;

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
    if (bytes.Equals(at + 4, "IEND", 4)) {
      header.whole = true;
      return;
    }
    at += 12 + std::size_t{size};
  }
}

bool IsFrameHeader(std::uint8_t marker) {
  // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
bool StandsAlone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// In the entropy-coded data a 0xFF byte is followed by 0x00 or by a restart
// marker, so the first 0xFF 0xD9 after the scan header is the image's end.
bool EndsAfterScan(const Bytes& bytes, std::size_t at) {
  for (; bytes.Has(at, 2); ++at)
    if (bytes.At(at) == 0xFF && bytes.At(at + 1) == kEndOfImage) return true;
  return false;
}

// SOI, then marker segments (0xFF, fill bytes 0xFF, a marker, and but for the
// stand-alone markers a length that counts itself) up to the first scan.
void ReadJpeg(const Bytes& bytes, PictureHeader& header) {
  header.format = PictureFormat::kJpeg;
  bool framed = false;
  std::size_t at = 2;
  while (bytes.Has(at, 2) && bytes.At(at) == 0xFF) {
    while (bytes.Has(at, 2) && bytes.At(at + 1) == 0xFF) ++at;
    if (!bytes.Has(at, 2)) return;
    const std::uint8_t marker = bytes.At(at + 1);
    at += 2;
    if (StandsAlone(marker)) continue;
    if (marker == 0xD8 || marker == kEndOfImage || !bytes.Has(at, 2)) return;
    const std::uint32_t size = bytes.Big16(at);
    if (size < 2 || !bytes.Has(at, size)) return;
    if (IsFrameHeader(marker)) {
      if (size < 8) return;
      const std::uint32_t height = bytes.Big16(at + 3), width = bytes.Big16(at + 5);
      if (width == 0 || height == 0) return;  // a height given later (DNL) is not taken
      header.width = std::max(header.width, width);
      header.height = std::max(header.height, height);
      framed = true;
    }
    if (marker == kStartOfScan) {
      header.readable = framed;
      header.whole = framed && EndsAfterScan(bytes, at + size);
      return;
    }
    at += size;
  }
}

}  // namespace

PictureHeader ReadPictureHeader(const char* data, std::size_t length) {
  const Bytes bytes(data, length);
  PictureHeader header;
  if (bytes.Equals(0, kPngSignature, kPngSignatureSize)) {
    ReadPng(bytes, header);
  } else if (bytes.Has(0, 3) && bytes.At(0) == 0xFF && bytes.At(1) == 0xD8 && bytes.At(2) == 0xFF) {
    ReadJpeg(bytes, header);
  }
  return header;
}

std::string SlidePictureProblem(const std::string& bytes) {
  const PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
  if (header.format == PictureFormat::kUnknown) return "neither PNG nor JPEG";
  const char* format = header.format == PictureFormat::kPng ? "PNG" : "JPEG";
  if (!header.readable) return std::string(format) + " without a readable header";
  if (header.width > kMaxSlideSide || header.height > kMaxSlideSide)
    return std::string(format) + " of " + std::to_string(header.width) + "x" + std::to_string(header.height) +
           " pixels, more than " + std::to_string(kMaxSlideSide) + "x" + std::to_string(kMaxSlideSide);
  if (!header.whole) return std::string(format) + " cut short";
  return std::string();
}

std::uint32_t ParseDigits(const wchar_t* text) {
  std::uint32_t value = 0;
  if (text == nullptr) return value;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - L'0');
  return value;
}

std::uint32_t SecondsToTicks(std::uint32_t seconds) {
  // In 64 bits: a number of seconds that does not fit once multiplied wraps
  // only in the final conversion, like the count it came from.
  std::uint64_t milliseconds = static_cast<std::uint64_t>(seconds) * 1000u;
  return static_cast<std::uint32_t>((milliseconds + kTickMilliseconds / 2) / kTickMilliseconds);
}

Result ReadSlideList(const std::string& body, SlideList& list) {
  list = SlideList();
  Result r = GuardedResult([&]() -> Result {
    CSimpleIniW reader(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false);
    reader.SetUnicode(true);
    if (reader.LoadData(body.data(), body.size()) < 0) return result::kFailed;

    list.pictureCount = ParseDigits(reader.GetValue(kSection, L"NumScreenshots", nullptr));
    if (const wchar_t* interval = reader.GetValue(kSection, L"ScreenshotInterval", nullptr)) {
      list.hasInterval = true;
      list.intervalTicks = SecondsToTicks(ParseDigits(interval));
    }
    const auto count = static_cast<std::int32_t>(list.pictureCount);
    for (std::int32_t i = 0; i < count; ++i) {
      std::wstring key = FormatWideString(L"%s%d", L"Screenshot", i);
      const wchar_t* url = reader.GetValue(kSection, key.c_str(), nullptr);
      if (url == nullptr) break;
      if (list.pictureUrls.size() == kMaxSlides) {
        DebugTrace("Slide list: only the first " + std::to_string(kMaxSlides) + " of " +
                   std::to_string(list.pictureCount) + " pictures are shown");
        break;
      }
      list.pictureUrls.emplace_back(url);
    }
    return result::kOk;
  });
  if (Failed(r)) list = SlideList();
  return r;
}

std::string MakeScreenshotListUrl(const std::string& marketingBase, const std::string& edition,
                                  const std::wstring& languageCode) {
  std::string code;
  if (Failed(ToNarrow(languageCode, code))) code.clear();
  return marketingBase + edition.substr(0, edition.find('\0')) + "/" + code + "/wf.ini";
}

#include "download/slide_list.h"

// Debian's SimpleIni.h keeps its template code behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "platform/debug_trace.h"
#include "platform/text.h"

namespace {
constexpr wchar_t kSection[] = L"SCREENSHOTS";
constexpr std::uint32_t kTickMilliseconds = 150;
}  // namespace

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

#include "platform/windows_win.h"

#include "platform/caught.h"
#include "platform/system_library_win.h"
#include "telemetry/ping/ping_agent.h"

namespace {

// The locale name: GetUserDefaultLocaleName where kernel32 has it (Vista and
// later), otherwise the ISO language and country names joined by "-".
bool UserLocaleName(std::wstring& name) {
  wchar_t buffer[256] = {};
  // Written out: the Windows XP level of the headers hides the declaration.
  using LocaleNameFn = int(WINAPI*)(LPWSTR, int);
  auto localeName = Kernel32Symbol<LocaleNameFn>("GetUserDefaultLocaleName");
  if (localeName != nullptr) {
    if (localeName(buffer, 256) == 0) return false;
    name = buffer;
    return true;
  }
  wchar_t language[256] = {};
  wchar_t country[256] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, 256) == 0 ||
      GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, 256) == 0)
    return false;
  name = std::wstring(language) + L"-" + country;
  return true;
}

}  // namespace

Result PingUserAgent(std::string& agent) noexcept {
  agent.clear();
  try {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version)) return result::kNotAvailable;
    std::wstring locale;
    if (!UserLocaleName(locale)) return result::kNotAvailable;
    agent = FormatPingUserAgent(static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
                                locale);
    return result::kOk;
  } catch (...) {
    TraceSwallowed("PingUserAgent");
    agent.clear();
    return result::kNotAvailable;
  }
}

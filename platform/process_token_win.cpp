#include "platform/process_token_win.h"

#include <vector>

#include "platform/system_library_win.h"
#include "platform/unique_handle.h"

namespace {

constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION, Vista
constexpr DWORD kImagePathChars = 1024;
constexpr std::uint32_t kVistaMajor = 6;

// The XP-level headers hide this Vista function.
using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, wchar_t*, DWORD*);

}  // namespace

std::uint32_t WindowsMajorVersion() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return 0;
  return version.dwMajorVersion;
}

bool SystemHasElevation() { return WindowsMajorVersion() >= kVistaMajor; }

std::optional<bool> IsProcessElevated(HANDLE process) {
  if (!SystemHasElevation()) return std::nullopt;
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return std::nullopt;
  const UniqueHandle token(opened);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size))
    return std::nullopt;
  return elevation.TokenIsElevated != 0;
}

std::optional<bool> IsCurrentProcessElevated() { return IsProcessElevated(GetCurrentProcess()); }

std::wstring ProcessImagePath(HANDLE process) {
  auto query = Kernel32Symbol<QueryFullProcessImageNameFn>("QueryFullProcessImageNameW");
  if (query == nullptr || process == nullptr) return std::wstring();
  std::vector<wchar_t> path(kImagePathChars);
  DWORD length = static_cast<DWORD>(path.size());
  if (!query(process, 0, path.data(), &length)) return std::wstring();
  return std::wstring(path.data(), length);
}

HANDLE OpenProcessForQuery(DWORD id) {
  if (!SystemHasElevation()) return nullptr;
  return OpenProcess(kQueryLimitedInformation, FALSE, id);
}

// The facts the system description is made from. Functions that Windows 2000
// and XP lack are looked up in kernel32.dll when they are needed.
#include "platform/windows_win.h"

#include "platform/caught.h"
#include "platform/system_library_win.h"
#include "platform/text.h"
#include "telemetry/report/system_description.h"

namespace {

// Declared by the headers only for Vista and later targets.
using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);

std::uint32_t NativeArchitecture() {
  SYSTEM_INFO info = {};
  if (auto native = Kernel32Symbol<GetNativeSystemInfoFn>("GetNativeSystemInfo"))
    native(&info);
  else
    GetSystemInfo(&info);
  return info.wProcessorArchitecture;
}

std::uint32_t ProductNumber(DWORD major, DWORD minor) {
  auto productInfo = Kernel32Symbol<GetProductInfoFn>("GetProductInfo");
  DWORD number = 0;
  if (productInfo == nullptr || !productInfo(major, minor, 0, 0, &number)) return 0;
  return number;
}

}  // namespace

bool ReadWindowsFacts(WindowsFacts& facts) {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
  facts = WindowsFacts();
  facts.major = version.dwMajorVersion;
  facts.minor = version.dwMinorVersion;
  facts.build = version.dwBuildNumber;
  facts.platformId = version.dwPlatformId;
  facts.productType = version.wProductType;
  facts.suiteMask = version.wSuiteMask;
  facts.servicePack.assign(version.szCSDVersion,
                           wcsnlen(version.szCSDVersion, sizeof(version.szCSDVersion) / sizeof(wchar_t)));
  facts.architecture = NativeArchitecture();
  if (facts.major == 6) facts.productNumber = ProductNumber(facts.major, facts.minor);
  if (facts.major == 5 && facts.minor == 2) facts.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return true;
}

std::wstring DescribeWindows() noexcept {
  try {
    WindowsFacts facts;
    if (!ReadWindowsFacts(facts)) return std::wstring();
    return DescribeWindowsFrom(facts);
  } catch (...) {
    TraceSwallowed("DescribeWindows");
    return std::wstring();
  }
}

std::string DescribeWindowsNarrow() noexcept {
  try {
    std::string narrow;
    if (ToNarrow(DescribeWindows(), narrow) != result::kOk) return std::string();
    return narrow;
  } catch (...) {
    TraceSwallowed("DescribeWindowsNarrow");
    return std::string();
  }
}

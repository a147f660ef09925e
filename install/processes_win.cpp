#include "install/processes_win.h"

#include <psapi.h>

#include <string>
#include <vector>

#include "install/dynamic_library_win.h"
#include "install/processes.h"
#include "platform/system_library_win.h"
#include "platform/unique_handle.h"

namespace {

constexpr DWORD kListBytes = 16384;
constexpr DWORD kNameChars = 260;
constexpr DWORD kImagePathChars = 1024;
constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION

// The XP-level headers hide this Vista function.
using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, wchar_t*, DWORD*);

// A process-status function: kernel32's K32 export (Windows 7 and later),
// else psapi.dll's, loaded from the system folder into psapi. Fn is the type
// psapi.h declares, which the K32 export shares.
template <class Fn>
Fn ProcessStatusFunction(const char* name, DynamicLibrary& psapi) {
  if (Fn fn = Kernel32Symbol<Fn>((std::string("K32") + name).c_str())) return fn;
  if (psapi.Handle() == nullptr) psapi.Load(L"psapi.dll");
  return psapi.Symbol<Fn>(name);
}

void TraceWithId(const wchar_t* text, DWORD id) {
  OutputDebugStringW(text);
  OutputDebugStringW(std::to_wstring(static_cast<unsigned long>(id)).c_str());
}

}  // namespace

bool ImageNameQuerySupported() {
  return Kernel32Symbol<QueryFullProcessImageNameFn>("QueryFullProcessImageNameW") != nullptr;
}

std::wstring ImageBaseNameOf(DWORD id) {
  auto query = Kernel32Symbol<QueryFullProcessImageNameFn>("QueryFullProcessImageNameW");
  if (query == nullptr) return std::wstring();
  UniqueHandle process(OpenProcess(kQueryLimitedInformation, FALSE, id));
  if (!process) return std::wstring();
  std::vector<wchar_t> path(kImagePathChars);
  DWORD length = static_cast<DWORD>(path.size());
  if (!query(process.get(), 0, path.data(), &length)) return std::wstring();
  return BaseNameOfPath(std::wstring(path.data(), length));
}

std::wstring ModuleBaseNameOf(DWORD id) {
  DynamicLibrary psapi;
  auto enumModules =
      ProcessStatusFunction<decltype(&::EnumProcessModules)>("EnumProcessModules", psapi);
  auto baseName =
      ProcessStatusFunction<decltype(&::GetModuleBaseNameW)>("GetModuleBaseNameW", psapi);
  if (enumModules == nullptr || baseName == nullptr) return std::wstring();
  UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
  if (!process) return std::wstring();
  HMODULE first = nullptr;
  DWORD needed = 0;
  if (!enumModules(process.get(), &first, sizeof(first), &needed)) return std::wstring();
  wchar_t name[kNameChars] = {};
  const DWORD length = baseName(process.get(), first, name, kNameChars);
  return std::wstring(name, length);
}

Result ProcessesInfo::GetProcessesList(std::vector<std::uint32_t>& ids) noexcept {
  return GuardedResult([&]() -> Result {
    DynamicLibrary psapi;
    auto enumProcesses = ProcessStatusFunction<decltype(&::EnumProcesses)>("EnumProcesses", psapi);
    std::vector<DWORD> buffer(kListBytes / sizeof(DWORD));
    DWORD bytes = 0;
    if (enumProcesses == nullptr || !enumProcesses(buffer.data(), kListBytes, &bytes))
      return result::kOutOfMemory;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
      ids.push_back(buffer[i]);
      TraceWithId(L"ProcessesInfo::GetProcessesList", buffer[i]);
    }
    return result::kOk;
  });
}

Result ProcessesInfo::GetProcessName(std::uint32_t id, std::wstring& name) noexcept {
  return GuardedResult([&]() -> Result {
    TraceWithId(L"ProcessesInfo::GetProcessName", id);
    std::wstring found = ImageNameQuerySupported() ? ImageBaseNameOf(id) : ModuleBaseNameOf(id);
    name = found.empty() ? std::wstring(kUnknownProcessName) : found;
    return result::kOk;
  });
}

int CountMsiexecProcesses() noexcept {
  std::vector<std::uint32_t> ids;
  if (Failed(ProcessesInfo::GetProcessesList(ids))) return 0;
  int count = 0;
  for (std::uint32_t id : ids) {
    std::wstring name;
    if (Succeeded(ProcessesInfo::GetProcessName(id, name)) && IsMsiexecName(name)) ++count;
  }
  return count;
}

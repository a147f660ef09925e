#include "platform/system_library_win.h"

#include <string>

namespace {

FARPROC Kernel32Function(const char* name) {
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}

bool IsBareName(const wchar_t* name) {
  if (name == nullptr || *name == L'\0') return false;
  const std::wstring text(name);
  return text.find_first_of(L"\\/:") == std::wstring::npos && text != L"." && text != L"..";
}

}  // namespace

bool SystemSearchFlagSupported() { return Kernel32Function("AddDllDirectory") != nullptr; }

HMODULE LoadSystemLibraryByPath(const wchar_t* name) {
  if (!IsBareName(name)) return nullptr;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  // The altered search path makes the library's own dependencies come from
  // its folder too.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!IsBareName(name)) return nullptr;
  if (SystemSearchFlagSupported()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return LoadSystemLibraryByPath(name);
}

void RestrictLibrarySearch() {
  using SetDllDirectoryFn = BOOL(WINAPI*)(const wchar_t*);
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(
      reinterpret_cast<void*>(Kernel32Function("SetDllDirectoryW")));
  if (setDllDirectory != nullptr) setDllDirectory(L"");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(Kernel32Function("SetDefaultDllDirectories")));
  if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

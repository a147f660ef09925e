#include "platform/system_library_win.h"

#include <string>

namespace {

bool IsBareName(const wchar_t* name) {
  if (name == nullptr || *name == L'\0') return false;
  const std::wstring text(name);
  return text.find_first_of(L"\\/:") == std::wstring::npos && text != L"." && text != L"..";
}

}  // namespace

bool SystemSearchFlagSupported() {
  return Kernel32Symbol<decltype(&::AddDllDirectory)>("AddDllDirectory") != nullptr;
}

UniqueModule LoadSystemLibraryByPath(const wchar_t* name) {
  if (!IsBareName(name)) return UniqueModule();
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return UniqueModule();
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  // The altered search path makes the library's own dependencies come from
  // its folder too.
  return UniqueModule(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

UniqueModule LoadSystemLibrary(const wchar_t* name) {
  if (!IsBareName(name)) return UniqueModule();
  if (SystemSearchFlagSupported())
    return UniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  return LoadSystemLibraryByPath(name);
}

void RestrictLibrarySearch() {
  // SetDllDirectoryW came with XP SP1, SetDefaultDllDirectories with Windows 8
  // (and the update of Vista and 7 that added AddDllDirectory).
  if (auto setDllDirectory = Kernel32Symbol<decltype(&::SetDllDirectoryW)>("SetDllDirectoryW"))
    setDllDirectory(L"");
  if (auto setDefault =
          Kernel32Symbol<decltype(&::SetDefaultDllDirectories)>("SetDefaultDllDirectories"))
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

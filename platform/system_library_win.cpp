#include "platform/system_library_win.h"

#include <delayimp.h>

#include <string>

#include "platform/caught.h"

namespace {

// Set once, before any other thread exists; see HideLibrarySearchFlags.
bool searchFlagsHidden = false;

bool IsBareName(const wchar_t* name) {
  if (name == nullptr || *name == L'\0') return false;
  const std::wstring text(name);
  return text.find_first_of(L"\\/:") == std::wstring::npos && text != L"." && text != L"..";
}

}  // namespace

bool SystemSearchFlagSupported() {
  if (searchFlagsHidden) return false;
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
  if (searchFlagsHidden) return;
  if (auto setDefault =
          Kernel32Symbol<decltype(&::SetDefaultDllDirectories)>("SetDefaultDllDirectories"))
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void HideLibrarySearchFlags() { searchFlagsHidden = true; }

FARPROC WINAPI LoadDelayedLibrary(unsigned notice, DelayLoadInfo* info) {
  if (notice != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
  try {
    // The names come from the program's own import table: ASCII.
    std::wstring name;
    for (const char* c = info->szDll; *c != '\0'; ++c) name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    if (UniqueModule module = LoadSystemLibrary(name.c_str())) return reinterpret_cast<FARPROC>(module.release());
    // On Windows XP GDI+ is a side-by-side assembly: a name that the
    // activation context redirects is never looked up beside the program, so
    // the helper's own load by bare name is safe for it.
    ACTCTX_SECTION_KEYED_DATA data = {};
    data.cbSize = sizeof(data);
    if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name.c_str(), &data))
      return nullptr;
  } catch (...) {
    TraceSwallowed("LoadDelayedLibrary");
  }
  // Anything else would be loaded by its bare name, from the program's folder
  // first: fail as a missing library does rather than load that.
  DelayLoadInfo* details[] = {info};
  RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1,
                 reinterpret_cast<ULONG_PTR*>(details));
  return nullptr;
}

// The delay-load helper asks this hook before it loads a library itself.
PfnDliHook __pfnDliNotifyHook2 = &LoadDelayedLibrary;

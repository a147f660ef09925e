// Loading libraries of the system, and finding their functions. The installer
// runs with administrator rights from the user's download folder, so a library
// looked up by its bare name could be one planted beside it: system libraries
// are taken from the system folder only.
#pragma once

#include "platform/windows_win.h"

#include "platform/unique_resource.h"

// A loaded library, freed when its owner ends.
using UniqueModule = UniqueResource<HMODULE, &FreeLibrary>;

// Loads the named system library (a bare file name such as L"msi.dll") from
// the system folder: LOAD_LIBRARY_SEARCH_SYSTEM32 where the system knows it,
// the full path under GetSystemDirectoryW otherwise. Empty on failure or for
// a name that holds a path.
UniqueModule LoadSystemLibrary(const wchar_t* name);

// The second way alone: the full path under GetSystemDirectoryW.
UniqueModule LoadSystemLibraryByPath(const wchar_t* name);

// True where LoadLibraryExW accepts LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 8,
// and Vista and 7 with the update that added AddDllDirectory).
bool SystemSearchFlagSupported();

// Takes the current directory out of the search for libraries and, where the
// system allows it, limits later loads by bare name to the system folder.
// Meant to run first in the program's entry point.
void RestrictLibrarySearch();

// For tests: from now on behave as a system without SetDefaultDllDirectories
// and LOAD_LIBRARY_SEARCH_SYSTEM32 (XP, Vista, Windows 7 without its update),
// where only SetDllDirectoryW and loads by full path keep planted libraries
// out. Called before RestrictLibrarySearch.
void HideLibrarySearchFlags();

// The hook through which the delay-load helper loads each delay-loaded
// library (gdiplus, bcrypt, crypt32, winmm): from the system folder, as
// LoadSystemLibrary does, never by the bare name the helper would use. It is
// this file's __pfnDliNotifyHook2, so every program that links this file
// loads its delay-loaded libraries through it.
struct DelayLoadInfo;
FARPROC WINAPI LoadDelayedLibrary(unsigned notice, DelayLoadInfo* info);

// The export of module named name, typed as the function it is declared as,
// or null (also for a null module). Fn is the declaration's own type where the
// headers show it, so that the two cannot drift apart:
//   auto query = SymbolOf<decltype(&::MsiQueryProductStateW)>(msi, "MsiQueryProductStateW");
template <class Fn>
Fn SymbolOf(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void*: a FARPROC cast straight to another function type is what
  // the compiler warns about.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A function of kernel32.dll, which every process has loaded; for what later
// systems add.
template <class Fn>
Fn Kernel32Symbol(const char* name) {
  return SymbolOf<Fn>(GetModuleHandleW(L"kernel32.dll"), name);
}

// Loading libraries of the system. The installer runs with administrator
// rights from the user's download folder, so a library looked up by its bare
// name could be one planted beside it: system libraries are taken from the
// system folder only.
#pragma once

#include <windows.h>

// Loads the named system library (a bare file name such as L"msi.dll") from
// the system folder: LOAD_LIBRARY_SEARCH_SYSTEM32 where the system knows it,
// the full path under GetSystemDirectoryW otherwise. Null on failure or for a
// name that holds a path.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The second way alone: the full path under GetSystemDirectoryW.
HMODULE LoadSystemLibraryByPath(const wchar_t* name);

// True where LoadLibraryExW accepts LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 8,
// and Vista and 7 with the update that added AddDllDirectory).
bool SystemSearchFlagSupported();

// Takes the current directory out of the search for libraries and, where the
// system allows it, limits later loads by bare name to the system folder.
// Meant to run first in the program's entry point.
void RestrictLibrarySearch();

// The two ways of naming a process (Windows only).
#pragma once

#include "platform/windows_win.h"

#include <string>

// Through QueryFullProcessImageNameW and PROCESS_QUERY_LIMITED_INFORMATION
// (Vista and later), which also names 64-bit processes to this 32-bit one.
// Empty when the system lacks the function or the process cannot be opened.
std::wstring ImageBaseNameOf(DWORD id);

// Through the first module's base name (PROCESS_QUERY_INFORMATION |
// PROCESS_VM_READ); fails for 64-bit processes seen from a 32-bit one.
// Empty when the process or its module list cannot be read.
std::wstring ModuleBaseNameOf(DWORD id);

// True where ImageBaseNameOf can work.
bool ImageNameQuerySupported();

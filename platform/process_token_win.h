// What a process's token and image say about it: whether it runs elevated,
// and which program it is. Where the system lacks the query (Windows XP has
// no elevation, no QueryFullProcessImageNameW and no limited query right) the
// answer is "unknown", never a guess.
#pragma once

#include "platform/windows_win.h"

#include <cstdint>
#include <optional>
#include <string>

// The major number of the Windows version the program is told (5 on XP, 6
// on Vista and later under a manifest without supported-OS entries); 0 when
// it cannot be read.
std::uint32_t WindowsMajorVersion();

// True from Windows Vista on: the systems with an elevation boundary.
bool SystemHasElevation();

// TokenElevation of process's token (the handle needs the limited query
// right); empty where the system or the handle cannot tell.
std::optional<bool> IsProcessElevated(HANDLE process);

// The same for this process.
std::optional<bool> IsCurrentProcessElevated();

// The full path of process's image (QueryFullProcessImageNameW, Vista and
// later); empty when it cannot be read.
std::wstring ProcessImagePath(HANDLE process);

// Opens process id with PROCESS_QUERY_LIMITED_INFORMATION, which a
// process of the same user, elevated or not, grants; null when it cannot.
HANDLE OpenProcessForQuery(DWORD id);

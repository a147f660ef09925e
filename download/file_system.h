// The platform calls under the download engine: clock, ids, the temporary
// directory and the few file operations it needs. file_system_win.cpp holds
// the Windows versions, file_system_posix.cpp those of the native test build.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace download_platform {

std::uint32_t TickCount();  // milliseconds, wrapping
std::uint32_t CurrentThreadId();
std::uint32_t CurrentProcessId();

extern const wchar_t kPathSeparator;

// The temporary directory as the platform gives it; empty when it gives none.
// On Windows it ends with a separator.
std::wstring TempDirectory();

enum class CreateOutcome { kCreated, kExists, kFailed };
// Creates path as a new empty file; kExists when the name is taken.
CreateOutcome CreateNewFile(const std::wstring& path);

bool IsDirectory(const std::wstring& path);
// false when the platform refuses (no such file, for example).
bool RemoveFile(const std::wstring& path);

// Opens an existing file for writing from its start, binary, without denying
// others access; truncate empties it first.
void OpenForWriting(std::ofstream& file, const std::wstring& path, bool truncate);

// A line for the debugger's output (nothing in the native build).
void DebugTrace(const std::wstring& text);

}  // namespace download_platform

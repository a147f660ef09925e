// The platform calls under the download engine: clock, ids, the temporary
// directory and the few file operations it needs. file_system_win.cpp holds
// the Windows versions, file_system_posix.cpp those of the native test build.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A file open for writing, closed when its owner ends. Writes go straight to
// the platform, unbuffered, so a full disk shows at the write that does not
// fit. Once a write has failed the file stays in error until it is opened
// again (an output stream's badbit).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens an existing file for writing from its start, binary, without
  // denying others reading or writing it; truncate empties it first, and
  // makes it when it is missing. Closes what was open before; false, with
  // nothing open and the file in error, when the platform refuses.
  bool Open(const std::wstring& path, bool truncate);
  bool IsOpen() const { return handle != kNone; }
  // Open, and no write has failed since it was opened.
  bool Good() const { return IsOpen() && !failed; }
  // Writes all n bytes at the end of what was written; false, leaving the
  // file in error, when they did not all reach the platform or nothing is
  // open.
  bool Write(const char* data, std::size_t n);
  // Closes the file; false when it is in error (a write or the last open
  // failed) or the platform refused the close.
  bool Close();

 private:
  static constexpr std::intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE's value
  std::intptr_t handle = kNone;  // a file descriptor, or a Windows file handle
  bool failed = false;
};

// A line for the debugger's output (nothing in the native build).
void DebugTrace(const std::wstring& text);

}  // namespace download_platform

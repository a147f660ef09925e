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

// A folder this process made for its own files, held open while its owner
// lives. On Windows it is made with Administrators as owner and an access
// list, protected from inheriting, that lets only Administrators and SYSTEM
// write (Users may read and run); the handle that made it holds it,
// without sharing deletion, so that it can be neither renamed nor removed
// and replaced while it is held. Natively: mode 0700 and an open descriptor.
class FolderHold {
 public:
  FolderHold() = default;
  ~FolderHold() { Release(); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

  bool IsHeld() const { return handle != kNone; }
  void Release();

 private:
  friend CreateOutcome CreatePrivateFolder(const std::wstring& path, FolderHold& hold);
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle = kNone;  // a file descriptor, or a Windows directory handle
};

// Makes path as a new folder of this process and holds it (an earlier hold is
// released first); kExists when the name is taken by anything, a link
// included: nothing that was there before is ever used.
CreateOutcome CreatePrivateFolder(const std::wstring& path, FolderHold& hold);
// Removes an empty folder; false when the platform refuses (not empty, held).
bool RemoveEmptyFolder(const std::wstring& path);

// A new file open for writing, closed when its owner ends: the handle that
// created the file is the one that writes it, and the file is never opened
// again by its name. Others may read it while it is open, but not write,
// rename or delete it. Writes go straight to the platform, unbuffered, so a
// full disk shows at the write that does not fit. Once a write has failed the
// file stays in error until it is rewound (an output stream's badbit).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates path as a new empty file and keeps it open for writing; kExists,
  // with nothing open, when the name is taken. Closes what was open before.
  CreateOutcome Create(const std::wstring& path);
  bool IsOpen() const { return handle != kNone; }
  // Open, and no write has failed since it was created or rewound.
  bool Good() const { return IsOpen() && !failed; }
  // Writes all n bytes at the end of what was written; false, leaving the
  // file in error, when they did not all reach the platform or nothing is
  // open.
  bool Write(const char* data, std::size_t n);
  // Empties the file through its handle, so that the next write starts it
  // again; clears the error. False, leaving it in error, when the platform
  // refuses or nothing is open.
  bool Rewind();
  // Closes the file; false when it is in error (a write failed) or the
  // platform refused the close.
  bool Close();

 private:
  static constexpr std::intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE's value
  std::intptr_t handle = kNone;  // a file descriptor, or a Windows file handle
  bool failed = false;
};

// A line for the debugger's output (nothing in the native build).
void DebugTrace(const std::wstring& text);

}  // namespace download_platform

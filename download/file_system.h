// The platform calls under the download engine: clock, ids, the temporary
// directory and the few file operations it needs. file_system_win.cpp holds
// the Windows versions, file_system_posix.cpp those of the native test build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace download_platform {

std::uint32_t TickCount() noexcept;  // milliseconds, wrapping
std::uint32_t CurrentThreadId() noexcept;
std::uint32_t CurrentProcessId() noexcept;

extern const wchar_t kPathSeparator;

// The temporary directory as the platform gives it; empty when it gives none.
// On Windows it ends with a separator. That is the user's TMP or TEMP, which
// any program of the user can set: the run's folders are not made there.
std::wstring TempDirectory();

// What keeps the root of the run's folders in place while it lives.
class RootHold {
 public:
  bool IsHeld() const { return held != nullptr; }
  void Release() { held.reset(); }

 private:
  friend bool HoldRunFolderRoot(std::wstring& root, RootHold& hold, std::string& why);
  std::shared_ptr<void> held;
};

// The folder in which the run's folders are made, held (an earlier hold is
// released first). On Windows: the Temp folder of the Windows folder, both
// named by the system (never by TMP, TEMP or another variable the user
// sets), opened as a held chain (platform/folder_chain.h): each opened
// itself, never through a reparse point, the Temp folder owned by the
// system's accounts, and both kept open without delete sharing so that
// neither can be renamed or replaced while the run uses them. Only
// administrators can change the Windows folder; users may add folders of
// their own to Temp, but not rename it, and the run's folder is made there
// in one call with its own access list, so nothing of theirs is on the way.
// Natively: the temporary directory. False with why set when it cannot be
// had; root is then empty.
bool HoldRunFolderRoot(std::wstring& root, RootHold& hold, std::string& why);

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
  // Removes the held folder, which is path, when it is empty, and ends the
  // hold in every case. On Windows through the handle that made it (its
  // delete disposition), never by the name; natively by path. False when
  // the platform refuses (not empty) or nothing is held.
  bool RemoveIfEmpty(const std::wstring& path);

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

// A file of the run opened for reading once, and then read, rewound and
// deleted through that one handle, never again by its name: what the problem
// report sends is what was opened. A reparse point, a folder or a file with a
// second name is refused at the open (on Windows; natively a symbolic link).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Closes what was open before. False when the file cannot be opened or
  // was refused.
  bool Open(const std::wstring& path);
  bool IsOpen() const { return handle != kNone; }
  // The size when it was opened.
  std::uint64_t Size() const { return size; }
  // Up to n bytes from the current place; 0 at the end; -1 on an error.
  long long Read(char* data, std::size_t n);
  bool Rewind();
  // Deletes the open file (on Windows through its handle, the delete
  // disposition; natively by the name it was opened with) and closes it.
  // False when the platform refused the delete; closed in every case.
  bool DeleteAndClose();
  void Close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle = kNone;
  std::uint64_t size = 0;
  std::wstring openedPath;  // natively, for the deletion
};

// A line for the debugger's output (nothing in the native build).
void DebugTrace(const std::wstring& text);

}  // namespace download_platform

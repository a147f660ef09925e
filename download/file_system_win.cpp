#include <windows.h>

#include <utility>
#include <vector>

#include "download/file_system.h"
#include "platform/unique_handle.h"

namespace download_platform {

const wchar_t kPathSeparator = L'\\';

std::uint32_t TickCount() { return GetTickCount(); }

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::wstring TempDirectory() {
  // An answer above the buffer's size is the size needed, not a path.
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) length = 0;
  }
  return std::wstring(buffer.data(), length);
}

CreateOutcome CreateNewFile(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) return CreateOutcome::kCreated;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateOutcome::kExists
                                                                      : CreateOutcome::kFailed;
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

// The sharing and disposition of the C library's "r+b" and "wb" opens.
bool OutputFile::Open(const std::wstring& path, bool truncate) {
  Close();
  failed = true;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            truncate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle = reinterpret_cast<std::intptr_t>(file);
  failed = false;
  return true;
}

bool OutputFile::Write(const char* data, std::size_t n) {
  if (!Good()) {
    failed = true;
    return false;
  }
  while (n > 0) {
    const DWORD part = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, part, &done, nullptr) || done == 0) {
      failed = true;
      return false;
    }
    data += done;
    n -= done;
  }
  return true;
}

bool OutputFile::Close() {
  if (!IsOpen()) return !failed;
  const bool closed = CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle, kNone))) != FALSE;
  return closed && !failed;
}

void DebugTrace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

}  // namespace download_platform

#include <windows.h>

#include <filesystem>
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

void OpenForWriting(std::ofstream& file, const std::wstring& path, bool truncate) {
  file.open(std::filesystem::path(path), truncate ? std::ios::out | std::ios::binary | std::ios::trunc
                                                  : std::ios::out | std::ios::in | std::ios::binary);
}

void DebugTrace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

}  // namespace download_platform

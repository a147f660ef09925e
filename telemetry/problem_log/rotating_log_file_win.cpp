#include "platform/windows_win.h"

#include "platform/folder_chain_win.h"
#include "telemetry/problem_log/rotating_log_file.h"

namespace {

constexpr DWORD kFlushPeriodMilliseconds = 5000;

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

RotatingLogFile::RotatingLogFile(const std::string& name, const std::string& filePath)
    : loggerName(name), path(filePath) {}

bool RotatingLogFile::Open() {
  if (OpenChainFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS, nullptr, handle, why) !=
      ChainFileAnswer::kOpened)
    return false;
  LARGE_INTEGER end = {};
  if (!SetFilePointerEx(handle.get(), end, &end, FILE_END)) {
    const DWORD error = GetLastError();
    handle.reset();
    why = "the end of '" + path + "' cannot be found (error " + std::to_string(error) + ")";
    return false;
  }
  // A log past 4 GiB is taken as full; it is rotated at the next line.
  currentSize = end.QuadPart > 0xffffffffLL ? 0xffffffffu : static_cast<std::uint32_t>(end.QuadPart);
  return true;
}

bool RotatingLogFile::Write(const std::string& text) {
  if (!handle) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();  // before the flush and the rotation change it
  if (flushPeriodically && GetTickCount() - lastFlushTick > kFlushPeriodMilliseconds) {
    FlushFileBuffers(handle.get());
    lastFlushTick = GetTickCount();
  }
  currentSize = written > 0xffffffffu - currentSize ? 0xffffffffu : currentSize + written;
  if (currentSize >= maxSize) Rotate();
  if (ok && written == text.size()) return true;
  why = "write to '" + path + "' failed";
  if (!ok) why += " (error " + std::to_string(error) + ")";
  return false;
}

void RotatingLogFile::Close() {
  if (!handle) return;
  FlushFileBuffers(handle.get());
  lastFlushTick = GetTickCount();
  handle.reset();
}

// Failures to delete or move are let be: the file reopened below is written
// on with its real length. The names are in the held folder chain: the
// deletion and the renames act on the names themselves.
void RotatingLogFile::Rotate() {
  handle.reset();
  DeleteChainFile(RotatedLogName(path, fileCount - 1, suffixDigits));
  for (std::uint32_t k = fileCount - 1; k-- > 0;) {
    const std::string from = RotatedLogName(path, k, suffixDigits);
    // banned-call: the rotation renames inside the log's held folder, which only administrators may change
    if (FileExists(from)) MoveFileA(from.c_str(), RotatedLogName(path, k + 1, suffixDigits).c_str());
  }
  Open();
}

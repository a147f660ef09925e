#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "download/file_system.h"

namespace download_platform {

namespace {

// Paths are UTF-8 on the native build.
std::string NativePath(const std::wstring& path) {
  std::string out;
  for (wchar_t wc : path) {
    auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring WidePath(const char* path) {
  std::wstring out;
  for (const char* p = path; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

const wchar_t kPathSeparator = L'/';

std::uint32_t TickCount() noexcept {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint32_t CurrentThreadId() noexcept { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

std::uint32_t CurrentProcessId() noexcept { return static_cast<std::uint32_t>(getpid()); }

std::wstring TempDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return WidePath(directory != nullptr && *directory != '\0' ? directory : "/tmp");
}

// The native build runs no program elevated: the temporary directory serves.
bool HoldRunFolderRoot(std::wstring& root, RootHold& hold, std::string& why) {
  hold.Release();
  root = TempDirectory();
  if (root.empty()) {
    why = "no temporary directory";
    return false;
  }
  hold.held = std::make_shared<int>(0);
  return true;
}

CreateOutcome CreateNewFile(const std::wstring& path) {
  int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateOutcome::kExists : CreateOutcome::kFailed;
  close(fd);
  return CreateOutcome::kCreated;
}

bool IsDirectory(const std::wstring& path) {
  struct stat info {};
  return stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::wstring& path) { return unlink(NativePath(path).c_str()) == 0; }

CreateOutcome CreatePrivateFolder(const std::wstring& path, FolderHold& hold) {
  hold.Release();
  const std::string native = NativePath(path);
  if (mkdir(native.c_str(), 0700) != 0) return errno == EEXIST ? CreateOutcome::kExists : CreateOutcome::kFailed;
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  // Something else put in its place since mkdir is not used.
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    if (fd >= 0) close(fd);
    return CreateOutcome::kFailed;
  }
  hold.handle = fd;
  return CreateOutcome::kCreated;
}

void FolderHold::Release() {
  if (IsHeld()) close(static_cast<int>(std::exchange(handle, kNone)));
}

bool FolderHold::RemoveIfEmpty(const std::wstring& path) {
  const bool held = IsHeld();
  Release();
  return held && rmdir(NativePath(path).c_str()) == 0;
}

bool RemoveEmptyFolder(const std::wstring& path) { return rmdir(NativePath(path).c_str()) == 0; }

CreateOutcome OutputFile::Create(const std::wstring& path) {
  Close();
  failed = false;
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateOutcome::kExists : CreateOutcome::kFailed;
  handle = fd;
  return CreateOutcome::kCreated;
}

bool OutputFile::Rewind() {
  failed = true;
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(handle);
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  failed = false;
  return true;
}

bool OutputFile::Write(const char* data, std::size_t n) {
  if (!Good()) {
    failed = true;
    return false;
  }
  while (n > 0) {
    const ssize_t done = write(static_cast<int>(handle), data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      failed = true;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool OutputFile::Close() {
  if (!IsOpen()) return !failed;
  const bool closed = close(static_cast<int>(std::exchange(handle, kNone))) == 0;
  return closed && !failed;
}

bool InputFile::Open(const std::wstring& path) {
  Close();
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) return false;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    close(fd);
    return false;
  }
  handle = fd;
  size = static_cast<std::uint64_t>(info.st_size);
  openedPath = path;
  return true;
}

long long InputFile::Read(char* data, std::size_t n) {
  if (!IsOpen()) return -1;
  for (;;) {
    const ssize_t done = read(static_cast<int>(handle), data, n);
    if (done < 0 && errno == EINTR) continue;
    return done;
  }
}

bool InputFile::Rewind() { return IsOpen() && lseek(static_cast<int>(handle), 0, SEEK_SET) == 0; }

bool InputFile::DeleteAndClose() {
  if (!IsOpen()) return false;
  const bool removed = unlink(NativePath(openedPath).c_str()) == 0;
  Close();
  return removed;
}

void InputFile::Close() {
  if (IsOpen()) close(static_cast<int>(std::exchange(handle, kNone)));
  size = 0;
  openedPath.clear();
}

void DebugTrace(const std::wstring&) {}

}  // namespace download_platform

// A second process of the same user that tries to change a file, as another
// program in the user's temporary folder could:
//   probe write FILE         opens it for writing and writes a byte
//   probe delete FILE        deletes it
//   probe rename FILE        renames it (and back, when that worked)
//   probe replace FILE FROM  moves FROM over it
//   probe read FILE          opens it for reading
// Exit code 0 when the attempt succeeded, 1 when the system refused it, and
// then it prints the system's reason, "refused: error N" (32 for a sharing
// violation), so that a refusal for another reason (no such file) is told
// apart.
#include "platform/windows_win.h"
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/unique_handle.h"

namespace {

bool Write(const wchar_t* path) {
  const UniqueHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), "X", 1, &written, nullptr) && written == 1;
}

bool Read(const wchar_t* path) {
  const UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  char byte = 0;
  DWORD read = 0;
  return file && ReadFile(file.get(), &byte, 1, &read, nullptr) && read == 1;
}

bool Rename(const wchar_t* path) {
  const std::wstring moved = std::wstring(path) + L".moved";
  if (!MoveFileExW(path, moved.c_str(), 0)) return false;
  MoveFileExW(moved.c_str(), path, 0);
  return true;
}

bool Attempt(int argc, wchar_t** argv) {
  const std::wstring verb = argv[1];
  if (verb == L"write") return Write(argv[2]);
  if (verb == L"read") return Read(argv[2]);
  if (verb == L"delete") return DeleteFileW(argv[2]) != 0;
  if (verb == L"rename") return Rename(argv[2]);
  if (verb == L"replace" && argc >= 4) return MoveFileExW(argv[3], argv[2], MOVEFILE_REPLACE_EXISTING) != 0;
  return false;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  const bool done = Attempt(argc, argv);
  const DWORD error = GetLastError();
  LocalFree(argv);
  if (!done) std::printf("refused: error %lu\n", static_cast<unsigned long>(error));
  return done ? 0 : 1;
}

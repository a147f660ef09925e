#include "platform/windows_win.h"
#include <winternl.h>

#include <utility>
#include <vector>

#include "download/file_system.h"
#include "download/private_folder_win.h"
#include "platform/folder_chain_win.h"
#include "platform/system_library_win.h"
#include "platform/unique_handle.h"

namespace download_platform {

const wchar_t kPathSeparator = L'\\';

std::uint32_t TickCount() noexcept { return GetTickCount(); }

std::uint32_t CurrentThreadId() noexcept { return GetCurrentThreadId(); }

std::uint32_t CurrentProcessId() noexcept { return GetCurrentProcessId(); }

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

bool HoldRunFolderRoot(std::wstring& root, RootHold& hold, std::string& why) {
  hold.Release();
  root.clear();
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    why = length == 0 ? "no Windows folder (error " + std::to_string(GetLastError()) + ")" : "no Windows folder";
    return false;
  }
  // The chain opens narrow names; the Windows folder's is plain ASCII.
  std::string base;
  for (UINT i = 0; i < length; ++i) {
    if (windows[i] == 0 || windows[i] > 0x7F) {
      why = "the Windows folder's name is not plain ASCII";
      return false;
    }
    base += static_cast<char>(windows[i]);
  }
  while (base.size() > 3 && base.back() == '\\') base.pop_back();
  // Users may add folders of their own to Temp (that is what it is for): its
  // access list is not judged; the run's folder gets a list of its own.
  auto chain = std::make_shared<HeldFolders>(kAdministratorsFolderSecurity, false);
  std::string folder;
  if (!HoldFolderChain(*chain, base, {"Temp"}, folder, why)) return false;
  hold.held = std::move(chain);
  root.assign(base.begin(), base.end());
  root += L"\\Temp";
  return true;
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

// The name itself is opened (a link, never what it names) and deleted
// through that handle.
bool RemoveFile(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  PathFacts facts;
  unsigned long error = 0;
  return file && ReadPathFacts(file.get(), facts) && !facts.isDirectory && MarkForDeletion(file.get(), error);
}

const char* const kPrivateFolderSecurity = kAdministratorsFolderSecurity;

namespace {

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);  // STATUS_OBJECT_NAME_COLLISION

// The object manager's name of a Windows path: "\??\" before a full drive
// path, "\??\UNC\" for a share.
std::wstring NtPathOf(const std::wstring& path) {
  std::vector<wchar_t> full(MAX_PATH);
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return std::wstring();
  const std::wstring text(full.data(), length);
  if (text.compare(0, 4, L"\\\\?\\") == 0 || text.compare(0, 4, L"\\\\.\\") == 0) return L"\\??\\" + text.substr(4);
  if (text.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + text.substr(2);
  return L"\\??\\" + text;
}

FolderCreateCall NtCreateFileOfSystem() {
  return SymbolOf<FolderCreateCall>(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
}

}  // namespace

// One call makes the folder with its access list and opens it: no other
// process can put anything in its place between the two.
CreateOutcome MakePrivateFolder(FolderCreateCall create, const std::wstring& path, HANDLE& folder) {
  std::wstring ntPath = NtPathOf(path);
  const UniqueLocalMemory security = SecurityDescriptorFromText(kPrivateFolderSecurity);
  if (create == nullptr || ntPath.empty() || !security) return CreateOutcome::kFailed;
  UNICODE_STRING name;
  name.Buffer = &ntPath[0];
  name.Length = static_cast<USHORT>(ntPath.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, security.get());
  IO_STATUS_BLOCK status = {};
  folder = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      create(&folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
             &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE,
             FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result == kNameCollision) return CreateOutcome::kExists;
  if (result < 0 || !IsValidHandle(folder)) return CreateOutcome::kFailed;
  return CreateOutcome::kCreated;
}

CreateOutcome CreatePrivateFolder(const std::wstring& path, FolderHold& hold) {
  hold.Release();
  HANDLE folder = INVALID_HANDLE_VALUE;
  const CreateOutcome outcome = MakePrivateFolder(NtCreateFileOfSystem(), path, folder);
  if (outcome == CreateOutcome::kCreated) hold.handle = reinterpret_cast<std::intptr_t>(folder);
  return outcome;
}

void FolderHold::Release() {
  if (IsHeld()) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle, kNone)));
}

// The hold shares no deleting, so the delete needs a handle of its own: the
// folder's identity is taken before the hold ends, and only the folder that
// was held is deleted. Between the two, nobody but an administrator could
// have put anything at its name (its own access list, and the held root).
bool FolderHold::RemoveIfEmpty(const std::wstring& path) {
  if (!IsHeld()) return false;
  FileIdentity identity;
  const bool known = IdentityOf(reinterpret_cast<HANDLE>(handle), identity);
  Release();
  unsigned long error = 0;
  return known && DeleteIfSame(path, identity, error);
}

bool RemoveEmptyFolder(const std::wstring& path) { return RemoveDirectoryW(path.c_str()) != FALSE; }

// Reading is shared, for the trust check and whoever only looks; writing,
// renaming and deleting are not.
CreateOutcome OutputFile::Create(const std::wstring& path) {
  Close();
  failed = false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateOutcome::kExists
                                                                        : CreateOutcome::kFailed;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return CreateOutcome::kCreated;
}

bool OutputFile::Rewind() {
  failed = true;
  if (!IsOpen()) return false;
  const HANDLE file = reinterpret_cast<HANDLE>(handle);
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return false;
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

// Shared for reading only: no one writes, renames or deletes it meanwhile.
bool InputFile::Open(const std::wstring& path) {
  Close();
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  PathFacts facts;
  LARGE_INTEGER length = {};
  if (!file || !ReadPathFacts(file.get(), facts) || JudgeChainFile(facts) != PathVerdict::kUse ||
      !GetFileSizeEx(file.get(), &length))
    return false;
  size = static_cast<std::uint64_t>(length.QuadPart);
  handle = reinterpret_cast<std::intptr_t>(file.release());
  return true;
}

long long InputFile::Read(char* data, std::size_t n) {
  if (!IsOpen()) return -1;
  const DWORD part = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD done = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), data, part, &done, nullptr)) return -1;
  return done;
}

bool InputFile::Rewind() {
  LARGE_INTEGER start = {};
  return IsOpen() && SetFilePointerEx(reinterpret_cast<HANDLE>(handle), start, nullptr, FILE_BEGIN);
}

bool InputFile::DeleteAndClose() {
  if (!IsOpen()) return false;
  unsigned long error = 0;
  const bool marked = MarkForDeletion(reinterpret_cast<HANDLE>(handle), error);
  Close();
  return marked;
}

void InputFile::Close() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle, kNone)));
  size = 0;
}

void DebugTrace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

}  // namespace download_platform

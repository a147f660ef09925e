#include "platform/folder_chain_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include "platform/system_library_win.h"

namespace {

// Open for judging: attributes and owner; shared for reading and writing,
// not for deleting, so that the folder can be neither renamed nor removed.
// Listing is asked for too: the system keeps the sharing of an open only
// when it reads, writes or deletes, and an open for attributes alone would
// not keep a rename out.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string OwnerSid(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return std::string();
  UniqueLocalMemory owned(descriptor);
  char* text = nullptr;
  if (owner == nullptr || !ConvertSidToStringSidA(owner, &text)) return std::string();
  UniqueLocalMemory ownedText(text);
  return text;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

const char kAdministratorsFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

UniqueLocalMemory SecurityDescriptorFromText(const std::string& text) {
  void* descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return UniqueLocalMemory();
  return UniqueLocalMemory(descriptor);
}

bool ReadPathFacts(HANDLE handle, PathFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  facts.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.isReparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.links = info.nNumberOfLinks;
  return true;
}

HoldAnswer HeldFolders::Hold(const std::string& path, PathFacts& facts) {
  UniqueHandle folder(CreateFileA(path.c_str(), kHoldAccess, kHoldShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return IsMissing(GetLastError()) ? HoldAnswer::kMissing : HoldAnswer::kFailed;
  if (!ReadPathFacts(folder.get(), facts)) return HoldAnswer::kFailed;
  facts.ownerSid = OwnerSid(folder.get());
  held.push_back(std::move(folder));
  return HoldAnswer::kHeld;
}

CreateAnswer HeldFolders::Create(const std::string& path) {
  UniqueLocalMemory descriptor = SecurityDescriptorFromText(creationSecurity);
  if (!descriptor) return CreateAnswer::kFailed;
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = descriptor.get();
  if (CreateDirectoryA(path.c_str(), &security)) return CreateAnswer::kCreated;
  return GetLastError() == ERROR_ALREADY_EXISTS ? CreateAnswer::kExists : CreateAnswer::kFailed;
}

ChainFileAnswer OpenChainFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                              SECURITY_ATTRIBUTES* security, UniqueHandle& file, std::string& why) {
  file.reset(CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES, share, security, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    why = "file '" + path + "' cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return ChainFileAnswer::kNotOpened;
  }
  PathFacts facts;
  const PathVerdict verdict = ReadPathFacts(file.get(), facts) ? JudgeChainFile(facts) : PathVerdict::kNotAFile;
  if (verdict == PathVerdict::kUse) return ChainFileAnswer::kOpened;
  file.reset();
  why = "file '" + path + "' is " + PathVerdictText(verdict);
  return ChainFileAnswer::kRefused;
}

bool DeleteChainFile(const std::string& path) {
  UniqueHandle file(CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
  if (!file) return IsMissing(GetLastError());
  return true;  // deleted when the handle closes
}

namespace {

// FileDispositionInformation of NtSetInformationFile, as since Windows NT.
constexpr int kDispositionClass = 13;
struct DispositionRecord {
  BOOLEAN deleteFile;
};
using SetInformationFunction = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
HMODULE NtLayer() { return GetModuleHandleW(L"ntdll.dll"); }

}  // namespace

bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.indexHigh = info.nFileIndexHigh;
  identity.indexLow = info.nFileIndexLow;
  return true;
}

bool DeleteIfSame(const std::wstring& path, const FileIdentity& identity, unsigned long& systemError) {
  systemError = 0;
  UniqueHandle object(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!object) {
    systemError = GetLastError();
    return IsMissing(systemError);
  }
  FileIdentity found;
  if (!IdentityOf(object.get(), found) || !(found == identity)) {
    systemError = ERROR_FILE_NOT_FOUND;
    return false;
  }
  return MarkForDeletion(object.get(), systemError);
}

bool MarkForDeletion(HANDLE handle, unsigned long& systemError) {
  const auto set = SymbolOf<SetInformationFunction>(NtLayer(), "NtSetInformationFile");
  systemError = 0;
  if (set == nullptr) return false;
  DispositionRecord record = {TRUE};
  IO_STATUS_BLOCK status = {};
  const LONG result = set(handle, &status, &record, sizeof(record), kDispositionClass);
  systemError = static_cast<unsigned long>(result);
  return result >= 0;
}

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

// Adding files or folders, deleting what is inside, or taking the folder
// over: what lets another account put its own files where ours are.
constexpr ACCESS_MASK kAdding = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return "unknown";
  UniqueLocalMemory owned(text);
  return text;
}

// Entries that apply to the folder itself; CREATOR OWNER and CREATOR GROUP
// stand for whoever makes a child and mean nobody here.
std::vector<std::string> AddersOf(const ACL* list) {
  std::vector<std::string> adders;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(list), i, &entry)) return {"unknown"};
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    const std::string sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
    if ((allowed->Mask & kAdding) != 0 && sid != "S-1-3-0" && sid != "S-1-3-1") adders.push_back(sid);
  }
  return adders;
}

// The owner, and with access the accounts that may add; false when the
// descriptor cannot be read.
bool ReadSecurity(HANDLE handle, bool access, PathFacts& facts) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | (access ? DACL_SECURITY_INFORMATION : 0);
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, wanted, &owner, nullptr, access ? &list : nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  UniqueLocalMemory owned(descriptor);
  facts.ownerSid = owner != nullptr ? SidText(owner) : std::string();
  if (facts.ownerSid == "unknown") facts.ownerSid.clear();
  if (access) facts.adderSids = list != nullptr ? AddersOf(list) : std::vector<std::string>{"S-1-1-0"};
  return true;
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
  if (!ReadSecurity(folder.get(), readsAccess, facts)) {
    facts.ownerSid.clear();  // judged as an owner unknown
    if (readsAccess) facts.adderSids = {"unknown"};
  }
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

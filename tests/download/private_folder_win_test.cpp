// The run's folder's access rules as the system reads them: the descriptor it
// is made with (as the call that makes it receives it), and what the folder
// gives back where the file system keeps descriptors (Wine's does not: it
// answers one made from the Unix mode).
#include <gtest/gtest.h>
#include "platform/windows_win.h"
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>

#include "download/private_folder_win.h"
#include "download/temp_files.h"
#include "platform/system_library_win.h"
#include "platform/unique_handle.h"
#include "platform/unique_resource.h"
#include "tests/support/test_files.h"

namespace {

using UniqueLocal = UniqueResource<HLOCAL, &LocalFree>;

// Any one of these bits makes an account a writer. On a folder, FILE_WRITE_DATA and
// FILE_APPEND_DATA mean adding files and subfolders, and WRITE_DAC or WRITE_OWNER would let the
// holder grant itself the rest. The generic bits are listed because a descriptor made from text
// can still hold them unmapped.
constexpr ACCESS_MASK kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                 FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The system allocates the text and UniqueLocal frees it after the copy. A SID that cannot be
// converted becomes "?", which matches no expected account, so the comparison fails instead of
// passing over it.
std::string SidText(PSID sid) {
  UniqueLocal text;
  if (!ConvertSidToStringSidA(sid, reinterpret_cast<LPSTR*>(text.put()))) return "?";
  return static_cast<const char*>(text.get());
}

// What a descriptor says: its owner, whether its list is protected, and the
// accounts that an allowing entry lets write, change or delete.
struct Rules {
  // Stays empty when the descriptor has no owner or it cannot be read.
  std::string owner;
  bool isProtected = false;
  std::set<std::string> writers;
  std::set<std::string> all;
};

// Reads the descriptor without owning it: owner and list point into its memory, so the caller
// keeps it alive during the call. A failed query leaves the defaults, which the tests' comparisons
// do not accept.
Rules RulesOf(PSECURITY_DESCRIPTOR descriptor) {
  Rules rules;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL list = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr) rules.owner = SidText(owner);
  // A protected list takes no inheritable entries from the parent folder, which could otherwise
  // add writers.
  if (GetSecurityDescriptorControl(descriptor, &control, &revision))
    rules.isProtected = (control & SE_DACL_PROTECTED) != 0;
  // A missing or null list grants everyone full access, the opposite of an empty one, which grants
  // nothing. The made-up entry keeps it from reading as "no writers".
  if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || list == nullptr) {
    rules.writers.insert("everyone: no list");
    return rules;
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Denying entries are passed over and take nothing away from the writers. The type is checked
    // before the cast because other entry types can be laid out differently.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // The SID lies inside the entry and SidStart is its first DWORD, so the field's address is the
    // SID's.
    const std::string sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
    rules.all.insert(sid);
    if ((allowed->Mask & kWriting) != 0) rules.writers.insert(sid);
  }
  return rules;
}

const std::set<std::string> kAdministratorsAndSystem = {"S-1-5-32-544", "S-1-5-18"};

TEST(PrivateFolder, OnlyAdministratorsAndSystemMayWrite) {
  UniqueLocal descriptor;
  // Needs no folder, only the text of the rules, so this check also holds under Wine.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      download_platform::kPrivateFolderSecurity, SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put()), nullptr));
  const Rules rules = RulesOf(descriptor.get());
  EXPECT_EQ("S-1-5-32-544", rules.owner);
  EXPECT_TRUE(rules.isProtected);
  EXPECT_EQ(kAdministratorsAndSystem, rules.writers);
  EXPECT_EQ(1u, rules.all.count("S-1-5-32-545")) << "Users may read";
}

// The call that makes the folder, recorded: the rules of the descriptor it was
// given, then the system's own call.
download_platform::FolderCreateCall SystemCreate() {
  return SymbolOf<download_platform::FolderCreateCall>(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
}
// Kept in globals because the recording function is passed as a plain function pointer, with no
// place for a context.
int recordedCalls = 0;
Rules recordedRules;
// Has the signature of NtCreateFile, so it can stand in for it. The rules are read before the call
// is passed on, while the caller's descriptor is certainly alive.
NTSTATUS NTAPI RecordingCreate(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                               PIO_STATUS_BLOCK status, PLARGE_INTEGER size, ULONG fileAttributes, ULONG share,
                               ULONG disposition, ULONG options, PVOID extended, ULONG extendedLength) {
  ++recordedCalls;
  recordedRules = attributes->SecurityDescriptor == nullptr
                      ? Rules{"none", false, {"everyone: no descriptor"}, {}}
                      : RulesOf(attributes->SecurityDescriptor);
  return SystemCreate()(handle, access, attributes, status, size, fileAttributes, share, disposition, options,
                        extended, extendedLength);
}

TEST(PrivateFolder, IsMadeWithItsRulesInTheCallThatMakesIt) {
  const std::string scratch = MakeScratchFolder("private-folder");
  const std::wstring path = (std::filesystem::path(scratch) / "run").wstring();
  recordedCalls = 0;
  HANDLE made = INVALID_HANDLE_VALUE;
  ASSERT_EQ(download_platform::CreateOutcome::kCreated,
            download_platform::MakePrivateFolder(&RecordingCreate, path, made));
  const UniqueHandle folder(made);
  EXPECT_TRUE(download_platform::IsDirectory(path));
  // One call only: the folder did not first exist under other rules. The recorded rules are
  // checked before the second attempt below, which could overwrite them.
  ASSERT_EQ(1, recordedCalls);
  EXPECT_EQ("S-1-5-32-544", recordedRules.owner);
  EXPECT_TRUE(recordedRules.isProtected);
  EXPECT_EQ(kAdministratorsAndSystem, recordedRules.writers);
  EXPECT_EQ(1u, recordedRules.all.count("S-1-5-32-545")) << "Users may read";
  // A folder already at the path is reported as a name taken, not accepted as the one just made.
  EXPECT_EQ(download_platform::CreateOutcome::kExists,
            download_platform::MakePrivateFolder(&RecordingCreate, path, made));
  RemoveFolder(scratch);
}

// Only Wine's ntdll exports this function, so finding it tells Wine from Windows.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(PrivateFolder, TheFolderMadeGivesItsRulesBack) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no descriptors: the folder's owner reads as the prefix's user";
  ClearDownloadFolder();
  std::wstring folder;
  ASSERT_EQ(result::kOk, GetRunFolder(folder));
  UniqueLocal descriptor;
  // The separate owner and list pointers are not asked for, since RulesOf finds both in the
  // descriptor. That is allocated by the call and freed by UniqueLocal.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put())));
  const Rules rules = RulesOf(descriptor.get());
  EXPECT_EQ("S-1-5-32-544", rules.owner);
  EXPECT_TRUE(rules.isProtected);
  EXPECT_EQ(kAdministratorsAndSystem, rules.writers);
  ClearDownloadFolder();
}

}  // namespace

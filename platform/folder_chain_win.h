// The file system side of folder_chain.h on Windows: the chain's folders held
// open, folders made with a given owner and access list, and files opened in
// the held chain.
#pragma once

#include "platform/windows_win.h"

#include <string>
#include <vector>

#include "platform/folder_chain.h"
#include "platform/unique_handle.h"
#include "platform/local_memory.h"

// The descriptor of the text form (SDDL); empty when it cannot be made.
UniqueLocalMemory SecurityDescriptorFromText(const std::string& text);

// A folder of the program's own (SDDL): owned by Administrators; protected,
// so that nothing of the folder above (which lets users add folders and
// files) is inherited; full control for SYSTEM and Administrators, reading
// and listing for Users; inherited by what is made inside.
extern const char kAdministratorsFolderSecurity[];

// Holds each folder it opens until it ends. Folders it makes get the
// descriptor of folderSecurity (SDDL, with owner and protected access list).
// The access lists of the folders it opens are read for the judgement
// (PathFacts::adderSids) unless judgeAccess is false: for a chain whose
// folders let users add folders of their own by design (the Windows folder's
// Temp), where what is made inside is made in one call with its own list.
class HeldFolders : public FolderChainSystem {
 public:
  explicit HeldFolders(std::string folderSecurity, bool judgeAccess = true)
      : creationSecurity(std::move(folderSecurity)), readsAccess(judgeAccess) {}
  HoldAnswer Hold(const std::string& path, PathFacts& facts) override;
  CreateAnswer Create(const std::string& path) override;

 private:
  std::string creationSecurity;
  bool readsAccess;
  std::vector<UniqueHandle> held;
};

// Attributes and links of an open handle (GetFileInformationByHandle), not
// the owner. False when they cannot be read.
bool ReadPathFacts(HANDLE handle, PathFacts& facts);

enum class ChainFileAnswer { kOpened, kNotOpened, kRefused };

// CreateFileA of a file inside a held chain (access gains
// FILE_READ_ATTRIBUTES), the name itself opened (never what a reparse point
// there names), then judged (JudgeChainFile): a refused file is closed
// again. Unless opened, why says what happened. security may be null.
ChainFileAnswer OpenChainFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                              SECURITY_ATTRIBUTES* security, UniqueHandle& file, std::string& why);

// Deletes the file path itself (the name, never what it points to) when it
// exists. False when it exists and cannot be deleted.
bool DeleteChainFile(const std::string& path);

// Which file or folder a handle is open on: its volume and its index there.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};
bool IdentityOf(HANDLE handle, FileIdentity& identity);

// Deletes path, a file or an empty folder, only when it is still the object
// identity names (taken from a handle held until just before): the name
// itself is opened (never what a reparse point there names), its identity
// compared, and the delete goes through that handle (MarkForDeletion).
// True when it is gone or was never there; false, with systemError, when it
// is another object or the system refuses.
bool DeleteIfSame(const std::wstring& path, const FileIdentity& identity, unsigned long& systemError);

// Marks the object of handle, which must be open with DELETE access, for
// deletion: it goes when the last handle to it closes. Through the handle,
// never by name (the delete disposition). False, with systemError the
// status, when the system refuses (a folder that is not empty, a program's
// image that still runs).
bool MarkForDeletion(HANDLE handle, unsigned long& systemError);

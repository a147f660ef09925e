// The access rules of the run's folder (file_system.h, FolderHold), as the
// security descriptor text it is made with.
#pragma once

#include "platform/windows_win.h"
#include <winternl.h>

#include <string>

#include "download/file_system.h"

// Owner Administrators; protected, so that nothing of the user's temporary
// folder is inherited; full control for SYSTEM and Administrators, reading and
// running for Users; the files made inside inherit the same.
namespace download_platform {
extern const char* const kPrivateFolderSecurity;

// The system call that makes the folder (NtCreateFile), passed in so that a
// test can look at the attributes it is called with.
using FolderCreateCall = decltype(&::NtCreateFile);
// Makes path with kPrivateFolderSecurity through create and opens it in the
// same call; folder is the caller's to close once kCreated.
CreateOutcome MakePrivateFolder(FolderCreateCall create, const std::wstring& path, HANDLE& folder);
}  // namespace download_platform

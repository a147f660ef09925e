// The access rules of the run's folder (file_system.h, FolderHold), as the
// security descriptor text it is made with.
#pragma once

// Owner Administrators; protected, so that nothing of the user's temporary
// folder is inherited; full control for SYSTEM and Administrators, reading and
// running for Users; the files made inside inherit the same.
namespace download_platform {
extern const char* const kPrivateFolderSecurity;
}  // namespace download_platform

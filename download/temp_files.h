// Temporary files of the run: "Mtmp" and eight hexadecimal digits, with the
// file's extension, in a folder of the run's own, itself named "Mtmp" and
// eight hexadecimal digits, in the run folders' root (file_system.h,
// HoldRunFolderRoot: on Windows the Windows folder's own Temp, never the
// user's TMP or TEMP), which stays held with the run's folder.
//
// The folder is made when the run starts (RunFiles::Prepare, run_files.h) or
// on first use by whoever needs a file first, and held until RemoveRunFolder
// (RunFiles::End; file_system.h, FolderHold): only Administrators and
// SYSTEM can write in it, so no other program of the user can put, change or
// replace a file of the run, and it cannot be renamed or replaced while it is
// held. Its files go through RunFiles, its owner.
#pragma once

#include <cstdint>
#include <string>

#include "download/file_system.h"
#include "platform/result.h"

// The system's temporary directory, or "." when the platform gives none.
Result GetTempDirectory(std::wstring& directory);

// The folder in which run folders are made: the platform's root
// (HoldRunFolderRoot), or the one a test set.
Result GetRunFolderRoot(std::wstring& root);
// For tests: run folders made from now on go into root in place of the
// platform's; empty text gives the platform's back. The program never calls
// it.
void SetRunFolderRoot(const std::wstring& root);

// The run's folder, made on first use; kFailed when none could be made (no
// temporary directory, or 100 names taken).
Result GetRunFolder(std::wstring& folder);

// Makes a new empty file with a unique name in the run's folder and gives its
// path. For a file that someone else writes (the installer's log).
Result MakeTempFileName(const std::wstring& extension, std::wstring& path);

// Creates a new file with a unique name in the run's folder and leaves it
// open in file, for writing through the handle that created it.
Result CreateTempFile(const std::wstring& extension, std::wstring& path, download_platform::OutputFile& file);

// The name step from a given first candidate: seed, seed + 1, ... seed + 99.
// kFailed when all are taken or a creation fails for another reason.
Result MakeTempFileNameFrom(std::uint32_t seed, const std::wstring& extension, std::wstring& path);

// True when path names a file directly inside the run's folder, by the name
// this module gave it ("Mtmp" and no further separator).
bool IsRunFolderFile(const std::wstring& path);

// Ends the hold on the run's folder and removes it if it is empty (through
// the hold: only the folder that was held); a later file makes a new folder.
// Files still in it stay, with the folder.
void RemoveRunFolder();

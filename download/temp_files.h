// Temporary download files: "Mtmp" and eight hexadecimal digits, with the
// download's extension, in the system's temporary directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

// The system's temporary directory, or "." when the platform gives none.
Result GetTempDirectory(std::wstring& directory);

// Makes a new empty file with a unique name and gives its path.
Result MakeTempFileName(const std::wstring& extension, std::wstring& path);

// The name step from a given first candidate: seed, seed + 1, ... seed + 99.
// kFailed when all are taken or a creation fails for another reason.
Result MakeTempFileNameFrom(std::uint32_t seed, const std::wstring& extension, std::wstring& path);

// Deletes a file; does nothing (and succeeds) for a directory. kFailed when
// the platform refuses. The narrow path is a text whose bytes are code points.
Result DeleteFileIfNotDirectory(const std::string& path);
Result DeleteFileIfNotDirectory(const std::wstring& path);

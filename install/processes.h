// The running processes: their identifiers, their names and the count of
// Windows Installer processes (msiexec.exe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// The name of a process that cannot be inspected.
extern const wchar_t kUnknownProcessName[];

struct ProcessesInfo {
  // Appends the identifiers of the running processes (at most 4096).
  // 0, kOutOfMemory (the list could not be read), kUnexpectedException.
  static Result GetProcessesList(std::vector<std::uint32_t>& ids) noexcept;
  // name receives the base name of the process's image, or
  // kUnknownProcessName. 0, kUnexpectedException.
  static Result GetProcessName(std::uint32_t id, std::wstring& name) noexcept;
};

// The number of running processes named msiexec.exe, in any letter case.
int CountMsiexecProcesses() noexcept;

// True for "msiexec.exe" after lower-casing A-Z only.
bool IsMsiexecName(const std::wstring& name) noexcept;

// The part of a path after its last backslash or slash.
std::wstring BaseNameOfPath(const std::wstring& path);

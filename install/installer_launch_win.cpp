#include "platform/windows_win.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "install/installer_launch.h"
#include "platform/debug_trace.h"
#include "platform/unique_resource.h"

namespace {

void TraceSystemError(const char* what, DWORD error) {
  DebugTrace(std::string(what) + " failed, system error " + std::to_string(static_cast<unsigned long>(error)));
}

// The installer's own folder (the run's): the installer and what it starts
// find nothing of the folder this program was started from (Downloads, where
// anyone may have put a program under a system name).
// A folder that is not there is left to the launch's own error.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::wstring();
  const std::wstring folder = path.substr(0, separator);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return isFolder ? folder : std::wstring();
}

// An entry's name: up to its first '=' after the first character (the
// current folders' entries begin with one, "=C:=C:\\...").
std::wstring NameOf(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool NamesTemp(const std::wstring& entry) {
  for (const wchar_t* name : {L"TMP=", L"TEMP="}) {
    const std::size_t length = std::wcslen(name);
    if (entry.size() >= length && _wcsnicmp(entry.c_str(), name, length) == 0) return true;
  }
  return false;
}

// The environment's entries, with TMP and TEMP replaced by tempFolder,
// sorted by name as the system keeps a block. Only the two when the
// environment cannot be read.
std::vector<std::wstring> EntriesWithTemp(const std::wstring& tempFolder) {
  std::vector<std::wstring> entries;
  const UniqueResource<wchar_t*, &FreeEnvironmentStringsW> strings(GetEnvironmentStringsW());
  for (const wchar_t* entry = strings.get(); entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    if (!NamesTemp(entry)) entries.emplace_back(entry);
  }
  entries.push_back(L"TEMP=" + tempFolder);
  entries.push_back(L"TMP=" + tempFolder);
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(NameOf(a).c_str(), NameOf(b).c_str()) < 0;
  });
  return entries;
}

// The installer's environment: this program's, but with the temporary
// folder given. The user's own TMP and TEMP are theirs to point anywhere,
// and the elevated installer and its engine would make and run their files
// there. Empty (inherit) when no folder is given.
std::vector<wchar_t> InstallerEnvironment(const std::wstring& tempFolder) {
  std::vector<wchar_t> block;
  if (tempFolder.empty()) return block;
  for (const std::wstring& entry : EntriesWithTemp(tempFolder)) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

LaunchOutcome LaunchInstaller(const std::wstring& installerPath, const std::wstring& commandLine,
                              InstallerProcess& record, const std::wstring& tempFolder) {
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created = {};
  const std::wstring folder = FolderOf(installerPath);
  std::vector<wchar_t> environment = InstallerEnvironment(tempFolder);
  if (!CreateProcessW(installerPath.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT,
                      environment.empty() ? nullptr : environment.data(),
                      folder.empty() ? nullptr : folder.c_str(), &startup, &created)) {
    const DWORD error = GetLastError();
    TraceSystemError("LaunchInstaller: CreateProcessW", error);
    return LaunchOutcome{false, error};
  }
  const UniqueHandle thread(created.hThread);  // not needed: closed at once
  record.processHandle.reset(created.hProcess);
  record.processId = created.dwProcessId;
  return LaunchOutcome{true, 0};
}

Result WaitForInstaller(const InstallerProcess& record, std::uint32_t& exitCode,
                        std::uint32_t& runTime, std::uint32_t& systemError) {
  systemError = 0;
  if (!record.launched) return result::kNotAvailable;
  exitCode = 0;
  const DWORD waited = WaitForSingleObject(record.processHandle.get(), INFINITE);
  if (waited == WAIT_FAILED || waited == WAIT_TIMEOUT) {
    systemError = waited == WAIT_FAILED ? GetLastError() : 0;
    TraceSystemError("WaitForInstaller: WaitForSingleObject", systemError);
    return result::kInvalidArgument;
  }
  // A failed query leaves no exit code; taken as 0 it would read as success.
  DWORD code = 0;
  if (!GetExitCodeProcess(record.processHandle.get(), &code)) {
    systemError = GetLastError();
    TraceSystemError("WaitForInstaller: GetExitCodeProcess", systemError);
    return result::kInvalidArgument;
  }
  exitCode = code;
  runTime = GetTickCount() - record.launchTick;
  return result::kOk;
}

#include "platform/windows_win.h"

#include <string>
#include <vector>

#include "install/installer_launch.h"

namespace {

void TraceSystemError(const char* what, DWORD error) {
  const std::string line = std::string(what) + " failed, system error " +
                           std::to_string(static_cast<unsigned long>(error)) + "\n";
  OutputDebugStringA(line.c_str());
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

}  // namespace

LaunchOutcome LaunchInstaller(const std::wstring& installerPath, const std::wstring& commandLine,
                              InstallerProcess& record) {
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created = {};
  const std::wstring folder = FolderOf(installerPath);
  if (!CreateProcessW(installerPath.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &created)) {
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

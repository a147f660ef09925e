#include <windows.h>

#include <vector>

#include "install/installer_launch.h"

namespace {

void CloseProcessHandle(void* handle) { CloseHandle(static_cast<HANDLE>(handle)); }

}  // namespace

bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& commandLine,
                     InstallerProcess& record) {
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created = {};
  if (!CreateProcessW(installerPath.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &created)) {
    return false;
  }
  CloseHandle(created.hThread);
  if (record.processHandle != nullptr && record.closeHandle != nullptr)
    record.closeHandle(record.processHandle);
  record.processId = created.dwProcessId;
  record.processHandle = created.hProcess;
  record.closeHandle = &CloseProcessHandle;
  return true;
}

Result WaitForInstaller(const InstallerProcess& record, std::uint32_t& exitCode,
                        std::uint32_t& runTime) {
  if (!record.launched) return result::kNotAvailable;
  exitCode = 0;
  const DWORD waited = WaitForSingleObject(static_cast<HANDLE>(record.processHandle), INFINITE);
  if (waited == WAIT_FAILED || waited == WAIT_TIMEOUT) return result::kInvalidArgument;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(record.processHandle), &code);
  exitCode = code;
  runTime = GetTickCount() - record.launchTick;
  return result::kOk;
}

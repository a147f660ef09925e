// Launching the downloaded product installer and waiting for it to end.
#pragma once

#include <cstdint>
#include <string>

#include "install/installer_process.h"
#include "platform/result.h"

// How a launch ended. A failed one keeps the system's reason, for the trace
// and the problem report.
struct LaunchOutcome {
  bool launched = false;
  std::uint32_t systemError = 0;  // GetLastError of the failed CreateProcessW; 0 when launched

  explicit operator bool() const { return launched; }
};

// Starts the installer with its command line (BuildInstallerCommandLine), in
// its own folder as the current folder and, when tempFolder is given, with
// TMP and TEMP set to it (otherwise with this program's environment). On
// success the record's processId and processHandle are set and the record
// owns the handle (one it held before is closed); the caller then sets
// logPath, launchTick and, last, launched. On failure the record is
// unchanged.
LaunchOutcome LaunchInstaller(const std::wstring& installerPath, const std::wstring& commandLine,
                              InstallerProcess& record, const std::wstring& tempFolder = std::wstring());

// Waits without time limit for the launched installer. exitCode receives its
// exit code, runTime the milliseconds since launchTick.
// 0, kNotAvailable (not launched), kInvalidArgument (the wait failed, or the
// exit code could not be read: exitCode is then 0 and runTime untouched).
// systemError receives the system's reason of a failed wait (GetLastError),
// 0 otherwise.
Result WaitForInstaller(const InstallerProcess& record, std::uint32_t& exitCode,
                        std::uint32_t& runTime, std::uint32_t& systemError);

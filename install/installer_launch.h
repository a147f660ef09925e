// Launching the downloaded product installer and waiting for it to end.
#pragma once

#include <cstdint>
#include <string>

#include "install/installer_process.h"
#include "platform/result.h"

// Starts the installer with its command line (BuildInstallerCommandLine). On
// success the record's processId and processHandle are set and the record
// owns the handle (one it held before is closed); the caller then sets
// logPath, launchTick and, last, launched. False on failure, record unchanged.
bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& commandLine,
                     InstallerProcess& record);

// Waits without time limit for the launched installer. exitCode receives its
// exit code, runTime the milliseconds since launchTick.
// 0, kNotAvailable (not launched), kInvalidArgument (the wait failed).
Result WaitForInstaller(const InstallerProcess& record, std::uint32_t& exitCode,
                        std::uint32_t& runTime);

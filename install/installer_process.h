// The record of the launched product installer. The flow owns one for the
// whole run; the download completion fills it on the download thread and the
// flow reads it after the download dialog has closed.
#pragma once

#include <cstdint>
#include <string>

struct InstallerProcess {
  std::uint32_t processId = 0;
  void* processHandle = nullptr;  // the platform process handle
  std::wstring logPath;           // empty when no log file could be made
  std::uint32_t launchTick = 0;   // tick count right after the launch
  bool launched = false;          // set last, when the other fields are valid

  // Closes processHandle when the record ends; set with the handle by
  // LaunchInstaller, which makes the record the handle's owner.
  void (*closeHandle)(void* handle) = nullptr;

  InstallerProcess() = default;
  ~InstallerProcess() {
    if (processHandle != nullptr && closeHandle != nullptr) closeHandle(processHandle);
  }
  InstallerProcess(const InstallerProcess&) = delete;
  InstallerProcess& operator=(const InstallerProcess&) = delete;
};

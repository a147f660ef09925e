// The record of the launched product installer. The flow owns one for the
// whole run; the download completion fills it on the download thread and the
// flow reads it after the download dialog has closed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unique_handle.h"

struct InstallerProcess {
  std::uint32_t processId = 0;
  UniqueHandle processHandle;     // the platform process handle, closed with the record
  std::wstring logPath;           // empty when no log file could be made
  std::uint32_t launchTick = 0;   // tick count right after the launch
  bool launched = false;          // set last, when the other fields are valid
  // The installer's file and the package, held against writing, renaming and
  // deleting (held_file.h) from before the launch until the wait for the
  // installer has returned; empty when not held.
  UniqueHandle heldInstaller;
  UniqueHandle heldPackage;
  // Their paths, for their removal once the installer has ended.
  std::wstring installerPath;
  std::wstring packagePath;
};

// The session's claim of the one installer that may run (IFlowSteps'
// ClaimSingleInstance, MarkInstallerRunning and ReleaseSingleInstance).
//
// The claim is a mutex named in the session's namespace ("Local\"), so each
// user of a shared machine has one installer of their own. While it is held
// by another process, a start looks every 100 ms: a window of the first one
// (every dialog carries kInstallerWindowMark) is brought to the front and the
// start ends; a marker event of a running installer ends it too; otherwise it
// waits (DecideSecondStart).
#pragma once

#include "platform/unique_handle.h"

class SingleInstance {
 public:
  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { Release(); }

  bool Claim();
  void MarkInstallerRunning();
  // Safe to call again, and without a claim. On the thread that claimed.
  void Release();

 private:
  UniqueHandle mutex;
  UniqueHandle installing;  // the marker event while the launched installer runs
  bool owned = false;
};

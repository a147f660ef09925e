// The session's claim of the one installer that may run (IFlowSteps'
// ClaimSingleInstance, MarkInstallerRunning and ReleaseSingleInstance).
//
// The claim is a mutex, and a running product installer is marked by an
// event. Where the system has private namespaces (Vista and later) both live
// in one bounded by Administrators, which only an elevated process can create
// or open, so no program of the user can make or hold them. Elsewhere (XP,
// or a system that refuses the namespace) they keep their names in the
// session's namespace ("Local\"), where anyone of the session may have made
// them first. While the mutex is held by another process, a start looks
// every 100 ms: a trusted window of the first one (every dialog carries
// kInstallerWindowMark) is brought to the front and the start ends; the
// marker ends it too when it can be believed, and otherwise a box says that
// this start cannot tell; otherwise it waits (DecideSecondStart).
#pragma once

#include "platform/windows_win.h"

#include <string>

#include "app/single_instance.h"
#include "platform/unique_handle.h"
#include "platform/unique_resource.h"

// The topmost visible window of another process that carries
// kInstallerWindowMark and belongs to an installer of ours
// (TrustWindowOwner: elevated and this program); null when there is none.
// For every window that should come forward at a second start.
HWND FindTrustedInstallerWindow();

// Brings window to the front, restoring it when minimised, without waiting
// on its process (a first one that does not answer cannot hold this one).
void BringInstallerWindowForward(HWND window);

void ClosePrivateNamespaceHandle(HANDLE space);
using UniquePrivateNamespace = UniqueResource<HANDLE, &ClosePrivateNamespaceHandle>;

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
  // The namespace, or the session's names where there is none; sets
  // objectsTrusted.
  void ChooseNames();
  std::wstring ObjectName(const wchar_t* leaf) const;
  // Acts on a decision other than waiting; the claim's answer.
  bool Follow(SecondStart decision, bool claimed, HWND other);

  UniquePrivateNamespace space;  // while the objects are used
  bool objectsTrusted = false;
  UniqueHandle mutex;
  UniqueHandle installing;  // the marker event while the launched installer runs
  bool owned = false;
};

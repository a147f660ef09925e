#include "app/single_instance_win.h"

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "app/single_instance.h"
#include "build_settings.h"
#include "platform/debug_trace.h"
#include "ui/dialog_base_win.h"

namespace {

constexpr DWORD kLookMs = 100;

std::wstring ObjectName(const wchar_t* suffix) {
  return std::wstring(L"Local\\MorvintaSetup-") + settings::kUpgradeCode + suffix;
}

struct WindowSearch {
  DWORD ownProcess = 0;
  HWND found = nullptr;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  if (!IsWindowVisible(window) || GetPropW(window, kInstallerWindowMark) == nullptr) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->ownProcess) return TRUE;
  search->found = window;
  return FALSE;
}

// The topmost open dialog of another installer, or none.
HWND OtherInstallerWindow() {
  WindowSearch search;
  search.ownProcess = GetCurrentProcessId();
  EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool InstallerRunningElsewhere() {
  const UniqueHandle marker(OpenEventW(SYNCHRONIZE, FALSE, ObjectName(L"-installing").c_str()));
  return static_cast<bool>(marker);
}

// Asynchronous, so that a first one that does not answer cannot hold this one.
void BringToFront(HWND window) {
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace

bool SingleInstance::Claim() {
  mutex.reset(CreateMutexW(nullptr, FALSE, ObjectName(L"").c_str()));
  if (!mutex) {
    DebugTrace("single instance: no mutex, system error " + std::to_string(GetLastError()));
    return true;
  }
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = WaitForSingleObject(mutex.get(), kLookMs);
    if (waited == WAIT_FAILED) {
      mutex.reset();
      return true;
    }
    SecondStartSeen seen;
    seen.claimed = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    HWND other = nullptr;
    if (!seen.claimed) {
      other = OtherInstallerWindow();
      seen.otherWindow = other != nullptr;
      seen.installerRunning = InstallerRunningElsewhere();
      seen.waitedMs = GetTickCount() - start;
    }
    switch (DecideSecondStart(seen)) {
      case SecondStart::kRun:
        owned = seen.claimed;
        if (!owned) mutex.reset();
        return true;
      case SecondStart::kBringToFront:
        DebugTrace("another installer runs: its window comes to the front");
        BringToFront(other);
        mutex.reset();
        return false;
      case SecondStart::kExit:
        DebugTrace("another installer runs its product installer");
        mutex.reset();
        return false;
      case SecondStart::kWait:
        break;
    }
  }
}

void SingleInstance::MarkInstallerRunning() {
  installing.reset(CreateEventW(nullptr, TRUE, FALSE, ObjectName(L"-installing").c_str()));
}

void SingleInstance::Release() {
  installing.reset();
  if (owned) ReleaseMutex(mutex.get());
  owned = false;
  mutex.reset();
}

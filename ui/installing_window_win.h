// The small window shown while the product installer runs: the installer
// is started without a user interface of its own, so without this window the
// screen would be empty until it ends. It says that the product is being
// installed, with a marquee bar, and closes when the installer's process has
// ended. It has no close box and ignores Esc and Alt+F4: closing it would
// change nothing but what the parent sees.
//
// It runs on the flow's thread, which keeps handling the thread's messages
// while it waits for the process; like every dialog it carries the window
// mark, so a second start of the installer brings it to the front.
#pragma once

#include "ui/dialog_base_win.h"

class InstallingWindow : public DialogBase {
 public:
  explicit InstallingWindow(HINSTANCE moduleInstance) : DialogBase(moduleInstance) {}

  // Shows the window until process is signalled (or the wait fails, or a
  // WM_QUIT arrives), then closes it. False when the window could not be
  // made: nothing was waited for.
  bool ShowUntilEnded(HANDLE process);

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnInitDialog();
  // Handles the thread's messages until process is signalled.
  void WaitWithMessages(HANDLE process);
};

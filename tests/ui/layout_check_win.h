// The dialog probe's layout check: run beside a dialog of the same process,
// it finds the dialog once it is shown and painted, and prints one line for
// every control whose text does not fit its control and for every picture
// area the picture leaves uncovered, then "layout done N M" (controls with
// text measured, faults found). For tests/wine/dialogs-dpi.sh.
#pragma once

#include <thread>

// Starts the check when the environment variable MORVINTA_PROBE_LAYOUT is
// set; the destructor waits for it.
class LayoutCheck {
 public:
  LayoutCheck();
  ~LayoutCheck();
  LayoutCheck(const LayoutCheck&) = delete;
  LayoutCheck& operator=(const LayoutCheck&) = delete;

 private:
  std::thread worker;
};

// One installer at a time in the user's session. The first start claims a
// named mutex of the session; a second start waits on it and meanwhile looks
// for what the first one is doing. The decision is portable; the mutex, the
// window search and the marker of a running installer are in
// single_instance_win.cpp.
#pragma once

#include <cstdint>

// What a second start saw at one look.
struct SecondStartSeen {
  bool claimed = false;           // the first one gave up its claim (or ended): the mutex is ours
  bool otherWindow = false;       // a window of the first one is open
  bool installerRunning = false;  // the first one waits for the installer it launched
  std::uint32_t waitedMs = 0;     // since this start began to wait
};

enum class SecondStart {
  kRun,           // the whole flow, as the only installer
  kBringToFront,  // the first one's window to the front, then end
  kExit,          // end at once, nothing shown
  kWait,          // look again shortly
};

// A first one without a window and without a running installer is closing
// (stopping a worker in a revocation check or a proxy look-up) or between
// two dialogs: the new start waits for it, but not for ever.
constexpr std::uint32_t kSecondStartPatienceMs = 60000;

SecondStart DecideSecondStart(const SecondStartSeen& seen);

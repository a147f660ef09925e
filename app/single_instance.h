// One installer at a time in the user's session. The first start claims a
// mutex; a second start waits on it and meanwhile looks for what the first
// one is doing. The decisions are portable; the objects, the window search
// and the checks of another process are in single_instance_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a second start saw at one look.
struct SecondStartSeen {
  bool claimed = false;           // the first one gave up its claim (or ended): the mutex is ours
  bool otherWindow = false;       // a trusted window of the first one is open (TrustWindowOwner)
  bool installerRunning = false;  // the marker of a running product installer exists
  std::uint32_t waitedMs = 0;     // since this start began to wait
  // The mutex and the marker are out of reach of the user's programs (a
  // namespace bounded by Administrators, or a system without elevation):
  // what they say can be believed. Otherwise anyone may have made them.
  bool objectsTrusted = true;
};

enum class SecondStart {
  kRun,           // the whole flow, as the only installer
  kBringToFront,  // the first one's window to the front, then end
  kExit,          // end at once, nothing shown
  kWait,          // look again shortly
  kTellUser,      // it cannot tell who holds the claim: say so in a box, then end
};

// A first one without a window and without a running installer is closing
// (stopping a worker in a revocation check or a proxy look-up) or between
// two dialogs: the new start waits for it, but not for ever.
constexpr std::uint32_t kSecondStartPatienceMs = 60000;

SecondStart DecideSecondStart(const SecondStartSeen& seen);

// What is known of the process that owns a window carrying the installer's
// marker.
struct WindowOwnerFacts {
  bool systemHasElevation = true;  // Vista and later
  std::optional<bool> elevated;    // its token's elevation; empty: could not be read
  std::wstring ownImage;           // this program's image path
  std::wstring ownerImage;         // the other process's; empty: could not be read
};

// The name under which the installer is published.
extern const wchar_t kInstallerFileName[];

// A window of another process is the first installer's only when that
// process runs elevated (a program of the user that is not elevated cannot
// be it) and is this program by its file name, or carries the published
// name (a copy that a browser saved as "MorvintaSetup (1).exe" still finds
// the first one). On a system without
// elevation every program of the user has the installer's rights anyway:
// the marker alone is taken, as the system offers nothing more to check.
bool TrustWindowOwner(const WindowOwnerFacts& facts);

// The two paths name the same program: the same file name, letters A-Z
// compared without case. A copy of the installer started from another folder
// is the same program; another program is not, wherever it lies.
bool SameInstallerImage(const std::wstring& ownImage, const std::wstring& otherImage);

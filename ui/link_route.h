// How the installer opens an address for the user (the help page, a link of
// the licence). The installer runs elevated: a browser started by it would
// run with the administrator's token, chosen through the user's own file
// associations, which the user can change. Where there is an elevation
// boundary the address goes to the user's shell (the desktop's), which
// starts the browser as the user; where the shell cannot be reached the
// address is shown in a box for the user to copy. The choice is portable;
// the ways are in open_link_win.cpp.
#pragma once

#include <cstdint>

enum class LinkRoute {
  kDirect,     // ShellExecute from this process: no elevation to leak
  kUserShell,  // handed to the desktop's shell, which runs it as the user
  kCopyBox,    // shown in a box, the address selectable
};

struct LinkFacts {
  std::uint32_t windowsMajor = 0;  // 5: XP, no elevation; 0: unknown
  bool elevated = true;            // unknown counts as elevated
  bool userShellTookIt = false;    // the desktop's shell accepted the address
};

// True when a browser started by this process would cross the elevation
// boundary: an elevated process, or one that cannot tell, on Vista or later
// (or on a system whose version could not be read).
bool CrossesElevation(const LinkFacts& facts);

LinkRoute ChooseLinkRoute(const LinkFacts& facts);

// "direct", "user shell", "copy box": for the trace.
const char* LinkRouteName(LinkRoute route);

// Opening an address for the user from the elevated installer: the way is
// chosen by ChooseLinkRoute (ui/link_route.h) and traced ("link: ... by
// <way>").
#pragma once

#include "platform/windows_win.h"

#include <string>

// owner: the dialog that asked; the copy box is modal to it.
void OpenAddressForUser(HWND owner, const std::wstring& address);

// Hands address to the desktop's shell (IShellWindows, SWC_DESKTOP, then
// its IShellDispatch2::ShellExecute), so that what it starts runs as the
// user of the desktop. False when there is no desktop shell to take it.
bool OpenThroughUserShell(const std::wstring& address);

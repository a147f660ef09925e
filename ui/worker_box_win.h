// The boxes of the download dialog's window that the window's closing must
// end: a worker's box (the download thread's failure box) and the cancel
// question.
//
// A worker's box is shown on that worker, owned by the window, outside every
// lock. The window's closing ends it whichever way the race goes: the closer
// (StopWorkerBoxes, on the window's thread) marks the shared state as
// stopping under its lock and then closes the box it finds up; the box's own
// hook, on the worker, asks the state once the box exists and closes a box
// that appears after the mark. So either the closer finds the box or the hook
// sees the mark.
#pragma once

#include "platform/windows_win.h"

#include <string>

#include "ui/download_dialog_state.h"

// On a worker: a box owned by owner, with caption and type; returns when it
// has gone. 0 at once, and no box, once the state is stopping.
int ShowWorkerBox(DownloadDialogState& state, HWND owner, const std::wstring& text, const std::wstring& caption,
                  UINT type);

// On the window's thread as it closes: the state is stopping from now on (no
// worker's box begins), and the box a worker has up closes.
void StopWorkerBoxes(DownloadDialogState& state);

// On the window's thread: the box of this thread that owner owns (the cancel
// question) ends as if No had been chosen.
void EndOwnedBox(HWND owner);

// The downloaded installer held open from before its signature is checked
// until its process has ended, so that the file checked is the file
// launched; the package the same from before the launch. They sit in the
// run's folder, in a root that only administrators can change
// (download/temp_files.h), and the hold keeps even an administrator's other
// programs from changing them in between.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/unique_handle.h"

// Opens the file for reading and shares it for reading only. While the handle
// is open no other open for writing or deleting succeeds, so the file can be
// neither changed nor renamed nor deleted; reading it (the trust check) and
// running it (CreateProcessW) still work. An open that would meet a handle
// already open for writing fails, so a held file has no writer either.
// 0, or kFailed with systemError the system's reason (handle then empty).
Result HoldFileAgainstChanges(const std::wstring& path, UniqueHandle& handle,
                              std::uint32_t& systemError) noexcept;

// Ends the hold and deletes the file that was held, and only that one
// (DeleteIfSame, platform/folder_chain_win.h): the delete goes through a
// handle of its own, never by the name alone. A file still open elsewhere
// without delete sharing (an engine that has not let go yet), or an image
// that still runs, is tried again every pauseMs, up to attempts times in
// all. 0 when the file is gone; kFailed with systemError otherwise. The hold
// has ended in every case.
Result RemoveHeldFile(const std::wstring& path, UniqueHandle& handle, int attempts, std::uint32_t pauseMs,
                      std::uint32_t& systemError);

// The one lock of the analytics pings, process-wide: it guards the pending
// pings, their deadline and the fill of the pings' campaign code. It is held
// only for those few steps, never across a transfer, and never while a window
// is sent to.
#pragma once

#include <mutex>

std::mutex& PingLock();

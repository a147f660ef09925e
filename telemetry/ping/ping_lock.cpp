#include "telemetry/ping/ping_lock.h"

namespace {

// Constant-initialised, so it exists before any static initialiser runs and
// stays usable while ping workers end at exit.
std::mutex pingLock;

}  // namespace

std::mutex& PingLock() { return pingLock; }

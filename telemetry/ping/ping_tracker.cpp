#include "telemetry/ping/ping_tracker.h"

#include <algorithm>

void PendingPings::Queued() {
  std::lock_guard<std::mutex> guard(lock);
  deadline = std::max(deadline, Clock::now() + lifetime);
  ++pending;
}

void PendingPings::Finished() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (pending > 0) --pending;
  }
  changed.notify_all();
}

void PendingPings::Wait(Clock::duration maximum) { WaitUntil(Clock::now() + maximum, true); }

bool PendingPings::Drain(Clock::duration maximum) { return WaitUntil(Clock::now() + maximum, false); }

bool PendingPings::WaitUntil(Clock::time_point limit, bool untilDeadline) {
  std::unique_lock<std::mutex> guard(lock);
  // The deadline is read afresh after each wake: a ping queued meanwhile
  // extends it, never beyond limit.
  while (pending > 0) {
    const Clock::time_point end = untilDeadline ? std::min(limit, deadline) : limit;
    if (Clock::now() >= end) return false;
    changed.wait_until(guard, end);
  }
  return true;
}

std::uint32_t PendingPings::Pending() {
  std::lock_guard<std::mutex> guard(lock);
  return pending;
}

// The count of analytics pings under way and the moment until which waiting
// for them makes sense. Each ping moves the deadline to its own end of life
// (a ping's transfer is bounded), so a wait lasts at most that long after the
// last ping was queued, and ends as soon as the last pending ping is done.
// Waits sleep on a condition that each finished ping signals.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class PendingPings {
 public:
  using Clock = std::chrono::steady_clock;

  // pingLock guards the count and the deadline (the process's ping lock);
  // pingLifetime is how long one ping may take.
  PendingPings(std::mutex& pingLock, Clock::duration pingLifetime) : lock(pingLock), lifetime(pingLifetime) {}
  PendingPings(const PendingPings&) = delete;
  PendingPings& operator=(const PendingPings&) = delete;

  // A ping about to start: one more pending, the deadline at least its end.
  void Queued();
  // A ping that has ended, or whose worker never started.
  void Finished();
  // Returns when nothing is pending, the deadline has passed or maximum has
  // elapsed, whichever comes first.
  void Wait(Clock::duration maximum);
  // Returns when nothing is pending or maximum has elapsed; true when nothing
  // is. For the end of the process, which must outlast every ping.
  bool Drain(Clock::duration maximum);

  std::uint32_t Pending();

 private:
  bool WaitUntil(Clock::time_point limit, bool untilDeadline);

  std::mutex& lock;
  const Clock::duration lifetime;
  std::condition_variable changed;
  std::uint32_t pending = 0;
  Clock::time_point deadline{};  // none before the first ping
};

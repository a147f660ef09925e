// The rules a download applies to the response of an attempt that begins at
// byte 0, and the watchdog that cuts off a stalled transfer. Kept apart from
// libcurl so that each rule can be checked on its own.
#pragma once

#include <cstddef>
#include <cstdint>

// One header line (line end included, not zero-terminated). Returns false
// when the attempt must be aborted: a status line other than 2xx or 3xx, or
// one without a readable code. A "Content-Length:" line sets total, an
// "Accept-Ranges:" line naming "bytes" sets acceptsRanges; names and "bytes"
// in any case.
bool ApplyDownloadHeaderLine(const char* line, std::size_t length, std::uint32_t& total,
                             bool& acceptsRanges);

// Cuts off an attempt that received nothing for 30 s from its start, or no new
// byte for more than 15 s once data flowed. Ticks are milliseconds of a
// wrapping 32-bit counter; differences are taken modulo 2^32.
class StallWatchdog {
 public:
  static constexpr std::uint32_t kIdleLimitMs = 30000;   // nothing received yet
  static constexpr std::uint32_t kStallLimitMs = 15000;  // data flowed, then stopped

  explicit StallWatchdog(std::uint32_t tick) : lastProgressTick(tick) {}
  void Restart(std::uint32_t tick) {
    lastProgressValue = 0;
    lastProgressTick = tick;
  }
  // now: bytes received in this attempt so far. True aborts the attempt.
  bool ShouldAbort(std::uint32_t now, std::uint32_t tick);

 private:
  std::uint32_t lastProgressValue = 0;
  std::uint32_t lastProgressTick;
};

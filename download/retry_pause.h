// The pause before each new attempt of a download. The first retry comes
// after 100 ms; every further attempt that got no new byte doubles the pause,
// up to 10 s, and each doubled pause is moved by up to 20 % either way, so
// that many installers that lost the same server do not come back to it in
// step. An attempt that got bytes was making headway: the next pause is
// 100 ms again.
#pragma once

#include <cstdint>

class RetryPause {
 public:
  static constexpr std::uint32_t kFirstMs = 100;
  static constexpr std::uint32_t kLimitMs = 10000;
  static constexpr std::uint32_t kJitterPercent = 20;

  // The pause after a failed attempt, in milliseconds. gotBytes: the attempt
  // received at least one new byte. random: drawn evenly from the whole
  // 32-bit range; 0 gives the step less 20 %, 2^31 the step itself.
  std::uint32_t After(bool gotBytes, std::uint32_t random);

 private:
  std::uint32_t step = 0;  // the last pause before jitter; 0 before the first
};

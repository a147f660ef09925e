#include "download/retry_pause.h"

namespace {

std::uint32_t Jittered(std::uint32_t step, std::uint32_t random) {
  const std::uint32_t spread = step * RetryPause::kJitterPercent / 100;
  const std::uint64_t offset = (static_cast<std::uint64_t>(2 * spread) * random) >> 32;
  return step - spread + static_cast<std::uint32_t>(offset);
}

}  // namespace

std::uint32_t RetryPause::After(bool gotBytes, std::uint32_t random) {
  if (step == 0 || gotBytes) {
    step = kFirstMs;
    return step;
  }
  step = step >= kLimitMs / 2 ? kLimitMs : step * 2;
  return Jittered(step, random);
}

// The pauses between the attempts of a download, with the randomness given.
#include "download/retry_pause.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kLow = 0;            // the step less 20 %
constexpr std::uint32_t kMiddle = 1u << 31;  // the step itself
constexpr std::uint32_t kHigh = 0xFFFFFFFFu;  // just below the step plus 20 %

struct Attempt {
  bool gotBytes;
  std::uint32_t random;
  std::uint32_t pause;
};

TEST(RetryPause, DoublesWhileNothingArrivesAndStartsAgainAfterBytes) {
  const struct {
    const char* label;
    std::vector<Attempt> attempts;
  } cases[] = {
      {"the first retry is 100 ms whatever the draw",
       {{false, kHigh, 100}}},
      {"the first retry after an attempt that got bytes is 100 ms as well",
       {{true, kLow, 100}}},
      {"doubling, drawn at the step itself",
       {{false, kMiddle, 100}, {false, kMiddle, 200}, {false, kMiddle, 400}, {false, kMiddle, 800},
        {false, kMiddle, 1600}, {false, kMiddle, 3200}, {false, kMiddle, 6400}, {false, kMiddle, 10000},
        {false, kMiddle, 10000}}},
      {"the lowest draw takes 20 % off the step, the highest adds nearly 20 %",
       {{false, kLow, 100}, {false, kLow, 160}, {false, kHigh, 479}, {false, kLow, 640}}},
      {"at the limit: 8 to 12 s",
       {{false, kMiddle, 100}, {false, kMiddle, 200}, {false, kMiddle, 400}, {false, kMiddle, 800},
        {false, kMiddle, 1600}, {false, kMiddle, 3200}, {false, kMiddle, 6400}, {false, kLow, 8000},
        {false, kHigh, 11999}}},
      {"bytes reset the step; doubling starts again from 100 ms",
       {{false, kMiddle, 100}, {false, kMiddle, 200}, {false, kMiddle, 400}, {true, kHigh, 100},
        {false, kMiddle, 200}, {true, kMiddle, 100}, {true, kLow, 100}, {false, kLow, 160}}},
  };
  for (const auto& c : cases) {
    RetryPause pause;
    for (std::size_t i = 0; i < c.attempts.size(); ++i) {
      const Attempt& a = c.attempts[i];
      EXPECT_EQ(a.pause, pause.After(a.gotBytes, a.random)) << c.label << ", retry " << i + 1;
    }
  }
}

// Twenty seconds of a server that answers nothing but errors: the attempts
// stay between 5 and 15 whatever the draws.
TEST(RetryPause, TwentySecondsOfErrorsTakeFiveToFifteenAttempts) {
  for (std::uint32_t random : {kLow, kMiddle, kHigh}) {
    RetryPause pause;
    std::uint64_t at = 0;
    int attempts = 0;
    while (at < 20000) {
      ++attempts;
      at += pause.After(false, random);
    }
    EXPECT_GE(attempts, 5) << random;
    EXPECT_LE(attempts, 15) << random;
  }
}

}  // namespace

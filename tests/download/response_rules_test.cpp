#include "download/response_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HeaderCase {
  std::string line;
  bool goesOn;
  std::uint32_t total;  // starting from 7
  bool acceptsRanges;   // starting from false
};

TEST(DownloadHeaderRules, EachLineByTheRules) {
  const std::vector<HeaderCase> cases = {
      {"HTTP/1.1 200 OK\r\n", true, 7, false},
      {"HTTP/1.1 206 Partial Content\r\n", true, 7, false},
      {"HTTP/1.0 302 Found\r\n", true, 7, false},
      {"http/1.1 301 Moved Permanently\r\n", true, 7, false},
      {"HTTP/1.1     204 No Content\r\n", true, 7, false},
      {"HTTP/1.1 404 Not Found\r\n", false, 7, false},
      {"HTTP/1.1 500 Internal Server Error\r\n", false, 7, false},
      {"HTTP/1.1 100 Continue\r\n", false, 7, false},
      {"HTTP/1.1 x00 Odd\r\n", false, 7, false},
      {"HTTP/1.1\r\n", false, 7, false},
      {"HTTP/1.1", false, 7, false},
      {"HTTP/1.1 ", false, 7, false},
      {"HTTP/2 404\r\n", true, 7, false},  // not an HTTP/1 status line
      {"Content-Length: 12345\r\n", true, 12345, false},
      {"content-length:     42\r\n", true, 42, false},
      {"CONTENT-LENGTH:9", true, 9, false},
      {"Content-Length:\t42\r\n", true, 0, false},  // tabs are not skipped
      {"Content-Length: 12abc\r\n", true, 12, false},
      {"Content-Length: \r\n", true, 0, false},
      {"Content-Length: 4294967296\r\n", true, 0, false},  // wraps in 32 bits
      {"Content-Length: 4294967301\r\n", true, 5, false},
      {"X-Content-Length: 99\r\n", true, 7, false},
      {"Accept-Ranges: bytes\r\n", true, 7, true},
      {"accept-ranges: BYTES\r\n", true, 7, true},
      {"Accept-Ranges:bytes", true, 7, true},
      {"Accept-Ranges: none, Bytes\r\n", true, 7, true},
      {"Accept-Ranges: none\r\n", true, 7, false},
      {"X-Accept-Ranges: bytes\r\n", true, 7, false},
      {"Content-Type: bytes\r\n", true, 7, false},
      {"\r\n", true, 7, false},
  };
  for (const HeaderCase& c : cases) {
    std::uint32_t total = 7;
    bool acceptsRanges = false;
    EXPECT_EQ(c.goesOn, ApplyDownloadHeaderLine(c.line.data(), c.line.size(), total, acceptsRanges)) << c.line;
    EXPECT_EQ(c.total, total) << c.line;
    EXPECT_EQ(c.acceptsRanges, acceptsRanges) << c.line;
  }
}

TEST(DownloadHeaderRules, ReadsOnlyTheGivenBytes) {
  // The line is not zero-terminated: what follows it must not count.
  const std::string buffer = "Content-Length: 12" "345";
  std::uint32_t total = 0;
  bool acceptsRanges = false;
  EXPECT_TRUE(ApplyDownloadHeaderLine(buffer.data(), 18, total, acceptsRanges));
  EXPECT_EQ(12u, total);
  const std::string status = "HTTP/1.1 200";
  EXPECT_FALSE(ApplyDownloadHeaderLine(status.data(), 9, total, acceptsRanges));
}

TEST(DownloadHeaderRules, AcceptRangesStaysSetAndTheLastLengthWins) {
  std::uint32_t total = 0;
  bool acceptsRanges = false;
  const std::vector<std::string> redirectThenFile = {
      "HTTP/1.1 302 Found\r\n", "Content-Length: 154\r\n", "Accept-Ranges: bytes\r\n", "\r\n",
      "HTTP/1.1 200 OK\r\n",    "Accept-Ranges: none\r\n",  "Content-Length: 5000\r\n", "\r\n"};
  for (const std::string& line : redirectThenFile)
    ASSERT_TRUE(ApplyDownloadHeaderLine(line.data(), line.size(), total, acceptsRanges)) << line;
  EXPECT_EQ(5000u, total);
  EXPECT_TRUE(acceptsRanges);
}

struct WatchdogStep {
  std::uint32_t received;
  std::uint32_t tick;  // relative to the start tick
  bool aborts;
};

struct WatchdogCase {
  const char* name;
  std::uint32_t start;
  std::vector<WatchdogStep> steps;
};

TEST(StallWatchdog, CutsOffIdleAndStalledAttempts) {
  const std::uint32_t nearWrap = 0xFFFFF000u;
  const std::vector<WatchdogCase> cases = {
      {"nothing received: 30 s is still allowed", 1000, {{0, 10000, false}, {0, 30000, false}}},
      {"nothing received beyond 30 s", 1000, {{0, 30001, true}}},
      {"data flowed, then 15 s is still allowed", 1000, {{100, 2000, false}, {100, 17000, false}}},
      {"data flowed, then more than 15 s", 1000, {{100, 2000, false}, {100, 17001, true}}},
      {"new bytes restart the clock", 0, {{5, 14000, false}, {6, 28000, false}, {6, 43000, false}, {6, 43001, true}}},
      {"after an abort the clock starts again", 0, {{9, 0, false}, {9, 15001, true}, {9, 15002, false}, {9, 30001, false}, {9, 30002, true}}},
      {"across the tick wrap, within the limit", nearWrap, {{0, 29000, false}}},
      {"across the tick wrap, beyond the limit", nearWrap, {{0, 30001, true}}},
      {"stalled across the wrap", nearWrap, {{3, 4000, false}, {3, 19001, true}}},
  };
  for (const WatchdogCase& c : cases) {
    StallWatchdog watchdog(c.start);
    for (const WatchdogStep& step : c.steps)
      EXPECT_EQ(step.aborts, watchdog.ShouldAbort(step.received, c.start + step.tick))
          << c.name << " at +" << step.tick;
  }
}

TEST(StallWatchdog, RestartForgetsTheLastAttempt) {
  StallWatchdog watchdog(0);
  EXPECT_FALSE(watchdog.ShouldAbort(500, 1000));
  watchdog.Restart(2000);
  // A new attempt that has received nothing gets the 30 s allowance again.
  EXPECT_FALSE(watchdog.ShouldAbort(0, 2000 + 20000));
  EXPECT_TRUE(watchdog.ShouldAbort(0, 2000 + 30001));
}

}  // namespace

#include "download/response_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kLargest = ~std::uint64_t{0};

// Applies each line of text (lines end with "\r\n"); false as soon as one
// aborts.
bool ApplyAll(DownloadHeaderRules& rules, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (!rules.Apply(text.data() + at, end - at)) return false;
    at = end;
  }
  return true;
}

struct StatusCase {
  std::string line;
  bool goesOn;
  int status;  // of the answer afterwards; 0 when none began
};

TEST(DownloadHeaderRules, StatusLines) {
  const std::vector<StatusCase> cases = {
      {"HTTP/1.1 200 OK\r\n", true, 200},
      {"HTTP/1.1 206 Partial Content\r\n", true, 206},
      {"HTTP/1.0 302 Found\r\n", true, 302},
      {"http/1.1 301 Moved Permanently\r\n", true, 301},
      {"HTTP/1.1     204 No Content\r\n", true, 204},
      {"HTTP/1.1 404 Not Found\r\n", false, 404},
      {"HTTP/1.1 416 Range Not Satisfiable\r\n", false, 416},
      {"HTTP/1.1 500 Internal Server Error\r\n", false, 500},
      {"HTTP/1.1 100 Continue\r\n", true, 0},  // interim: no answer yet
      {"HTTP/1.1 103 Early Hints\r\n", true, 0},
      {"HTTP/1.1 x00 Odd\r\n", false, 0},
      {"HTTP/1.1\r\n", false, 0},
      {"HTTP/1.1", false, 0},
      {"HTTP/1.1 ", false, 0},
      {"HTTP/2 404\r\n", true, 0},  // not an HTTP/1 status line
  };
  for (const StatusCase& c : cases) {
    DownloadHeaderRules rules;
    EXPECT_EQ(c.goesOn, rules.Apply(c.line.data(), c.line.size())) << c.line;
    EXPECT_EQ(c.status, rules.Answer().status) << c.line;
  }
}

struct HeaderCase {
  std::string line;
  bool hasLength;
  std::uint64_t length;
  bool acceptsRanges;
};

TEST(DownloadHeaderRules, LengthAndRangeOffer) {
  const std::vector<HeaderCase> cases = {
      {"Content-Length: 12345\r\n", true, 12345, false},
      {"content-length:     42\r\n", true, 42, false},
      {"CONTENT-LENGTH:9", true, 9, false},
      {"Content-Length:\t42\r\n", true, 0, false},  // tabs are not skipped
      {"Content-Length: 12abc\r\n", true, 12, false},
      {"Content-Length: \r\n", true, 0, false},
      // 64 bits: no length wraps to a small one; beyond 64 bits is the largest.
      {"Content-Length: 4294967296\r\n", true, 4294967296u, false},
      {"Content-Length: 4294967297\r\n", true, 4294967297u, false},
      {"Content-Length: 18446744073709551615\r\n", true, kLargest, false},
      {"Content-Length: 18446744073709551616\r\n", true, kLargest, false},
      {"Content-Length: 99999999999999999999999999\r\n", true, kLargest, false},
      {"X-Content-Length: 99\r\n", false, 0, false},
      {"Accept-Ranges: bytes\r\n", false, 0, true},
      {"accept-ranges: BYTES\r\n", false, 0, true},
      {"Accept-Ranges:bytes", false, 0, true},
      {"Accept-Ranges: none, Bytes\r\n", false, 0, true},
      {"Accept-Ranges: none\r\n", false, 0, false},
      {"X-Accept-Ranges: bytes\r\n", false, 0, false},
      {"Content-Type: bytes\r\n", false, 0, false},
  };
  for (const HeaderCase& c : cases) {
    DownloadHeaderRules rules;
    ASSERT_TRUE(ApplyAll(rules, "HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(rules.Apply(c.line.data(), c.line.size())) << c.line;
    EXPECT_EQ(c.hasLength, rules.Answer().hasLength) << c.line;
    EXPECT_EQ(c.length, rules.Answer().length) << c.line;
    EXPECT_EQ(c.acceptsRanges, rules.Answer().acceptsRanges) << c.line;
  }
}

struct RangeCase {
  std::string line;
  bool hasRange;
  std::uint64_t first, last;
  bool hasSize;
  std::uint64_t size;
};

TEST(DownloadHeaderRules, ContentRange) {
  const std::vector<RangeCase> cases = {
      {"Content-Range: bytes 100-199/200\r\n", true, 100, 199, true, 200},
      {"content-range:   BYTES  0-0/1\r\n", true, 0, 0, true, 1},
      {"Content-Range: bytes 100-199/*\r\n", true, 100, 199, false, 0},
      {"Content-Range: bytes 0-4294967294/4294967295\r\n", true, 0, 4294967294u, true, 4294967295u},
      {"Content-Range: bytes */200\r\n", false, 0, 0, false, 0},
      {"Content-Range: bytes 200-100/300\r\n", false, 0, 0, false, 0},
      {"Content-Range: bytes 100-300/300\r\n", false, 0, 0, false, 0},  // ends beyond the size
      {"Content-Range: bytes 1-4294967296/4294967297\r\n", true, 1, 4294967296u, true, 4294967297u},
      {"Content-Range: bytes 0-18446744073709551615/*\r\n", true, 0, kLargest, false, 0},
      {"Content-Range: bytes 0-1/18446744073709551616\r\n", false, 0, 0, false, 0},  // beyond 64 bits
      {"Content-Range: bytes 18446744073709551616-1/2\r\n", false, 0, 0, false, 0},
      {"Content-Range: bytes=100-199/200\r\n", false, 0, 0, false, 0},
      {"Content-Range: items 1-2/3\r\n", false, 0, 0, false, 0},
      {"Content-Range: bytes 100-\r\n", false, 0, 0, false, 0},
  };
  for (const RangeCase& c : cases) {
    DownloadHeaderRules rules;
    ASSERT_TRUE(ApplyAll(rules, "HTTP/1.1 206 Partial Content\r\n" + c.line));
    const DownloadAnswer& answer = rules.Answer();
    EXPECT_EQ(c.hasRange, answer.hasRange) << c.line;
    EXPECT_EQ(c.first, answer.rangeFirst) << c.line;
    EXPECT_EQ(c.last, answer.rangeLast) << c.line;
    EXPECT_EQ(c.hasSize, answer.hasSize) << c.line;
    EXPECT_EQ(c.size, answer.size) << c.line;
  }
}

TEST(DownloadHeaderRules, ReadsOnlyTheGivenBytes) {
  // The line is not zero-terminated: what follows it must not count.
  const std::string buffer = "Content-Length: 12" "345";
  DownloadHeaderRules rules;
  ASSERT_TRUE(ApplyAll(rules, "HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(rules.Apply(buffer.data(), 18));
  EXPECT_EQ(12u, rules.Answer().length);
  const std::string status = "HTTP/1.1 200";
  EXPECT_FALSE(rules.Apply(status.data(), 9));
}

// Interim answers are passed over with their lines; each final answer starts
// afresh; the last one is the answer of the attempt.
TEST(DownloadHeaderRules, AnswersInOrder) {
  struct Case {
    const char* name;
    std::string text;
    bool goesOn;
    int status;
    bool hasLength;
    std::uint32_t length;
    bool headersEnded;
  };
  const std::vector<Case> cases = {
      {"early hints, then the file",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nContent-Length: 77\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n",
       true, 200, true, 5000, true},
      {"an interim answer's length is not the file's",
       "HTTP/1.1 100 Continue\r\nContent-Length: 77\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true, 200, false, 0, true},
      {"two interim answers, then an error", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 503 Busy\r\n",
       false, 503, false, 0, false},
      {"a redirect, then the file",
       "HTTP/1.1 302 Found\r\nContent-Length: 154\r\nAccept-Ranges: bytes\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true, 200,
       false, 0, true},
      {"the headers cut after the status line", "HTTP/1.1 206 Partial Content\r\n", true, 206, false, 0, false},
      {"headers only of an interim answer", "HTTP/1.1 103 Early Hints\r\n\r\n", true, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    DownloadHeaderRules rules;
    EXPECT_EQ(c.goesOn, ApplyAll(rules, c.text)) << c.name;
    const DownloadAnswer& answer = rules.Answer();
    EXPECT_EQ(c.status, answer.status) << c.name;
    EXPECT_EQ(c.hasLength, answer.hasLength) << c.name;
    EXPECT_EQ(c.length, answer.length) << c.name;
    EXPECT_EQ(c.headersEnded, answer.headersEnded) << c.name;
  }
}

// The header text of an attempt's answers, as the rules read them.
DownloadAnswer Read(const std::string& text) {
  DownloadHeaderRules rules;
  ApplyAll(rules, text);
  return rules.Answer();
}

TEST(BodyMayBeWritten, OnlyTheAnswerAskedFor) {
  struct Case {
    std::string headers;
    std::uint32_t rangeStart;
    bool writes;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\n\r\n", 0, true},
      {"HTTP/1.1 203 Non-Authoritative Information\r\n\r\n", 0, true},
      {"HTTP/1.1 200 OK\r\n\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n\r\n", 500, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/1000\r\n\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/1000\r\n\r\n", 0, true},
      {"HTTP/1.1 206 Partial Content\r\n\r\n", 500, false},
      {"HTTP/1.1 300 Multiple Choices\r\n\r\n", 0, false},
      {"HTTP/1.1 404 Not Found\r\n\r\n", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.writes, BodyMayBeWritten(Read(c.headers), c.rangeStart)) << c.headers << " at " << c.rangeStart;
}

TEST(AnswerExceedsLimit, AnnouncedSizesAboveTheLimit) {
  struct Case {
    std::string headers;
    std::uint32_t rangeStart;
    bool exceeds;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n", 0, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n", 0, true},
      {"HTTP/1.1 200 OK\r\n\r\n", 0, false},
      // A 200 to a resumed attempt would start the file over: its length alone counts.
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 500\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 501\r\n", 500, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1001\r\n", 500, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/*\r\n", 500, false},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 4294967000\r\n", 500, true},  // no wrap at 2^32
      // Lengths beyond 32 bits are not read as their low 32 bits (4294967297 as 1).
      {"HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n", 0, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n", 0, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n", 0, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 18446744073709551615\r\n", 500, true},  // no wrap at 2^64
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/4294968296\r\n", 500, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4294967796-4294967796/4294967797\r\n", 500, true},
      {"HTTP/1.1 302 Found\r\nContent-Length: 5000\r\n", 0, false},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\n", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.exceeds, AnswerExceedsLimit(Read(c.headers), c.rangeStart, 1000)) << c.headers << " at " << c.rangeStart;
}

TEST(JudgeAttempt, EachAnswerEndsCompleteResumesOrStartsOver) {
  using O = AttemptOutcome;
  const std::string partial = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-999/1000\r\n\r\n";
  struct Case {
    const char* name;
    std::string headers;
    AttemptFacts facts;  // range start, transferred, written, body refused
    AttemptOutcome outcome;
  };
  const std::vector<Case> cases = {
      // From byte 0.
      {"the whole file", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", {0, true, 1000, false}, O::kComplete},
      {"fewer bytes than the length", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", {0, true, 999, false}, O::kResume},
      {"more bytes than the length", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", {0, true, 1001, false}, O::kResume},
      {"no length told", "HTTP/1.1 200 OK\r\n\r\n", {0, true, 500, false}, O::kComplete},
      {"an empty file", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {0, true, 0, false}, O::kComplete},
      {"a transfer error", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", {0, false, 1000, false}, O::kResume},
      {"an error status", "HTTP/1.1 404 Not Found\r\n", {0, false, 0, false}, O::kResume},
      {"no answer at all", "", {0, false, 0, false}, O::kResume},
      {"an unfollowed redirect", "HTTP/1.1 300 Multiple Choices\r\n\r\n", {0, false, 0, true}, O::kResume},
      {"an unasked-for 206 from 0", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-999/1000\r\n\r\n",
       {0, true, 1000, false}, O::kComplete},
      {"an interim answer first", "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n",
       {0, true, 10, false}, O::kComplete},
      // Resumed from byte 100.
      {"the rest", partial, {100, true, 900, false}, O::kComplete},
      {"the rest after a redirect", "HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\n" + partial,
       {100, true, 900, false}, O::kComplete},
      {"the rest after early hints", "HTTP/1.1 103 Early Hints\r\n\r\n" + partial, {100, true, 900, false},
       O::kComplete},
      {"the rest without a told size",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-999/*\r\n\r\n", {100, true, 900, false},
       O::kComplete},
      {"closed right after the headers", partial, {100, true, 0, false}, O::kResume},
      {"cut in the middle", partial, {100, false, 400, false}, O::kResume},
      {"only part of the rest", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-499/1000\r\n\r\n",
       {100, true, 400, false}, O::kResume},
      {"a range that ends before its size", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-999/2000\r\n\r\n",
       {100, true, 900, false}, O::kResume},
      {"a 206 with a wrong start",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/1000\r\nContent-Length: 100\r\n\r\n",
       {100, false, 0, true}, O::kStartOver},
      {"a 206 with a wrong start and no body yet",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/1000\r\nContent-Length: 100\r\n\r\n",
       {100, true, 0, false}, O::kStartOver},
      {"a 206 without a range", "HTTP/1.1 206 Partial Content\r\n\r\n", {100, true, 0, true}, O::kStartOver},
      {"a 206 cut after its status line", "HTTP/1.1 206 Partial Content\r\n", {100, false, 0, false}, O::kResume},
      {"the whole file instead", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", {100, false, 0, true},
       O::kStartOver},
      {"the whole file, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {100, false, 0, true},
       O::kStartOver},
      {"an empty 200", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {100, true, 0, false}, O::kResume},
      {"a 200 closed right after the headers", "HTTP/1.1 200 OK\r\n\r\n", {100, true, 0, false}, O::kResume},
      {"a 204", "HTTP/1.1 204 No Content\r\n\r\n", {100, true, 0, false}, O::kResume},
      {"range not satisfiable", "HTTP/1.1 416 Range Not Satisfiable\r\n", {100, false, 0, false}, O::kStartOver},
      {"a passing 503", "HTTP/1.1 503 Service Unavailable\r\n", {100, false, 0, false}, O::kResume},
      {"a 500 after early hints", "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 500 Oops\r\n", {100, false, 0, false},
       O::kResume},
      {"a connection error", "", {100, false, 0, false}, O::kResume},
  };
  for (const Case& c : cases) EXPECT_EQ(c.outcome, JudgeAttempt(Read(c.headers), c.facts)) << c.name;
}

// 4294968296 is 1000 in its low 32 bits: 1000 bytes are not the whole file,
// and a range to the largest byte does not wrap to an end at 0.
TEST(JudgeAttempt, LengthsAndRangesBeyond32Bits) {
  using O = AttemptOutcome;
  struct Case {
    const char* name;
    std::string headers;
    AttemptFacts facts;  // range start, transferred, written, body refused
    AttemptOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"a length beyond 32 bits",
       "HTTP/1.1 200 OK\r\nContent-Length: 4294968296\r\n\r\n",
       {0, true, 1000, false},
       O::kResume},
      {"a range to the largest byte, nothing written",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-18446744073709551615/*\r\n\r\n",
       {0, true, 0, false},
       O::kResume},
      {"a range beyond 32 bits, resumed",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4294967296-4294967395/4294967396\r\n\r\n",
       {4294967296u, true, 100, false},
       O::kComplete},
  };
  for (const Case& c : cases) EXPECT_EQ(c.outcome, JudgeAttempt(Read(c.headers), c.facts)) << c.name;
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

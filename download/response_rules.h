// The rules a download applies to the answers of an attempt, and the watchdog
// that cuts off a stalled transfer. Kept apart from libcurl so that each rule
// can be checked on its own.
//
// An attempt asks for the whole file, or for the rest of it from the byte it
// has ("Range: bytes=N-"). Its header lines are read as answers: each status
// line begins one. Interim answers (1xx: 100 Continue, 103 Early Hints) are
// skipped with their header lines; after a followed redirect the answer that
// follows it is read. The last answer is the final one, and it decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the download rules take from one answer.
// Lengths and ranges are read in 64 bits, so that no announced size wraps to
// a small one; a length beyond 64 bits reads as the largest value.
struct DownloadAnswer {
  int status = 0;  // 0 until a status line was read
  bool hasLength = false;
  std::uint64_t length = 0;    // "Content-Length:"
  bool acceptsRanges = false;  // "Accept-Ranges:" naming "bytes"
  bool hasRange = false;       // a readable "Content-Range: bytes FIRST-LAST/SIZE"
  std::uint64_t rangeFirst = 0;
  std::uint64_t rangeLast = 0;
  bool hasSize = false;  // SIZE was a number, not "*"
  std::uint64_t size = 0;
  bool headersEnded = false;  // its blank line arrived
};

// Reads the header lines of one attempt, of every answer it gets.
class DownloadHeaderRules {
 public:
  // One line, line end included, not zero-terminated. False when the attempt
  // must be aborted: a final status other than 2xx or 3xx, or a status line
  // without a readable code, so that no byte of an error page reaches the
  // file. Names and "bytes" in any case.
  bool Apply(const char* line, std::size_t length);
  // The answer being read; the final one once the headers have ended.
  const DownloadAnswer& Answer() const { return answer; }

 private:
  bool ApplyStatusLine(const std::string& line);
  DownloadAnswer answer;
  bool inInterim = false;
};

// Whether the body of the final answer may be written to the file, at the
// byte the attempt asked for (0 for the whole file): a 2xx answer, and a 206
// only when its range starts at that byte. A resumed attempt takes its 206
// only.
bool BodyMayBeWritten(const DownloadAnswer& answer, std::uint64_t rangeStart);

// Whether an answer announces a file larger than limit bytes: a
// Content-Range total above it, or a body that would take the file beyond it
// (a 206's body is added to the byte the attempt asked for). Only a 2xx
// answer's body goes into the file; answers that announce no size are for
// the body's own count to judge.
bool AnswerExceedsLimit(const DownloadAnswer& answer, std::uint64_t rangeStart, std::uint64_t limit);

struct AttemptFacts {
  std::uint64_t rangeStart = 0;  // the byte asked for; 0 for the whole file
  bool transferred = false;      // libcurl ended the transfer without an error
  std::uint64_t written = 0;     // body bytes this attempt wrote to the file
  bool bodyRefused = false;      // a body arrived that was kept out of the file
};

enum class AttemptOutcome {
  kComplete,   // the file is whole
  kResume,     // failed; the next attempt goes on from the bytes the file has
  kStartOver,  // failed, and the server showed the range asked for is wrong
};

// The end of an attempt. Complete only when libcurl ended the transfer
// cleanly, its final answer's body may be written, a resumed attempt wrote
// bytes, and the file holds exactly the size the server told (a 206's
// Content-Range total, or the Content-Length of another 2xx answer), when it
// told one. A resumed attempt starts over only on a 416, on a 2xx answer
// other than 206 that carries a body (the whole file), or on a 206 whose
// range does not start at the byte asked for; every other answer (5xx, an
// empty 200 or 204, a connection error) keeps the bytes.
AttemptOutcome JudgeAttempt(const DownloadAnswer& answer, const AttemptFacts& facts);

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

#include "download/response_rules.h"

#include <string>

#include "platform/text.h"

namespace {

constexpr int kPartialContent = 206;
constexpr int kRangeNotSatisfiable = 416;

bool StartsWith(const std::string& line, const char* word) { return FindNoCase(line, word) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipSpaces(const std::string& line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

bool Is2xx(int status) { return status >= 200 && status <= 299; }

constexpr std::uint64_t kLargest = ~std::uint64_t{0};

// Decimal digits from at, up to the first non-digit; false when the value
// does not fit 64 bits (value is then the largest).
bool ReadDigits(const std::string& line, std::size_t& at, std::uint64_t& value) {
  value = 0;
  bool fits = true;
  for (; at < line.size() && IsDigit(line[at]); ++at) {
    const auto digit = static_cast<std::uint64_t>(line[at] - '0');
    if (!fits || value > (kLargest - digit) / 10u) {
      fits = false;
      continue;
    }
    value = value * 10u + digit;
  }
  if (!fits) value = kLargest;
  return fits;
}

// Spaces (not tabs), then decimal digits: a length beyond 64 bits is larger
// than any limit, never a small one.
std::uint64_t ReadLength(const std::string& line, std::size_t at) {
  at = SkipSpaces(line, at);
  std::uint64_t value = 0;
  ReadDigits(line, at, value);
  return value;
}

// At least one digit, and a value that fits 64 bits.
bool ReadNumber(const std::string& line, std::size_t& at, std::uint64_t& value) {
  const std::size_t begin = at;
  return ReadDigits(line, at, value) && at > begin;
}

bool Expect(const std::string& line, std::size_t& at, char c) {
  if (at >= line.size() || line[at] != c) return false;
  ++at;
  return true;
}

// " bytes FIRST-LAST/SIZE" or " bytes FIRST-LAST/*" after the colon.
void ReadContentRange(const std::string& line, std::size_t at, DownloadAnswer& answer) {
  at = SkipSpaces(line, at);
  if (FindNoCase(line.substr(at), "bytes") != 0) return;
  at = SkipSpaces(line, at + 5);
  std::uint64_t first = 0, last = 0, size = 0;
  if (!ReadNumber(line, at, first) || !Expect(line, at, '-') || !ReadNumber(line, at, last) ||
      !Expect(line, at, '/') || last < first)
    return;
  const bool sizeKnown = !Expect(line, at, '*');
  if (sizeKnown && (!ReadNumber(line, at, size) || last >= size)) return;
  answer.hasRange = true;
  answer.rangeFirst = first;
  answer.rangeLast = last;
  answer.hasSize = sizeKnown;
  answer.size = size;
}

// The size of the whole file as the answer tells it, if it does.
bool ToldSize(const DownloadAnswer& answer, std::uint64_t& size) {
  if (answer.status == kPartialContent) {
    size = answer.size;
    return answer.hasSize;
  }
  size = answer.length;
  return answer.hasLength;
}

// For a resumed attempt: the server has shown that the range asked for is
// wrong, so that asking for it again cannot help.
bool ShowsRangeIsWrong(const DownloadAnswer& answer, const AttemptFacts& facts) {
  if (answer.status == kRangeNotSatisfiable) return true;
  if (!answer.headersEnded || !Is2xx(answer.status)) return false;
  if (answer.status == kPartialContent) return !answer.hasRange || answer.rangeFirst != facts.rangeStart;
  return facts.bodyRefused || (answer.hasLength && answer.length > 0);
}

}  // namespace

bool AnswerExceedsLimit(const DownloadAnswer& answer, std::uint64_t rangeStart, std::uint64_t limit) {
  if (!Is2xx(answer.status)) return false;
  if (answer.hasSize && answer.size > limit) return true;
  const std::uint64_t start = answer.status == kPartialContent ? rangeStart : 0;
  return answer.hasLength && (start > limit || answer.length > limit - start);
}

bool DownloadHeaderRules::Apply(const char* data, std::size_t length) {
  const std::string line(data, length);
  if (StartsWith(line, "HTTP/1.")) return ApplyStatusLine(line);
  if (line == "\r\n" || line == "\n") {
    if (!inInterim) answer.headersEnded = true;
    inInterim = false;
    return true;
  }
  if (inInterim) return true;
  static const char kContentLength[] = "Content-Length:";
  static const char kContentRange[] = "Content-Range:";
  if (StartsWith(line, kContentLength)) {
    answer.hasLength = true;
    answer.length = ReadLength(line, sizeof(kContentLength) - 1);
  }
  if (StartsWith(line, kContentRange)) ReadContentRange(line, sizeof(kContentRange) - 1, answer);
  if (StartsWith(line, "Accept-Ranges:") && FindNoCase(line, "bytes") >= 0) answer.acceptsRanges = true;
  return true;
}

// "HTTP/1.x CODE ...". An interim answer leaves the answer read so far alone;
// any other begins a new one.
bool DownloadHeaderRules::ApplyStatusLine(const std::string& line) {
  std::size_t at = 7;
  while (at < line.size() && line[at] != ' ') ++at;
  at = SkipSpaces(line, at);
  int status = 0;
  for (std::size_t end = at + 3; at < end && at < line.size() && IsDigit(line[at]); ++at)
    status = status * 10 + (line[at] - '0');
  if (status >= 100 && status <= 199) {
    inInterim = true;
    return true;
  }
  inInterim = false;
  answer = DownloadAnswer();
  answer.status = status;
  return status >= 200 && status <= 399;
}

bool BodyMayBeWritten(const DownloadAnswer& answer, std::uint64_t rangeStart) {
  if (!Is2xx(answer.status)) return false;
  if (answer.status == kPartialContent) return answer.hasRange && answer.rangeFirst == rangeStart;
  return rangeStart == 0;
}

AttemptOutcome JudgeAttempt(const DownloadAnswer& answer, const AttemptFacts& facts) {
  const bool resumed = facts.rangeStart > 0;
  if (resumed && ShowsRangeIsWrong(answer, facts)) return AttemptOutcome::kStartOver;
  if (!facts.transferred || !BodyMayBeWritten(answer, facts.rangeStart)) return AttemptOutcome::kResume;
  if (resumed && facts.written == 0) return AttemptOutcome::kResume;
  // Both are below the size limit: the sum does not wrap. rangeLast may be
  // the largest value, so the comparison is made on the last byte.
  const std::uint64_t end = facts.rangeStart + facts.written;
  if (answer.status == kPartialContent && (end == 0 || end - 1 != answer.rangeLast))
    return AttemptOutcome::kResume;
  std::uint64_t size = 0;
  if (ToldSize(answer, size) && end != size) return AttemptOutcome::kResume;
  return AttemptOutcome::kComplete;
}

bool StallWatchdog::ShouldAbort(std::uint32_t now, std::uint32_t tick) {
  if (now != lastProgressValue) {
    lastProgressValue = now;
    lastProgressTick = tick;
    return false;
  }
  const std::uint32_t limit = now != 0 ? kStallLimitMs : kIdleLimitMs;
  if (static_cast<std::uint32_t>(tick - lastProgressTick) > limit) {
    lastProgressTick = tick;
    return true;
  }
  return false;
}

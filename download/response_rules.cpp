#include "download/response_rules.h"

#include <string>

#include "platform/text.h"

namespace {

bool StartsWith(const std::string& line, const char* word) { return FindNoCase(line, word) == 0; }

// "HTTP/1.x CODE ...": true for 2xx and 3xx (a redirect libcurl follows).
bool StatusAllowsBody(const std::string& line) {
  std::size_t at = 7;
  while (at < line.size() && line[at] != ' ') ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size()) return false;
  return line[at] == '2' || line[at] == '3';
}

// Spaces (not tabs), then decimal digits into 32 bits, wrapping on overflow,
// up to the first non-digit.
std::uint32_t ReadLength(const std::string& line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  std::uint32_t value = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    value = value * 10u + static_cast<std::uint32_t>(line[at] - '0');
  return value;
}

}  // namespace

bool ApplyDownloadHeaderLine(const char* data, std::size_t length, std::uint32_t& total,
                             bool& acceptsRanges) {
  const std::string line(data, length);
  if (StartsWith(line, "HTTP/1.")) return StatusAllowsBody(line);
  static const char kContentLength[] = "Content-Length:";
  if (StartsWith(line, kContentLength)) total = ReadLength(line, sizeof(kContentLength) - 1);
  if (StartsWith(line, "Accept-Ranges:") && FindNoCase(line, "bytes") >= 0) acceptsRanges = true;
  return true;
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

#include "telemetry/problem_log/problem_log_format.h"

std::string FixedWidth(unsigned value, unsigned width) {
  std::string digits(width, '0');
  for (unsigned i = width; i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return digits;
}

std::string ProblemLogTimestamp(const LocalTime& t) {
  return FixedWidth(t.year, 4) + "-" + FixedWidth(t.month, 2) + "-" + FixedWidth(t.day, 2) + "_" +
         FixedWidth(t.hour, 2) + ":" + FixedWidth(t.minute, 2) + ":" + FixedWidth(t.second, 2) + "." +
         FixedWidth(t.millisecond, 3);
}

std::string EscapeLogField(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f && (byte < 0x80 || byte > 0x9f)) {
      escaped += c;
      continue;
    }
    escaped += "\\x";
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xf];
  }
  return escaped;
}

std::string ProblemLogLine(const LocalTime* time, const std::string& loggerName,
                           const std::string& eventCode, const std::string& message) {
  std::string line = time != nullptr ? ProblemLogTimestamp(*time) : std::string();
  line += " 1 " + EscapeLogField(loggerName) + " [" + EscapeLogField(eventCode) + "] " + EscapeLogField(message) +
          "\r\n";
  return line;
}

bool HealthRecordIsEmpty(const unsigned char* bytes, std::size_t count) {
  if (count < 8) return true;
  for (std::size_t i = 0; i < 8; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

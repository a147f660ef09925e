// The text of the problem log: one line per event,
//   2014-07-02_09:05:03.007 1 problem [B9R3W3RX8I] Downloader: Unable to download MPK\r\n
// local time with milliseconds, the level, the logger's name, the event code
// and the message. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LocalTime {
  unsigned year = 0, month = 0, day = 0;
  unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The last width decimal digits of value, zero-padded (5, 2 gives "05";
// 12345, 3 gives "345").
std::string FixedWidth(unsigned value, unsigned width);

// YYYY-MM-DD_HH:MM:SS.mmm
std::string ProblemLogTimestamp(const LocalTime& time);

// text with each control character (below 0x20, 0x7F, and 0x80 to 0x9F,
// the C1 controls of the Latin-1 text the fields are) written as "\x" and
// two upper-case hexadecimal digits, so that no field can end the line or
// begin another. Everything else, the backslash too, stays as it is.
std::string EscapeLogField(const std::string& text);

// One whole line with its CR LF, each field escaped (EscapeLogField).
// Without a time the line begins with the blank that would follow it.
std::string ProblemLogLine(const LocalTime* time, const std::string& loggerName,
                           const std::string& eventCode, const std::string& message);

// True when the first 8 bytes of health.dat hold no time: fewer than 8 were
// read, or both 32-bit halves are zero.
bool HealthRecordIsEmpty(const unsigned char* bytes, std::size_t count);

// The problem log's text and the names of its rotated files.
#include <gtest/gtest.h>

#include "telemetry/problem_log/problem_log_format.h"
#include "telemetry/problem_log/rotating_log_file.h"

TEST(ProblemLogFormatTest, NumbersKeepTheirLastDigitsZeroPadded) {
  const struct {
    unsigned value, width;
    const char* text;
  } cases[] = {
      {5, 2, "05"}, {12345, 3, "345"}, {0, 3, "000"}, {7, 4, "0007"},
      {2014, 4, "2014"}, {12014, 4, "2014"}, {59, 2, "59"}, {4294967295u, 3, "295"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, FixedWidth(c.value, c.width)) << c.value;
}

TEST(ProblemLogFormatTest, LinesCarryTimeLevelLoggerCodeAndMessage) {
  LocalTime morning;
  morning.year = 2014;
  morning.month = 7;
  morning.day = 2;
  morning.hour = 9;
  morning.minute = 5;
  morning.second = 3;
  morning.millisecond = 7;
  LocalTime evening;
  evening.year = 1999;
  evening.month = 12;
  evening.day = 31;
  evening.hour = 23;
  evening.minute = 59;
  evening.second = 59;
  evening.millisecond = 999;
  EXPECT_EQ("2014-07-02_09:05:03.007", ProblemLogTimestamp(morning));
  EXPECT_EQ("1999-12-31_23:59:59.999", ProblemLogTimestamp(evening));
  EXPECT_EQ("2014-07-02_09:05:03.007 1 problem [B9R3W3RX8I] Downloader: Unable to download MPK\r\n",
            ProblemLogLine(&morning, "problem", "B9R3W3RX8I", "Downloader: Unable to download MPK"));
  EXPECT_EQ(" 1 problem [A14574V9MX] Downloader: Signature verification failed for unverified\r\n",
            ProblemLogLine(nullptr, "problem", "A14574V9MX",
                           "Downloader: Signature verification failed for unverified"));
  EXPECT_EQ(" 1 problem [] \r\n", ProblemLogLine(nullptr, "problem", "", ""));
}

TEST(ProblemLogFormatTest, AHealthRecordIsEmptyWhenShortOrZero) {
  const unsigned char zero[8] = {};
  const unsigned char lowOnly[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char highOnly[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_TRUE(HealthRecordIsEmpty(zero, 8));
  EXPECT_TRUE(HealthRecordIsEmpty(lowOnly, 7));  // fewer than 8 bytes read
  EXPECT_TRUE(HealthRecordIsEmpty(lowOnly, 0));
  EXPECT_FALSE(HealthRecordIsEmpty(lowOnly, 8));
  EXPECT_FALSE(HealthRecordIsEmpty(highOnly, 8));
}

TEST(ProblemLogFormatTest, RotatedFilesTakeTheirIndexAsSuffix) {
  const struct {
    unsigned index, digits;
    const char* name;
  } cases[] = {
      {0, 1, "Logs/problem.log"},   {1, 1, "Logs/problem.log.1"}, {1, 3, "Logs/problem.log.001"},
      {12, 1, "Logs/problem.log.2"}, {12, 2, "Logs/problem.log.12"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, RotatedLogName("Logs/problem.log", c.index, c.digits));
}

TEST(ProblemLogFormatTest, ControlCharactersInAFieldAreEscaped) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"Downloader: Unable to download MPK", "Downloader: Unable to download MPK"},
      {"C:\\Users\\x [1] \\x0D", "C:\\Users\\x [1] \\x0D"},  // a backslash stays
      {"a\r\nb", "a\\x0D\\x0Ab"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\t\x1b\x1f\x7f", "\\x09\\x1B\\x1F\\x7F"},
      {"\x80\x85\x9f", "\\x80\\x85\\x9F"},  // C1 controls, the next-line character among them
      {"\xa0\xe9\xff ~", "\xa0\xe9\xff ~"},  // Latin-1 letters stay
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, EscapeLogField(c.text)) << c.escaped;
}

TEST(ProblemLogFormatTest, NoFieldCanEndTheLineOrBeginAnother) {
  const std::string forged = "Acme\r\n2014-07-02_09:05:03.007 1 problem [B9R3W3RX8I] forged\n\r";
  const struct {
    const char* field;
    std::string logger, code, message;
  } cases[] = {
      {"message", "problem", "A14574V9MX", "Downloader: Signature verification failed for verified:" + forged},
      {"event code", "problem", forged, "m"},
      {"logger name", forged, "A14574V9MX", "m"},
  };
  for (const auto& c : cases) {
    const std::string line = ProblemLogLine(nullptr, c.logger, c.code, c.message);
    EXPECT_EQ(line.size() - 2, line.find_first_of("\r\n")) << c.field << ": " << line;
    EXPECT_EQ("\r\n", line.substr(line.size() - 2)) << c.field;
    EXPECT_NE(std::string::npos, line.find("Acme\\x0D\\x0A2014-07-02_09:05:03.007 1 problem")) << c.field;
  }
}

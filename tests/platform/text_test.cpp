#include <gtest/gtest.h>

#include "platform/text.h"

TEST(TextTest, ToWideMapsEachByteToTheSameCodePoint) {
  std::wstring wide;
  EXPECT_EQ(0, ToWide(std::string("a\xe9z\xff"), wide));
  EXPECT_EQ(std::wstring(L"a\u00e9z\u00ff"), wide);
  EXPECT_EQ(0, ToWide(std::string(), wide));
  EXPECT_TRUE(wide.empty());
}

TEST(TextTest, ToNarrowRoundTripsLatin1AndRejectsAbove00FF) {
  std::string narrow = "left alone";
  EXPECT_EQ(0, ToNarrow(L"a\u00e9z\u00ff", narrow));
  EXPECT_EQ(std::string("a\xe9z\xff"), narrow);

  narrow = "left alone";
  EXPECT_EQ(static_cast<Result>(0x80000001), ToNarrow(L"price \u20ac", narrow));
  EXPECT_TRUE(narrow.empty());
}

TEST(TextTest, FormatStringKeepsTheFirstBufferThatFits) {
  EXPECT_EQ("/x/0000002a/-1", FormatString("/%s/%08x/%d", "x", 42u, -1));
  EXPECT_EQ(std::string(4095, 'a'), FormatString("%s", std::string(4095, 'a').c_str()));
  EXPECT_EQ(std::string(300, 'b'), FormatString("%s", std::string(300, 'b').c_str()));
  EXPECT_EQ("", FormatString("%s", std::string(4096, 'a').c_str()));
}

TEST(TextTest, FormatWideStringReadsPercentSAsWide) {
  EXPECT_EQ(std::wstring(L"wide|5"), FormatWideString(L"%s|%d", L"wide", 5));
  EXPECT_EQ(std::wstring(L"12 MB 50% received"), FormatWideString(L"%s %d%% received", L"12 MB", 50));
  EXPECT_EQ(std::wstring(L"c=x"), FormatWideString(L"c=%c", L'x'));
  EXPECT_EQ(std::wstring(L"narrow=n, %"), FormatWideString(L"narrow=%S, %%", "n"));
  EXPECT_EQ(std::wstring(L"[   ab]"), FormatWideString(L"[%5s]", L"ab"));
  EXPECT_EQ(std::wstring(4095, L'w'), FormatWideString(L"%s", std::wstring(4095, L'w').c_str()));
  EXPECT_EQ(std::wstring(), FormatWideString(L"%s", std::wstring(4096, L'w').c_str()));
}

TEST(TextTest, FindNoCase) {
  struct Case { const char* text; const char* pattern; int expected; };
  const Case cases[] = {
      {"MSIEXEC.EXE", "msiexec.exe", 0},
      {"C:\\Windows\\System32\\msiexec.exe", "MSIEXEC", 20},
      {"abc", "abcd", -1},
      {"abc", "", 0},
      {"", "a", -1},
      {"aaab", "AAB", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, FindNoCase(c.text, c.pattern)) << c.text << " / " << c.pattern;
}

TEST(TextTest, CurrentFileTimeIsAfter2020AndAdvances) {
  const std::uint64_t jan2020 = 132223104000000000ULL;  // 2020-01-01 in FILETIME units
  FileTime a = CurrentFileTime();
  EXPECT_GT(a.Value(), jan2020);
  FileTime b = CurrentFileTime();
  EXPECT_GE(b.Value(), a.Value());
}

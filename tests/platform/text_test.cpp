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

TEST(TextTest, ToUtf8EncodesEveryCharacterAndRefusesALoneSurrogate) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  const Case cases[] = {
      {L"C:\\Temp\\a.log", "C:\\Temp\\a.log"},
      {L"\u00f1\u00ff", "\xc3\xb1\xc3\xbf"},                  // two bytes, also below U+0100
      {L"\u044e\u0437 \u7528\u6237", "\xd1\x8e\xd0\xb7 \xe7\x94\xa8\xe6\x88\xb7"},
      {L"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},  // the edges of each length
      {L"\U0001F600\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},  // a pair where wchar_t is 16 bits
      {std::wstring(L"cut\0here", 8), "cut"},
  };
  for (const Case& c : cases) {
    std::string utf8 = "left alone";
    EXPECT_EQ(0, ToUtf8(c.wide, utf8)) << c.utf8;
    EXPECT_EQ(c.utf8, utf8);
  }
  for (const wchar_t lone : {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}) {
    for (const std::wstring& text : {std::wstring(1, lone), L"a" + std::wstring(1, lone) + L"b"}) {
      std::string utf8 = "left alone";
      EXPECT_EQ(static_cast<Result>(0x80000001), ToUtf8(text, utf8)) << static_cast<unsigned>(lone);
      EXPECT_TRUE(utf8.empty());
    }
  }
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

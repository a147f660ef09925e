#include "download/slide_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SlideList, DigitsAreReadFromTheStartOnly) {
  struct Case {
    const wchar_t* text;
    std::uint32_t value;
  };
  const Case cases[] = {
      {L"12abc", 12},
      {L"abc", 0},
      {L"-3", 0},
      {L" 7", 0},
      {L"", 0},
      {L"007", 7},
      {L"4294967295", 4294967295u},
      {L"4294967296", 0},
      {L"4294967297x", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, ParseDigits(c.text)) << c.text;
  EXPECT_EQ(0u, ParseDigits(nullptr));
}

TEST(SlideList, SecondsBecomeTicksOf150Milliseconds) {
  struct Case {
    std::uint32_t seconds, ticks;
  };
  for (const Case& c :
       {Case{3, 20}, Case{5, 33}, Case{1, 7}, Case{0, 0}, Case{60, 400}, Case{4294967295u, 2863311524u}})
    EXPECT_EQ(c.ticks, SecondsToTicks(c.seconds)) << c.seconds;
}

struct ListCase {
  const char* name;
  std::string body;
  std::uint32_t count;
  bool hasInterval;
  std::uint32_t ticks;
  std::vector<std::wstring> urls;
};

TEST(SlideList, ListFilesAreReadAsTheServerWritesThem) {
  const std::wstring a = L"http://127.0.0.1/a.png", b = L"http://127.0.0.1/b.png";
  const ListCase cases[] = {
      {"plain",
       "[SCREENSHOTS]\nNumScreenshots=2\nScreenshotInterval=5\nScreenshot0=http://127.0.0.1/a.png\n"
       "Screenshot1=http://127.0.0.1/b.png\n",
       2,
       true,
       33,
       {a, b}},
      {"lower-case names",
       "[screenshots]\nnumscreenshots=1\nscreenshot0=http://127.0.0.1/a.png\n",
       1,
       false,
       0,
       {a}},
      {"byte-order mark",
       "\xEF\xBB\xBF[SCREENSHOTS]\r\nNumScreenshots=1\r\nScreenshot0=http://127.0.0.1/a.png\r\n",
       1,
       false,
       0,
       {a}},
      {"comments, blanks and other sections",
       "; list\n[OTHER]\nNumScreenshots=9\n[SCREENSHOTS]\n# note\n  NumScreenshots  =  1  \n"
       "Screenshot0 =  http://127.0.0.1/a.png  \nExtra=1\n",
       1,
       false,
       0,
       {a}},
      {"a key given twice keeps its last value",
       "[SCREENSHOTS]\nNumScreenshots=1\nScreenshot0=http://127.0.0.1/x.png\nScreenshot0=http://127.0.0.1/"
       "a.png\n",
       1,
       false,
       0,
       {a}},
      {"interval not a number", "[SCREENSHOTS]\nNumScreenshots=0\nScreenshotInterval=soon\n", 0, true, 0, {}},
      {"count with letters",
       "[SCREENSHOTS]\nNumScreenshots=2abc\nScreenshot0=http://127.0.0.1/a.png\n"
       "Screenshot1=http://127.0.0.1/b.png\n",
       2,
       false,
       0,
       {a, b}},
      {"count not a number",
       "[SCREENSHOTS]\nNumScreenshots=abc\nScreenshot0=http://127.0.0.1/a.png\n",
       0,
       false,
       0,
       {}},
      {"negative count",
       "[SCREENSHOTS]\nNumScreenshots=-3\nScreenshot0=http://127.0.0.1/a.png\n",
       0,
       false,
       0,
       {}},
      {"no count", "[SCREENSHOTS]\nScreenshot0=http://127.0.0.1/a.png\n", 0, false, 0, {}},
      {"count beyond the keys present",
       "[SCREENSHOTS]\nNumScreenshots=2147483647\nScreenshot0=http://127.0.0.1/a.png\n"
       "Screenshot1=http://127.0.0.1/b.png\nScreenshot3=http://127.0.0.1/x.png\n",
       2147483647u,
       false,
       0,
       {a, b}},
      {"count that reads as negative",
       "[SCREENSHOTS]\nNumScreenshots=2147483648\nScreenshot0=http://127.0.0.1/a.png\n",
       2147483648u,
       false,
       0,
       {}},
      {"no section", "NumScreenshots=1\nScreenshot0=http://127.0.0.1/a.png\n", 0, false, 0, {}},
      {"empty body", "", 0, false, 0, {}},
      {"UTF-8 value",
       "[SCREENSHOTS]\nNumScreenshots=1\nScreenshot0=http://127.0.0.1/ni\xC3\xB1o.png\n",
       1,
       false,
       0,
       {L"http://127.0.0.1/ni\u00F1o.png"}},
      // A byte that is no UTF-8 reads as U+FFFD, as the Windows conversion
      // gives it; such an address cannot be fetched (it has no narrow form).
      {"invalid UTF-8",
       "[SCREENSHOTS]\nNumScreenshots=1\nScreenshot0=http://127.0.0.1/\xFF.png\n",
       1,
       false,
       0,
       {L"http://127.0.0.1/\uFFFD.png"}},
  };
  for (const ListCase& c : cases) {
    SlideList list;
    ASSERT_EQ(result::kOk, ReadSlideList(c.body, list)) << c.name;
    EXPECT_EQ(c.count, list.pictureCount) << c.name;
    EXPECT_EQ(c.hasInterval, list.hasInterval) << c.name;
    EXPECT_EQ(c.ticks, list.intervalTicks) << c.name;
    EXPECT_EQ(c.urls, list.pictureUrls) << c.name;
  }
}

TEST(SlideList, NoMoreThanTwentyAddressesAreTaken) {
  std::string body = "[SCREENSHOTS]\nNumScreenshots=25\n";
  std::vector<std::wstring> first;
  for (int i = 0; i < 25; ++i) {
    body += "Screenshot" + std::to_string(i) + "=http://127.0.0.1/" + std::to_string(i) + ".png\n";
    if (i < 20) first.push_back(L"http://127.0.0.1/" + std::to_wstring(i) + L".png");
  }
  SlideList list;
  ASSERT_EQ(result::kOk, ReadSlideList(body, list));
  EXPECT_EQ(25u, list.pictureCount);
  EXPECT_EQ(first, list.pictureUrls);
}

TEST(SlideList, TheAddressJoinsBaseEditionAndLanguage) {
  struct Case {
    std::string edition;
    std::wstring code;
    const char* url;
  };
  const Case cases[] = {
      {"business", L"en", "http://127.0.0.1:18471/marketing/3/business/en/wf.ini"},
      {"business", L"es", "http://127.0.0.1:18471/marketing/3/business/es/wf.ini"},
      {std::string("home\0rest", 9), L"en", "http://127.0.0.1:18471/marketing/3/home/en/wf.ini"},
      {"business", L"\u0100", "http://127.0.0.1:18471/marketing/3/business//wf.ini"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.url, MakeScreenshotListUrl("http://127.0.0.1:18471/marketing/3/", c.edition, c.code)) << c.url;
}

}  // namespace

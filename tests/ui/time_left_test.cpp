#include "ui/time_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

const wchar_t kOfflineEn[] = L"The server cannot be reached. Still trying: check the connection and any proxy.";
const wchar_t kOfflineEs[] =
    L"No se puede contactar con el servidor. Se sigue intentando: revise la conexi\u00f3n y el proxy.";

TimeLeftTexts English() {
  return {L"%s of %s KB",
          L"%s of %s MB",
          L"%s of %s GB",
          L".",
          L"about %d seconds left",
          L"about 1 minute left",
          L"about %d minutes left",
          L"about 1 hour left",
          L"about %d hours left",
          L"%s, %s",
          kOfflineEn};
}

TimeLeftTexts Spanish() {
  return {L"%s de %s KB",
          L"%s de %s MB",
          L"%s de %s GB",
          L",",
          L"quedan unos %d segundos",
          L"queda alrededor de 1 minuto",
          L"quedan unos %d minutos",
          L"queda alrededor de 1 hora",
          L"quedan unas %d horas",
          L"%s, %s",
          kOfflineEs};
}

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(TimeLeft, AmountInTheUnitOfTheTotal) {
  struct Case {
    std::uint64_t received, total;
    const wchar_t* english;
    const wchar_t* spanish;
  };
  for (const Case& c : {
           Case{0, 0, L"", L""},                                              // total unknown: nothing
           Case{5000, 0, L"", L""},
           Case{0, 300000, L"0 of 293 KB", L"0 de 293 KB"},                   // below 1 MiB: whole KiB
           Case{153600, 300000, L"150 of 293 KB", L"150 de 293 KB"},
           Case{12898000, 47815066, L"12.3 of 45.6 MB", L"12,3 de 45,6 MB"},  // the dialog's example
           Case{kMiB, kMiB, L"1.0 of 1.0 MB", L"1,0 de 1,0 MB"},              // 1 MiB is MB
           Case{kMiB * 1536, kMiB * 2048, L"1.5 of 2.0 GB", L"1,5 de 2,0 GB"},
           Case{kMiB * 9, kMiB * 5, L"5.0 of 5.0 MB", L"5,0 de 5,0 MB"},      // more than the total: capped
       }) {
    EXPECT_EQ(c.english, AmountText(c.received, c.total, English())) << c.received << "/" << c.total;
    EXPECT_EQ(c.spanish, AmountText(c.received, c.total, Spanish())) << c.received << "/" << c.total;
  }
}

// Both figures are rounded alike (to the nearest), so that a download that
// has all arrived shows its total twice.
TEST(TimeLeft, AFinishedDownloadShowsItsTotalTwice) {
  struct Case {
    std::uint64_t received, total;
    const wchar_t* english;
  };
  for (const Case& c : {
           Case{300000, 300000, L"293 of 293 KB"},
           Case{3000000, 3000000, L"2.9 of 2.9 MB"},
           Case{52400000, 52400000, L"50.0 of 50.0 MB"},
           Case{47815066, 47815066, L"45.6 of 45.6 MB"},
           Case{47815065, 47815066, L"45.6 of 45.6 MB"},  // one byte short reads the same
           Case{kMiB * 2047 + kMiB / 2, kMiB * 2047 + kMiB / 2, L"2.0 of 2.0 GB"},
           Case{1048575, 1048575, L"1024 of 1024 KB"},
       }) {
    EXPECT_EQ(c.english, AmountText(c.received, c.total, English())) << c.received << "/" << c.total;
  }
}

// Until the total's unit reads at least 0.1, the amount is in the next
// smaller unit: "3% received" never stands beside "0.0 of 2.9 MB".
TEST(TimeLeft, LessThanATenthOfTheUnitShowsInTheSmallerUnit) {
  struct Case {
    std::uint64_t received, total;
    const wchar_t* english;
    const wchar_t* spanish;
  };
  for (const Case& c : {
           Case{0, 3000000, L"0 of 2930 KB", L"0 de 2930 KB"},
           Case{30000, 3000000, L"29 of 2930 KB", L"29 de 2930 KB"},  // 1 % of 2.9 MB
           Case{52428, 3000000, L"51 of 2930 KB", L"51 de 2930 KB"},  // 0.04999 MB still reads 0.0
           Case{52429, 3000000, L"0.1 of 2.9 MB", L"0,1 de 2,9 MB"},  // 0.05 MB reads 0.1
           Case{90000, 3000000, L"0.1 of 2.9 MB", L"0,1 de 2,9 MB"},  // 3 %
           Case{kMiB * 50, kMiB * 2048, L"50.0 of 2048.0 MB", L"50,0 de 2048,0 MB"},
           Case{kMiB * 103, kMiB * 2048, L"0.1 of 2.0 GB", L"0,1 de 2,0 GB"},
           Case{50 * 1024, kMiB * 2048, L"50 of 2097152 KB", L"50 de 2097152 KB"},  // two units down
       }) {
    EXPECT_EQ(c.english, AmountText(c.received, c.total, English())) << c.received << "/" << c.total;
    EXPECT_EQ(c.spanish, AmountText(c.received, c.total, Spanish())) << c.received << "/" << c.total;
  }
}

TEST(TimeLeft, SecondsMinutesAndHoursWithTheirPluralForms) {
  struct Case {
    double seconds;
    const wchar_t* english;
    const wchar_t* spanish;
  };
  for (const Case& c : {
           Case{0.2, L"about 5 seconds left", L"quedan unos 5 segundos"},
           Case{36, L"about 40 seconds left", L"quedan unos 40 segundos"},  // up to a multiple of 5
           Case{55, L"about 55 seconds left", L"quedan unos 55 segundos"},
           Case{56, L"about 1 minute left", L"queda alrededor de 1 minuto"},
           Case{89, L"about 1 minute left", L"queda alrededor de 1 minuto"},
           Case{90, L"about 2 minutes left", L"quedan unos 2 minutos"},     // to the nearest minute
           Case{3569, L"about 59 minutes left", L"quedan unos 59 minutos"},
           Case{3570, L"about 1 hour left", L"queda alrededor de 1 hora"},
           Case{5399, L"about 1 hour left", L"queda alrededor de 1 hora"},
           Case{5400, L"about 2 hours left", L"quedan unas 2 horas"},
           Case{1e12, L"about 999 hours left", L"quedan unas 999 horas"},    // a crawl does not overflow
           Case{-3, L"about 5 seconds left", L"quedan unos 5 segundos"},
       }) {
    EXPECT_EQ(c.english, TimeLeftText(c.seconds, English())) << c.seconds;
    EXPECT_EQ(c.spanish, TimeLeftText(c.seconds, Spanish())) << c.seconds;
  }
}

// The line of both languages, fed like the dialog's timer: every 150 ms at
// bytesPerSecond for durationMs.
struct Lines {
  DetailLine english, spanish;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::uint32_t tick = 1000;
  bool retrying = false;
  std::wstring en, es;

  void Feed(std::uint64_t bytesPerSecond, std::uint32_t durationMs) {
    for (std::uint32_t t = 0; t < durationMs; t += 150) {
      tick += 150;
      received += bytesPerSecond * 150 / 1000;
      en = english.Next(received, total, retrying, tick, English());
      es = spanish.Next(received, total, retrying, tick, Spanish());
    }
  }
};

TEST(TimeLeft, TheTimeShowsOnceTheRateIsSteady) {
  Lines line;
  line.total = 60 * kMiB;
  line.Feed(kMiB, 2000);
  EXPECT_EQ(L"2.1 of 60.0 MB", line.en);  // the amount alone at first
  line.Feed(kMiB, 1500);
  EXPECT_EQ(L"3.6 of 60.0 MB, about 1 minute left", line.en);
  EXPECT_EQ(L"3,6 de 60,0 MB, queda alrededor de 1 minuto", line.es);
  line.received = line.total - kMiB * 150 / 1000;
  line.Feed(kMiB, 150);
  EXPECT_EQ(L"60.0 of 60.0 MB", line.en);  // complete: no time left
}

TEST(TimeLeft, AStallForgetsTheRate) {
  RateEstimate rate;
  std::uint64_t received = 0;
  std::uint32_t tick = 0;
  auto feed = [&](std::uint64_t bytesPerSecond, std::uint32_t durationMs) {
    for (std::uint32_t t = 0; t < durationMs; t += 150) {
      tick += 150;
      received += bytesPerSecond * 150 / 1000;
      rate.Sample(received, tick);
    }
  };
  rate.Sample(received, tick);
  feed(kMiB, 5000);
  ASSERT_TRUE(rate.Steady());
  EXPECT_NEAR(static_cast<double>(kMiB), rate.BytesPerSecond(), kMiB * 0.05);
  feed(0, 2500);  // nothing arrives for 2.5 s
  EXPECT_FALSE(rate.Steady());
  feed(kMiB / 4, 2200);  // bytes again, slower: not yet steady
  EXPECT_FALSE(rate.Steady());
  feed(kMiB / 4, 1100);  // three windows since: the new rate alone
  ASSERT_TRUE(rate.Steady());
  EXPECT_NEAR(kMiB / 4.0, rate.BytesPerSecond(), kMiB * 0.03);
}

TEST(TimeLeft, AResumedDownloadCountsOnlyTheNewBytes) {
  RateEstimate rate;
  std::uint64_t received = 40 * kMiB;  // from the earlier attempt
  std::uint32_t tick = 0xFFFFF000u;    // and the tick wraps meanwhile
  rate.Sample(received, tick);
  for (std::uint32_t t = 0; t < 4000; t += 150) {
    tick += 150;
    received += kMiB / 2 * 150 / 1000;
    rate.Sample(received, tick);
  }
  ASSERT_TRUE(rate.Steady());
  EXPECT_NEAR(kMiB / 2.0, rate.BytesPerSecond(), kMiB * 0.05);

  received = 0;  // the download began again from nothing
  rate.Sample(received, tick + 5000);
  EXPECT_FALSE(rate.Steady());
  EXPECT_EQ(0.0, rate.BytesPerSecond());
}

// With no byte for 20 s while the attempts fail, the line says so in the
// dialog's language; the first byte brings the amount back.
TEST(TimeLeft, TwentySecondsWithoutAByteWhileRetryingSaysOffline) {
  const struct {
    const char* label;
    std::uint64_t total;
    std::uint64_t before;    // bytes per second for 5 s before the outage; 0: none
    bool retrying;           // the attempts fail meanwhile
    std::uint32_t outageMs;  // then nothing for so long
    const wchar_t* english;  // the line at the end of the outage
    const wchar_t* spanish;
  } cases[] = {
      {"offline from the start", 0, 0, true, 20200, kOfflineEn, kOfflineEs},
      {"offline from the start, not yet 20 s", 0, 0, true, 19800, L"", L""},
      {"lost after 5 MB", 10 * kMiB, kMiB, true, 20200, kOfflineEn, kOfflineEs},
      {"lost after 5 MB, not yet 20 s", 10 * kMiB, kMiB, true, 19800, L"5.1 of 10.0 MB", L"5,1 de 10,0 MB"},
      // A slow server that still answers: its attempt has not failed.
      {"a stall without a failure", 10 * kMiB, kMiB, false, 60000, L"5.1 of 10.0 MB", L"5,1 de 10,0 MB"},
  };
  for (const auto& c : cases) {
    Lines line;
    line.total = c.total;
    if (c.before != 0) line.Feed(c.before, 5000);
    line.retrying = c.retrying;
    line.Feed(0, c.outageMs);
    EXPECT_EQ(c.english, line.en) << c.label;
    EXPECT_EQ(c.spanish, line.es) << c.label;
    line.Feed(1000, 150);  // the first byte: the amount again
    EXPECT_EQ(std::wstring::npos, line.en.find(kOfflineEn)) << c.label;
    EXPECT_EQ(std::wstring::npos, line.es.find(kOfflineEs)) << c.label;
  }
}

// ---------------------------------------------------------------- the shown time left, tick after tick

// A stretch of a simulated download: its length, its rate, how much the rate
// of each second strays either way (0.2: up to 20 %), and whether the count
// begins again from nothing at its start (a server that cannot resume).
struct Stretch {
  std::uint32_t ms;
  double bytesPerSecond;
  double noise = 0.0;
  bool fromNothing = false;
};

// The line as the dialog makes it at each 150 ms tick.
std::wstring LineAt(DetailLine& line, std::uint64_t received, std::uint64_t total, std::uint32_t tick) {
  return line.Next(received, total, false, tick, English());
}

// The time-left parts the dialog shows over a download of total bytes, in
// order, consecutive repeats dropped; "" while it shows the amount alone.
std::vector<std::wstring> ShownTimes(std::uint64_t total, const std::vector<Stretch>& stretches,
                                     std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  DetailLine rate;
  std::vector<std::wstring> shown;
  std::uint32_t tick = 0xFFFF0000u;  // wraps on the way
  double received = 0.0;
  auto show = [&](std::uint64_t count) {
    const std::wstring line = LineAt(rate, count, total, tick);
    const std::size_t comma = line.find(L", ");
    const std::wstring time = comma == std::wstring::npos ? std::wstring() : line.substr(comma + 2);
    if (shown.empty() || shown.back() != time) shown.push_back(time);
  };
  show(0);
  for (const Stretch& s : stretches) {
    if (s.fromNothing) received = 0.0;
    double factor = 1.0;
    for (std::uint32_t t = 0; t < s.ms && received < static_cast<double>(total); t += 150) {
      if (t % 1050 == 0) factor = 1.0 + s.noise * (2.0 * random() / 4294967296.0 - 1.0);
      tick += 150;
      received += s.bytesPerSecond * factor * 0.15;
      show(static_cast<std::uint64_t>(std::min(received, static_cast<double>(total))));
    }
  }
  return shown;
}

// What each shown part means in seconds, to tell a rise from a fall.
double SecondsOf(const std::wstring& time) {
  if (time == L"about 1 minute left") return 60;
  const double n = std::wcstod(time.c_str() + 6, nullptr);  // after "about "
  if (time.find(L" seconds left") != std::wstring::npos) return n;
  if (time.find(L" minutes left") != std::wstring::npos) return n * 60.0;
  return 1e9;
}

// "about 55 seconds left" down to "about 5 seconds left", then the amount
// alone once all has arrived.
std::vector<std::wstring> LastMinute() {
  std::vector<std::wstring> times;
  for (int s = 55; s >= 5; s -= 5) times.push_back(L"about " + std::to_wstring(s) + L" seconds left");
  times.push_back(L"");
  return times;
}

std::vector<std::wstring> Then(std::vector<std::wstring> first, const std::vector<std::wstring>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST(TimeLeftShown, EachDownloadShowsItsSequence) {
  const std::wstring m5 = L"about 5 minutes left", m4 = L"about 4 minutes left", m3 = L"about 3 minutes left",
                     m2 = L"about 2 minutes left", m1 = L"about 1 minute left";
  const struct {
    const char* label;
    std::uint64_t total;
    std::vector<Stretch> stretches;
    std::vector<std::wstring> expected;
  } cases[] = {
      // The amount alone for the first three seconds, then a countdown.
      {"steady", 300 * kMiB, {{400000, kMiB}}, Then({L"", m5, m4, m3, m2, m1}, LastMinute())},
      // A minute at full speed, 20 s without a byte (the time goes), then the
      // same speed: the time comes back, counted from the new bytes only.
      {"stalling",
       200 * kMiB,
       {{60000, kMiB}, {20000, 0}, {400000, kMiB}},
       Then({L"", m3, m2, L"", m2, m1}, LastMinute())},
      // A dropped connection after 30 s; the next attempt resumes 3 s later.
      {"resumed",
       100 * kMiB,
       {{30000, kMiB}, {3000, 0}, {400000, kMiB}},
       Then({L"", m2, m1, L"", m1}, LastMinute())},
      // A server that cannot resume: the count begins again from nothing.
      {"begun again",
       100 * kMiB,
       {{20000, kMiB}, {400000, kMiB, 0, true}},
       Then({L"", m2, m1, L"", m2, m1}, LastMinute())},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ShownTimes(c.total, c.stretches)) << c.label;
}

// 1 MB/s with each second 20 % faster or slower at random, over 300 MB: the
// time left never rises, and changes little more often than a steady one's.
TEST(TimeLeftShown, ANoisySteadyDownloadNeverShowsALargerTime) {
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    const std::vector<std::wstring> shown = ShownTimes(300 * kMiB, {{400000, kMiB, 0.2}}, seed);
    int rises = 0;
    for (std::size_t i = 2; i < shown.size(); ++i)
      if (!shown[i].empty() && SecondsOf(shown[i]) > SecondsOf(shown[i - 1])) ++rises;
    EXPECT_EQ(0, rises) << "seed " << seed << ::testing::PrintToString(shown);
    EXPECT_LE(shown.size(), 20u) << "seed " << seed;
  }
}

}  // namespace

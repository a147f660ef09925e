#include "ui/time_left.h"

#include <gtest/gtest.h>

namespace {

TimeLeftTexts English() {
  return {L"%s of %s KB", L"%s of %s MB", L"%s of %s GB", L".", L"about %d seconds left", L"about 1 minute left",
          L"about %d minutes left", L"about 1 hour left", L"about %d hours left", L"%s, %s"};
}

TimeLeftTexts Spanish() {
  return {L"%s de %s KB", L"%s de %s MB", L"%s de %s GB", L",", L"quedan unos %d segundos",
          L"queda alrededor de 1 minuto", L"quedan unos %d minutos", L"queda alrededor de 1 hora",
          L"quedan unas %d horas", L"%s, %s"};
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
           Case{47815065, 47815066, L"45.5 of 45.6 MB", L"45,5 de 45,6 MB"},  // received rounds down
           Case{47815066, 47815066, L"45.6 of 45.6 MB", L"45,6 de 45,6 MB"},  // all of it
           Case{kMiB, kMiB, L"1.0 of 1.0 MB", L"1,0 de 1,0 MB"},              // 1 MiB is MB
           Case{kMiB * 1536, kMiB * 2048, L"1.5 of 2.0 GB", L"1,5 de 2,0 GB"},
           Case{kMiB * 9, kMiB * 5, L"5.0 of 5.0 MB", L"5,0 de 5,0 MB"},      // more than the total: capped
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

// Samples every 150 ms, as the dialog's timer does, at bytesPerSecond from
// start for durationMs; returns the last tick.
std::uint32_t Feed(RateEstimate& rate, std::uint64_t& received, std::uint32_t tick, std::uint64_t bytesPerSecond,
                   std::uint32_t durationMs) {
  for (std::uint32_t t = 0; t < durationMs; t += 150) {
    tick += 150;
    received += bytesPerSecond * 150 / 1000;
    rate.Sample(received, tick);
  }
  return tick;
}

TEST(TimeLeft, TheTimeShowsOnceTheRateIsSteady) {
  RateEstimate rate;
  std::uint64_t received = 0;
  const std::uint64_t total = 60 * kMiB;
  std::uint32_t tick = 1000;
  rate.Sample(received, tick);
  tick = Feed(rate, received, tick, kMiB, 2000);
  EXPECT_FALSE(rate.Steady());
  EXPECT_EQ(L"2.0 of 60.0 MB", DetailLine(received, total, rate, English()));  // the amount alone at first
  tick = Feed(rate, received, tick, kMiB, 1500);
  ASSERT_TRUE(rate.Steady());
  EXPECT_NEAR(static_cast<double>(kMiB), rate.BytesPerSecond(), kMiB * 0.05);
  EXPECT_EQ(L"3.5 of 60.0 MB, about 1 minute left", DetailLine(received, total, rate, English()));
  EXPECT_EQ(L"3,5 de 60,0 MB, queda alrededor de 1 minuto", DetailLine(received, total, rate, Spanish()));
  EXPECT_EQ(L"60.0 of 60.0 MB", DetailLine(total, total, rate, English()));  // complete: no time left
}

TEST(TimeLeft, AStalledRateShowsNoTime) {
  RateEstimate rate;
  std::uint64_t received = 0;
  std::uint32_t tick = 0;
  rate.Sample(received, tick);
  tick = Feed(rate, received, tick, kMiB, 5000);
  ASSERT_TRUE(rate.Steady());
  tick = Feed(rate, received, tick, 0, 2500);  // nothing arrives for 2.5 s
  EXPECT_FALSE(rate.Steady());
  EXPECT_EQ(L"5.0 of 10.0 MB", DetailLine(received, 10 * kMiB, rate, English()));
  Feed(rate, received, tick, kMiB, 1200);  // bytes again: the smoothed rate, recovering
  EXPECT_TRUE(rate.Steady());
}

TEST(TimeLeft, AResumedDownloadCountsOnlyTheNewBytes) {
  RateEstimate rate;
  std::uint64_t received = 40 * kMiB;  // from the earlier attempt
  std::uint32_t tick = 0xFFFFF000u;    // and the tick wraps meanwhile
  rate.Sample(received, tick);
  Feed(rate, received, tick, kMiB / 2, 4000);
  ASSERT_TRUE(rate.Steady());
  EXPECT_NEAR(kMiB / 2.0, rate.BytesPerSecond(), kMiB * 0.05);
  EXPECT_EQ(L"42.0 of 45.0 MB, about 10 seconds left", DetailLine(received, 45 * kMiB, rate, English()));

  received = 0;  // the download began again from nothing
  rate.Sample(received, tick + 5000);
  EXPECT_FALSE(rate.Steady());
  EXPECT_EQ(0.0, rate.BytesPerSecond());
}

}  // namespace

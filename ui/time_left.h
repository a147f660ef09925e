// The line under the download dialog's status: how much of the total has
// arrived ("12.3 of 45.6 MB") and, once the rate has settled, about how long
// the rest will take ("about 2 minutes left"). Portable: the dialog samples
// the counts on its timer and shows the text these functions make.
#pragma once

#include <cstdint>
#include <string>

// The texts of the line in the dialog's language, read on the dialog's thread.
struct TimeLeftTexts {
  std::wstring amountKb;      // "%s of %s KB"
  std::wstring amountMb;      // "%s of %s MB"
  std::wstring amountGb;      // "%s of %s GB"
  std::wstring decimalPoint;  // "." or ","
  std::wstring secondsLeft;   // "about %d seconds left"
  std::wstring minuteLeft;    // "about 1 minute left"
  std::wstring minutesLeft;   // "about %d minutes left"
  std::wstring hourLeft;      // "about 1 hour left"
  std::wstring hoursLeft;     // "about %d hours left"
  std::wstring joined;        // "%s, %s": the amount, then the time left
};

// The transfer rate smoothed over one-second windows, from samples of the
// bytes received so far. Only bytes that arrive while it samples count, so a
// resumed download's earlier part does not inflate the rate; a count that
// goes down (the download began again) starts it afresh.
class RateEstimate {
 public:
  // tickMs: a millisecond tick; differences are taken unsigned, so it may wrap.
  void Sample(std::uint64_t received, std::uint32_t tickMs);
  // At least three windows measured and bytes in one of the last two.
  bool Steady() const;
  double BytesPerSecond() const { return smoothed; }

 private:
  bool started = false;
  std::uint64_t windowBytes = 0;  // the count when the current window began
  std::uint32_t windowTick = 0;
  std::uint32_t windows = 0;      // windows measured so far
  std::uint32_t idleWindows = 0;  // windows in a row with no byte
  double smoothed = 0.0;          // bytes per second
};

// "12.3 of 45.6 MB": the unit is the total's (KB below 1 MiB, GB from 1 GiB,
// else MB; binary units), one decimal for MB and GB, none for KB; received
// rounded down, so that the whole amount shows only when it has all arrived.
// Empty when the total is unknown (0).
std::wstring AmountText(std::uint64_t received, std::uint64_t total, const TimeLeftTexts& texts);

// "about 40 seconds left" (seconds rounded up to a multiple of 5), minutes
// below an hour and hours above, each rounded to the nearest.
std::wstring TimeLeftText(double seconds, const TimeLeftTexts& texts);

// The whole line: empty without a total; the amount alone until the rate is
// steady; the amount and the time left after.
std::wstring DetailLine(std::uint64_t received, std::uint64_t total, const RateEstimate& rate,
                        const TimeLeftTexts& texts);

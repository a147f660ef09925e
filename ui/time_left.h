// The line under the download dialog's status: how much of the total has
// arrived ("12.3 of 45.6 MB") and, once the rate has settled, about how long
// the rest will take ("about 2 minutes left"); or, when the server has not
// been reached for a while, a line that says so. Portable: the dialog samples
// the counts on its timer and shows the text these make.
#pragma once

#include <array>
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
  std::wstring offline;       // the server cannot be reached, still trying; what to check
};

class LanguageResources;
// The line's texts in the language's string table.
TimeLeftTexts LoadTimeLeftTexts(const LanguageResources& language);

// The transfer rate over the last several seconds, from samples of the bytes
// received so far, measured in windows of one second. Only bytes that arrive
// while it samples count, so a resumed download's earlier part does not
// inflate the rate; a count that goes down (the download began again) starts
// it afresh, and so does a stall (two windows without a byte): the rate
// after it is measured on the new bytes only.
class RateEstimate {
 public:
  static constexpr std::size_t kSpanWindows = 8;

  // tickMs: a millisecond tick; differences are taken unsigned, so it may wrap.
  void Sample(std::uint64_t received, std::uint32_t tickMs);
  // At least three windows measured since the start (or the last stall) and
  // bytes in one of the last two.
  bool Steady() const;
  double BytesPerSecond() const;

 private:
  struct Window {
    std::uint64_t bytes = 0;
    std::uint32_t ms = 0;
  };
  bool started = false;
  std::uint64_t windowBytes = 0;  // the count when the current window began
  std::uint32_t windowTick = 0;
  std::array<Window, kSpanWindows> recent{};  // the last windows, round
  std::uint32_t windows = 0;                  // windows measured since the start or the last stall
  std::uint32_t idleWindows = 0;              // windows in a row with no byte
};

// The time left as shown. It is set from the first estimate and then counts
// down with the clock, so that a steady download shows a plain countdown;
// the countdown runs up to twice as fast while the estimate is below it and
// slows, down to a halt, while it is above (fully at 10 % apart). A new
// estimate replaces it only when it is off by more than the margin (20 %, at
// least 5 s), and a larger one only once it has stayed so for 5 s, so that a
// rate that wavers never makes the time go up and down.
class ShownTimeLeft {
 public:
  static constexpr double kMarginFraction = 0.2;
  static constexpr double kCatchUpFraction = 0.1;
  static constexpr double kMarginSeconds = 5.0;
  static constexpr std::uint32_t kRiseMs = 5000;

  // known false (no steady rate, or nothing left) hides it and forgets it.
  void Update(bool known, double estimateSeconds, std::uint32_t tickMs);
  bool Known() const { return shown; }
  double Seconds() const { return current; }

 private:
  bool shown = false;
  double current = 0.0;  // seconds left, as of lastTick
  std::uint32_t lastTick = 0;
  bool rising = false;  // the estimate has been above the margin since risingSince
  std::uint32_t risingSince = 0;
};

// "12.3 of 45.6 MB": the unit is the total's (KB below 1 MiB, GB from 1 GiB,
// else MB; binary units), one decimal for MB and GB, none for KB; both
// figures rounded to the nearest, so that a download that has all arrived
// shows its total twice. While the received figure would read 0.0 in the
// total's unit, both are given in the next smaller one ("29 of 2930 KB").
// Empty when the total is unknown (0).
std::wstring AmountText(std::uint64_t received, std::uint64_t total, const TimeLeftTexts& texts);

// "about 40 seconds left" (seconds rounded up to a multiple of 5), minutes
// below an hour and hours above, each rounded to the nearest.
std::wstring TimeLeftText(double seconds, const TimeLeftTexts& texts);

// The whole line, sampled on every tick of the dialog's timer: the offline
// text once the last attempt failed and no byte has come for 20 s (from the
// first sample at the earliest); else empty without a total, the amount
// alone until the rate is steady and once all has arrived, the amount and
// the shown time left between.
class DetailLine {
 public:
  static constexpr std::uint32_t kOfflineMs = 20000;

  // retrying: the last attempt failed and another is coming.
  std::wstring Next(std::uint64_t received, std::uint64_t total, bool retrying, std::uint32_t tickMs,
                    const TimeLeftTexts& texts);

 private:
  RateEstimate rate;
  ShownTimeLeft timeLeft;
  bool started = false;
  std::uint64_t lastReceived = 0;
  std::uint32_t lastByteTick = 0;  // when the count last changed
};

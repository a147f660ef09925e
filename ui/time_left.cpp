#include "ui/time_left.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/language_resources.h"
#include "ui/resource_ids.h"

namespace {
constexpr std::uint32_t kWindowMs = 1000;
constexpr std::uint32_t kSteadyWindows = 3;
constexpr std::uint32_t kStallWindows = 2;
constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;

std::wstring WithDecimalPoint(std::string number, const std::wstring& point) {
  std::wstring text;
  for (char c : number) {
    if (c == '.') {
      text += point;
    } else {
      text += static_cast<wchar_t>(c);
    }
  }
  return text;
}

// value in tenths of unit, rounded to the nearest; no overflow for any
// 64-bit value.
std::uint64_t TenthsOf(std::uint64_t value, std::uint64_t unit) {
  return value / unit * 10 + ((value % unit) * 10 + unit / 2) / unit;
}

std::wstring Tenths(std::uint64_t value, std::uint64_t unit, const std::wstring& point) {
  const std::uint64_t tenths = TenthsOf(value, unit);
  return WithDecimalPoint(FormatString("%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                                       static_cast<unsigned long long>(tenths % 10)),
                          point);
}

std::wstring WholeKilobytes(std::uint64_t value) {
  return std::to_wstring(value / kKiB + (value % kKiB >= kKiB / 2));
}
}  // namespace

void RateEstimate::Sample(std::uint64_t received, std::uint32_t tickMs) {
  if (!started || received < windowBytes) {
    *this = RateEstimate();
    started = true;
    windowBytes = received;
    windowTick = tickMs;
    return;
  }
  // The first window (after the start or a stall) begins with the first
  // bytes, not at a moment before them.
  if (windows == 0 && received == windowBytes) {
    windowTick = tickMs;
    return;
  }
  const std::uint32_t elapsed = tickMs - windowTick;
  if (elapsed < kWindowMs) return;
  const std::uint64_t bytes = received - windowBytes;
  idleWindows = bytes == 0 ? idleWindows + 1 : 0;
  if (idleWindows >= kStallWindows) {
    windows = 0;  // a stall: what came before it says nothing of what follows
  } else {
    recent[windows % kSpanWindows] = Window{bytes, elapsed};
    windows += 1;
  }
  windowBytes = received;
  windowTick = tickMs;
}

double RateEstimate::BytesPerSecond() const {
  const std::uint32_t kept = std::min<std::uint32_t>(windows, kSpanWindows);
  std::uint64_t bytes = 0, ms = 0;
  for (std::uint32_t i = 0; i < kept; ++i) {
    bytes += recent[i].bytes;
    ms += recent[i].ms;
  }
  return ms == 0 ? 0.0 : static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms);
}

bool RateEstimate::Steady() const {
  return windows >= kSteadyWindows && idleWindows < kStallWindows && BytesPerSecond() >= 1.0;
}

void ShownTimeLeft::Update(bool known, double estimateSeconds, std::uint32_t tickMs) {
  if (!known) {
    *this = ShownTimeLeft();
    return;
  }
  if (!shown) {
    shown = true;
    current = estimateSeconds;
    lastTick = tickMs;
    return;
  }
  const double elapsed = static_cast<double>(tickMs - lastTick) / 1000.0;
  lastTick = tickMs;
  const double margin = std::max(kMarginFraction * current, kMarginSeconds);
  if (estimateSeconds < current - margin) {
    current = estimateSeconds;  // much faster than shown: at once
    rising = false;
    return;
  }
  if (estimateSeconds > current + margin) {
    if (!rising) risingSince = tickMs;
    rising = true;
    if (tickMs - risingSince >= kRiseMs) {
      current = estimateSeconds;  // much slower, and for a while
      rising = false;
      return;
    }
  } else {
    rising = false;
  }
  // Within the margin the countdown runs faster while the estimate is
  // below it and slower, down to a halt, while it is above: it follows the
  // rate without ever counting up.
  const double pace = 1.0 + (current - estimateSeconds) / std::max(kCatchUpFraction * current, 1.0);
  current = std::max(0.0, current - elapsed * std::min(std::max(pace, 0.0), 2.0));
}

std::wstring AmountText(std::uint64_t received, std::uint64_t total, const TimeLeftTexts& texts) {
  if (total == 0) return std::wstring();
  if (received > total) received = total;
  std::uint64_t unit = total >= kGiB ? kGiB : total >= kMiB ? kMiB : kKiB;
  while (unit > kKiB && TenthsOf(received, unit) == 0) unit /= 1024;
  if (unit == kKiB) {
    return FormatWideString(texts.amountKb.c_str(), WholeKilobytes(received).c_str(),
                            WholeKilobytes(total).c_str());
  }
  const std::wstring got = Tenths(received, unit, texts.decimalPoint);
  const std::wstring all = Tenths(total, unit, texts.decimalPoint);
  return FormatWideString((unit == kGiB ? texts.amountGb : texts.amountMb).c_str(), got.c_str(), all.c_str());
}

std::wstring TimeLeftText(double seconds, const TimeLeftTexts& texts) {
  if (!(seconds >= 0.0)) seconds = 0.0;  // also NaN
  if (seconds <= 55.0) {
    const int fives = static_cast<int>(std::ceil(seconds / 5.0));
    return FormatWideString(texts.secondsLeft.c_str(), fives < 1 ? 5 : fives * 5);
  }
  if (seconds < 3570.0) {
    const int minutes = static_cast<int>(std::floor(seconds / 60.0 + 0.5));
    return minutes == 1 ? texts.minuteLeft : FormatWideString(texts.minutesLeft.c_str(), minutes);
  }
  const double hours = std::floor(seconds / 3600.0 + 0.5);
  if (hours < 2.0) return texts.hourLeft;
  return FormatWideString(texts.hoursLeft.c_str(), hours > 999.0 ? 999 : static_cast<int>(hours));
}

std::wstring DetailLine::Next(std::uint64_t received, std::uint64_t total, bool retrying, std::uint32_t tickMs,
                              const TimeLeftTexts& texts) {
  if (!started || received != lastReceived) {
    started = true;
    lastReceived = received;
    lastByteTick = tickMs;
  }
  rate.Sample(received, tickMs);
  const bool known = total != 0 && received < total && rate.Steady();
  timeLeft.Update(known, known ? static_cast<double>(total - received) / rate.BytesPerSecond() : 0.0, tickMs);
  if (retrying && tickMs - lastByteTick >= kOfflineMs) return texts.offline;
  const std::wstring amount = AmountText(received, total, texts);
  if (amount.empty() || !timeLeft.Known()) return amount;
  return FormatWideString(texts.joined.c_str(), amount.c_str(), TimeLeftText(timeLeft.Seconds(), texts).c_str());
}

TimeLeftTexts LoadTimeLeftTexts(const LanguageResources& language) {
  TimeLeftTexts t;
  t.amountKb = language.GetText(IDS_AMOUNT_KB);
  t.amountMb = language.GetText(IDS_AMOUNT_MB);
  t.amountGb = language.GetText(IDS_AMOUNT_GB);
  t.decimalPoint = language.GetText(IDS_DECIMAL_POINT);
  t.secondsLeft = language.GetText(IDS_SECONDS_LEFT);
  t.minuteLeft = language.GetText(IDS_MINUTE_LEFT);
  t.minutesLeft = language.GetText(IDS_MINUTES_LEFT);
  t.hourLeft = language.GetText(IDS_HOUR_LEFT);
  t.hoursLeft = language.GetText(IDS_HOURS_LEFT);
  t.joined = language.GetText(IDS_AMOUNT_AND_TIME);
  t.offline = language.GetText(IDS_SERVER_UNREACHABLE);
  return t;
}

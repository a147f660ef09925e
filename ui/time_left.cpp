#include "ui/time_left.h"

#include <cmath>

#include "platform/text.h"

namespace {
constexpr std::uint32_t kWindowMs = 1000;
constexpr double kSmoothing = 0.3;  // weight of the newest window
constexpr std::uint32_t kSteadyWindows = 3;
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

// value in unit, one decimal, rounded down or to the nearest.
std::wstring Tenths(std::uint64_t value, std::uint64_t unit, bool roundDown, const std::wstring& point) {
  const std::uint64_t tenths = roundDown ? value * 10 / unit : (value * 10 + unit / 2) / unit;
  return WithDecimalPoint(FormatString("%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                                       static_cast<unsigned long long>(tenths % 10)),
                          point);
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
  const std::uint32_t elapsed = tickMs - windowTick;
  if (elapsed < kWindowMs) return;
  const double rate = static_cast<double>(received - windowBytes) * 1000.0 / static_cast<double>(elapsed);
  smoothed = windows == 0 ? rate : kSmoothing * rate + (1.0 - kSmoothing) * smoothed;
  windows += 1;
  idleWindows = received == windowBytes ? idleWindows + 1 : 0;
  windowBytes = received;
  windowTick = tickMs;
}

bool RateEstimate::Steady() const { return windows >= kSteadyWindows && idleWindows < 2 && smoothed >= 1.0; }

std::wstring AmountText(std::uint64_t received, std::uint64_t total, const TimeLeftTexts& texts) {
  if (total == 0) return std::wstring();
  if (received > total) received = total;
  if (total < kMiB) {
    const std::wstring got = std::to_wstring(received / kKiB);
    const std::wstring all = std::to_wstring((total + kKiB / 2) / kKiB);
    return FormatWideString(texts.amountKb.c_str(), got.c_str(), all.c_str());
  }
  const bool gigabytes = total >= kGiB;
  const std::uint64_t unit = gigabytes ? kGiB : kMiB;
  const std::wstring got = Tenths(received, unit, true, texts.decimalPoint);
  const std::wstring all = Tenths(total, unit, false, texts.decimalPoint);
  return FormatWideString((gigabytes ? texts.amountGb : texts.amountMb).c_str(), got.c_str(), all.c_str());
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

std::wstring DetailLine(std::uint64_t received, std::uint64_t total, const RateEstimate& rate,
                        const TimeLeftTexts& texts) {
  const std::wstring amount = AmountText(received, total, texts);
  if (amount.empty() || !rate.Steady() || received >= total) return amount;
  const double seconds = static_cast<double>(total - received) / rate.BytesPerSecond();
  return FormatWideString(texts.joined.c_str(), amount.c_str(), TimeLeftText(seconds, texts).c_str());
}

#include "ui/download_progress.h"

#include "download/download_ui.h"
#include "platform/text.h"

namespace {
constexpr std::uint32_t kForegroundTicks = 10;
}

int PercentOf(std::uint64_t received, std::uint64_t total, bool nearest) {
  // Also a count far above the total (a length that wrapped, a redirect's
  // length): the double would not fit the int.
  if (received >= total) return 100;
  const double exact = static_cast<double>(received) * 100.0 / static_cast<double>(total);
  return static_cast<int>(nearest ? exact + 0.5 : exact);
}

std::wstring StatusTextAfter(int status, std::uint64_t received, std::uint64_t total, const DownloadTexts& texts,
                             const std::wstring& current) {
  switch (status) {
    case DownloadStatus::TempNameFailed: return texts.noTempName;
    case DownloadStatus::TempFileFailed: return texts.noTempFile;
    case DownloadStatus::Starting: return texts.starting;
    case DownloadStatus::Resuming: return texts.resuming;
    case DownloadStatus::WriteFailed: return texts.diskError;
    case DownloadStatus::Receiving:
      if (total != 0) {
        return FormatWideString(texts.percentFormat.c_str(), texts.prefix.c_str(),
                                PercentOf(received, total, true));
      } else {
        const float megabytes = static_cast<float>(received) / 1048576.0f;
        return FormatWideString(texts.megabyteFormat.c_str(), texts.prefix.c_str(), static_cast<double>(megabytes));
      }
    default: return current;
  }
}

std::int32_t ProgressPosition(std::uint64_t received, std::uint64_t total) {
  if (total != 0) return PercentOf(received, total, false);
  // Wraps above 42,949,672 bytes, which only shifts the pattern.
  const std::uint32_t scaled = static_cast<std::uint32_t>(received) * 100u;
  return static_cast<std::int32_t>(99u - (scaled / 1048576u) % 100u);
}

double AverageRate(std::uint32_t received, std::uint32_t elapsedMs) {
  if (elapsedMs == 0) return 0.0;
  return static_cast<double>(received) * 0.9765625 / static_cast<double>(elapsedMs);
}

std::string DownloadFailedPage(double rate, std::uint32_t received, std::uint32_t total) {
  return FormatString("/download-failed/%.2f/%ld/%ld", rate, static_cast<long>(received / 1024),
                      static_cast<long>(total / 1024));
}

std::string DownloadCancelPage(double rate, std::uint32_t received, std::uint32_t total) {
  // Byte counts above 2 GiB are shown as they are, not as negative numbers.
  return FormatString("/download-cancel/%.2f/%lu/%lu", rate, static_cast<unsigned long>(received),
                      static_cast<unsigned long>(total));
}

TickActions Tick(TickState& state, const TickInputs& in) {
  TickActions actions;
  // Once the installer is launched, or the window is to close after a
  // failure, the question is out of date: the program ends it, and the close
  // follows at the first tick without it.
  if (in.closeRequested && !in.questionOpen) {
    actions.close = true;
    return actions;
  }
  actions.dismissQuestion = in.questionOpen && (in.closeRequested || in.launching);
  if (++state.tickCount >= in.slideInterval) {
    state.tickCount = 0;
    state.slideCount = in.slidesAvailable;
    if (state.slideCount != 0) {
      state.slideIndex += 1;
      if (static_cast<std::uint32_t>(state.slideIndex) >= state.slideCount) state.slideIndex = 0;
      actions.repaintPicture = true;
    }
  }
  if (in.statusText != state.shownText) {
    state.shownText = in.statusText;
    actions.setStatus = true;
  }
  if (in.progressPosition != state.shownPosition) {
    state.shownPosition = in.progressPosition;
    actions.setProgress = true;
  }
  if (state.foregroundCount < kForegroundTicks) {
    state.foregroundCount += 1;
    actions.bringToFront = true;
  }
  return actions;
}

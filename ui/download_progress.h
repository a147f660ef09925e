// The download dialog's decisions, portable: the status line for each step
// of the download, the progress bar's position, the average rate and the
// page paths that carry it, and what each 150 ms tick of the dialog's timer
// does (close, turn the slide, show status and progress, come to the
// front). The dialog holds the values under its locks; these functions only
// compute.
#pragma once

#include <cstdint>
#include <string>

// The texts the status line is made of, in the chosen language; read once
// on the dialog's thread, so that the download thread never looks a text up.
struct DownloadTexts {
  std::wstring initializing;    // 182
  std::wstring failed;          // 188
  std::wstring retrying;        // 189
  std::wstring noTempName;      // 192
  std::wstring noTempFile;      // 193
  std::wstring starting;        // 194
  std::wstring resuming;        // 195
  std::wstring diskError;       // 196
  std::wstring prefix;          // 183
  std::wstring percentFormat;   // 197: "%s %d%% received"
  std::wstring megabyteFormat;  // 198: "%s %.02f MB received"
};

// The percent of total that received is, 0-100 (100 also for more than the
// total), rounded to the nearest or down. total is not 0.
int PercentOf(std::uint64_t received, std::uint64_t total, bool nearest);

// The status line after status code status (DownloadStatus): a fixed text,
// or for Receiving the percent of total (rounded to the nearest, 0-100), or
// the megabytes received with two decimals when total is 0. Any other code
// leaves current.
std::wstring StatusTextAfter(int status, std::uint64_t received, std::uint64_t total, const DownloadTexts& texts,
                             const std::wstring& current);

// The bar's position, 0-100: the percent received (rounded down, 100 for
// more than the total); without a total, 99 down to 0 once per MiB, then
// again from 99.
std::int32_t ProgressPosition(std::uint64_t received, std::uint64_t total);

// KiB per second since the dialog opened; elapsedMs is the unsigned
// difference of two millisecond ticks (0 gives 0, not a division by zero).
double AverageRate(std::uint32_t received, std::uint32_t elapsedMs);

// "/download-failed/RATE/KIB/KIB": the rate with two decimals, the received
// and total counts in kibibytes, rounded down.
std::string DownloadFailedPage(double rate, std::uint32_t received, std::uint32_t total);
// "/download-cancel/RATE/BYTES/BYTES": the counts in bytes.
std::string DownloadCancelPage(double rate, std::uint32_t received, std::uint32_t total);

// What the timer keeps between ticks.
struct TickState {
  std::uint32_t tickCount = 0;        // ticks since the last slide turn
  std::int32_t slideIndex = -1;       // slide shown
  std::uint32_t slideCount = 0;       // slides at the last turn; 0: the built-in picture
  std::uint32_t foregroundCount = 0;  // ticks that came to the front so far
  std::wstring shownText;             // status line as last set
  std::int32_t shownPosition = -1;    // bar as last set; -1 before the first tick
};

// What a tick reads.
struct TickInputs {
  bool closeRequested = false;
  bool launching = false;            // the installer is being (or was) launched
  bool questionOpen = false;         // the cancel question is being asked
  std::uint32_t slidesAvailable = 0;
  std::uint32_t slideInterval = 25;  // ticks per slide
  std::wstring statusText;
  std::int32_t progressPosition = 0;
};

// What the tick asks the window to do.
struct TickActions {
  bool close = false;           // destroy the window; nothing else
  bool dismissQuestion = false;  // end the cancel question; its answer no longer counts
  bool repaintPicture = false;  // the slide turned
  bool setStatus = false;       // the status line changed: show state.shownText
  bool setProgress = false;     // the bar moved: show state.shownPosition
  bool bringToFront = false;    // one of the first ten ticks
};

TickActions Tick(TickState& state, const TickInputs& in);

// The slide of state to draw: its index, or -1 for the built-in picture.
inline std::int32_t SlideToDraw(const TickState& state) { return state.slideCount == 0 ? -1 : state.slideIndex; }

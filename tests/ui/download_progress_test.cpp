// The download dialog's decisions: the status line, the bar, the rate and
// its page paths, and what the timer's ticks do.
#include "ui/download_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/download_ui.h"
#include "tests/ui/download_texts.h"

namespace {

TEST(DownloadStatusText, EachStatusGivesItsLine) {
  struct Row {
    int status;
    std::uint32_t received, total;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {DownloadStatus::TempNameFailed, 0, 0, L"Unable to obtain a temporary file name"},
      {DownloadStatus::TempFileFailed, 0, 0, L"Unable to create temporary file for download"},
      {DownloadStatus::Starting, 0, 0, L"Starting download ..."},
      {DownloadStatus::Resuming, 5, 10, L"Resuming download ..."},
      {DownloadStatus::WriteFailed, 5, 10, L"Error writing to disk (Not enough space?)"},
      // Percent rounded to the nearest.
      {DownloadStatus::Receiving, 42, 100, L"Downloading the latest available components. 42% received"},
      {DownloadStatus::Receiving, 2, 3, L"Downloading the latest available components. 67% received"},
      {DownloadStatus::Receiving, 1, 200, L"Downloading the latest available components. 1% received"},
      {DownloadStatus::Receiving, 3000000, 3000000,
       L"Downloading the latest available components. 100% received"},
      {DownloadStatus::Receiving, 4294967295u, 4294967295u,
       L"Downloading the latest available components. 100% received"},
      // More than the total (a length that wrapped, a redirect's length): 100.
      {DownloadStatus::Receiving, 11, 10, L"Downloading the latest available components. 100% received"},
      {DownloadStatus::Receiving, 4294967295u, 1, L"Downloading the latest available components. 100% received"},
      // Without a size: megabytes with two decimals.
      {DownloadStatus::Receiving, 0, 0, L"Downloading the latest available components. 0.00 MB received"},
      {DownloadStatus::Receiving, 12939428, 0, L"Downloading the latest available components. 12.34 MB received"},
      {DownloadStatus::Receiving, 1048576, 0, L"Downloading the latest available components. 1.00 MB received"},
      // Unknown codes leave the line.
      {6, 1, 2, L"before"},
      {-1, 1, 2, L"before"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, StatusTextAfter(row.status, row.received, row.total, EnglishTexts(), L"before"))
        << "status " << row.status << " received " << row.received << " total " << row.total;
  }
}

TEST(DownloadProgressPosition, PercentOrCountdownPerMebibyte) {
  struct Row {
    std::uint32_t received, total;
    std::int32_t expected;
  };
  const Row rows[] = {
      {0, 100, 0},
      {50, 100, 50},
      {2, 3, 66},  // rounded down
      {100, 100, 100},
      {4294967295u, 4294967295u, 100},
      // More than the total: the bar is full, never past it.
      {101, 100, 100},
      {1150000000u, 1, 100},
      {4294967295u, 1, 100},
      // Without a size: one step down every 10,485.76 bytes, 99 to 0 per MiB.
      {0, 0, 99},
      {10485, 0, 99},
      {10486, 0, 98},
      {1048575, 0, 0},
      {1048576, 0, 99},
      {1048576 + 10486, 0, 98},
      // received x 100 wraps above 42,949,672 bytes.
      {42949673, 0, 99},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.expected, ProgressPosition(row.received, row.total)) << row.received << "/" << row.total;
}

TEST(DownloadRate, KibibytesPerSecondAndThePagesThatCarryIt) {
  EXPECT_DOUBLE_EQ(1.0, AverageRate(1024, 1000));
  EXPECT_DOUBLE_EQ(0.0, AverageRate(5000, 0));
  // The failure counts in kibibytes (rounded down), the cancel in bytes.
  EXPECT_EQ("/download-failed/1.50/2/4", DownloadFailedPage(1.5, 2048 + 1023, 4096));
  EXPECT_EQ("/download-failed/0.00/0/0", DownloadFailedPage(0.0, 1023, 0));
  EXPECT_EQ("/download-cancel/1.50/3071/4096", DownloadCancelPage(1.5, 3071, 4096));
  EXPECT_EQ("/download-cancel/0.12/4294967295/0", DownloadCancelPage(0.123, 4294967295u, 0));
}

// A run of ticks under the same inputs, and what should hold after it.
struct TickRun {
  int ticks;
  std::uint32_t slidesAvailable;
  std::uint32_t interval;
  std::int32_t slideAfter;  // SlideToDraw after the run; -1 the built-in picture
  int repaints;             // slide turns during the run
};

void Play(const char* name, const std::vector<TickRun>& runs) {
  TickState state;
  int tick = 0;
  for (const TickRun& run : runs) {
    int repaints = 0;
    for (int i = 0; i < run.ticks; ++i) {
      TickInputs in;
      in.slidesAvailable = run.slidesAvailable;
      in.slideInterval = run.interval;
      TickActions a = Tick(state, in);
      EXPECT_FALSE(a.close);
      repaints += a.repaintPicture ? 1 : 0;
      ++tick;
    }
    EXPECT_EQ(run.slideAfter, SlideToDraw(state)) << name << " at tick " << tick;
    EXPECT_EQ(run.repaints, repaints) << name << " at tick " << tick;
  }
}

TEST(DownloadTick, SlidesTurnInListOrderEveryInterval) {
  // Three slides with the default interval: slide 1 at 3.75 s (tick 25),
  // 2 at 7.5 s, 3 at 11.25 s, 1 again at 15 s.
  Play("three slides", {{24, 3, 25, -1, 0}, {1, 3, 25, 0, 1}, {25, 3, 25, 1, 1}, {25, 3, 25, 2, 1}, {25, 3, 25, 0, 1}});
  // No slides: the built-in picture for ever.
  Play("no slides", {{200, 0, 25, -1, 0}});
  // Slides that arrive late join at the next turn; a later one joins the
  // rotation at its turn.
  Play("late slides", {{25, 0, 25, -1, 0}, {25, 1, 25, 0, 1}, {25, 1, 25, 0, 1}, {25, 2, 25, 1, 1}});
  // An interval of one second is 7 ticks.
  Play("seven ticks", {{6, 2, 7, -1, 0}, {1, 2, 7, 0, 1}, {7, 2, 7, 1, 1}, {14, 2, 7, 1, 2}});
  // An interval of 0 turns at every tick.
  Play("interval zero", {{3, 2, 0, 0, 3}});
}

TEST(DownloadTick, ShowsChangesOnlyAndComesToTheFrontTenTimes) {
  TickState state;
  struct Row {
    const wchar_t* text;
    std::int32_t position;
    bool setStatus, setProgress;
  };
  const Row rows[] = {
      {L"Initializing download", 0, true, true},  // the first tick replaces the template's text
      {L"Initializing download", 0, false, false},
      {L"Starting download ...", 0, true, false},
      {L"Downloading ... 4% received", 4, true, true},
      {L"Downloading ... 4% received", 4, false, false},
      {L"Downloading ... 4% received", 5, false, true},
  };
  int fronts = 0;
  for (const Row& row : rows) {
    TickInputs in;
    in.statusText = row.text;
    in.progressPosition = row.position;
    TickActions a = Tick(state, in);
    EXPECT_EQ(row.setStatus, a.setStatus) << static_cast<int>(&row - rows);
    EXPECT_EQ(row.setProgress, a.setProgress) << static_cast<int>(&row - rows);
    if (a.setStatus) {
      EXPECT_EQ(row.text, state.shownText);
    }
    if (a.setProgress) {
      EXPECT_EQ(row.position, state.shownPosition);
    }
    fronts += a.bringToFront ? 1 : 0;
  }
  for (int i = 0; i < 100; ++i) fronts += Tick(state, TickInputs()).bringToFront ? 1 : 0;
  EXPECT_EQ(10, fronts);
}

// A close waits for a cancel question still open; the program ends that
// question once the close is asked for or the installer is being launched,
// and asks for nothing while neither has happened.
TEST(DownloadTick, CloseRequestEndsTheWindowAfterTheQuestionIsDismissed) {
  struct Row {
    bool closeRequested, launching, questionOpen, close, dismiss;
  };
  const Row rows[] = {
      {false, false, false, false, false}, {true, false, false, true, false}, {true, false, true, false, true},
      {false, false, true, false, false},  {false, true, true, false, true},  {false, true, false, false, false},
      {true, true, true, false, true},     {true, true, false, true, false},
  };
  for (const Row& row : rows) {
    TickState state;
    state.tickCount = 24;
    TickInputs in;
    in.closeRequested = row.closeRequested;
    in.launching = row.launching;
    in.questionOpen = row.questionOpen;
    in.slidesAvailable = 1;
    in.statusText = L"x";
    TickActions a = Tick(state, in);
    const std::string label =
        std::to_string(row.closeRequested) + std::to_string(row.launching) + std::to_string(row.questionOpen);
    EXPECT_EQ(row.close, a.close) << label;
    EXPECT_EQ(row.dismiss, a.dismissQuestion) << label;
    if (a.close) {
      // Nothing else happens on the tick that closes.
      EXPECT_FALSE(a.repaintPicture || a.setStatus || a.setProgress || a.bringToFront);
      EXPECT_EQ(24u, state.tickCount);
    } else {
      // The window goes on showing the download meanwhile.
      EXPECT_TRUE(a.setStatus) << label;
    }
  }
}

}  // namespace

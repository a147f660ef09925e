// The download dialog's shared state: what each call leaves, and the lock
// protocol with real threads racing a close, a box and a launch.
#include "ui/download_dialog_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "download/download_ui.h"
#include "tests/ui/download_texts.h"

namespace {

constexpr int kRounds = 200;

const wchar_t kPercentLine[] = L"Downloading the latest available components. 25% received";

// Runs first and second on two threads let go at the same moment; returns
// once both have returned.
template <class First, class Second>
void RunTogether(First first, Second second) {
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::thread a([&] {
    start.wait();
    first();
  });
  std::thread b([&] {
    start.wait();
    second();
  });
  go.set_value();
  a.join();
  b.join();
}

class DialogStateTest : public ::testing::Test {
 protected:
  void SetUp() override { state.Start(EnglishTexts()); }

  DownloadDialogState state;
};

// Two snapshots taken apart hold the same.
void ExpectSame(const DownloadDialogState::Snapshot& a, const DownloadDialogState::Snapshot& b) {
  EXPECT_EQ(a.statusText, b.statusText);
  EXPECT_EQ(a.progressPosition, b.progressPosition);
  EXPECT_EQ(a.closeRequested, b.closeRequested);
  EXPECT_EQ(a.launching, b.launching);
  EXPECT_EQ(a.detailReceived, b.detailReceived);
  EXPECT_EQ(a.detailTotal, b.detailTotal);
}

TEST_F(DialogStateTest, StatusLineFollowsTheDownloadsFigures) {
  EXPECT_EQ(L"Initializing download", state.Read().statusText);
  EXPECT_EQ(0, state.Read().progressPosition);
  state.SetProgress(50, 200);
  state.ApplyStatus(DownloadStatus::Receiving);
  const DownloadDialogState::Snapshot now = state.Read();
  EXPECT_EQ(kPercentLine, now.statusText);
  EXPECT_EQ(25, now.progressPosition);
  EXPECT_EQ(50u, now.detailReceived);
  EXPECT_EQ(200u, now.detailTotal);
  state.ApplyStatus(-1);  // an unknown code leaves the line
  EXPECT_EQ(kPercentLine, state.Read().statusText);
}

// The installer's own figures stay for the pings, whatever the bar shows.
TEST_F(DialogStateTest, PackageProgressLeavesTheInstallersFigures) {
  state.SetProgress(90, 100);
  state.ShowPackageProgress(30, 120);
  EXPECT_EQ(90u, state.Figures().received);
  EXPECT_EQ(100u, state.Figures().total);
}

// One progress for the installer and the package together: the bar, the
// percent and the amount line show their sum, and the bar and the percent
// only ever move forward.
TEST(DialogStateProgress, TheBarOnlyMovesForward) {
  // kPackageSeen: the timer finds the package's figures; kPackageDone: its
  // download has ended; kPackageWait: the completion waits for it.
  enum Kind { kInstaller, kPackageSeen, kPackageDone, kPackageWait };
  struct Step {
    Kind kind;
    std::uint32_t received, total;
    std::int32_t bar;                                   // expected after the step
    int percent;                                        // on the status line after the step
    std::uint64_t amountReceived = 0, amountTotal = 0;  // the amount line's, when not 0
  };
  const struct {
    const char* label;
    std::vector<Step> steps;
  } cases[] = {
      {"the package after the installer, first seen at the wait",
       {{kInstaller, 0, 100, 0, 0},
        {kInstaller, 50, 100, 50, 50},
        {kInstaller, 100, 100, 100, 100},
        {kPackageWait, 30, 120, 100, 100},
        {kPackageWait, 120, 120, 100, 100}}},
      // 100 of the installer and 300 of the package: the package's share
      // from the start, the bar at 66 % when the installer is complete.
      {"the package seen while the installer comes, slower",
       {{kPackageSeen, 100, 300, 0, 0},  // the status line waits for the installer's first figures
        {kInstaller, 0, 100, 25, 25, 100, 400},
        {kInstaller, 50, 100, 37, 38, 150, 400},
        {kPackageSeen, 200, 300, 62, 38, 250, 400},  // the bar at once, the line with the next figures
        {kInstaller, 100, 100, 75, 75, 300, 400},
        {kPackageWait, 250, 300, 87, 88, 350, 400},
        {kPackageWait, 300, 300, 100, 100, 400, 400}}},
      {"the package already there",
       {{kPackageDone, 300, 300, 0, 0},
        {kInstaller, 0, 100, 75, 75},
        {kInstaller, 100, 100, 100, 100, 400, 400}}},
      {"a package of unknown size, finished",
       {{kPackageDone, 300, 0, 0, 0}, {kInstaller, 50, 100, 87, 88, 350, 400}}},
      {"a package of unknown size on its way: the installer alone",
       {{kPackageSeen, 300, 0, 0, 0}, {kInstaller, 50, 100, 50, 50, 50, 100}}},
      {"the package's size known late",
       {{kInstaller, 50, 100, 50, 50},
        {kPackageSeen, 0, 300, 50, 50, 50, 400},
        {kInstaller, 100, 100, 50, 50, 100, 400},
        {kInstaller, 100, 100, 50, 50},
        {kPackageWait, 150, 300, 62, 63, 250, 400}}},
      {"an installer begun again from nothing",
       {{kInstaller, 60, 100, 60, 60}, {kInstaller, 10, 100, 60, 60}, {kInstaller, 70, 100, 70, 70}}},
  };
  for (const auto& c : cases) {
    DownloadDialogState s;
    s.Start(EnglishTexts());
    int step = 0;
    for (const Step& st : c.steps) {
      if (st.kind == kInstaller) {
        s.SetProgress(st.received, st.total);
        s.ApplyStatus(DownloadStatus::Receiving);
      } else if (st.kind == kPackageWait) {
        s.ShowPackageProgress(st.received, st.total);
      } else {
        s.NotePackage(st.received, st.total, st.kind == kPackageDone);
      }
      const DownloadDialogState::Snapshot now = s.Read();
      EXPECT_EQ(st.bar, now.progressPosition) << c.label << ", step " << step;
      if (st.percent != 0) {
        EXPECT_EQ(L"Downloading the latest available components. " + std::to_wstring(st.percent) + L"% received",
                  now.statusText)
            << c.label << ", step " << step;
      }
      if (st.amountTotal != 0) {
        EXPECT_EQ(st.amountReceived, now.detailReceived) << c.label << ", step " << step;
        EXPECT_EQ(st.amountTotal, now.detailTotal) << c.label << ", step " << step;
      }
      ++step;
    }
  }
}

TEST_F(DialogStateTest, FailureRetriesGivesUpOrIsIgnoredWhenClosing) {
  using After = DownloadDialogState::AfterFailure;
  const struct {
    const char* label;
    bool stopping;
    bool canRetry;
    After next;
    const wchar_t* status;
  } cases[] = {
      {"retry", false, true, After::kRetry, L"Download failed. Retrying..."},
      {"last attempt", false, false, After::kGiveUp, L"Download failed"},
      {"closing, retry", true, true, After::kNothing, L"Starting download ..."},
      {"closing, last attempt", true, false, After::kNothing, L"Starting download ..."},
  };
  for (const auto& c : cases) {
    DownloadDialogState s;
    s.Start(EnglishTexts());
    s.SetProgress(7, 9);
    s.ApplyStatus(DownloadStatus::Starting);
    if (c.stopping) s.MarkStopping();
    const DownloadDialogState::Failure failure = s.DownloadFailed(c.canRetry);
    EXPECT_EQ(c.next, failure.next) << c.label;
    EXPECT_EQ(c.status, s.Read().statusText) << c.label;
    if (c.next != After::kGiveUp) continue;
    EXPECT_EQ(L"Download failed", failure.statusText) << c.label;
    EXPECT_EQ(7u, failure.counts.received) << c.label;
    EXPECT_EQ(9u, failure.counts.total) << c.label;
  }
}

// What the amount line needs to tell an outage: a failed attempt, and no
// byte since (another attempt that begins brings none).
TEST_F(DialogStateTest, RetryingLastsUntilTheFirstByte) {
  state.SetProgress(500, 1000);
  EXPECT_FALSE(state.Read().retrying);
  state.DownloadFailed(true);
  EXPECT_TRUE(state.Read().retrying);
  state.ApplyStatus(DownloadStatus::Resuming);
  state.SetProgress(500, 1000);
  EXPECT_TRUE(state.Read().retrying);
  state.SetProgress(501, 1000);
  EXPECT_FALSE(state.Read().retrying);
  state.DownloadFailed(false);
  EXPECT_FALSE(state.Read().retrying) << "the last attempt: nothing more is tried";
}

// Whether a cancel still counts after what came before it.
TEST(DialogStateCancel, CountsUnlessALaunchOrACloseCameFirst) {
  enum Before { kNothing, kLaunch, kLaunchThatFailed, kClose };
  const struct {
    const char* label;
    Before before;
    bool counts;
  } cases[] = {
      {"nothing", kNothing, true},
      {"a launch under way", kLaunch, false},
      {"a launch that failed", kLaunchThatFailed, true},
      {"a close request", kClose, false},
  };
  for (const auto& c : cases) {
    DownloadDialogState s;
    if (c.before == kLaunch || c.before == kLaunchThatFailed) {
      ASSERT_TRUE(s.BeginLaunch()) << c.label;
    }
    if (c.before == kLaunchThatFailed) s.LaunchFailed();
    if (c.before == kClose) s.RequestClose();
    EXPECT_EQ(c.counts, s.CancelCounts()) << c.label;
    EXPECT_EQ(c.counts, s.ConfirmCancel()) << c.label;
    EXPECT_EQ(c.counts, s.Stopping()) << c.label;
    // A confirmed cancel stops the state: no launch and no box after it.
    EXPECT_EQ(!c.counts, s.BeginLaunch()) << c.label;
    EXPECT_EQ(!c.counts, s.BeginBox(5)) << c.label;
  }
}

TEST_F(DialogStateTest, CloseRequestStillCountsWhileStopping) {
  state.MarkStopping();
  state.RequestClose();
  EXPECT_TRUE(state.Read().closeRequested);
}

// One round of every worker call, with figures of round i.
void CallEverything(DownloadDialogState& s, std::uint32_t i) {
  s.SetProgress(i, 4 * i + 4);
  s.ApplyStatus(DownloadStatus::Receiving);
  s.SetStatus(L"status " + std::to_wstring(i));
  s.ShowPackageProgress(i + 1, 2 * i + 2);
  s.DownloadFailed(i % 2 == 0);
}

// The download thread keeps calling while the window closes; it goes on for
// one more round after it has seen the close. What the state held when
// MarkStopping returned is what it holds at the end.
TEST(DialogStateThreads, CallbacksRacingACloseChangeNothingAfterIt) {
  for (int round = 0; round < kRounds; ++round) {
    DownloadDialogState s;
    s.Start(EnglishTexts());
    std::atomic<bool> closed{false};
    std::promise<void> called;
    std::thread worker([&] {
      for (std::uint32_t i = 1;; ++i) {
        const bool last = closed.load();
        CallEverything(s, i);
        if (i == 1) called.set_value();
        if (last) return;
      }
    });
    called.get_future().wait();
    s.MarkStopping();
    const DownloadDialogState::Snapshot atClose = s.Read();
    const DownloadDialogState::Counts countsAtClose = s.Figures();
    closed.store(true);
    worker.join();
    ExpectSame(atClose, s.Read());
    EXPECT_EQ(countsAtClose.received, s.Figures().received);
    EXPECT_EQ(countsAtClose.total, s.Figures().total);
    EXPECT_FALSE(s.BeginBox(9));
    EXPECT_FALSE(s.BeginLaunch());
    if (HasFailure()) return;
  }
}

TEST(DialogStateThreads, CloseWhileABoxIsUpGetsItsThreadOnce) {
  DownloadDialogState s;
  std::promise<void> boxUp, boxClosed;
  bool began = false;
  bool stoppingSeenByTheBox = false;
  std::thread worker([&] {
    began = s.BeginBox(4242);
    boxUp.set_value();
    boxClosed.get_future().wait();  // as MessageBoxW returns once the closer has ended it
    // A box whose window appears only now still learns that the window is closing.
    stoppingSeenByTheBox = s.Stopping();
    s.EndBox();
  });
  boxUp.get_future().wait();
  EXPECT_FALSE(s.Stopping());
  EXPECT_EQ(4242u, s.MarkStopping());
  EXPECT_EQ(0u, s.MarkStopping());
  boxClosed.set_value();
  worker.join();
  EXPECT_TRUE(began);
  EXPECT_TRUE(stoppingSeenByTheBox);
  EXPECT_FALSE(s.BeginBox(4243));
  EXPECT_EQ(0u, s.MarkStopping());
}

// A box begins at the moment the window closes: either it begins and the
// closer gets its thread, or it is refused and the closer gets none.
TEST(DialogStateThreads, BoxRacingACloseIsClosedOrNeverShown) {
  for (int round = 0; round < kRounds; ++round) {
    DownloadDialogState s;
    std::promise<void> closerDone;
    bool began = false;
    std::uint32_t handed = 1;
    RunTogether(
        [&] {
          began = s.BeginBox(77);
          if (!began) return;
          closerDone.get_future().wait();
          s.EndBox();
        },
        [&] {
          handed = s.MarkStopping();
          closerDone.set_value();
        });
    EXPECT_EQ(began ? 77u : 0u, handed) << "round " << round;
    EXPECT_EQ(0u, s.MarkStopping()) << "round " << round;
    if (HasFailure()) return;
  }
}

// The completion's launch and the user's confirmed Yes at the same moment:
// exactly one of them wins.
TEST(DialogStateThreads, LaunchAgainstAConfirmedCancelExactlyOneWins) {
  for (int round = 0; round < kRounds; ++round) {
    DownloadDialogState s;
    bool launched = false, cancelled = false;
    RunTogether([&] { launched = s.BeginLaunch(); }, [&] { cancelled = s.ConfirmCancel(); });
    EXPECT_NE(launched, cancelled) << "round " << round;
    EXPECT_EQ(launched, s.Read().launching) << "round " << round;
    if (HasFailure()) return;
  }
}

}  // namespace

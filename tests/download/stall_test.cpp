// The stall watchdog in real time: these tests wait out its 15 s and 30 s
// limits, so they live in an executable of their own.
#include <gtest/gtest.h>

#include "tests/download/support/download_fixture.h"

namespace {

using StallTest = DownloadTest;

std::chrono::steady_clock::duration Between(const RecordingUI::Event& from, const RecordingUI::Event& to) {
  return to.at - from.at;
}

TEST_F(StallTest, AStalledTransferIsCutOffAndResumed) {
  const std::string bytes = Serve("f.bin", 1 << 20);
  server().SetRules({{{"path", "/f.bin"}, {"stall_after", 200000}, {"stall_ms", 120000}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  auto events = ui.Events();
  const RecordingUI::Event* lastBlock = nullptr;
  for (const auto& e : events) {
    if (e.kind == RecordingUI::Event::kProgress) lastBlock = &e;
    if (e.kind == RecordingUI::Event::kFailed) break;
  }
  ASSERT_NE(nullptr, lastBlock);
  for (const auto& e : events) {
    if (e.kind == RecordingUI::Event::kFailed) {
      EXPECT_GE(Between(*lastBlock, e), std::chrono::seconds(15));
    }
  }
  auto requests = server().Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=200000-", requests[1].value("range", ""));
}

TEST_F(StallTest, AnAttemptThatReceivesNothingIsCutOffAfter30Seconds) {
  const std::string bytes = Serve("f.bin", 100000);
  server().SetRules({{{"path", "/f.bin"}, {"header_delay_ms", 120000}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  auto events = ui.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_GE(Between(events[0], events[1]), std::chrono::seconds(30));
}

}  // namespace

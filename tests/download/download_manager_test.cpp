// DownloadManager against the loopback test server.
#include "download/download_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/download/support/download_fixture.h"
#include "tests/support/wait_until.h"
#ifndef _WIN32
#include "tests/download/support/silent_listener.h"
#endif

using nlohmann::json;

namespace {

constexpr std::size_t kSize = 1 << 20;

TEST_F(DownloadTest, CompletesWithTheExactFileAndKeepsIt) {
  const std::string bytes = Serve("installer.bin", kSize);
  RecordingUI ui;
  std::wstring path;
  {
    DownloadManager manager(server().Url("/installer.bin"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd());
    manager.Stop();
    path = ui.CompletedPath();
  }
  EXPECT_EQ("start recv done", ui.Trace());
  EXPECT_EQ(kSize, ui.LastReceived());
  EXPECT_EQ(kSize, ui.LastTotal());
  EXPECT_EQ(L".exe", std::filesystem::path(path).extension().wstring());
  EXPECT_EQ(bytes, TakeCompletedFile(ui)) << "the file must outlive the manager, byte for byte";
  auto requests = server().Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("MorvintaAgent/1.0", requests[0]["headers"].value("User-Agent", ""));
  EXPECT_FALSE(requests[0].contains("range"));
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, EveryBlockIsReportedAsProgressThenReceiving) {
  Serve("blocks.bin", 300000);
  server().SetRules({{{"path", "/blocks.bin"}, {"chunk_bytes", 1000}, {"chunk_delay_ms", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/blocks.bin");
  std::uint32_t previous = 0;
  int blocks = 0;
  auto events = ui.Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != RecordingUI::Event::kProgress) continue;
    ++blocks;
    EXPECT_GT(events[i].received, previous);
    previous = events[i].received;
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(DownloadStatus::Receiving, events[i + 1].status);
  }
  EXPECT_GT(blocks, 10);
  EXPECT_EQ("start recv done", ui.Trace());
  TakeCompletedFile(ui);
}

TEST_F(DownloadTest, ResumesFromTheLastByteWhenRangesWereAnnounced) {
  const std::string bytes = Serve("installer.bin", kSize);
  server().SetRules({{{"path", "/installer.bin"}, {"drop_after", 300000}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/installer.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  for (const auto& e : ui.Events()) {
    if (e.kind == RecordingUI::Event::kProgress) {
      EXPECT_EQ(kSize, e.total) << "total stays the full size";
    }
  }
  EXPECT_EQ(kSize, ui.LastReceived());
  auto requests = server().Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=300000-", requests[1].value("range", ""));
  EXPECT_EQ(kSize, BytesSent(requests)) << "nothing is fetched twice";
}

TEST_F(DownloadTest, StartsOverWithoutRanges) {
  const std::string bytes = Serve("installer.bin", kSize);
  server().SetRules({{{"path", "/installer.bin"}, {"accept_ranges", false}, {"drop_after", 300000}, {"times", 1}},
                     {{"path", "/installer.bin"}, {"accept_ranges", false}}});
  RecordingUI ui;
  RunToEnd(ui, "/installer.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  auto requests = server().Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[1].contains("range"));
  // The second attempt counts from 0 again.
  bool afterResume = false;
  for (const auto& e : ui.Events()) {
    if (e.kind == RecordingUI::Event::kStatus && e.status == DownloadStatus::Resuming) afterResume = true;
    if (afterResume && e.kind == RecordingUI::Event::kProgress) {
      EXPECT_LT(e.received, 300000u);
      break;
    }
  }
}

// Another program renames the partial file away between two attempts and
// puts its own file at the name: the attempt that starts over writes the file
// the download made, through its handle, and never the planted one. Windows
// refuses the rename while the download has the file open.
TEST_F(DownloadTest, AFilePlantedAtTheNameBetweenAttemptsIsNeverWritten) {
  const std::string bytes = Serve("installer.bin", kSize);
  server().SetRules({{{"path", "/installer.bin"}, {"accept_ranges", false}, {"drop_after", 300000}, {"times", 1}},
                     {{"path", "/installer.bin"}, {"accept_ranges", false}}});
  RecordingUI ui;
  std::filesystem::path planted;
  bool renamed = false;
  ui.hook = [&](const RecordingUI::Event& e) {
    if (e.kind != RecordingUI::Event::kFailed || !planted.empty()) return;
    const auto files = MtmpFilePaths();
    if (files.size() != 1) return;
    planted = files[0];
    std::error_code error;
    std::filesystem::rename(planted, planted.string() + ".moved", error);
    renamed = !error;
    if (renamed) WriteWholeFile(planted, "planted");
  };
  RunToEnd(ui, "/installer.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  ASSERT_FALSE(planted.empty());
#ifdef _WIN32
  EXPECT_FALSE(renamed);
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
#else
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(ReadWholeFile(planted) == "planted") << "the planted file was written";
  EXPECT_TRUE(bytes == ReadWholeFile(planted.string() + ".moved")) << "the download's own file is not whole";
#endif
}

TEST_F(DownloadTest, ARewoundFileKeepsNothingOfALongerEarlierBody) {
  Serve("long.bin", 600000, 1);
  const std::string shorter = Serve("short.bin", 100000, 2);
  server().SetRules({{{"path", "/pkg"}, {"file", "long.bin"}, {"accept_ranges", false}, {"drop_after", 400000}, {"times", 1}},
                     {{"path", "/pkg"}, {"file", "short.bin"}, {"accept_ranges", false}}});
  RecordingUI ui;
  RunToEnd(ui, "/pkg");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(shorter, TakeCompletedFile(ui));
}

// One answer to a resumed attempt (the first attempt is cut at 300000 bytes),
// then the folder's answers. Every run ends with the exact file; what the
// attempt after the answer asks for shows whether the bytes were kept.
TEST_F(DownloadTest, EachAnswerToAResumedAttemptEndsWithTheExactFile) {
  struct Case {
    const char* name;
    json answer;            // a rule without its path, answering once
    const char* nextRange;  // the Range of the attempt after it: "" none; null: no attempt after it
  };
  const char* const kept = "bytes=300000-";
  const Case cases[] = {
      {"a passing 503 with a body", {{"status", 503}, {"body", "busy, try again"}}, kept},
      {"a passing 500 without a body", {{"status", 500}}, kept},
      {"early hints before a 503", {{"interim", {103}}, {"status", 503}, {"body", "busy"}}, kept},
      {"an empty 200", {{"status", 200}}, kept},
      {"an empty 204", {{"status", 204}}, kept},
      {"an empty 200 ended by the close", {{"status", 200}, {"close_delimited", true}}, kept},
      {"a 206 closed right after its headers", {{"drop_after", 0}}, kept},
      {"a 206 cut after 1000 bytes", {{"drop_after", 1000}}, "bytes=301000-"},
      {"a 206 without a length cut after 1000 bytes", {{"close_delimited", true}, {"drop_after", 1000}},
       "bytes=301000-"},
      {"range not satisfiable",
       {{"status", 416}, {"headers", {{"Content-Range", "bytes */1048576"}}}, {"body", "bad range"}}, ""},
      {"the whole file instead of the range", {{"honour_ranges", false}}, ""},
      {"a 206 with a wrong start and the offset as its length", {{"range_from_zero", true}}, ""},
      {"early hints before the 206", {{"interim", {103}}}, nullptr},
      {"a continue and early hints before the 206", {{"interim", {100, 103}}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().Reset();
    const std::string bytes = Serve("f.bin", kSize);
    json answer = c.answer;
    answer["path"] = "/f.bin";
    answer["times"] = 1;
    server().SetRules({{{"path", "/f.bin"}, {"drop_after", 300000}, {"times", 1}}, answer});
    RecordingUI ui;
    RunToEnd(ui, "/f.bin");
    ASSERT_EQ(bytes, TakeCompletedFile(ui)) << ui.Trace();
    auto requests = server().Requests();
    ASSERT_EQ(c.nextRange != nullptr ? 3u : 2u, requests.size());
    EXPECT_EQ(kept, requests[1].value("range", ""));
    if (c.nextRange != nullptr) {
      EXPECT_EQ(c.nextRange, requests[2].value("range", ""));
    }
  }
}

// Answers that never give the rest: the download keeps retrying, and what
// ends it is the observer, never a short file handed over.
TEST_F(DownloadTest, AnAnswerThatNeverGivesTheRestKeepsRetrying) {
  const json answers[] = {
      {{"drop_after", 0}},
      {{"status", 503}, {"body", "busy"}},
  };
  for (const json& fault : answers) {
    SCOPED_TRACE(fault.dump());
    server().Reset();
    Serve("f.bin", kSize);
    json answer = fault;
    answer["path"] = "/f.bin";
    server().SetRules({{{"path", "/f.bin"}, {"drop_after", 300000}, {"times", 1}}, answer});
    RecordingUI ui;
    ui.retriesAllowed = 3;
    RunToEnd(ui, "/f.bin");
    EXPECT_EQ("start recv fail+ resume fail+ resume fail+ resume fail+", ui.Trace());
    EXPECT_TRUE(MtmpFiles().empty());
    auto requests = server().Requests();
    ASSERT_EQ(4u, requests.size());
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ("bytes=300000-", requests[i].value("range", ""));
  }
}

// Interim answers before the answer are passed over: such a server is
// downloaded from at the first attempt.
TEST_F(DownloadTest, InterimAnswersBeforeTheFileAreSkipped) {
  for (const json& interim : {json{103}, json{100}, json{100, 103}}) {
    SCOPED_TRACE(interim.dump());
    server().Reset();
    const std::string bytes = Serve("f.bin", kSize);
    server().SetRules({{{"path", "/f.bin"}, {"interim", interim}}});
    RecordingUI ui;
    ui.retriesAllowed = 0;
    RunToEnd(ui, "/f.bin");
    EXPECT_EQ("start recv done", ui.Trace());
    EXPECT_EQ(kSize, ui.LastTotal()) << "the interim answer's length is not the file's";
    EXPECT_EQ(bytes, TakeCompletedFile(ui));
  }
}

TEST_F(DownloadTest, AnAnswerClosedRightAfterItsHeadersIsRetried) {
  const std::string bytes = Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"drop_after", 0}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
}

TEST_F(DownloadTest, AnErrorStatusAtByteZeroWritesNothingAndIsRetried) {
  for (int status : {404, 500, 403}) {
    SCOPED_TRACE(status);
    server().Reset();
    server().SetRules({{{"path", "/missing"}, {"status", status}, {"body", "<html>error page</html>"}}});
    RecordingUI ui;
    ui.retriesAllowed = 2;
    std::atomic<bool> fileStayedEmpty{true};
    ui.hook = [&](const RecordingUI::Event& e) {
      if (e.kind != RecordingUI::Event::kFailed) return;
      for (const std::filesystem::path& file : MtmpFilePaths())
        if (std::filesystem::file_size(file) != 0) fileStayedEmpty = false;
    };
    RunToEnd(ui, "/missing");
    EXPECT_EQ("start fail+ resume fail+ resume fail+", ui.Trace());
    EXPECT_TRUE(fileStayedEmpty);
    EXPECT_EQ(3u, server().Requests().size());
    EXPECT_TRUE(MtmpFiles().empty());
  }
}

TEST_F(DownloadTest, AnUnfollowedRedirectsBodyNeverReachesTheFile) {
  // A 3xx without a Location that announces ranges: were its body written,
  // the next attempt would resume behind it and the file would be corrupt.
  const std::string bytes = Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"status", 300}, {"body", "choose one of several"},
                      {"headers", {{"Accept-Ranges", "bytes"}}}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
}

TEST_F(DownloadTest, FollowsRedirectChainsOfUpToFive) {
  struct Case {
    const char* name;
    json rules;
    const char* trace;
  };
  const Case cases[] = {
      {"302 relative", {{{"path", "/go"}, {"location", "files/f.bin"}}}, "start recv done"},
      {"301 absolute", {{{"path", "/go"}, {"status", 301}, {"location", "{base}/files/f.bin"}}}, "start recv done"},
      {"five in a row",
       {{{"path", "/go"}, {"location", "/r1"}}, {{"path", "/r1"}, {"status", 301}, {"location", "/r2"}},
        {{"path", "/r2"}, {"location", "{base}/r3"}}, {{"path", "/r3"}, {"location", "r4"}},
        {{"path", "/r4"}, {"location", "/files/f.bin"}}},
       "start recv done"},
      {"six in a row",
       {{{"path", "/go"}, {"location", "/r1"}}, {{"path", "/r1"}, {"location", "/r2"}},
        {{"path", "/r2"}, {"location", "/r3"}}, {{"path", "/r3"}, {"location", "/r4"}},
        {{"path", "/r4"}, {"location", "/r5"}}, {{"path", "/r5"}, {"location", "/files/f.bin"}}},
       "start fail+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().Reset();
    const std::string bytes = Serve("f.bin", 200000, 3);
    json rules = c.rules;
    rules.push_back({{"path", "/files/f.bin"}, {"file", "f.bin"}});
    server().SetRules(rules);
    RecordingUI ui;
    ui.retriesAllowed = 0;
    RunToEnd(ui, "/go");
    EXPECT_EQ(c.trace, ui.Trace());
    if (ui.CompletedPath().empty()) continue;
    EXPECT_EQ(bytes, TakeCompletedFile(ui));
    EXPECT_EQ(200000u, ui.LastTotal());
  }
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, ARedirectsLengthStaysWhenTheFileAnnouncesNone) {
  const std::string bytes = Serve("f.bin", 50000);
  server().SetRules({{{"path", "/go"}, {"location", "/f.bin"}, {"body", "moved"}},
                     {{"path", "/f.bin"}, {"chunked", true}}});
  RecordingUI ui;
  RunToEnd(ui, "/go");
  EXPECT_EQ("start recv done", ui.Trace());
  EXPECT_EQ(5u, ui.LastTotal()) << "the Content-Length of the redirect, 5 bytes of \"moved\"";
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
}

// 4294967297 is 1 in its low 32 bits: a redirect announcing it must not make
// every byte of the file look like many times the whole.
TEST_F(DownloadTest, ARedirectsLengthBeyondTheLimitIsNotShown) {
  const std::string bytes = Serve("f.bin", 50000);
  server().SetRules(
      {{{"path", "/go"}, {"location", "/f.bin"}, {"body", "moved"}, {"content_length", "4294967297"}},
       {{"path", "/f.bin"}, {"chunked", true}}});
  RecordingUI ui;
  RunToEnd(ui, "/go");
  EXPECT_EQ(0u, ui.LastTotal());
  for (const auto& e : ui.Events()) {
    if (e.kind == RecordingUI::Event::kProgress) {
      EXPECT_EQ(0u, e.total) << "a total that was never announced";
    }
  }
  EXPECT_TRUE(TakeCompletedFile(ui) == bytes) << ui.Trace();
}

TEST_F(DownloadTest, WithoutContentLengthTheTotalIsZero) {
  const std::string bytes = Serve("f.bin", 300000);
  server().SetRules({{{"path", "/f.bin"}, {"chunked", true}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start recv done", ui.Trace());
  for (const auto& e : ui.Events()) {
    if (e.kind == RecordingUI::Event::kProgress) {
      EXPECT_EQ(0u, e.total);
    }
  }
  EXPECT_EQ(300000u, ui.LastReceived());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
}

TEST_F(DownloadTest, HeaderNamesInAnyCaseWithExtraBlanks) {
  // Lower-case names and four blanks: the size is read, and the announced
  // ranges are used by the next attempt.
  const std::string bytes = Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"header_case", "lower"}, {"header_blanks", 4},
                      {"drop_after", 400000}, {"times", 1}},
                     {{"path", "/f.bin"}, {"header_case", "upper"}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(kSize, ui.LastTotal());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  auto requests = server().Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=400000-", requests[1].value("range", ""));
}

TEST_F(DownloadTest, AcceptRangesNoneIsNoOffer) {
  const std::string bytes = Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"accept_ranges", false}, {"headers", {{"Accept-Ranges", "none"}}},
                      {"drop_after", 100000}, {"times", 1}}});
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start recv fail+ resume recv done", ui.Trace());
  EXPECT_EQ(bytes, TakeCompletedFile(ui));
  auto requests = server().Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[1].contains("range"));
}

TEST_F(DownloadTest, ALyingContentLengthNeverCompletes) {
  Serve("f.bin", 100000);
  server().SetRules({{{"path", "/f.bin"}, {"accept_ranges", false}, {"content_length", 150000}}});
  RecordingUI ui;
  ui.retriesAllowed = 1;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start recv fail+ resume recv fail+", ui.Trace());
  EXPECT_EQ(150000u, ui.LastTotal());
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, AnEmptyBodyGivesAnEmptyFile) {
  Serve("empty.bin", 0);
  RecordingUI ui;
  RunToEnd(ui, "/empty.bin");
  EXPECT_EQ("done", ui.Trace().substr(ui.Trace().size() - 4));
  EXPECT_EQ("", TakeCompletedFile(ui));
}

// The pauses before each Resuming, from the failure that asked for it.
std::vector<std::chrono::milliseconds> PausesBeforeResuming(RecordingUI& ui) {
  std::vector<std::chrono::milliseconds> pauses;
  const auto events = ui.Events();
  for (std::size_t i = 1; i < events.size(); ++i) {
    if (events[i].kind == RecordingUI::Event::kStatus && events[i].status == DownloadStatus::Resuming)
      pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(events[i].at - events[i - 1].at));
  }
  return pauses;
}

// The first retry after 100 ms, then twice as long each time (less up to
// 20 %) while the attempts get nothing.
TEST_F(DownloadTest, LaterAttemptsWaitLongerEachTimeAndSayResuming) {
  server().SetRules({{{"path", "/missing"}, {"status", 404}}});
  RecordingUI ui;
  ui.retriesAllowed = 4;
  RunToEnd(ui, "/missing");
  EXPECT_EQ("start fail+ resume fail+ resume fail+ resume fail+ resume fail+", ui.Trace());
  const auto pauses = PausesBeforeResuming(ui);
  ASSERT_EQ(4u, pauses.size());
  const int least[] = {95, 155, 315, 635};
  for (std::size_t i = 0; i < pauses.size(); ++i) EXPECT_GE(pauses[i].count(), least[i]) << "pause " << i + 1;
}

// Five errors in a row bring the pause to 1.6 s, and the next would be at
// least 2.5 s; an attempt that got bytes in between brings it back to 100 ms.
TEST_F(DownloadTest, AnAttemptThatGotBytesBringsThePauseBackToTheFirst) {
  Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"status", 503}, {"times", 5}},
                     {{"path", "/f.bin"}, {"drop_after", 100000}, {"times", 1}},
                     {{"path", "/f.bin"}, {"status", 503}}});
  RecordingUI ui;
  ui.retriesAllowed = 7;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("start fail+ resume fail+ resume fail+ resume fail+ resume fail+ resume recv fail+ resume fail+ "
            "resume fail+",
            ui.Trace());
  const auto pauses = PausesBeforeResuming(ui);
  ASSERT_EQ(7u, pauses.size());
  EXPECT_GE(pauses[4].count(), 1275) << "the fifth pause, 1.6 s less up to 20 %";
  EXPECT_LT(pauses[5].count(), 2000) << "after the attempt that got bytes: 100 ms";
  EXPECT_GE(pauses[6].count(), 155) << "then 200 ms less up to 20 %";
}

TEST_F(DownloadTest, ADeclinedRetryDeletesThePartialFileAtOnce) {
  Serve("f.bin", kSize);
  server().SetRules({{{"path", "/f.bin"}, {"drop_after", 300000}}});
  RecordingUI ui;
  ui.retriesAllowed = 0;
  DownloadManager manager(server().Url("/f.bin"), L"exe", &ui);
  ASSERT_EQ(result::kOk, manager.Start());
  ASSERT_TRUE(ui.WaitForEnd());
  manager.Stop();
  EXPECT_EQ("start recv fail+", ui.Trace());
  EXPECT_TRUE(MtmpFiles().empty()) << "gone before the manager is";
}

// Above the size limit each attempt fails, and the observer decides on a
// retry as after any failed attempt: refused at the header when the answer
// announces the size (no byte reaches the file), cut off where the body
// crosses the limit otherwise, before the crossing block is written. A file
// of exactly the limit completes.
TEST_F(DownloadTest, AFileAboveTheSizeLimitFailsEveryAttempt) {
  constexpr std::uint32_t kLimit = 100000;
  constexpr std::size_t kHuge = 16u << 20;
  Serve("limit.bin", kLimit);
  Serve("above.bin", kLimit + 1);
  Serve("huge.bin", kHuge);
  server().SetRules({{{"path", "/chunked/limit.bin"}, {"file", "limit.bin"}, {"chunked", true}},
                     {{"path", "/chunked/huge.bin"}, {"file", "huge.bin"}, {"chunked", true}},
                     {{"path", "/endless.bin"}, {"file", "huge.bin"}, {"close_delimited", true}, {"accept_ranges", false}},
                     // Announces less than it has: the resumed attempt's range shows the true size.
                     {{"path", "/grows.bin"}, {"file", "above.bin"}, {"content_length", "90000"}, {"drop_after", 60000},
                      {"times", 1}},
                     {{"path", "/grows.bin"}, {"file", "above.bin"}}});
  struct Case {
    const char* path;
    const char* trace;
    std::uint32_t received;  // the file's size at the end
  };
  const Case cases[] = {
      {"/limit.bin", "start recv done", kLimit},
      {"/chunked/limit.bin", "start recv done", kLimit},
      {"/above.bin", "start fail+ resume fail+", 0},
      {"/huge.bin", "start fail+ resume fail+", 0},
      {"/grows.bin", "start recv fail+ resume fail+", 60000},
  };
  for (const Case& c : cases) {
    RecordingUI ui;
    ui.retriesAllowed = 1;
    DownloadManager manager(server().Url(c.path), L"exe", &ui, kLimit);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd()) << c.path;
    manager.Stop();
    EXPECT_EQ(c.trace, ui.Trace()) << c.path;
    EXPECT_EQ(c.received, ui.LastReceived()) << c.path;
    if (!ui.CompletedPath().empty()) {
      EXPECT_EQ(kLimit, TakeCompletedFile(ui).size()) << c.path;
    }
  }
  EXPECT_EQ("bytes=60000-", server().Requests().back().value("range", "")) << "the resumed attempt";
  // Without an announced size the body is cut where it crosses the limit, and
  // the rest of it is not sent. With ranges offered, the resumed attempt's
  // range names the true size, and it fails at its header.
  const Case unannounced[] = {
      {"/chunked/huge.bin", "start recv fail+ resume fail+", kLimit},
      {"/endless.bin", "start recv fail+ resume recv fail+", kLimit},
  };
  for (const Case& c : unannounced) {
    const char* path = c.path;
    RecordingUI ui;
    ui.retriesAllowed = 1;
    const std::size_t before = server().Requests().size();
    DownloadManager manager(server().Url(path), L"exe", &ui, kLimit);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd()) << path;
    manager.Stop();
    EXPECT_EQ(c.trace, ui.Trace()) << path;
    EXPECT_LE(ui.LastReceived(), c.received) << path;
    EXPECT_GT(ui.LastReceived(), kLimit - 20000) << path;
    auto requests = server().Requests();
    ASSERT_EQ(before + 2, requests.size()) << path;
    for (std::size_t i = before; i < requests.size(); ++i) {
      EXPECT_FALSE(requests[i].value("complete", true)) << path;
      EXPECT_LT(requests[i].value("bytes_sent", 0ull), kHuge) << path;
    }
  }
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, NoTemporaryNameFailsAtOnce) {
  TempFolderOverride missing((DownloadFolder() / "no-such-folder").string());
  RecordingUI ui;
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("status0 fail-", ui.Trace());
  EXPECT_TRUE(server().Requests().empty());
}

TEST_F(DownloadTest, AnUnreachableServerIsAnOrdinaryFailedAttempt) {
  RecordingUI ui;
  ui.retriesAllowed = 1;
  DownloadManager manager("http://127.0.0.1:1/nothing-listens-here", L"exe", &ui);
  ASSERT_EQ(result::kOk, manager.Start());
  ASSERT_TRUE(ui.WaitForEnd());
  manager.Stop();
  EXPECT_EQ("start fail+ resume fail+", ui.Trace());
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, TwoManagersAtOnceEachGetTheirOwnFile) {
  const std::string first = Serve("a.bin", kSize, 4);
  const std::string second = Serve("b.mpk", kSize, 5);
  server().SetRules({{{"prefix", "/"}, {"chunk_bytes", 65536}, {"chunk_delay_ms", 2}}});
  RecordingUI uiA, uiB;
  {
    DownloadManager a(server().Url("/a.bin"), L"exe", &uiA);
    DownloadManager b(server().Url("/b.mpk"), L"mpk", &uiB);
    ASSERT_EQ(result::kOk, a.Start());
    ASSERT_EQ(result::kOk, b.Start());
    ASSERT_TRUE(uiA.WaitForEnd());
    ASSERT_TRUE(uiB.WaitForEnd());
  }
  EXPECT_NE(uiA.CompletedPath(), uiB.CompletedPath());
  EXPECT_EQ(first, TakeCompletedFile(uiA));
  EXPECT_EQ(second, TakeCompletedFile(uiB));
}

// An observer that throws: whatever it throws from, the run ends with exactly
// one ending, and nothing else follows.
TEST_F(DownloadTest, AThrowingObserverStillGetsExactlyOneEnding) {
  using Event = RecordingUI::Event;
  struct Case {
    const char* name;
    std::function<bool(const Event&)> throwsAt;
    const char* path;
    const char* trace;
    bool fileKept;
  };
  auto status = [](int code) { return [code](const Event& e) { return e.kind == Event::kStatus && e.status == code; }; };
  auto kind = [](Event::Kind k) { return [k](const Event& e) { return e.kind == k; }; };
  const Case cases[] = {
      {"the first status", status(DownloadStatus::Starting), "/f.bin", "start fail-", false},
      {"a block, inside the transfer", kind(Event::kProgress), "/f.bin", "start progress fail-", false},
      {"the question whether to retry", kind(Event::kFailed), "/missing", "start fail+ fail-", false},
      {"the completion", kind(Event::kComplete), "/f.bin", "start recv done", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().Reset();
    const std::string bytes = Serve("f.bin", kSize);
    server().SetRules({{{"path", "/missing"}, {"status", 404}}});
    RecordingUI ui;
    std::atomic<bool> thrown{false};
    ui.hook = [&](const Event& e) {
      if (!thrown && c.throwsAt(e)) {
        thrown = true;
        throw std::runtime_error("the observer failed");
      }
    };
    {
      DownloadManager manager(server().Url(c.path), L"exe", &ui);
      ASSERT_EQ(result::kOk, manager.Start());
      ASSERT_TRUE(WaitUntil([&] { return !manager.IsRunning(); })) << ui.Trace();
      EXPECT_EQ(c.fileKept ? 1u : 0u, MtmpFiles().size()) << "before the manager goes";
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(c.trace, ui.Trace());
    EXPECT_LE(server().Requests().size(), 1u) << "no attempt after the exception";
    if (c.fileKept) {
      EXPECT_EQ(bytes, TakeCompletedFile(ui));
    }
    EXPECT_TRUE(MtmpFiles().empty());
  }
}

TEST_F(DownloadTest, AnObserverThatThrowsAtTheFailureStatusGetsItsEnding) {
  TempFolderOverride missing((DownloadFolder() / "no-such-folder").string());
  RecordingUI ui;
  bool thrown = false;
  ui.hook = [&](const RecordingUI::Event& e) {
    if (!thrown && e.kind == RecordingUI::Event::kStatus) {
      thrown = true;
      throw 42;
    }
  };
  RunToEnd(ui, "/f.bin");
  EXPECT_EQ("status0 fail-", ui.Trace());
}

// Stopping: the transfer ends, no callback follows, the file goes with the
// manager. A stop that waited for the transfer would take 50 s (the rest of
// the flowing one) or 15 s (until the stalled one is cut off as stalled): it
// cannot pass the bound, which still leaves a loaded machine all the room it
// needs (a stop takes well under a second).
constexpr auto kStopWithoutWaitingForTheTransfer = std::chrono::seconds(10);
struct StopCase {
  const char* name;
  json rule;
};

class StopTest : public DownloadTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, StopEndsTheRunWithoutFurtherCallbacks) {
  Serve("f.bin", 8 * kSize);
  server().SetRules(json::array({GetParam().rule}));
  RecordingUI ui;
  std::size_t eventsAtStop = 0;
  {
    DownloadManager manager(server().Url("/f.bin"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForAttempts(1));
    ASSERT_TRUE(WaitUntil([&] { return ui.LastReceived() >= 100000; })) << ui.Trace();
    auto before = std::chrono::steady_clock::now();
    manager.Stop();
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, kStopWithoutWaitingForTheTransfer)
        << "stop during " << GetParam().name << " took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    eventsAtStop = ui.Events().size();
    EXPECT_FALSE(manager.IsRunning());
  }
  EXPECT_EQ(eventsAtStop, ui.Events().size());
  EXPECT_EQ("start recv", ui.Trace());
  EXPECT_TRUE(MtmpFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, StopTest,
    ::testing::Values(
        StopCase{"a flowing transfer", {{"path", "/f.bin"}, {"chunk_bytes", 16384}, {"chunk_delay_ms", 100}}},
        StopCase{"a stalled transfer", {{"path", "/f.bin"}, {"stall_after", 100000}, {"stall_ms", 60000}}}),
    [](const ::testing::TestParamInfo<StopCase>& testCase) {
      return std::string(testCase.param.name).find("stalled") != std::string::npos ? "Stalled" : "Flowing";
    });

TEST_F(DownloadTest, AStopDuringThePauseBetweenAttemptsWakesIt) {
  server().SetRules({{{"path", "/missing"}, {"status", 404}}});
  RecordingUI ui;
  DownloadManager manager(server().Url("/missing"), L"exe", &ui);
  ui.hook = [&](const RecordingUI::Event& e) {
    if (e.kind == RecordingUI::Event::kFailed) manager.RequestStop();
  };
  ASSERT_EQ(result::kOk, manager.Start());
  ASSERT_TRUE(ui.WaitForAttempts(1));
  EXPECT_TRUE(WaitUntil([&] { return !manager.IsRunning(); }, std::chrono::seconds(30)));
  manager.Stop();
  EXPECT_EQ("start fail+", ui.Trace());
  EXPECT_EQ(1u, server().Requests().size());
}

// The pause above is 100 ms, which ends by itself about as soon: after seven
// refused attempts (pauses of 0.1 to 6.4 s, 10 to 15 s in all with their
// jitter) the pause is 8 to 12 s, and a stop ends it at once.
TEST_F(DownloadTest, AStopEndsALongPauseBetweenAttemptsAtOnce) {
  server().SetRules({{{"path", "/busy"}, {"status", 503}, {"body", "busy"}}});
  RecordingUI ui;
  DownloadManager manager(server().Url("/busy"), L"exe", &ui);
  ASSERT_EQ(result::kOk, manager.Start());
  auto failures = [&] {
    int n = 0;
    for (const auto& e : ui.Events()) n += e.kind == RecordingUI::Event::kFailed ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return failures() >= 8; }, std::chrono::seconds(40)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well into the eighth pause
  const auto start = std::chrono::steady_clock::now();
  manager.Stop();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(manager.IsRunning());
  EXPECT_LT(took, 2.0) << "the pause runs 8 to 12 s";
  EXPECT_EQ(8u, server().Requests().size());
}

#ifndef _WIN32
TEST_F(DownloadTest, AStopDuringAConnectThatGetsNoAnswerEndsTheRun) {
  SilentListener silent;
  ASSERT_NE(0, silent.Port());
  RecordingUI ui;
  {
    const int fillers = silent.WaitingConnects();
    DownloadManager manager(silent.Url("/f.bin"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForAttempts(1));
    ASSERT_TRUE(WaitUntil([&] { return silent.WaitingConnects() > fillers; }));  // into the connect
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
  }
  EXPECT_EQ("start", ui.Trace());
  EXPECT_TRUE(MtmpFiles().empty());
}
#endif

TEST_F(DownloadTest, DestroyingARunningManagerStopsIt) {
  Serve("f.bin", 8 * kSize);
  server().SetRules({{{"path", "/f.bin"}, {"chunk_bytes", 16384}, {"chunk_delay_ms", 5}}});
  RecordingUI ui;
  {
    DownloadManager manager(server().Url("/f.bin"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForAttempts(1));
  }
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(DownloadTest, AManagerThatNeverRanLeavesNothing) {
  RecordingUI ui;
  { DownloadManager manager(server().Url("/f.bin"), L"exe", &ui); }
  EXPECT_TRUE(ui.Events().empty());
  EXPECT_TRUE(MtmpFiles().empty());
  EXPECT_TRUE(server().Requests().empty());
}

}  // namespace

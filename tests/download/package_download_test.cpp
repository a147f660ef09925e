// The background package download.
#include "download/package_download.h"

#include <gtest/gtest.h>

#include <chrono>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "build_settings.h"
#include "platform/thread.h"
#include "tests/download/support/download_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using PackageDownloadTest = DownloadTest;

// A package download whose thread cannot start, as when the system has no
// thread to give.
class UnstartableDownload : public BackgroundDownload {
 public:
  explicit UnstartableDownload(const std::string& address)
      : BackgroundDownload(address, "mpk", [](Thread&) -> Result { return result::kThreadNotStarted; }) {}
};

TEST(PackageAddress, AppendsTheEditionUnchanged) {
  const std::string base = settings::kManagementBase;
  EXPECT_EQ(base + "/download/mpk/business", PackageAddress("business"));
  EXPECT_EQ(base + "/download/mpk/home edition/x", PackageAddress("home edition/x"));
  EXPECT_EQ(base + "/download/mpk/", PackageAddress(""));
}

TEST_F(PackageDownloadTest, GivesThePathOnlyOnceFinished) {
  const std::string bytes = Serve("package.mpk", 2 << 20);
  server().SetRules({{{"path", "/package.mpk"}, {"chunk_bytes", 65536}, {"chunk_delay_ms", 5}}});
  BackgroundDownload download(server().Url("/package.mpk"), "mpk");
  ASSERT_TRUE(WaitUntil([] { return !MtmpFiles().empty(); }));
  EXPECT_FALSE(download.IsFinished());
  EXPECT_TRUE(download.PackagePath().empty());
  ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }));
  std::filesystem::path path(download.PackagePath());
  EXPECT_EQ(L".mpk", path.extension().wstring());
  EXPECT_EQ(bytes, ReadWholeFile(path));
}

// A run that launched no installer discards the package: a finished file is
// removed, a download under way ends and leaves none.
TEST_F(PackageDownloadTest, DiscardRemovesTheFileFinishedOrNot) {
  Serve("package.mpk", 300000);
  {
    BackgroundDownload download(server().Url("/package.mpk"), "mpk");
    ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }));
    ASSERT_FALSE(download.PackagePath().empty());
    download.Discard();
    EXPECT_TRUE(download.PackagePath().empty());
    EXPECT_TRUE(MtmpFiles().empty());
  }
  server().SetRules({{{"path", "/package.mpk"}, {"stall_after", 50000}, {"stall_ms", 600000}}});
  BackgroundDownload stalled(server().Url("/package.mpk"), "mpk");
  ASSERT_TRUE(WaitUntil([] { return !MtmpFiles().empty(); }));
  stalled.Discard();
  EXPECT_TRUE(stalled.PackagePath().empty());
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(PackageDownloadTest, ServerErrorsAreRetriedForAsLongAsItLives) {
  server().SetRules({{{"path", "/package.mpk"}, {"status", 404}}});
  {
    BackgroundDownload download(server().Url("/package.mpk"), "mpk");
    ASSERT_TRUE(WaitUntil([] { return TestServer::Shared().Requests().size() >= 4; }));
    EXPECT_FALSE(download.IsFinished());
    EXPECT_TRUE(download.PackagePath().empty());
  }
  EXPECT_TRUE(MtmpFiles().empty());
}

// What one who waits for the package reads: the answers 404 and 410 in a
// row (any other answer starts the count again), and the figures and blocks
// of the file as it comes.
TEST_F(PackageDownloadTest, StateCountsRefusalsInARowAndTheBlocksThatCame) {
  const std::string bytes = Serve("package.mpk", 300000);
  const std::string path = "/package.mpk";
  server().SetRules({{{"path", path}, {"status", 404}, {"times", 2}},
                     {{"path", path}, {"status", 503}, {"times", 1}},
                     {{"path", path}, {"status", 410}, {"times", 2}},
                     {{"path", path}, {"status", 404}, {"times", 1}},
                     {{"path", path}, {"drop_after", 100000}, {"times", 1}}});
  BackgroundDownload download(server().Url(path), "mpk");
  ASSERT_TRUE(WaitUntil([&] { return download.State().refusals == 3; }));
  EXPECT_EQ(6u, server().Requests().size()) << "the 503 started the count again";
  const PackageState refused = download.State();
  EXPECT_FALSE(refused.finished);
  EXPECT_EQ(0u, refused.blocks);
  // From the first 410 to the 404: the pauses after the fourth and the fifth
  // attempt, 800 and 1600 ms less a fifth at the most.
  EXPECT_GE(refused.refusedMs, 1900u);
  EXPECT_LT(refused.refusedMs, 10000u);

  ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }, std::chrono::seconds(60)));
  const PackageState state = download.State();
  EXPECT_EQ(0, state.refusals);
  EXPECT_EQ(0u, state.refusedMs);
  EXPECT_EQ(300000u, state.received);
  EXPECT_EQ(300000u, state.total);
  EXPECT_GE(state.blocks, 2u) << "blocks of both attempts";
  EXPECT_EQ(bytes, ReadWholeFile(std::filesystem::path(state.path)));
}

// The build's package limit (the test profile's is small): a package of that
// size completes, one byte more is refused at every attempt.
TEST_F(PackageDownloadTest, APackageAboveTheBuildsLimitIsRefused) {
  const std::string bytes = Serve("limit.mpk", settings::kPackageMaxBytes);
  Serve("above.mpk", settings::kPackageMaxBytes + 1u);
  {
    BackgroundDownload download(server().Url("/limit.mpk"), "mpk");
    ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }));
    EXPECT_EQ(bytes, ReadWholeFile(std::filesystem::path(download.PackagePath())));
    download.Discard();
  }
  {
    BackgroundDownload download(server().Url("/above.mpk"), "mpk");
    ASSERT_TRUE(WaitUntil([] { return TestServer::Shared().Requests().size() >= 4; }));
    EXPECT_FALSE(download.IsFinished());
    EXPECT_TRUE(download.PackagePath().empty());
  }
  EXPECT_TRUE(MtmpFiles().empty());
  for (const auto& request : server().Requests()) {
    if (request["path"] == "/above.mpk") {
      EXPECT_FALSE(request.value("complete", true));
    }
  }
}

TEST_F(PackageDownloadTest, AThreadThatCannotStartFinishesWithoutPath) {
  Serve("package.mpk", 1000);
  UnstartableDownload download(server().Url("/package.mpk"));
  EXPECT_TRUE(download.IsFinished());
  EXPECT_TRUE(download.PackagePath().empty());
  EXPECT_TRUE(server().Requests().empty());
  EXPECT_TRUE(MtmpFiles().empty());
}

TEST_F(PackageDownloadTest, AFileThatCannotBeMadeFinishesWithoutPath) {
  TempFolderOverride missing((DownloadFolder() / "no-such-folder").string());
  BackgroundDownload download(server().Url("/package.mpk"), "mpk");
  ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }));
  EXPECT_TRUE(download.PackagePath().empty());
}

#ifndef _WIN32
// The process-wide download goes to the management server of the build
// settings (the test profile's loopback port).
TEST_F(PackageDownloadTest, StartPackageDownloadFetchesTheEditionsPackage) {
  const std::string prefix = "http://127.0.0.1:";
  const std::string base = settings::kManagementBase;
  ASSERT_EQ(0u, base.find(prefix)) << "needs the test profile";
  const int port = std::stoi(base.substr(prefix.size()));
  const std::string folder = MakeScratchFolder("management");
  std::filesystem::create_directories(std::filesystem::path(folder) / "download" / "mpk");
  const std::string bytes = PatternBytes(300000, 9);
  WriteWholeFile(std::filesystem::path(folder) / "download" / "mpk" / "business", bytes);
  {
    ServerProcess management(folder, port);
    ASSERT_NE(0, management.Port()) << "port " << port << " is taken";
    EXPECT_EQ(nullptr, PackageDownload());
    ASSERT_EQ(result::kOk, StartPackageDownload("business"));
    BackgroundDownload* download = PackageDownload();
    ASSERT_NE(nullptr, download);
    EXPECT_EQ(result::kOk, StartPackageDownload("other"));
    EXPECT_EQ(download, PackageDownload()) << "one package download per process";
    ASSERT_TRUE(WaitUntil([&] { return download->IsFinished(); }));
    EXPECT_EQ(bytes, ReadWholeFile(std::filesystem::path(download->PackagePath())));
  }
  EndPackageDownload();  // as the program's end does: its thread is joined
  RemoveFolder(folder);
}

// The package download lives until the process ends; a process that ends
// while it runs stops it first and leaves no partial file, and no folder.
TEST_F(PackageDownloadTest, AProcessThatEndsDuringThePackageDownloadLeavesNoFile) {
  const std::string prefix = "http://127.0.0.1:";
  const std::string base = settings::kManagementBase;
  ASSERT_EQ(0u, base.find(prefix)) << "needs the test profile";
  const int port = std::stoi(base.substr(prefix.size()));
  const std::string folder = MakeScratchFolder("management");
  WriteWholeFile(std::filesystem::path(folder) / "package.mpk", PatternBytes(300000, 9));
  ServerProcess management(folder, port);
  ASSERT_NE(0, management.Port()) << "port " << port << " is taken";
  std::string reply;
  ASSERT_EQ(200, HttpPost(base + "/_control/rules",
                          R"({"rules":[{"path":"/download/mpk/stalled","file":"package.mpk",)"
                          R"("stall_after":50000,"stall_ms":600000}]})",
                          reply));
  pid_t child = fork();
  if (child == 0) {
    setenv("TMPDIR", DownloadFolder().c_str(), 1);
    execl(MORVINTA_PACKAGE_EXIT_PROBE, MORVINTA_PACKAGE_EXIT_PROBE, "stalled", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  if (!WaitUntil([&] { return waitpid(child, &status, WNOHANG) != 0; }, std::chrono::seconds(120))) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_TRUE(MtmpFiles().empty());
  EXPECT_TRUE(RunFolders().empty()) << "the run's folder, empty, goes at exit";
  RemoveFolder(folder);
}
#endif

}  // namespace

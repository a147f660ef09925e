// The download completion's order of steps, its endings and its figures,
// against a host and a machine that record every call in one event list.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/download_completion.h"
#include "install/installer_command.h"
#include "platform/text.h"
#include "ui/resource_ids.h"

namespace {

const std::wstring kInstaller = L"C:\\Temp\\Mtmp0000ABCD.exe";
const std::wstring kPackage = L"C:\\Temp\\Mtmp0000BEEF.mpk";
const std::wstring kLog = L"C:\\Temp\\Mtmp0000C0DE.log";
const std::wstring kPublisher = L"CN=Morvinta Test Publisher, O=Morvinta Test, C=US";
const std::wstring kOther = L"CN=Other Test Publisher, O=Other Test, C=US";

std::string Narrow(const std::wstring& wide) {
  std::string narrow;
  ToNarrow(wide, narrow);
  return narrow;
}

PackageState Arrived(const std::wstring& path = kPackage) {
  PackageState state;
  state.finished = true;
  state.path = path;
  return state;
}

// refusedMs: from the first refusal in a row to the last.
PackageState OnItsWay(std::uint32_t received, std::uint32_t blocks, int refusals = 0,
                      std::uint32_t refusedMs = 0) {
  PackageState state;
  state.received = received;
  state.total = 300000;
  state.blocks = blocks;
  state.refusals = refusals;
  state.refusedMs = refusedMs;
  return state;
}

// What the fakes answer; one per case.
struct World {
  std::vector<std::wstring> signers;  // one answer per check, the last repeated; empty: unsigned
  bool holdFails = false;
  bool packageHoldFails = false;
  std::vector<PackageState> package = {Arrived()};  // one per look, the last repeated
  bool logName = true;
  bool launchWorks = true;
  std::vector<int> msiexecCounts = {0, 1};  // before the launch, then per poll; last repeated
  int endsAtPoll = -1;                      // the poll (0-based) from which the installer has ended
  bool cancelConfirmed = false;             // the user's Yes came before the launch
  int stopAtPause = -1;                     // the pause (0-based) that reports a stop
  std::wstring language = L"1033";
  std::uint32_t received = 3145728, total = 3145728;
  InstallOptions options;
  std::string campaign;  // the run's chosen campaign
  std::string throwAt;  // the first event that begins so throws, once recorded
};

class Recorder : public ICompletionHost, public ICompletionMachine {
 public:
  explicit Recorder(World given) : world(std::move(given)) {}

  // The host.
  void SetStatusText(const std::wstring& text) override { Add("status " + Narrow(text)); }
  void RequestClose() noexcept override { Add("close"); }
  void ShowPackageProgress(std::uint32_t got, std::uint32_t size) override {
    Add("package " + std::to_string(got) + "/" + std::to_string(size));
  }
  void ShowError(int textId) override { Add("box " + std::to_string(textId)); }
  std::wstring GetText(int textId) override {
    if (textId == IDS_LANGUAGE_NUMBER) return world.language;
    return L"text" + std::to_wstring(textId);
  }
  DownloadFigures Figures() noexcept override { return {world.received, world.total, 1234.5678}; }
  bool BeginLaunch() noexcept override {
    Add("begin launch");
    return !world.cancelConfirmed;
  }
  void LaunchFailed() noexcept override { Add("launch failed"); }
  void SendPing(const std::string& page) override { Add("ping " + page); }

  // The machine.
  bool HoldInstaller(const std::wstring& path) override {
    Add("hold " + Narrow(path));
    return !world.holdFails;
  }
  bool HoldPackage(const std::wstring& path) override {
    Add("hold " + Narrow(path));
    return !world.packageHoldFails;
  }
  void ReleaseHeldFiles() noexcept override { Add("release"); }
  void HandOverHeldFiles(InstallerProcess&) noexcept override { Add("hand over"); }
  void RemoveFile(const std::wstring& path) override { Add("delete " + Narrow(path)); }
  Result VerifySignature(const std::wstring& path, std::wstring& signer) override {
    Add("verify " + Narrow(path));
    const std::size_t n = world.signers.size();
    signer = n == 0 ? L"" : world.signers[std::min(checks, n - 1)];
    ++checks;
    return signer.empty() ? static_cast<Result>(0x80000001u) : 0;
  }
  bool IsAcceptedSigner(const std::wstring& signer) override { return signer == kPublisher; }
  PackageState Package() override {
    Add("look");
    return world.package[std::min(looks++, world.package.size() - 1)];
  }
  Result MakeTempFileName(const std::wstring& extension, std::wstring& path) override {
    Add("temp " + Narrow(extension));
    path = world.logName ? kLog : L"";
    return world.logName ? 0 : static_cast<Result>(0x80000001u);
  }
  bool LaunchInstaller(const std::wstring& path, const std::wstring& line,
                       InstallerProcess& started) override {
    Add("launch " + Narrow(path));
    commandLine = line;
    if (!world.launchWorks) return false;
    started.processId = 4242;
    return true;
  }
  int CountMsiexecProcesses() override {
    const std::size_t n = world.msiexecCounts.size();
    const int count = world.msiexecCounts[std::min(counts++, n - 1)];
    Add("count " + std::to_string(count));
    return count;
  }
  bool HasEnded(const InstallerProcess& started) noexcept override {
    EXPECT_EQ(4242u, started.processId);
    return world.endsAtPoll >= 0 && endChecks++ >= world.endsAtPoll;
  }
  std::uint32_t TickCount() noexcept override { return tick; }
  std::string Campaign() override { return world.campaign; }
  void LogProblemEvent(const std::string& code, const std::string& message) override {
    Add("log " + code + " " + message);
  }
  bool Pause(std::uint32_t ms) override {
    if (ms == 0) return stopped;
    Add("pause " + std::to_string(ms));
    if (pauses++ == world.stopAtPause) stopped = true;
    if (!stopped) tick += ms;
    return stopped;
  }

  // The flow's side: the options of the case and the recorder's record.
  CompletionOrder Order() { return {world.options, record}; }

  // The events without the msiexec polls and the looks at the package, which
  // some cases count apart.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& e : events)
      if (e.rfind("count ", 0) != 0 && e != "pause 200" && e != "look") steps.push_back(e);
    return steps;
  }
  int Exactly(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
      return e.rfind(prefix, 0) == 0;
    }));
  }

  World world;
  std::vector<std::string> events;
  InstallerProcess record;
  std::wstring commandLine;
  std::uint32_t tick = 0xFFFFF000u;  // wraps during the wait
  std::size_t checks = 0, counts = 0, looks = 0;
  int pauses = 0, endChecks = 0;
  bool stopped = false;

 private:
  void Add(const std::string& event) {
    // launched is written last: only the close request follows it.
    if (record.launched && event != "close") events.push_back("record already filled");
    events.push_back(event);
    if (!world.throwAt.empty() && event.rfind(world.throwAt, 0) == 0) {
      world.throwAt.clear();
      throw std::runtime_error("thrown at " + event);
    }
  }
};

using Steps = std::vector<std::string>;

const std::string kHold = "hold C:\\Temp\\Mtmp0000ABCD.exe";
const std::string kVerify = "verify C:\\Temp\\Mtmp0000ABCD.exe";
const std::string kLaunch = "launch C:\\Temp\\Mtmp0000ABCD.exe";
const std::string kDelete = "delete C:\\Temp\\Mtmp0000ABCD.exe";
const std::string kHoldPackage = "hold C:\\Temp\\Mtmp0000BEEF.mpk";
const std::string kKiB = "/1234.57/3072/3072";
const std::string kBytes = "/1234.57/3145728/3145728";

World Signed(const std::wstring& signer) {
  World world;
  world.signers = {signer};
  return world;
}

World WithoutPackage() {
  World world = Signed(kPublisher);
  world.package = {Arrived(L"")};
  return world;
}

World PackageHoldFails() {
  World world = Signed(kPublisher);
  world.packageHoldFails = true;
  return world;
}

World LaunchFails() {
  World world = Signed(kPublisher);
  world.launchWorks = false;
  return world;
}

struct EndingCase {
  const char* label;
  World world;
  CompletionEnd end;
  bool launched;
  Steps steps;
};

TEST(DownloadCompletion, EachEndingInItsOrder) {
  const EndingCase cases[] = {
      {"package missing, though the signature is good",
       WithoutPackage(),
       CompletionEnd::kPackageMissing,
       false,
       {"status text184", kHold, kVerify, "release", "log B9R3W3RX8I Downloader: Unable to download MPK",
        "ping /download-failed-mpk" + kKiB, "box 188", kDelete}},
      {"another publisher: one check",
       Signed(kOther),
       CompletionEnd::kSignatureRejected,
       false,
       {"status text184", kHold, kVerify, "release",
        "log A14574V9MX Downloader: Signature verification failed for verified:" + Narrow(kOther),
        "ping /download-failed-signature" + kKiB, "box 186", "close", kDelete}},
      {"package that cannot be held",
       PackageHoldFails(),
       CompletionEnd::kPackageMissing,
       false,
       {"status text184", kHold, kVerify, kHoldPackage, "release",
        "log B9R3W3RX8I Downloader: Unable to download MPK", "ping /download-failed-mpk" + kKiB, "box 188",
        kDelete}},
      {"launch failed",
       LaunchFails(),
       CompletionEnd::kLaunchFailed,
       false,
       {"status text184", kHold, kVerify, kHoldPackage, "begin launch", "temp log",
        "ping /download-finish" + kBytes, kLaunch, "launch failed", "release",
        "delete C:\\Temp\\Mtmp0000C0DE.log", "box 185", kDelete}},
      // Both files stay held, by the record, while the installer runs.
      {"launched",
       Signed(kPublisher),
       CompletionEnd::kLaunched,
       true,
       {"status text184", kHold, kVerify, kHoldPackage, "begin launch", "temp log",
        "ping /download-finish" + kBytes, kLaunch, "status text187", "hand over", "close"}},
  };
  for (const EndingCase& c : cases) {
    Recorder recorder(c.world);
    EXPECT_EQ(c.end, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller)) << c.label;
    EXPECT_EQ(c.steps, recorder.Steps()) << c.label;
    EXPECT_EQ(c.launched, recorder.record.launched) << c.label;
    EXPECT_EQ(0, recorder.Count("record already filled")) << c.label;
  }
}

World Awaiting(World world, std::vector<PackageState> package) {
  world.package = std::move(package);
  return world;
}

// The installer is held while the package comes; the status line shows the
// package's figures at every look, and the launch follows its arrival.
TEST(DownloadCompletion, APackageOnItsWayIsWaitedForWithItsProgressShown) {
  Recorder recorder(Awaiting(Signed(kPublisher), {OnItsWay(0, 0), OnItsWay(100000, 1), OnItsWay(300000, 3),
                                                  Arrived()}));
  EXPECT_EQ(CompletionEnd::kLaunched, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  const Steps expected = {"status text184",
                          kHold,
                          kVerify,
                          "package 0/300000",
                          "pause 100",
                          "package 100000/300000",
                          "pause 100",
                          "package 300000/300000",
                          "pause 100",
                          kHoldPackage,
                          "begin launch",
                          "temp log",
                          "ping /download-finish" + kBytes,
                          kLaunch,
                          "status text187",
                          "hand over",
                          "close"};
  EXPECT_EQ(expected, recorder.Steps());
  EXPECT_NE(std::wstring::npos, recorder.commandLine.find(L"MPK=\"" + kPackage + L"\""));
}

std::vector<PackageState> Quiet(int looks) { return std::vector<PackageState>(looks, OnItsWay(1000, 1)); }

TEST(DownloadCompletion, APackageThatCannotComeIsReportedMissingOnlyThen) {
  const struct {
    const char* label;
    std::vector<PackageState> package;
    std::uint32_t quietMs;
    int pauses;
  } cases[] = {
      {"refused three times in a row over 30 s",
       {OnItsWay(0, 0, 1), OnItsWay(0, 0, 2, 300), OnItsWay(0, 0, 3, 30000)},
       DownloadCompletion::kPackageQuietMs,
       2},
      {"refused three times over 30 s before the installer came",
       {OnItsWay(0, 0, 3, 30000)},
       DownloadCompletion::kPackageQuietMs,
       0},
      // More than 300000 ms after the wait began: at the 3001st pause of 100 ms.
      {"no byte for five minutes", Quiet(1), DownloadCompletion::kPackageQuietMs, 3001},
      {"no byte for a shortened limit of one second", Quiet(1), 1000, 11},
      {"the download ended without a file",
       {OnItsWay(1000, 1), Arrived(L"")},
       DownloadCompletion::kPackageQuietMs,
       1},
  };
  for (const auto& c : cases) {
    Recorder recorder(Awaiting(Signed(kPublisher), c.package));
    EXPECT_EQ(CompletionEnd::kPackageMissing,
              DownloadCompletion(recorder, recorder, recorder.Order(), c.quietMs).Run(kInstaller))
        << c.label;
    EXPECT_EQ(c.pauses, recorder.Exactly("pause 100")) << c.label;
    const Steps steps = recorder.Steps();
    const Steps tail(steps.end() - 5, steps.end());
    const Steps expected = {"release", "log B9R3W3RX8I Downloader: Unable to download MPK",
                            "ping /download-failed-mpk" + kKiB, "box 188", kDelete};
    EXPECT_EQ(expected, tail) << c.label;
    EXPECT_EQ(0, recorder.Count("close")) << c.label;
  }
}

// A package answered 404 or 410 for a moment (a release that has not yet
// reached every server) is waited for; only refusals in a row that span 30 s
// give up.
TEST(DownloadCompletion, APackageRefusedForAMomentIsWaitedFor) {
  const struct {
    const char* label;
    std::vector<PackageState> package;
    CompletionEnd end;
    int pauses;
  } cases[] = {
      {"refused four times within half a second, then there",
       {OnItsWay(0, 0, 1), OnItsWay(0, 0, 2, 100), OnItsWay(0, 0, 3, 300), OnItsWay(0, 0, 4, 500), Arrived()},
       CompletionEnd::kLaunched,
       4},
      {"refused three times before the installer came, then there",
       {OnItsWay(0, 0, 3, 700), Arrived()},
       CompletionEnd::kLaunched,
       1},
      {"refused nine times over 29.9 s, then there",
       {OnItsWay(0, 0, 9, 29999), Arrived()},
       CompletionEnd::kLaunched,
       1},
      {"refused for 30 s, but twice only", {OnItsWay(0, 0, 2, 40000), Arrived()}, CompletionEnd::kLaunched, 1},
      // Bytes in between begin the count again.
      {"refused for 20 s, bytes, refused for 15 s, then there",
       {OnItsWay(0, 0, 3, 20000), OnItsWay(1000, 1), OnItsWay(1000, 1, 3, 15000), Arrived()},
       CompletionEnd::kLaunched,
       3},
      {"refused nine times, the last 30 s after the first",
       {OnItsWay(0, 0, 9, 29999), OnItsWay(0, 0, 10, 30000)},
       CompletionEnd::kPackageMissing,
       1},
  };
  for (const auto& c : cases) {
    Recorder recorder(Awaiting(Signed(kPublisher), c.package));
    EXPECT_EQ(c.end, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller)) << c.label;
    EXPECT_EQ(c.pauses, recorder.Exactly("pause 100")) << c.label;
    EXPECT_EQ(c.end == CompletionEnd::kLaunched ? 0 : 1, recorder.Count("box 188")) << c.label;
  }
}

// A byte every two minutes keeps the wait going; ten minutes later the
// package is there and the installer is launched.
TEST(DownloadCompletion, APackageThatKeepsComingSlowlyIsWaitedForPastTheQuietLimit) {
  std::vector<PackageState> package;
  for (std::uint32_t look = 0; look <= 6000; ++look) package.push_back(OnItsWay(look / 1200, look / 1200));
  package.push_back(Arrived());
  Recorder recorder(Awaiting(Signed(kPublisher), package));
  EXPECT_EQ(CompletionEnd::kLaunched, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  EXPECT_EQ(6001, recorder.Exactly("pause 100"));
  EXPECT_EQ(0, recorder.Count("box "));
}

// A rejected installer is not held back for a package it will not use; a
// package that is known not to come is still reported first.
TEST(DownloadCompletion, ARejectedInstallerDoesNotWaitForThePackage) {
  const struct {
    const char* label;
    World world;
    CompletionEnd end;
    const char* box;
  } cases[] = {
      {"another publisher, the package on its way", Awaiting(Signed(kOther), {OnItsWay(0, 0)}),
       CompletionEnd::kSignatureRejected, "box 186"},
      {"unsigned, the package on its way", Awaiting(World(), {OnItsWay(0, 0)}), CompletionEnd::kSignatureRejected,
       "box 186"},
      {"another publisher, the package refused three times over 30 s",
       Awaiting(Signed(kOther), {OnItsWay(0, 0, 3, 30000)}), CompletionEnd::kPackageMissing, "box 188"},
  };
  for (const auto& c : cases) {
    Recorder recorder(c.world);
    EXPECT_EQ(c.end, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller)) << c.label;
    EXPECT_EQ(0, recorder.Count("package ")) << c.label;
    EXPECT_EQ(0, recorder.Exactly("pause 100")) << c.label;
    EXPECT_EQ(1, recorder.Count(c.box)) << c.label;
    EXPECT_EQ(1, recorder.Count("box ")) << c.label;
  }
}

TEST(DownloadCompletion, AStopDuringThePackageWaitEndsItAtOnce) {
  World world = Awaiting(Signed(kPublisher), {OnItsWay(0, 0)});
  world.stopAtPause = 0;
  Recorder recorder(world);
  EXPECT_EQ(CompletionEnd::kStopped, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  const Steps expected = {"status text184", kHold, kVerify, "package 0/300000", "pause 100", "release", kDelete};
  EXPECT_EQ(expected, recorder.Steps());
}

World Throwing(World world, const std::string& at) {
  world.throwAt = at;
  return world;
}

// An exception shows the box of the step it ended, once, and the dialog then
// closes or stays open as after that box.
TEST(DownloadCompletion, AnExceptionBeforeTheLaunchShowsTheBoxOfItsStep) {
  const struct {
    const char* label;
    World world;
    CompletionEnd end;
    Steps boxes;
    bool close;
  } cases[] = {
      {"holding the installer", Throwing(Signed(kPublisher), "hold"), CompletionEnd::kFailed, {"box 186"}, true},
      {"checking the signature", Throwing(Signed(kPublisher), "verify"), CompletionEnd::kFailed, {"box 186"}, true},
      {"looking at the package", Throwing(Signed(kPublisher), "look"), CompletionEnd::kFailed, {"box 188"}, false},
      {"showing the package's progress", Throwing(Awaiting(Signed(kPublisher), {OnItsWay(0, 0)}), "package"),
       CompletionEnd::kFailed, {"box 188"}, false},
      {"logging the missing package", Throwing(WithoutPackage(), "log"), CompletionEnd::kFailed, {"box 188"}, false},
      {"making the log name", Throwing(Signed(kPublisher), "temp"), CompletionEnd::kFailed, {"box 185"}, false},
      {"sending the finish ping", Throwing(Signed(kPublisher), "ping /download-finish"), CompletionEnd::kFailed,
       {"box 185"}, false},
      {"in the box of a rejected signature", Throwing(Signed(kOther), "box 186"), CompletionEnd::kSignatureRejected,
       {"box 186"}, true},
      {"in the box of a failed launch", Throwing(LaunchFails(), "box 185"), CompletionEnd::kLaunchFailed,
       {"box 185"}, false},
      {"after the launch", Throwing(Signed(kPublisher), "status text187"), CompletionEnd::kLaunched, {}, true},
  };
  for (const auto& c : cases) {
    Recorder recorder(c.world);
    EXPECT_EQ(c.end, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller)) << c.label;
    Steps boxes;
    for (const std::string& e : recorder.events)
      if (e.rfind("box ", 0) == 0) boxes.push_back(e);
    EXPECT_EQ(c.boxes, boxes) << c.label;
    EXPECT_EQ(c.close ? 1 : 0, recorder.Count("close")) << c.label;
    EXPECT_EQ(c.end == CompletionEnd::kLaunched, recorder.record.launched) << c.label;
    EXPECT_EQ(c.end == CompletionEnd::kLaunched ? 0 : 1, recorder.Count(kDelete)) << c.label;
    // A window left open after box 185 lets the cancel question count again.
    if (c.boxes == Steps{"box 185"}) {
      EXPECT_EQ(1, recorder.Count("launch failed")) << c.label;
    }
  }
}

TEST(DownloadCompletion, UnsignedFileIsCheckedFourTimesOverThreePauses) {
  Recorder recorder{World()};
  EXPECT_EQ(CompletionEnd::kSignatureRejected,
            DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  const Steps expected = {
      "status text184", kHold, kVerify, kVerify, "pause 1000", kVerify, "pause 1000", kVerify,
      "pause 1000", "release",
      "log A14574V9MX Downloader: Signature verification failed for unverified",
      "ping /download-failed-signature" + kKiB, "box 186", "close", kDelete};
  EXPECT_EQ(expected, recorder.Steps());
}

// A file that another process holds open for writing cannot be held: it is
// never checked and ends as a file without a valid signature.
TEST(DownloadCompletion, FileThatCannotBeHeldIsNeverChecked) {
  World world = Signed(kPublisher);
  world.holdFails = true;
  Recorder recorder(world);
  EXPECT_EQ(CompletionEnd::kSignatureRejected,
            DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  EXPECT_EQ(4, recorder.Count("hold "));
  EXPECT_EQ(0, recorder.Count("verify "));
  EXPECT_EQ(0, recorder.Count("release"));
  EXPECT_EQ(1, recorder.Count("log A14574V9MX Downloader: Signature verification failed for unverified"));
}

TEST(DownloadCompletion, SignatureThatTurnsValidOnARetry) {
  World world;
  world.signers = {L"", L"", kPublisher};
  Recorder recorder(world);
  EXPECT_EQ(CompletionEnd::kLaunched, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  EXPECT_EQ(3, recorder.Count("verify "));
  EXPECT_EQ(2, recorder.Count("pause 1000"));
  EXPECT_EQ(1, recorder.Count(kHold));
}

struct StopCase {
  const char* label;
  World world;
  bool launched;
  Steps steps;
};

World StoppedAt(World world, int pause) {
  world.stopAtPause = pause;
  return world;
}

World NeverStartsMsiexec() {
  World world = Signed(kPublisher);
  world.msiexecCounts = {0};
  return world;
}

// A stop ends the pauses at once; an installer already launched is still
// recorded, so that the flow waits for it.
TEST(DownloadCompletion, StopEndsThePausesAtOnce) {
  const StopCase cases[] = {
      {"during the second signature pause",
       StoppedAt(World(), 1),
       false,
       {"status text184", kHold, kVerify, kVerify, "pause 1000", kVerify, "pause 1000", "release", kDelete}},
      {"during the engine wait",
       StoppedAt(NeverStartsMsiexec(), 2),
       true,
       {"status text184", kHold, kVerify, kHoldPackage, "begin launch", "temp log",
        "ping /download-finish" + kBytes, kLaunch, "status text187", "hand over"}},
  };
  for (const StopCase& c : cases) {
    Recorder recorder(c.world);
    EXPECT_EQ(CompletionEnd::kStopped, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller))
        << c.label;
    EXPECT_EQ(c.steps, recorder.Steps()) << c.label;
    EXPECT_EQ(c.launched, recorder.record.launched) << c.label;
    EXPECT_EQ(c.launched ? 4242u : 0u, recorder.record.processId) << c.label;
  }
}

TEST(DownloadCompletion, EngineWaitEndsOnANewMsiexecOrTwoOrTheInstallersEndOrAfterTwentySeconds) {
  const struct {
    const char* label;
    std::vector<int> counts;  // the first one before the launch
    int endsAtPoll;           // -1: the installer runs on
    int polls, pauses;
  } cases[] = {
      {"a new one at the third poll", {0, 0, 0, 1}, -1, 3, 2},
      {"two ran before: ends at the first poll", {2, 2}, -1, 1, 0},
      {"one ran before, a second appears", {1, 1, 2}, -1, 2, 1},
      // 101 polls, at 0, 200, ... 20000 ms; the wait ends once more than
      // 20000 ms have passed.
      {"one ran before and stays alone", {1}, -1, 101, 101},
      {"none ever", {0}, -1, 101, 101},
      // Its msiexec came and went between two polls: no count shows it.
      {"the installer ended at the third poll, no msiexec seen", {0}, 2, 2, 2},
      {"the installer ended before the first poll", {1}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    World world = Signed(kPublisher);
    world.msiexecCounts = c.counts;
    world.endsAtPoll = c.endsAtPoll;
    Recorder recorder(world);
    EXPECT_EQ(CompletionEnd::kLaunched, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller))
        << c.label;
    EXPECT_EQ(c.polls + 1, recorder.Count("count ")) << c.label;  // with the count before
    EXPECT_EQ(c.pauses, recorder.Count("pause 200")) << c.label;
    EXPECT_TRUE(recorder.record.launched) << c.label;
  }
}

// An engine already running when the first poll comes was started by this
// installer, not before it.
TEST(DownloadCompletion, MsiexecOfBeforeIsCountedBeforeTheLaunch) {
  Recorder recorder(Signed(kPublisher));
  DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller);
  const auto at = [&](const std::string& prefix) {
    return std::find_if(recorder.events.begin(), recorder.events.end(),
                        [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }) -
           recorder.events.begin();
  };
  EXPECT_LT(at("count "), at(kLaunch));
  EXPECT_EQ(2, recorder.Count("count "));  // before, and the first poll that sees the new one
}

TEST(DownloadCompletion, RecordHoldsTheLaunchAndItsLog) {
  Recorder recorder(Signed(kPublisher));
  const std::uint32_t launchTick = recorder.tick;
  DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller);
  EXPECT_TRUE(recorder.record.launched);
  EXPECT_EQ(4242u, recorder.record.processId);
  EXPECT_EQ(kLog, recorder.record.logPath);
  EXPECT_EQ(launchTick, recorder.record.launchTick);  // right after the launch
}

struct LineCase {
  const char* label;
  World world;
  std::wstring logPath;
  unsigned language;
};

World Switched(const std::wstring& language, InstallOptions options) {
  World world = Signed(kPublisher);
  world.language = language;
  world.options = options;
  return world;
}

World NoLogName() {
  World world = Signed(kPublisher);
  world.logName = false;
  return world;
}

TEST(DownloadCompletion, CommandLineFromTheChoicesOfNow) {
  const LineCase cases[] = {
      {"English, defaults", Signed(kPublisher), kLog, 1033},
      {"after a switch to Spanish", Switched(L"3082", {true, false, true}), kLog, 3082},
      {"no log name: no log option", NoLogName(), L"", 1033},
  };
  for (const LineCase& c : cases) {
    World world = c.world;
    world.campaign = "CAMPAIGN 7";
    Recorder recorder(world);
    DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller);
    const InstallOptions& o = c.world.options;
    EXPECT_EQ(BuildInstallerCommandLine(kInstaller, c.language, c.logPath, kPackage, o.repair, o.browsing,
                                        o.searches, "CAMPAIGN 7"),
              recorder.commandLine)
        << c.label;
    EXPECT_EQ(c.logPath, recorder.record.logPath) << c.label;
    EXPECT_EQ(c.logPath.empty(), recorder.commandLine.find(L"/L*vx") == std::wstring::npos) << c.label;
  }
}

TEST(DownloadCompletion, FiguresInKibibytesOnFailureAndBytesOnFinish) {
  const struct {
    std::uint32_t received, total;
    std::string kib, bytes;
  } cases[] = {
      {3145728, 3145728, "/3072/3072", "/3145728/3145728"},
      {1023, 0, "/0/0", "/1023/0"},
      {3146751, 4194304, "/3072/4096", "/3146751/4194304"},
  };
  for (const auto& c : cases) {
    for (bool missing : {true, false}) {
      World world = missing ? WithoutPackage() : Signed(kPublisher);
      world.received = c.received;
      world.total = c.total;
      Recorder recorder(world);
      DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller);
      const std::string expected = missing ? "ping /download-failed-mpk/1234.57" + c.kib
                                           : "ping /download-finish/1234.57" + c.bytes;
      EXPECT_EQ(1, recorder.Count(expected)) << expected;
    }
  }
}

TEST(DownloadCompletion, StopBeforeTheLaunchStartsNothing) {
  struct StopsAfterChecks : Recorder {
    using Recorder::Recorder;
    bool IsAcceptedSigner(const std::wstring& signer) override {
      stopped = true;
      return Recorder::IsAcceptedSigner(signer);
    }
  } recorder(Signed(kPublisher));
  EXPECT_EQ(CompletionEnd::kStopped, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  EXPECT_EQ(0, recorder.Count("launch "));
  EXPECT_EQ(0, recorder.Count("ping "));
  EXPECT_EQ(1, recorder.Count("release"));
  EXPECT_EQ(1, recorder.Count(kDelete));
}

// The user confirmed the cancel question while the checks ran: the window
// is closing, and nothing is launched or reported as finished.
TEST(DownloadCompletion, CancelConfirmedBeforeTheLaunchStartsNothing) {
  World world = Signed(kPublisher);
  world.cancelConfirmed = true;
  Recorder recorder(world);
  EXPECT_EQ(CompletionEnd::kStopped, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  const Steps expected = {"status text184", kHold, kVerify, kHoldPackage, "begin launch", "release", kDelete};
  EXPECT_EQ(expected, recorder.Steps());
  EXPECT_FALSE(recorder.record.launched);
}

TEST(DownloadCompletion, ExceptionAfterTheLaunchStillFillsTheRecord) {
  struct ThrowsInTheWait : Recorder {
    using Recorder::Recorder;
    int CountMsiexecProcesses() override { throw 1; }
  } recorder(Signed(kPublisher));
  EXPECT_EQ(CompletionEnd::kLaunched, DownloadCompletion(recorder, recorder, recorder.Order()).Run(kInstaller));
  EXPECT_TRUE(recorder.record.launched);
}

TEST(LanguageNumber, DigitsOfTheText) {
  const struct {
    std::wstring text;
    unsigned number;
  } cases[] = {{L"1033", 1033}, {L"3082", 3082}, {L"3082 ", 3082}, {L"", 0}, {L"x", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.number, LanguageNumberOf(c.text));
}

}  // namespace

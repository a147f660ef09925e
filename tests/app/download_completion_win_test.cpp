// The download completion with the system's side: the real trust check, the
// held file, CreateProcessW, the msiexec count and Wine's msiexec, run on a
// worker thread as the download dialog runs it, with a host standing in for
// the dialog. Fixtures from tests/wine/completion.sh:
//   MORVINTA_FIXTURES  signed copies of the test product installer, one per
//                      mode (installer-normal.exe, ...), and unsigned.exe
//   MORVINTA_TEST_MSI  the test product's MSI, read by the test installer
// The package path is a scratch file of the test instead of the background
// download's.
#include <gtest/gtest.h>
#include "platform/windows_win.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/download_completion.h"
#include "app/download_completion_win.h"
#include "build_settings.h"
#include "install/held_file.h"
#include "install/installer_launch.h"
#include "install/signature.h"
#include "install/windows_installer.h"
#include "platform/thread.h"
#include "platform/unique_handle.h"
#include "telemetry/ping/campaign.h"
#include "tests/support/debug_output_capture.h"
#include "tests/support/wait_until.h"
#include "ui/resource_ids.h"

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::wstring Fixture(const std::wstring& name) { return Env(L"MORVINTA_FIXTURES") + L"\\" + name; }

std::wstring TestFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L'\\'));
}

std::string Contents(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files of the test in the temporary folder, deleted at the end.
class Scratch {
 public:
  ~Scratch() {
    for (const std::wstring& file : files) DeleteFileW(file.c_str());
  }
  std::wstring Copy(const std::wstring& from, const std::wstring& name) {
    const std::wstring path = File(name);
    CopyFileW(from.c_str(), path.c_str(), FALSE);
    return path;
  }
  std::wstring File(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    files.push_back(std::wstring(temp) + L"morvinta-completion-" + std::to_wstring(GetCurrentProcessId()) +
                    L"-" + name);
    return files.back();
  }
  // A package file with a few bytes in it.
  std::wstring Package(const std::wstring& name) {
    const std::wstring path = File(name);
    std::ofstream(path.c_str()) << "package";
    return path;
  }
  void Keep(const std::wstring& path) { files.push_back(path); }

 private:
  std::vector<std::wstring> files;
};

// A second process's attempt on a file: true when the system allowed it.
bool ProbeSucceeds(const std::wstring& verb, const std::wstring& file, const std::wstring& from = L"") {
  const std::wstring program = TestFolder() + L"\\morvinta_completion_probe.exe";
  std::wstring line = L"\"" + program + L"\" " + verb + L" \"" + file + L"\"";
  if (!from.empty()) line += L" \"" + from + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created = {};
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &created)) {
    ADD_FAILURE() << "the probe did not start";
    return false;
  }
  const UniqueHandle thread(created.hThread);
  const UniqueHandle process(created.hProcess);
  DWORD code = 2;
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &code);
  EXPECT_NE(2u, code) << "the probe did not understand " << verb.c_str();
  return code == 0;
}

// The dialog's side, recorded.
class TestHost : public ICompletionHost {
 public:
  void SetStatusText(const std::wstring& text) override { Add(L"status " + text); }
  void RequestClose() noexcept override { Add(L"close"); }
  void ShowPackageProgress(std::uint32_t got, std::uint32_t size) override {
    Add(L"package " + std::to_wstring(got) + L"/" + std::to_wstring(size));
  }
  void ShowError(int textId) override { Add(L"box " + std::to_wstring(textId)); }
  std::wstring GetText(int textId) override {
    return textId == IDS_LANGUAGE_NUMBER ? L"1033" : L"text" + std::to_wstring(textId);
  }
  DownloadFigures Figures() noexcept override { return {3145728, 3145728, 512.0}; }
  bool BeginLaunch() noexcept override { return true; }
  void LaunchFailed() noexcept override {}
  void SendPing(const std::string& page) override { Add(L"ping " + std::wstring(page.begin(), page.end())); }

  bool Saw(const std::wstring& event) {
    std::lock_guard<std::mutex> guard(lock);
    for (const std::wstring& e : events)
      if (e == event) return true;
    return false;
  }
  bool SawPrefix(const std::wstring& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    for (const std::wstring& e : events)
      if (e.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  InstallerProcess record;  // the flow's, which the completion fills

 private:
  void Add(const std::wstring& event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
  }
  std::mutex lock;
  std::vector<std::wstring> events;
};

// The system's side with the test's package file, and a hook inside every
// signature check.
class FixtureMachine : public WindowsCompletionMachine {
 public:
  FixtureMachine(PauseFunction stopAwareSleep, std::wstring packageFile, std::function<void()> checkHook)
      : WindowsCompletionMachine(std::move(stopAwareSleep)),
        package(std::move(packageFile)),
        duringCheck(std::move(checkHook)) {}

  PackageState Package() override {
    PackageState state;
    state.finished = true;
    state.path = package;
    return state;
  }
  Result VerifySignature(const std::wstring& path, std::wstring& signer) override {
    ++checks;
    if (duringCheck) duringCheck();
    return WindowsCompletionMachine::VerifySignature(path, signer);
  }
  int CountMsiexecProcesses() override {
    if (stopAsked.load()) ++countsAfterStop;
    return WindowsCompletionMachine::CountMsiexecProcesses();
  }

  std::atomic<int> checks{0};
  std::atomic<bool> stopAsked{false};
  std::atomic<int> countsAfterStop{0};

 private:
  std::wstring package;
  std::function<void()> duringCheck;
};

// The completion on a worker of its own, paused as the download thread pauses.
class CompletionWorker : public Thread {
 public:
  CompletionWorker(TestHost& testHost, std::wstring installerPath, std::wstring package,
                   std::function<void()> duringCheck = {})
      : host(testHost),
        installer(std::move(installerPath)),
        machine([this](std::uint32_t ms) { return SleepUnlessStopped(ms); }, std::move(package),
                std::move(duringCheck)) {}
  ~CompletionWorker() override { Stop(); }

  FixtureMachine& Machine() { return machine; }
  std::atomic<bool> done{false};
  CompletionEnd end = CompletionEnd::kFailed;
  DWORD startTick = 0, endTick = 0;

 protected:
  std::int32_t Run() override {
    startTick = GetTickCount();
    end = DownloadCompletion(host, machine, CompletionOrder{InstallOptions(), host.record}).Run(installer);
    endTick = GetTickCount();
    done.store(true);
    return 0;
  }

 private:
  TestHost& host;
  std::wstring installer;
  FixtureMachine machine;
};

DWORD WaitForExitCode(const InstallerProcess& record) {
  std::uint32_t exitCode = 0, runTime = 0, systemError = 0;
  EXPECT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  return exitCode;
}

int ProductState() {
  int state = -1;
  QueryProductState(settings::kProductCode, state);
  return state;
}

// The held file against a second process: every change refused while held,
// every one allowed without the hold (so the probe can tell).
TEST(HeldFile, RefusesChangesOfAnotherProcessButNotReading) {
  Scratch scratch;
  const std::wstring replacement = scratch.Copy(Fixture(L"unsigned.exe"), L"replacement.exe");
  const struct {
    const wchar_t* verb;
    bool needsFrom;
  } attempts[] = {{L"write", false}, {L"rename", false}, {L"replace", true}, {L"delete", false}};
  for (bool hold : {true, false}) {
    for (const auto& a : attempts) {
      const std::wstring file = scratch.Copy(Fixture(L"installer-normal.exe"), std::wstring(L"held-") + a.verb);
      const std::wstring from = a.needsFrom ? scratch.Copy(replacement, L"from.exe") : L"";
      UniqueHandle held;
      std::uint32_t systemError = 0;
      if (hold) {
        ASSERT_EQ(result::kOk, HoldFileAgainstChanges(file, held, systemError)) << systemError;
      }
      EXPECT_TRUE(ProbeSucceeds(L"read", file)) << a.verb;
      EXPECT_EQ(!hold, ProbeSucceeds(a.verb, file, from)) << a.verb << (hold ? " held" : " not held");
    }
  }
}

// The trust check and the launch work through the hold's share mode.
TEST(HeldFile, VerifiesAndLaunchesWhileHeld) {
  Scratch scratch;
  const std::wstring file = scratch.Copy(Fixture(L"installer-normal.exe"), L"launched.exe");
  UniqueHandle held;
  std::uint32_t systemError = 0;
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(file, held, systemError));
  std::wstring signer;
  EXPECT_EQ(result::kOk, VerifySignature(file, signer));
  EXPECT_TRUE(IsAcceptedSigner(signer)) << signer.c_str();
  InstallerProcess record;
  ASSERT_TRUE(LaunchInstaller(file, L"\"" + file + L"\"", record));
  record.launched = true;
  EXPECT_EQ(87u, WaitForExitCode(record));  // the test installer refuses an empty command line
}

TEST(HeldFile, FileOpenForWritingCannotBeHeld) {
  Scratch scratch;
  const std::wstring file = scratch.Copy(Fixture(L"installer-normal.exe"), L"written.exe");
  const UniqueHandle writer(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);
  UniqueHandle held;
  std::uint32_t systemError = 0;
  EXPECT_EQ(result::kFailed, HoldFileAgainstChanges(file, held, systemError));
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION), systemError);
  EXPECT_FALSE(held);
}

struct ModeCase {
  const wchar_t* installer;
  DWORD exitCode;
};

// Each mode through the whole completion: launched, the engine seen, the
// record filled, then the installer's own end. Refusals first: the normal
// mode installs the product.
TEST(Completion, LaunchesWaitsForTheEngineAndRecords) {
  const ModeCase cases[] = {
      {L"installer-refuse.exe", 1603},
      {L"installer-cancel.exe", 0xFFFFFFFFu},
  };
  for (const ModeCase& c : cases) {
    Scratch scratch;
    const std::wstring installer = scratch.Copy(Fixture(c.installer), L"Mtmp-mode.exe");
    const std::wstring package = scratch.Package(L"package.mpk");
    TestHost host;
    CompletionWorker worker(host, installer, package);
    ASSERT_EQ(result::kOk, worker.Start());
    ASSERT_TRUE(WaitUntil([&] { return worker.done.load(); }, std::chrono::seconds(120)));
    EXPECT_EQ(CompletionEnd::kLaunched, worker.end) << c.installer;
    EXPECT_TRUE(host.Saw(L"status text187")) << c.installer;
    EXPECT_TRUE(host.Saw(L"close")) << c.installer;
    EXPECT_TRUE(host.Saw(L"ping /download-finish/512.00/3145728/3145728")) << c.installer;
    ASSERT_TRUE(host.record.launched) << c.installer;
    EXPECT_NE(0u, host.record.processId);
    scratch.Keep(host.record.logPath);
    EXPECT_EQ(c.exitCode, WaitForExitCode(host.record)) << c.installer;
    EXPECT_EQ(kProductNotInstalled, ProductState()) << c.installer;
  }
}

// While the checks run, a second process tries to overwrite, rename, replace
// and delete the installer: all fail, and what runs is the file checked.
TEST(Completion, VerifiedFileIsTheFileLaunched) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"installer-normal.exe"), L"Mtmp-attacked.exe");
  const std::wstring replacement = scratch.Copy(Fixture(L"unsigned.exe"), L"replacement.exe");
  const std::string original = Contents(installer);
  const std::wstring package = scratch.Package(L"attacked.mpk");
  SetChosenCampaign("MVTEST7");
  std::atomic<int> changed{0};
  auto attack = [&] {
    for (const wchar_t* verb : {L"write", L"rename", L"delete"})
      if (ProbeSucceeds(verb, installer)) ++changed;
    if (ProbeSucceeds(L"replace", installer, replacement)) ++changed;
  };
  TestHost host;
  CompletionWorker worker(host, installer, package, attack);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.done.load(); }, std::chrono::seconds(120)));
  EXPECT_EQ(0, changed.load());
  EXPECT_EQ(1, worker.Machine().checks.load());
  EXPECT_EQ(CompletionEnd::kLaunched, worker.end);
  ASSERT_TRUE(host.record.launched);
  scratch.Keep(host.record.logPath);
  EXPECT_EQ(0u, WaitForExitCode(host.record));  // the signed installer ran, and msiexec succeeded
  EXPECT_EQ(original, Contents(installer));
  EXPECT_EQ(kProductInstalled, ProductState());
  // msiexec got the properties of the command line and wrote its log where
  // the record says.
  ASSERT_FALSE(host.record.logPath.empty());
  const std::string log = Contents(host.record.logPath);
  EXPECT_NE(std::string::npos, log.find("CAMPAIGN_CODE = MVTEST7")) << log.size();
  EXPECT_NE(std::string::npos, log.find("EULA_ACCEPTED = 1"));
  EXPECT_NE(std::string::npos, log.find("INSTALL_TOOLBAR = 0"));
}

// Once launched, the installer and the package stay held by the record, as
// long as the installer runs and until the record's holds end: a second
// process can read them but not write, rename or delete them.
TEST(Completion, InstallerAndPackageStayHeldUntilTheRecordLetsThemGo) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"installer-refuse.exe"), L"Mtmp-held.exe");
  const std::wstring package = scratch.Package(L"held.mpk");
  TestHost host;
  CompletionWorker worker(host, installer, package);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.done.load(); }, std::chrono::seconds(120)));
  ASSERT_EQ(CompletionEnd::kLaunched, worker.end);
  ASSERT_TRUE(host.record.launched);
  scratch.Keep(host.record.logPath);
  for (const std::wstring& file : {installer, package}) {
    EXPECT_TRUE(ProbeSucceeds(L"read", file));
    for (const wchar_t* verb : {L"write", L"rename", L"delete"})
      EXPECT_FALSE(ProbeSucceeds(verb, file)) << verb;
  }
  EXPECT_EQ(1603u, WaitForExitCode(host.record));
  EXPECT_FALSE(ProbeSucceeds(L"rename", package)) << "the installer's end alone does not end the hold";
  host.record.heldInstaller.reset();
  host.record.heldPackage.reset();
  EXPECT_TRUE(ProbeSucceeds(L"rename", package));
  EXPECT_TRUE(ProbeSucceeds(L"rename", installer));
}

// A stop during the engine wait ends it at once; the installer, already
// launched, is recorded all the same.
TEST(Completion, StopDuringTheEngineWaitKeepsTheRecord) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"installer-no-msiexec.exe"), L"Mtmp-stopped.exe");
  const std::wstring package = scratch.Package(L"stopped.mpk");
  TestHost host;
  CompletionWorker worker(host, installer, package);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return host.Saw(L"status text187"); }, std::chrono::seconds(60)));
  worker.Machine().stopAsked.store(true);
  worker.Stop();
  EXPECT_EQ(CompletionEnd::kStopped, worker.end);
  EXPECT_LE(worker.Machine().countsAfterStop.load(), 1);  // at most the count under way
  EXPECT_FALSE(host.Saw(L"close"));
  ASSERT_TRUE(host.record.launched);
  scratch.Keep(host.record.logPath);
  EXPECT_EQ(0u, WaitForExitCode(host.record));
}

// A stop during the pauses between the checks of an unsigned file ends them:
// nothing is reported and nothing launched.
TEST(Completion, StopDuringTheSignaturePausesEndsThem) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"unsigned.exe"), L"Mtmp-unsigned.exe");
  const std::wstring package = scratch.Package(L"unsigned.mpk");
  TestHost host;
  CompletionWorker worker(host, installer, package);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.Machine().checks.load() >= 2; }, std::chrono::seconds(60)));
  worker.Stop();
  EXPECT_EQ(CompletionEnd::kStopped, worker.end);
  EXPECT_LT(worker.Machine().checks.load(), 4);
  EXPECT_FALSE(host.SawPrefix(L"box "));
  EXPECT_FALSE(host.SawPrefix(L"ping "));
  EXPECT_FALSE(host.record.launched);
  // Released, then removed: a held file could not have been deleted.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(installer.c_str()));
}

// An installer that ends without an msiexec seen (one that came and went
// between two looks) ends the wait at once, not after 20 s.
TEST(Completion, InstallerThatEndsEndsTheEngineWait) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"installer-quick.exe"), L"Mtmp-quick.exe");
  const std::wstring package = scratch.Package(L"quick.mpk");
  TestHost host;
  CompletionWorker worker(host, installer, package);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.done.load(); }, std::chrono::seconds(120)));
  EXPECT_EQ(CompletionEnd::kLaunched, worker.end);
  EXPECT_LT(worker.endTick - worker.startTick, DownloadCompletion::kEngineWaitMs);
  EXPECT_TRUE(host.Saw(L"close"));
  ASSERT_TRUE(host.record.launched);
  scratch.Keep(host.record.logPath);
  EXPECT_EQ(0u, WaitForExitCode(host.record));
}

// The slow one: an installer that never starts msiexec and runs on is waited
// for the whole 20 s, then the dialog is asked to close and the flow waits
// for it.
TEST(Completion, InstallerWithoutMsiexecIsWaitedForTwentySeconds) {
  Scratch scratch;
  const std::wstring installer = scratch.Copy(Fixture(L"installer-no-msiexec.exe"), L"Mtmp-slow.exe");
  const std::wstring package = scratch.Package(L"slow.mpk");
  TestHost host;
  CompletionWorker worker(host, installer, package);
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.done.load(); }, std::chrono::seconds(120)));
  EXPECT_EQ(CompletionEnd::kLaunched, worker.end);
  EXPECT_GT(worker.endTick - worker.startTick, DownloadCompletion::kEngineWaitMs);
  EXPECT_TRUE(host.Saw(L"status text187"));
  EXPECT_TRUE(host.Saw(L"close"));
  ASSERT_TRUE(host.record.launched);
  scratch.Keep(host.record.logPath);
  EXPECT_EQ(0u, WaitForExitCode(host.record));
}

// A wait on the installer's process that fails counts as a process still
// running; the trace keeps the system's reason, once for the run.
TEST(Completion, FailedWaitForTheInstallerIsTracedOnceWithTheSystemError) {
  WindowsCompletionMachine machine(nullptr);
  InstallerProcess started;
  started.processHandle.reset(reinterpret_cast<HANDLE>(0x7FF0));  // no such handle
  DebugOutputCapture trace;
  ASSERT_TRUE(trace.ok());
  EXPECT_FALSE(machine.HasEnded(started));
  EXPECT_FALSE(machine.HasEnded(started));
  started.processHandle.release();
  const std::vector<std::string> expected = {
      "MorvintaSetup: HasEnded: WaitForSingleObject failed, system error 6\n"};  // ERROR_INVALID_HANDLE
  EXPECT_EQ(expected, trace.Finish());
}

}  // namespace

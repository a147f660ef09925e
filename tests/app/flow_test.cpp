/*
 * Runs an installer flow against a fake set of steps and checks what it does and in which order,
 * without opening a dialog or touching the system. The fake appends one text line for a call and
 * takes its answers from a scenario; the finished log is compared as a whole with an expected
 * list, so an added, missing or moved step fails the case. One helper returns the complete log,
 * another drops the three single-instance lines for the larger table. Two more tables call the
 * second-start decision and the language option parser directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/installer_flow.h"
#include "app/single_instance.h"

namespace {

// Records every step as one line and answers from the scenario.
struct Scenario {
  // The defaults make a run that passes the welcome and download dialogs, launches an installer
  // and sees it end with 0. A case changes just the fields it is about.
  std::string edition = "business";
  std::string campaign = "CAMP1";
  std::string commandLine;
  bool conflict = false;
  bool installed = false;
  // Empty stands for no service found: the fake then answers false and the flow sends no ping for
  // it.
  std::wstring komodia;
  // Independent of repairChosen, so a case can combine a chosen repair with a failing result; with
  // -5 the flow ends without a download dialog.
  Result installedDialog = 0;
  bool repairChosen = false;
  Result welcome = 0;
  // Seen by the flow only through the welcome dialog. They stay true when /exelang skips that
  // dialog, so an expected "bsr" shows that the flow starts from both options off.
  bool browsing = true, searches = true;
  // When false, the flow neither waits for an installer nor removes run files; it discards the
  // package instead.
  bool launched = true;
  // Kept apart from exitCode because a failed wait is an outcome of its own: ping and report, but
  // no box, even with exit code 0.
  Result waitResult = 0;
  std::uint32_t exitCode = 0;
  // The answer once the installer has ended, while installed is the answer before any dialog.
  // Together with exit code 1603 it separates a failed install from the "wtf" ping.
  bool installedAfter = false;
  bool otherInstance = false;  // another installer runs in the session
};

// Arguments that the flow computes or passes on become part of the logged line, so the comparison
// covers values as well as order.
class RecordingSteps : public IFlowSteps {
 public:
  explicit RecordingSteps(const Scenario& scenario) : s(scenario) {}
  std::vector<std::string> log;

  void InitCommonControls() override { log.push_back("init-controls"); }
  // False makes the flow stop right here: the log then ends with "claim", with no release, since
  // nothing was taken.
  bool ClaimSingleInstance() override {
    log.push_back("claim");
    return !s.otherInstance;
  }
  void MarkInstallerRunning() override { log.push_back("installer-running"); }
  void ReleaseSingleInstance() override { log.push_back("release-claim"); }
  void ShowOutdatedBox() override { log.push_back("outdated-box"); }
  void StartPackageDownload(const std::string& e) override { log.push_back("package:" + e); }
  void DiscardPackageDownload() override { log.push_back("discard-package"); }
  void SetCampaign(const std::string& c) override { log.push_back("campaign:" + c); }
  void StartGraphics() override { log.push_back("gdiplus-start"); }
  void ShutdownGraphics() override { log.push_back("gdiplus-stop"); }
  // The two names are filled in only on a conflict. The conflict dialog's line does not repeat
  // them.
  bool FindConflictingProduct(std::wstring& p, std::wstring& sys) override {
    log.push_back("conflict-check");
    if (s.conflict) { p = L"Other AV"; sys = L"Windows 7"; }
    return s.conflict;
  }
  void ShowConflictDialog(const std::wstring&, const std::wstring&) override { log.push_back("conflict-dialog"); }
  bool IsProductInstalled() override { log.push_back("installed-check"); return s.installed; }
  bool ReadKomodiaService(std::wstring& name) override {
    log.push_back("komodia-check");
    name = s.komodia;
    return !s.komodia.empty();
  }
  void SendPing(const std::string& page) override { log.push_back("ping:" + page); }
  // Returns at once; the limit is logged, so a flow that waits for anything but 15000 ms fails the
  // comparison.
  void WaitForPings(std::uint32_t ms) override { log.push_back("wait-pings:" + std::to_string(ms)); }
  void ApplyCommandLineLanguage(const std::string& n) override { log.push_back("language:" + n); }
  Result RunInstalledDialog(bool& repair) override {
    log.push_back("installed-dialog");
    repair = s.repairChosen;
    return s.installedDialog;
  }
  // Both options are written even when the result is a failure, so a cancelled welcome has to be
  // recognised by its result alone.
  Result RunWelcomeDialog(bool& b, bool& sr) override {
    log.push_back("welcome-dialog");
    b = s.browsing;
    sr = s.searches;
    return s.welcome;
  }
  // One letter for each option, a capital when it is on: "bsR" is a repair with browsing and
  // searches off. The step also fills the record that later steps depend on: launched decides
  // whether the flow waits, and logPath must come back in the failure report.
  void RunDownloadDialog(InstallerProcess& p, bool b, bool sr, bool repair) override {
    log.push_back(std::string("download-dialog:") + (b ? "B" : "b") + (sr ? "S" : "s") + (repair ? "R" : "r"));
    p.logPath = L"log.txt";
    p.launched = s.launched;
  }
  void DestroyDownloadDialog() override { log.push_back("destroy-download-dialog"); }
  // The outputs are set even when the wait fails, which is why that case expects "/0/1234" in its
  // report. The odd run time 1234 shows that the value reaches the report unchanged.
  Result WaitForInstaller(InstallerProcess&, std::uint32_t& exitCode, std::uint32_t& runTime) override {
    log.push_back("wait-installer");
    exitCode = s.exitCode;
    runTime = 1234;
    return s.waitResult;
  }
  bool IsProductStateInstalled() override { log.push_back("product-state"); return s.installedAfter; }
  void ShowInstallFailedBox() override { log.push_back("failed-box"); }
  // "/log" appears only if the path is the one the download dialog put in the record, so a lost or
  // replaced record shows as "/nolog".
  void ReportMsiFailure(Result w, std::uint32_t e, std::uint32_t t, const std::wstring& path) override {
    log.push_back("report:" + std::to_string(w) + "/" + std::to_string(e) + "/" + std::to_string(t) +
                  (path == L"log.txt" ? "/log" : "/nolog"));
  }
  void RemoveRunFiles(InstallerProcess&) override { log.push_back("remove-run-files"); }

 private:
  // A reference, so the scenario must outlive the recorder; in RunFlowWithClaim both last for the
  // whole run.
  const Scenario& s;
};

// The flow has to return 0 in every scenario, refusals and failed installs included. The check is
// not fatal, so the log is still returned and compared. "DEFAULT" is the campaign expected in
// place of one that is too long.
std::vector<std::string> RunFlowWithClaim(const Scenario& s) {
  RecordingSteps steps(s);
  FlowInput input{s.commandLine, s.edition, s.campaign, "DEFAULT"};
  EXPECT_EQ(0, RunInstallerFlow(steps, input));
  return steps.log;
}

// The steps without those of the single-instance claim, which
// SingleInstanceClaim follows apart.
std::vector<std::string> RunFlow(const Scenario& s) {
  std::vector<std::string> log;
  for (const std::string& step : RunFlowWithClaim(s))
    if (step != "claim" && step != "installer-running" && step != "release-claim") log.push_back(step);
  return log;
}

using Log = std::vector<std::string>;

// The steps before the first dialog with the default edition and campaign, no conflict and no
// installed product. An installed product adds a ping before "komodia-check", so those cases spell
// out their lists. "init-controls" must stay first: SingleInstanceClaim skips one entry to put
// "claim" after it.
const Log kStart = {"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start",
                    "conflict-check", "installed-check", "komodia-check"};
// After a launched installer: its files go once its outcome is reported.
const Log kEnd = {"remove-run-files", "destroy-download-dialog", "gdiplus-stop", "wait-pings:15000"};

// Appends the parts in the order given, so a case writes out only the steps between the common
// start and end.
Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct FlowCase {
  const char* name;
  Scenario scenario;
  // Compared for equality, so length and order count too.
  Log expected;
};

// Applies the change to a fresh default scenario and returns it. The change runs before With
// returns, so lambdas may capture the test's local strings by reference.
Scenario With(std::function<void(Scenario&)> change) {
  Scenario s;
  change(s);
  return s;
}

}  // namespace

// The outcome rows share a pattern: exit code 0 after a good wait ends quietly, without asking for
// the product state. Otherwise the state is asked, and 0xFFFFFFFF means canceled whatever the
// answer. For 1603 the state decides: installed gives only the "wtf" ping, not installed gives
// ping, box and report.
TEST(FlowTest, DecisionTable) {
  // The longest edition accepted; one character more gives the outdated box and nothing after it.
  const std::string s127(127, 'e');
  // One character too many for a campaign, which is then replaced by the default instead of ending
  // the flow. An empty campaign is not replaced.
  const std::string c128(128, 'c');
  // Result pings carry the wait result as eight hex digits and the exit code as a signed decimal:
  // 0xC0000005 is 3221225477, less 4294967296 gives -1073741819. The service name's wide U+00E9 is
  // expected as the single byte 0xE9. A conflict row ends without "gdiplus-stop" or a wait for
  // pings.
  const FlowCase cases[] = {
      {"edition of 128 characters: only the outdated box",
       With([](Scenario& s) { s.edition = std::string(128, 'e'); }),
       {"init-controls", "outdated-box"}},
      {"edition of 127 characters is accepted",
       With([&](Scenario& s) { s.edition = s127; }),
       Join({{"init-controls", "package:" + s127, "campaign:CAMP1", "gdiplus-start", "conflict-check",
              "installed-check", "komodia-check", "welcome-dialog", "download-dialog:BSr",
              "wait-installer"},
             kEnd})},
      {"campaign of 128 characters gives the default",
       With([&](Scenario& s) { s.campaign = c128; s.launched = false; }),
       {"init-controls", "package:business", "campaign:DEFAULT", "gdiplus-start", "conflict-check",
        "installed-check", "komodia-check", "welcome-dialog", "download-dialog:BSr",
        "destroy-download-dialog", "discard-package", "gdiplus-stop", "wait-pings:15000"}},
      {"empty campaign is used unchanged",
       With([](Scenario& s) { s.campaign = ""; s.welcome = -1; }),
       {"init-controls", "package:business", "campaign:", "gdiplus-start", "conflict-check",
        "installed-check", "komodia-check", "welcome-dialog", "discard-package", "gdiplus-stop", "wait-pings:15000"}},
      {"conflict ends after the conflict dialog",
       With([](Scenario& s) { s.conflict = true; }),
       {"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
        "conflict-dialog", "discard-package"}},
      {"komodia service is pinged and the flow goes on",
       With([](Scenario& s) { s.komodia = L"KomodiaSvc \u00e9"; s.welcome = -1; }),
       Join({kStart, {"ping:/downloader-komodia-installed/KomodiaSvc \xe9", "welcome-dialog",
                      "discard-package", "gdiplus-stop", "wait-pings:15000"}})},
      {"/exelang 3082 skips the welcome dialog with both options off",
       With([](Scenario& s) { s.commandLine = "/exelang 3082"; }),
       Join({kStart, {"language:3082", "download-dialog:bsr", "wait-installer"}, kEnd})},
      {"/exelang 1033 on an installed product repairs without asking",
       With([](Scenario& s) { s.commandLine = "/exelang 1033"; s.installed = true; }),
       Join({{"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
              "installed-check", "ping:/downloader-already-installed", "komodia-check", "language:1033",
              "download-dialog:bsR", "wait-installer"},
             kEnd})},
      {"installed, repair chosen",
       With([](Scenario& s) { s.installed = true; s.repairChosen = true; }),
       Join({{"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
              "installed-check", "ping:/downloader-already-installed", "komodia-check", "installed-dialog",
              "download-dialog:bsR", "wait-installer"},
             kEnd})},
      {"installed dialog closed without repair",
       With([](Scenario& s) { s.installed = true; s.repairChosen = false; }),
       {"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
        "installed-check", "ping:/downloader-already-installed", "komodia-check", "installed-dialog",
        "discard-package", "gdiplus-stop", "wait-pings:15000"}},
      {"installed dialog: repair flag with a failing result",
       With([](Scenario& s) { s.installed = true; s.repairChosen = true; s.installedDialog = -5; }),
       {"init-controls", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
        "installed-check", "ping:/downloader-already-installed", "komodia-check", "installed-dialog",
        "discard-package", "gdiplus-stop", "wait-pings:15000"}},
      {"download dialog closed before a launch: the package is discarded",
       With([](Scenario& s) { s.launched = false; }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "destroy-download-dialog", "discard-package",
                      "gdiplus-stop", "wait-pings:15000"}})},
      {"exit code 0xFFFFFFFF: only the canceled ping, whatever the state",
       With([](Scenario& s) { s.exitCode = 0xFFFFFFFFu; s.installedAfter = true; }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "wait-installer", "product-state",
                      "ping:/install-result-canceled"}, kEnd})},
      {"exit code 1603, not installed: ping, box, report",
       With([](Scenario& s) { s.exitCode = 1603; }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "wait-installer", "product-state",
                      "ping:/install-result-failed/00000000/1603", "failed-box", "report:0/1603/1234/log"},
             kEnd})},
      {"exit code 1603, installed all the same: only the wtf ping",
       With([](Scenario& s) { s.exitCode = 1603; s.installedAfter = true; }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "wait-installer", "product-state",
                      "ping:/install-result-wtf/00000000/1603"}, kEnd})},
      {"failed wait: ping and report, no box",
       With([](Scenario& s) { s.waitResult = static_cast<Result>(0x80000004); }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "wait-installer", "product-state",
                      "ping:/install-result-failed/80000004/0",
                      "report:" + std::to_string(static_cast<Result>(0x80000004)) + "/0/1234/log"},
             kEnd})},
      {"exit code with the high bit set counts as negative",
       With([](Scenario& s) { s.exitCode = 0xC0000005u; }),
       Join({kStart, {"welcome-dialog", "download-dialog:BSr", "wait-installer", "product-state",
                      "ping:/install-result-failed/00000000/-1073741819"}, kEnd})},
  };
  // A failed row does not stop the loop, and its name tells which one it was.
  for (const FlowCase& c : cases) EXPECT_EQ(c.expected, RunFlow(c.scenario)) << c.name;
}

// The claim is taken before anything is downloaded or sent, kept while a
// dialog may open or the launched installer runs, and given up before the
// flow only waits (for page views, a report, the workers' ends).
TEST(FlowTest, SingleInstanceClaim) {
  // A row that gets the claim releases it exactly once, on whichever path it leaves. After a
  // launch, "installer-running" comes before the wait and the release directly after it, so the
  // failure box and the report already run without the claim.
  const FlowCase cases[] = {
      {"another installer runs: nothing at all happens",
       With([](Scenario& s) { s.otherInstance = true; }),
       {"init-controls", "claim"}},
      {"an unstamped edition refuses before claiming",
       With([](Scenario& s) { s.edition = std::string(128, 'e'); }),
       {"init-controls", "outdated-box"}},
      {"installed: released once the installer has ended, before its outcome",
       With([](Scenario& s) { s.exitCode = 1603; }),
       Join({{"init-controls", "claim"},
             Log(kStart.begin() + 1, kStart.end()),
             {"welcome-dialog", "download-dialog:BSr", "installer-running", "wait-installer", "release-claim",
              "product-state", "ping:/install-result-failed/00000000/1603", "failed-box",
              "report:0/1603/1234/log"},
             kEnd})},
      {"nothing launched: released when the download dialog has gone",
       With([](Scenario& s) { s.launched = false; }),
       Join({{"init-controls", "claim"},
             Log(kStart.begin() + 1, kStart.end()),
             {"welcome-dialog", "download-dialog:BSr", "release-claim", "destroy-download-dialog",
              "discard-package", "gdiplus-stop", "wait-pings:15000"}})},
      {"welcome cancelled: released before the page views are waited for",
       With([](Scenario& s) { s.welcome = -1; }),
       Join({{"init-controls", "claim"},
             Log(kStart.begin() + 1, kStart.end()),
             {"welcome-dialog", "release-claim", "discard-package", "gdiplus-stop", "wait-pings:15000"}})},
      {"conflict: released after its dialog",
       With([](Scenario& s) { s.conflict = true; }),
       {"init-controls", "claim", "package:business", "campaign:CAMP1", "gdiplus-start", "conflict-check",
        "conflict-dialog", "release-claim", "discard-package"}},
  };
  // The unfiltered log is needed here, as RunFlow would remove the very lines being checked.
  for (const FlowCase& c : cases) EXPECT_EQ(c.expected, RunFlowWithClaim(c.scenario)) << c.name;
}

// The rows fix an order of precedence: a free claim wins over a window still seen, a window over a
// running installer, and a running installer over the time waited, even at ten times the bound.
// Time counts only when nothing else is seen: one millisecond below kSecondStartPatienceMs still
// waits, the bound itself runs.
TEST(SecondStart, DecisionTable) {
  const struct {
    const char* name;
    SecondStartSeen seen;
    SecondStart decision;
  } cases[] = {
      {"the claim is free: run", {true, false, false, 0}, SecondStart::kRun},
      {"freed while a window was still seen: run", {true, true, false, 500}, SecondStart::kRun},
      {"a dialog of the first one is open", {false, true, false, 0}, SecondStart::kBringToFront},
      {"its window, also while its installer runs", {false, true, true, 0}, SecondStart::kBringToFront},
      {"its installer runs, no window", {false, false, true, 0}, SecondStart::kExit},
      {"its installer runs for long", {false, false, true, kSecondStartPatienceMs * 10}, SecondStart::kExit},
      {"closing or between dialogs: wait", {false, false, false, 0}, SecondStart::kWait},
      {"still just before the bound", {false, false, false, kSecondStartPatienceMs - 1}, SecondStart::kWait},
      {"stuck without a window for the whole bound: run",
       {false, false, false, kSecondStartPatienceMs},
       SecondStart::kRun},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decision, DecideSecondStart(c.seen)) << c.name;
}

// The option is matched in lower case, followed by exactly one space and then a digit; the number
// ends at the first character that is not a digit, so "1033abc" gives "1033". With two spaces the
// second one stands where a digit must be, and the option counts as not given.
TEST(FlowTest, ExeLangParsing) {
  struct Case { const char* line; bool given; const char* number; };
  const Case cases[] = {
      {"/exelang 3082", true, "3082"},
      {"/exelang 1033abc", true, "1033"},
      {"foo /exenoui /exelang 1033 bar", true, "1033"},
      {"/exelang ", false, ""},
      {"/exelang x1033", false, ""},
      {"/EXELANG 3082", false, ""},
      {"/exelang3082", false, ""},
      {"/exelang  3082", false, ""},
      {"/exelang a /exelang 3082", false, ""},  // only the first occurrence counts
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a refused line must be seen to clear the output: those rows expect
    // an empty number, not the old text.
    std::string number = "junk";
    EXPECT_EQ(c.given, ParseExeLang(c.line, number)) << c.line;
    EXPECT_EQ(c.number, number) << c.line;
  }
}

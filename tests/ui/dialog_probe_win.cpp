// morvinta_dialog_probe: runs one of the installer's dialogs on its own, for
// the scenarios of tests/wine/dialogs.sh, and prints what it returned.
//
//   morvinta_dialog_probe welcome ANALYTICS_BASE
//       prints "result=R browsing=B search=S"
//   morvinta_dialog_probe installed ANALYTICS_BASE
//       prints "result=R repair=B"
//   morvinta_dialog_probe conflict ANALYTICS_BASE PRODUCT SYSTEM
//       prints "closed"
//   morvinta_dialog_probe download SERVER_BASE [EDITION]
//       the installer from SERVER_BASE/download/installer-160, the slides
//       from SERVER_BASE/marketing/3/EDITION/CODE/wf.ini, the page views to
//       SERVER_BASE; prints "result=R" and, once the object is gone,
//       "destroyed"
//   morvinta_dialog_probe installing MILLISECONDS
//       the window shown while the product installer runs, for that long
//       (a timer stands in for the installer's process); prints "ended"
//
// Texts are in the language that the interface language gives (LANG). With
// MORVINTA_PROBE_LAYOUT set it also checks the shown dialog's layout
// (tests/ui/layout_check_win.h) and prints what it found.
#include "platform/windows_win.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/download_completion_win.h"
#include "download/file_system.h"
#include "download/run_files.h"
#include "download/slide_list.h"
#include "download/temp_files.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "tests/ui/layout_check_win.h"
#include "ui/dialog_steps_win.h"
#include "ui/download_dialog_win.h"
#include "ui/installing_window_win.h"
#include "ui/notice_dialogs_win.h"
#include "ui/resource_ids.h"
#include "ui/welcome_dialog_win.h"

namespace {

std::wstring WideArg(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: morvinta_dialog_probe welcome|installed|conflict|download BASE ...\n"
               "       morvinta_dialog_probe installing MILLISECONDS\n");
  return 2;
}

// The installing window until a timer of milliseconds has run out.
void ShowInstalling(HINSTANCE instance, unsigned long milliseconds) {
  const UniqueHandle timer(CreateWaitableTimerW(nullptr, TRUE, nullptr));
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100-ns units
  if (!timer || !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    std::printf("no timer\n");
    return;
  }
  InstallingWindow window(instance);
  std::printf(window.ShowUntilEnded(timer.get()) ? "ended\n" : "not created\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1];
  const std::string base = argv[2];
  HINSTANCE instance = GetModuleHandleW(nullptr);
  DialogSteps steps(instance);
  steps.InitCommonControls();
  steps.StartGraphics();
  DialogPings pings(base);
  LayoutCheck layout;

  if (what == "welcome") {
    CBootwireEula dialog(instance, pings);
    const int r = dialog.Run();
    std::printf("result=%d browsing=%d search=%d\n", r, dialog.browsingOption ? 1 : 0, dialog.searchOption ? 1 : 0);
  } else if (what == "installed") {
    InstalledDialog dialog(instance);
    const int r = dialog.Run();
    std::printf("result=%d repair=%d\n", r, dialog.repairChosen ? 1 : 0);
  } else if (what == "conflict" && argc >= 5) {
    ShowConflictDialog(instance, WideArg(argv[3]), WideArg(argv[4]), pings);
    std::printf("closed\n");
  } else if (what == "download") {
    // The dialog's scenarios watch and vary the user's temporary folder; the
    // program's own root (the system's Temp) is the end-to-end scenarios'.
    SetRunFolderRoot(download_platform::TempDirectory());
    RunFiles runFiles;  // as the program's: its end releases and removes the run's folder
    const std::string edition = argc >= 4 ? argv[3] : "probe";
    DownloadDialogSources sources{base + "/download/installer-160",
                                  MakeScreenshotListUrl(base + "/marketing/3/", edition,
                                                        LanguageResources::Get().GetText(IDS_LANGUAGE_CODE)),
                                  pings, nullptr};  // no package download: the installer's progress alone
    InstallerProcess process;
    WindowsCompletionRunner completion(process, InstallOptions());
    {
      CBootwireDlg dialog(instance, sources, completion);
      const int r = dialog.Run();
      std::printf("result=%d\n", r);
      std::fflush(stdout);
    }
    std::printf("destroyed\n");
    runFiles.End();
  } else if (what == "installing") {
    ShowInstalling(instance, std::strtoul(argv[2], nullptr, 10));
  } else {
    return Usage();
  }
  pings.Wait(10);
  std::fflush(stdout);
  steps.ShutdownGraphics();
  return 0;
}

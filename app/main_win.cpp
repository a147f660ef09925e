#include "platform/windows_win.h"

#include <string_view>

#include "app/flow_steps_win.h"
#include "app/stamps.h"
#include "build_settings.h"
#include "platform/debug_trace.h"
#include "platform/system_library_win.h"
#include "telemetry/ping/identity.h"

namespace {

// The test build only: MORVINTA_TEST_OLD_LIBRARY_SEARCH=1 makes the program
// search for libraries as on a system without SetDefaultDllDirectories, so
// that the tests reach that path under Wine.
void TakeLibrarySearchTestSwitch() {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    char value[2] = {};
    if (GetEnvironmentVariableA("MORVINTA_TEST_OLD_LIBRARY_SEARCH", value, 2) != 1 || value[0] != '1') return;
    HideLibrarySearchFlags();
    DebugTrace("Library search: as on a system without SetDefaultDllDirectories (test switch)");
  }
}

// The folder the program was started from (Downloads, as a rule) is one that
// any program of the user can put files in: nothing is looked for there, and
// nothing started inherits it.
void LeaveStartFolder() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !SetCurrentDirectoryW(system))
    DebugTrace("Start: the current folder stays where the program was started");
}

}  // namespace

// Before any other static initialiser (libcurl's start among them) can load a
// library by its bare name.
__attribute__((constructor(101))) static void RestrictLibrarySearchAtStart() {
  LeaveStartFolder();
  TakeLibrarySearchTestSwitch();
  RestrictLibrarySearch();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  // A first run on a machine stores its installation identifier at once,
  // before any worker exists; the pings and reports read it back.
  EnsureInstallationId();
  FlowInput input;
  input.commandLine = commandLine ? commandLine : "";
  input.editionStamp = EditionStamp();
  input.campaignStamp = CampaignStamp();
  input.defaultCampaign = settings::kDefaultCampaign;
  WinFlowSteps steps(instance);
  const int exitCode = RunInstallerFlow(steps, input);
  // The end, in this order. The package download stops first: no transfer of
  // it runs, and its unfinished file is gone. Then every ping still under
  // way is woken and waited for. Then the run's folder, empty by now, is
  // released and removed. libcurl's process state, the one static left, ends
  // after WinMain, with no transfer running.
  steps.EndPackageDownload();
  steps.EndPings();
  steps.EndRunFiles();
  return exitCode;
}

#include <winsock2.h>
#include <windows.h>

#include "app/flow_steps_win.h"
#include "app/stamps.h"
#include "build_settings.h"
#include "platform/system_library_win.h"
#include "telemetry/identity.h"

// Before any other static initialiser (libcurl's start among them) can load a
// library by its bare name.
__attribute__((constructor(101))) static void RestrictLibrarySearchAtStart() { RestrictLibrarySearch(); }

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
  return RunInstallerFlow(steps, input);
}

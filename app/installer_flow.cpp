#include "app/installer_flow.h"

#include "app/command_line.h"
#include "app/stamp_layout.h"
#include "platform/text.h"

namespace {

constexpr std::uint32_t kPingDrainMs = 15000;
constexpr std::uint32_t kExitCodeCanceled = 0xFFFFFFFFu;

struct FlowValues {
  bool alreadyInstalled = false;
  bool browsingOption = false;
  bool searchOption = false;
  Result flowResult = result::kOk;
};

// The pre-install checks; false when a conflict ended the program.
bool RunChecks(IFlowSteps& steps, FlowValues& values) {
  std::wstring product, system;
  if (steps.FindConflictingProduct(product, system)) {
    steps.ShowConflictDialog(product, system);
    return false;
  }
  if (steps.IsProductInstalled()) {
    values.alreadyInstalled = true;
    steps.SendPing("/downloader-already-installed");
  }
  std::wstring service;
  if (steps.ReadKomodiaService(service)) {
    std::string narrow;
    ToNarrow(service, narrow);
    steps.SendPing("/downloader-komodia-installed/" + narrow);
  }
  return true;
}

void ChooseWayIn(IFlowSteps& steps, const std::string& commandLine, FlowValues& values) {
  std::string language;
  if (ParseExeLang(commandLine, language)) {
    steps.ApplyCommandLineLanguage(language);
    values.flowResult = result::kOk;
  } else if (values.alreadyInstalled) {
    bool repairChosen = false;
    Result r = steps.RunInstalledDialog(repairChosen);
    values.flowResult = (Succeeded(r) && repairChosen) ? r : result::kInstallerDbError;
  } else {
    values.flowResult = steps.RunWelcomeDialog(values.browsingOption, values.searchOption);
  }
}

void ReportInstallerOutcome(IFlowSteps& steps, InstallerProcess& process) {
  std::uint32_t exitCode = 0, runTime = 0;
  steps.MarkInstallerRunning();
  Result waitResult = steps.WaitForInstaller(process, exitCode, runTime);
  steps.ReleaseSingleInstance();
  if (Succeeded(waitResult) && exitCode == 0) return;

  const bool installed = steps.IsProductStateInstalled();
  if (Succeeded(waitResult) && exitCode == kExitCodeCanceled)
    steps.SendPing("/install-result-canceled");
  else
    steps.SendPing(InstallResultPage(installed, waitResult, exitCode));

  if (installed) return;
  if (Failed(waitResult)) {
    steps.ReportMsiFailure(waitResult, exitCode, runTime, process.logPath);
  } else if (static_cast<std::int32_t>(exitCode) > 0) {
    steps.ShowInstallFailedBox();
    steps.ReportMsiFailure(waitResult, exitCode, runTime, process.logPath);
  }
}

}  // namespace

bool IsEditionUnstamped(const std::string& edition) {
  return edition.size() >= stamps::kUnstampedEditionMinLength;
}

std::string ChooseCampaign(const std::string& campaignStamp, const std::string& defaultCampaign) {
  return campaignStamp.size() == stamps::kUnstampedCampaignLength ? defaultCampaign : campaignStamp;
}

std::string InstallResultPage(bool installed, Result waitResult, std::uint32_t exitCode) {
  return FormatString("/%s/%08x/%d", installed ? "install-result-wtf" : "install-result-failed",
                      static_cast<unsigned>(waitResult), static_cast<int>(exitCode));
}

int RunInstallerFlow(IFlowSteps& steps, const FlowInput& input) {
  steps.InitCommonControls();
  if (IsEditionUnstamped(input.editionStamp)) {
    steps.ShowOutdatedBox();
    return 0;
  }
  if (!steps.ClaimSingleInstance()) return 0;
  steps.StartPackageDownload(input.editionStamp);
  steps.SetCampaign(ChooseCampaign(input.campaignStamp, input.defaultCampaign));
  steps.StartGraphics();

  FlowValues values;
  if (!RunChecks(steps, values)) {
    steps.ReleaseSingleInstance();
    steps.DiscardPackageDownload();
    return 0;
  }
  ChooseWayIn(steps, input.commandLine, values);

  bool dialogConstructed = false;
  InstallerProcess process;
  if (Succeeded(values.flowResult)) {
    dialogConstructed = true;
    steps.RunDownloadDialog(process, values.browsingOption, values.searchOption, values.alreadyInstalled);
  }
  if (process.launched) {
    ReportInstallerOutcome(steps, process);
    steps.RemoveRunFiles(process);
  } else {
    steps.ReleaseSingleInstance();
  }
  if (dialogConstructed) steps.DestroyDownloadDialog();
  // Its path went to the installer only when one was launched.
  if (!process.launched) steps.DiscardPackageDownload();

  steps.ShutdownGraphics();
  steps.WaitForPings(kPingDrainMs);
  return 0;
}

// The order of the whole installer, from the stamps to the final wait for
// pings. The decisions live here, portable; every operation they call is a
// step of IFlowSteps, which the Windows program implements with the real
// dialogs, downloads and installer, and the tests with a recorder.
#pragma once

#include <cstdint>
#include <string>

#include "install/installer_process.h"
#include "platform/result.h"

class IFlowSteps {
 public:
  virtual ~IFlowSteps() = default;

  virtual void InitCommonControls() = 0;
  // One installer at a time in the session. True when no other one runs:
  // this one holds the claim until ReleaseSingleInstance. False when another
  // one runs (its window, if it shows one, was brought to the front): the
  // flow ends at once, without a page view.
  virtual bool ClaimSingleInstance() = 0;
  // The installer this run launched is running: a second start ends at once.
  virtual void MarkInstallerRunning() = 0;
  // No dialog of the flow will open and no installer of this run is running:
  // what remains (page views, the problem report, the workers' ends) does
  // not keep a new start waiting.
  virtual void ReleaseSingleInstance() = 0;
  // "This installer is outdated. ..." box of an unstamped edition.
  virtual void ShowOutdatedBox() = 0;
  virtual void StartPackageDownload(const std::string& edition) = 0;
  // Ends the package download and removes its file and the run's folder:
  // nothing will use them.
  virtual void DiscardPackageDownload() = 0;
  // Keeps the chosen campaign text process-wide and gives it to the pings.
  virtual void SetCampaign(const std::string& campaign) = 0;
  virtual void StartGraphics() = 0;
  virtual void ShutdownGraphics() = 0;

  virtual bool FindConflictingProduct(std::wstring& product, std::wstring& system) = 0;
  virtual void ShowConflictDialog(const std::wstring& product, const std::wstring& system) = 0;
  virtual bool IsProductInstalled() = 0;
  virtual bool ReadKomodiaService(std::wstring& serviceName) = 0;

  // One analytics page view, sent on a worker of its own.
  virtual void SendPing(const std::string& page) = 0;
  virtual void WaitForPings(std::uint32_t milliseconds) = 0;

  virtual void ApplyCommandLineLanguage(const std::string& number) = 0;
  virtual Result RunInstalledDialog(bool& repairChosen) = 0;
  // 0 when the user accepted the licence, negative otherwise.
  virtual Result RunWelcomeDialog(bool& browsingOption, bool& searchOption) = 0;
  // Constructs the download dialog and runs it until its window is destroyed.
  virtual void RunDownloadDialog(InstallerProcess& process, bool browsingOption,
                                 bool searchOption, bool repairMode) = 0;
  virtual void DestroyDownloadDialog() = 0;

  virtual Result WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode,
                                  std::uint32_t& runTime) = 0;
  // QueryProductState of the product code succeeded and reported "installed".
  virtual bool IsProductStateInstalled() = 0;
  // Text 206 with caption 178, system-modal, error icon.
  virtual void ShowInstallFailedBox() = 0;
  virtual void ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                                const std::wstring& logPath) = 0;
  // Once the launched installer has ended and its outcome is reported: its
  // file, the package and the log (when no report took it) are removed, and
  // then the run's folder.
  virtual void RemoveRunFiles(InstallerProcess& process) = 0;
};

struct FlowInput {
  std::string commandLine;  // narrow, after the program's name
  std::string editionStamp;
  std::string campaignStamp;
  std::string defaultCampaign;
};

bool IsEditionUnstamped(const std::string& edition);
// The stamp's text, or the default when the stamp is unstamped.
std::string ChooseCampaign(const std::string& campaignStamp, const std::string& defaultCampaign);
// The result ping's page path after the installer ended unsuccessfully.
std::string InstallResultPage(bool installed, Result waitResult, std::uint32_t exitCode);

// Runs the whole flow; always 0, the program's exit code.
int RunInstallerFlow(IFlowSteps& steps, const FlowInput& input);

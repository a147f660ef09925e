#include "app/flow_steps_win.h"

#include "app/stamps.h"
#include "build_settings.h"
#include "download/package_download.h"
#include "download/temp_files.h"
#include "install/installer_launch.h"
#include "install/windows_installer.h"
#include "platform/debug_trace.h"

void WinFlowSteps::StartPackageDownload(const std::string& edition) {
  DebugTrace("package download for edition " + edition);
  ::StartPackageDownload(edition);
}

// The slides are those of this executable's edition stamp.
void WinFlowSteps::RunDownloadDialog(InstallerProcess& process, bool browsingOption, bool searchOption,
                                     bool repairMode) {
  dialogs.RunDownloadDialog(process, browsingOption, searchOption, repairMode, EditionStamp(), completion);
}

// The installer's download and its file have gone with the download dialog:
// with the package's, the run's folder is empty and goes too.
void WinFlowSteps::DiscardPackageDownload() {
  ::DiscardPackageDownload();
  RemoveRunFolder();
}

Result WinFlowSteps::WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode, std::uint32_t& runTime) {
  std::uint32_t systemError = 0;  // traced by the wait itself; the report does not carry it yet
  // The installer runs without a window: ours shows that it does, until it has ended.
  dialogs.ShowInstallingWindow(process.processHandle.get());
  const Result waited = ::WaitForInstaller(process, exitCode, runTime, systemError);
  // The installer has ended (or cannot be waited for): its file and the
  // package need no hold any more.
  process.heldInstaller.reset();
  process.heldPackage.reset();
  return waited;
}

bool WinFlowSteps::IsProductStateInstalled() {
  int state = 0;
  return Succeeded(QueryProductState(settings::kProductCode, state)) && state == kProductInstalled;
}

#include "app/flow_steps_win.h"

#include "app/stamps.h"
#include "build_settings.h"
#include "download/package_download.h"
#include "download/temp_files.h"
#include "install/installer_launch.h"
#include "install/windows_installer.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "telemetry/ping/ping.h"

// The run's folder is made before its first file, which the package's is.
void WinFlowSteps::StartPackageDownload(const std::string& edition) {
  runFiles.Prepare();
  DebugTrace("package download for edition " + edition);
  ::StartPackageDownload(edition);
}

// The slides are those of this executable's edition stamp; the completion
// fills the flow's record.
void WinFlowSteps::RunDownloadDialog(InstallerProcess& process, bool browsingOption, bool searchOption,
                                     bool repairMode) {
  completion.emplace(process, InstallOptions{browsingOption, searchOption, repairMode});
  dialogs.RunDownloadDialog(EditionStamp(), *completion);
}

// The installer's download and its file have gone with the download dialog:
// with the package's, the run's folder is empty and goes too.
void WinFlowSteps::DiscardPackageDownload() {
  ::DiscardPackageDownload();
  runFiles.End();
}

Result WinFlowSteps::WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode, std::uint32_t& runTime) {
  std::uint32_t systemError = 0;
  // The installer runs without a window: ours shows that it does, until it has ended.
  dialogs.ShowInstallingWindow(process.processHandle.get());
  // The files stay held until RemoveRunFiles.
  const Result waited = ::WaitForInstaller(process, exitCode, runTime, systemError);
  // The report's description has a fixed form with no place for the
  // system's reason: the trace keeps it beside the result the report sends.
  if (Failed(waited))
    DebugTrace(FormatString("installer: no outcome (result %08X), system error %u", static_cast<unsigned>(waited),
                            static_cast<unsigned>(systemError)));
  return waited;
}

namespace {

// An engine the installer started may let go of the package a little after
// the installer's end, and an image can be deleted only once its process has
// gone: up to 10 s.
constexpr int kRemoveAttempts = 20;
constexpr std::uint32_t kRemovePauseMs = 500;

void RemoveHeld(const char* what, const std::wstring& path, UniqueHandle& held) {
  std::uint32_t systemError = 0;
  if (Failed(RunFiles::RemoveHeld(path, held, kRemoveAttempts, kRemovePauseMs, systemError)))
    DebugTrace(std::string("run files: the ") + what + " stays, system error " + std::to_string(systemError));
}

}  // namespace

// Nothing of the run is left: up to the size limits of the installer and the
// package per run, in a folder the user could not delete without elevation.
void WinFlowSteps::RemoveRunFiles(InstallerProcess& process) {
  RemoveHeld("installer", process.installerPath, process.heldInstaller);
  RemoveHeld("package", process.packagePath, process.heldPackage);
  std::uint32_t systemError = 0;
  if (IsRunFolderFile(process.logPath) && Failed(RunFiles::Remove(process.logPath, systemError)))
    DebugTrace("run files: the log stays, system error " + std::to_string(systemError));
  // The package download's file is gone; the object goes with its folder.
  DiscardPackageDownload();
}

bool WinFlowSteps::IsProductStateInstalled() {
  int state = 0;
  return Succeeded(QueryProductState(settings::kProductCode, state)) && state == kProductInstalled;
}

// The end's order is WinMain's; each step here is one subsystem's end.
void WinFlowSteps::EndPackageDownload() { ::EndPackageDownload(); }

void WinFlowSteps::EndPings() { ::EndPings(); }

void WinFlowSteps::EndRunFiles() { runFiles.End(); }

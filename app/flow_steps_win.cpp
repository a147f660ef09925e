#include "app/flow_steps_win.h"

#include "build_settings.h"
#include "download/package_download.h"
#include "install/installer_launch.h"
#include "install/windows_installer.h"
#include "platform/debug_trace.h"

void WinFlowSteps::StartPackageDownload(const std::string& edition) {
  DebugTrace("package download for edition " + edition);
  ::StartPackageDownload(edition);
}

void WinFlowSteps::DiscardPackageDownload() { ::DiscardPackageDownload(); }

Result WinFlowSteps::WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode, std::uint32_t& runTime) {
  std::uint32_t systemError = 0;  // traced by the wait itself; the report does not carry it yet
  return ::WaitForInstaller(process, exitCode, runTime, systemError);
}

bool WinFlowSteps::IsProductStateInstalled() {
  int state = 0;
  return Succeeded(QueryProductState(settings::kProductCode, state)) && state == kProductInstalled;
}

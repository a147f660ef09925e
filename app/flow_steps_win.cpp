#include "app/flow_steps_win.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "build_settings.h"
#include "download/package_download.h"
#include "install/installer_launch.h"
#include "install/windows_installer.h"
#include "platform/text.h"

namespace {

std::string& CampaignStorage() {
  static std::string campaign;
  return campaign;
}

void Trace(const std::string& line) { OutputDebugStringA(("MorvintaSetup: " + line + "\n").c_str()); }

}  // namespace

const std::string& ChosenCampaign() { return CampaignStorage(); }

WinFlowSteps::WinFlowSteps(HINSTANCE instance) : instance(instance) {}

WinFlowSteps::~WinFlowSteps() { ShutdownGraphics(); }

void WinFlowSteps::InitCommonControls() {
  ::InitCommonControls();
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
}

void WinFlowSteps::ShowOutdatedBox() {
  MessageBoxW(nullptr,
              L"This installer is outdated. Please make sure that you are using the latest version.",
              L"Setup", MB_ICONERROR);
}

void WinFlowSteps::StartPackageDownload(const std::string& edition) {
  Trace("package download for edition " + edition);
  ::StartPackageDownload(edition);
}

void WinFlowSteps::SetCampaign(const std::string& campaign) {
  CampaignStorage() = campaign;
  Trace("campaign " + campaign);
}

void WinFlowSteps::StartGraphics() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) != Gdiplus::Ok) {
    gdiplusToken = 0;
    Trace("graphics library not started");
  }
}

void WinFlowSteps::ShutdownGraphics() {
  if (gdiplusToken != 0) Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
}

bool WinFlowSteps::FindConflictingProduct(std::wstring&, std::wstring&) { return false; }

void WinFlowSteps::ShowConflictDialog(const std::wstring&, const std::wstring&) {}

bool WinFlowSteps::IsProductInstalled() { return false; }

bool WinFlowSteps::ReadKomodiaService(std::wstring&) { return false; }

void WinFlowSteps::SendPing(const std::string& page) { Trace("ping " + page); }

void WinFlowSteps::WaitForPings(std::uint32_t) {}

void WinFlowSteps::ApplyCommandLineLanguage(const std::string& number) {
  Trace("language " + number);
}

Result WinFlowSteps::RunInstalledDialog(bool& repairChosen) {
  repairChosen = false;
  return result::kInstallerDbError;
}

Result WinFlowSteps::RunWelcomeDialog(bool& browsingOption, bool& searchOption) {
  browsingOption = searchOption = false;
  Trace("welcome dialog not available: not accepted");
  return -1;
}

void WinFlowSteps::RunDownloadDialog(InstallerProcess&, bool, bool, bool repairMode) {
  Trace(repairMode ? "download dialog (repair)" : "download dialog");
}

void WinFlowSteps::DestroyDownloadDialog() {}

Result WinFlowSteps::WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode,
                                      std::uint32_t& runTime) {
  std::uint32_t systemError = 0;  // traced by the wait itself; the report does not carry it yet
  return ::WaitForInstaller(process, exitCode, runTime, systemError);
}

bool WinFlowSteps::IsProductStateInstalled() {
  int state = 0;
  return Succeeded(QueryProductState(settings::kProductCode, state)) && state == kProductInstalled;
}

void WinFlowSteps::ShowInstallFailedBox() {}

void WinFlowSteps::ReportMsiFailure(Result, std::uint32_t, std::uint32_t, const std::wstring&) {}

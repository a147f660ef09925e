#include "ui/dialog_steps_win.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "platform/debug_trace.h"
#include "ui/language_resources.h"

bool GraphicsSession::Start() {
  if (token != 0) return true;
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) return true;
  token = 0;
  return false;
}

void GraphicsSession::Shutdown() {
  if (token != 0) Gdiplus::GdiplusShutdown(token);
  token = 0;
}

void DialogSteps::InitCommonControls() {
  ::InitCommonControls();
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
}

void DialogSteps::ShowOutdatedBox() {
  MessageBoxW(nullptr, L"This installer is outdated. Please make sure that you are using the latest version.",
              L"Setup", MB_ICONERROR);
}

void DialogSteps::StartGraphics() {
  if (!graphics.Start()) DebugTrace("graphics library not started");
}

// The dialogs are not in the program yet: each traces what it was asked and
// answers "closed without a choice".
void DialogSteps::ShowConflictDialog(const std::wstring&, const std::wstring&) {}

void DialogSteps::ApplyCommandLineLanguage(const std::string& number) { ::ApplyCommandLineLanguage(number); }

Result DialogSteps::RunInstalledDialog(bool& repairChosen) {
  repairChosen = false;
  return result::kInstallerDbError;
}

Result DialogSteps::RunWelcomeDialog(bool& browsingOption, bool& searchOption) {
  browsingOption = searchOption = false;
  DebugTrace("welcome dialog not available: not accepted");
  return -1;
}

void DialogSteps::RunDownloadDialog(InstallerProcess&, bool, bool, bool repairMode) {
  DebugTrace(repairMode ? "download dialog (repair)" : "download dialog");
}

void DialogSteps::DestroyDownloadDialog() {}

void DialogSteps::ShowInstallFailedBox() {}

#include "ui/dialog_steps_win.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "platform/debug_trace.h"
#include "ui/download_dialog_win.h"
#include "ui/installing_window_win.h"
#include "ui/language_resources.h"
#include "ui/notice_dialogs_win.h"
#include "ui/resource_ids.h"
#include "ui/welcome_dialog_win.h"

DialogSteps::DialogSteps(HINSTANCE module) : instance(module) {}

// An open download dialog goes before the graphics session it draws with.
DialogSteps::~DialogSteps() { downloadDialog.reset(); }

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
  // The links of the welcome, already-installed and conflict dialogs; only
  // version 6 of the common controls knows the class, and asks for it.
  INITCOMMONCONTROLSEX links = {sizeof(links), ICC_LINK_CLASS};
  ::InitCommonControlsEx(&links);
}

void DialogSteps::ShowOutdatedBox() {
  MessageBoxW(nullptr, L"This installer is outdated. Please make sure that you are using the latest version.",
              L"Setup", MB_ICONERROR);
}

void DialogSteps::StartGraphics() {
  if (!graphics.Start()) DebugTrace("graphics library not started");
}

void DialogSteps::ShowConflictDialog(const std::wstring& product, const std::wstring& system) {
  ::ShowConflictDialog(instance, product, system);
}

void DialogSteps::ApplyCommandLineLanguage(const std::string& number) { ::ApplyCommandLineLanguage(number); }

Result DialogSteps::RunInstalledDialog(bool& repairChosen) {
  InstalledDialog dialog(instance);
  const int r = dialog.Run();
  repairChosen = dialog.repairChosen;
  return r;
}

Result DialogSteps::RunWelcomeDialog(bool& browsingOption, bool& searchOption) {
  CBootwireEula dialog(instance);
  const int r = dialog.Run();
  browsingOption = dialog.browsingOption;
  searchOption = dialog.searchOption;
  return r;
}

void DialogSteps::RunDownloadDialog(const std::string& edition, ICompletionRunner& completion) {
  downloadDialog =
      std::make_unique<CBootwireDlg>(instance, DownloadDialogSources::FromSettings(edition), completion);
  if (downloadDialog->Run() != 0) DebugTrace("download dialog not created");
}

// The dialog first waits for its page views, then stops its workers.
void DialogSteps::DestroyDownloadDialog() { downloadDialog.reset(); }

void DialogSteps::ShowInstallingWindow(HANDLE process) {
  InstallingWindow window(instance);
  if (!window.ShowUntilEnded(process)) DebugTrace("installing window not created");
}

void DialogSteps::ShowInstallFailedBox() {
  const LanguageResources& language = LanguageResources::Get();
  MessageBoxW(nullptr, language.GetText(IDS_INSTALLER_BUSY).c_str(), language.GetText(IDS_TITLE).c_str(),
              MB_ICONERROR | MB_SYSTEMMODAL);
}

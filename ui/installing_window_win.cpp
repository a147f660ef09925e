#include "ui/installing_window_win.h"

#include <commctrl.h>

#include "ui/language_resources.h"
#include "ui/resource_ids.h"

namespace {

constexpr UINT kMarqueeStepMs = 30;

}  // namespace

bool InstallingWindow::ShowUntilEnded(HANDLE process) {
  if (!Create(IDD_INSTALLING, IDI_MORVINTA)) return false;
  WaitWithMessages(process);
  Close();
  return true;
}

void InstallingWindow::WaitWithMessages(HANDLE process) {
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) return;  // the process has ended, or it cannot be waited for
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's loop
        return;
      }
      if (TranslateKeyboard(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Esc and Alt+F4 come as IDCANCEL, which the default handling of a modeless
// dialog leaves alone: they close nothing.
INT_PTR InstallingWindow::HandleMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  OnInitDialog();
  return TRUE;
}

void InstallingWindow::OnInitDialog() {
  HWND dialog = Window();
  const LanguageResources& language = LanguageResources::Get();
  SetWindowTextW(dialog, language.GetText(IDS_INSTALLING_TITLE).c_str());
  language.SetItemText(dialog, IDC_STATUS, IDS_INSTALLING_TEXT);
  EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETMARQUEE, TRUE, kMarqueeStepMs);
  CentreOnScreen();
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
}

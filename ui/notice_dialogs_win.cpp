#include "ui/notice_dialogs_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include "build_settings.h"
#include "platform/text.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kHeadingPoints = 11;
constexpr std::uint32_t kConflictPingWaitSeconds = 10;

void SetText(HWND dialog, int control, const std::wstring& text) { SetDlgItemTextW(dialog, control, text.c_str()); }

}  // namespace

int NoticeDialog::Run() {
  if (!Create(IDD_NOTICE, IDI_MORVINTA)) return -1;
  RunUntilClosed();
  return 0;
}

INT_PTR NoticeDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CentreOnScreen();
      OnInitDialog();
      return FALSE;  // the focus was set
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      if (header.code != NM_CLICK && header.code != NM_RETURN) return FALSE;
      OnLink(static_cast<int>(header.idFrom));
      return TRUE;
    }
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam));
    default:
      return FALSE;
  }
}

void NoticeDialog::OnInitDialog() {
  HWND dialog = Window();
  const LanguageResources& language = LanguageResources::Get();
  title = language.GetText(IDS_TITLE);
  SetWindowTextW(dialog, title.c_str());
  ApplyTexts(language);
  headerPicture = language.LoadPicture(IDP_HEADER, L"PNG");
  // The header is painted by the dialog itself; its control gives the place.
  headerArea = ControlRect(dialog, IDC_HEADER);
  ShowWindow(GetDlgItem(dialog, IDC_HEADER), SW_HIDE);

  boldFont.reset(MakeFont(kHeadingPoints, FW_BOLD));
  normalFont.reset(MakeFont(kHeadingPoints, FW_NORMAL));
  SetFont(IDC_HEADING, boldFont.get());
  for (int id : {IDC_REPAIR_ADVICE, IDC_NOTICE_BODY, IDC_SUPPORT_LINK}) SetFont(id, normalFont.get());
  // Enter presses the button.
  SendMessageW(dialog, DM_SETDEFID, IDC_NOTICE_BUTTON, 0);
  SetFocus(GetDlgItem(dialog, IDC_NOTICE_BUTTON));
  SetForegroundWindow(dialog);
}

INT_PTR NoticeDialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return TRUE;
  if (id == IDCANCEL) Close();
  else if (id == IDC_NOTICE_BUTTON || id == IDOK) OnButton();
  return TRUE;
}

void NoticeDialog::OnPaint(HDC dc, const RECT&) {
  DrawBuffered(dc, headerArea, [this](HDC target) {
    DrawPictureOnFace(target, headerPicture.get(), headerArea, PictureScale());
  });
}

// ---------------------------------------------------------------- installed

void InstalledDialog::ApplyTexts(const LanguageResources& language) {
  HWND dialog = Window();
  language.SetItemText(dialog, IDC_HEADING, IDS_INSTALLED_HEADING);
  language.SetItemText(dialog, IDC_NOTICE_BODY, IDS_INSTALLED_BODY);
  language.SetItemText(dialog, IDC_REPAIR_ADVICE, IDS_REPAIR_ADVICE);
  SetText(dialog, IDC_SUPPORT_LINK, std::wstring());
  language.SetItemText(dialog, IDC_NOTICE_BUTTON, IDS_REPAIR);
}

void InstalledDialog::OnButton() {
  repairChosen = true;
  Close();
}

// The Spanish advice links to the system's list of installed programs. The
// control panel is named by its full path in the system folder: a bare name
// would be looked for in the current folder first.
void InstalledDialog::OnLink(int control) {
  if (control != IDC_REPAIR_ADVICE) return;
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring folder(system, length);
  const std::wstring program = folder + L"\\control.exe";
  ShellExecuteW(Window(), L"open", program.c_str(), L"appwiz.cpl", folder.c_str(), SW_SHOWNORMAL);
}

// ---------------------------------------------------------------- conflict

ConflictDialog::ConflictDialog(HINSTANCE moduleInstance, std::wstring product, std::wstring system,
                               std::string helpAddress)
    : NoticeDialog(moduleInstance),
      productName(std::move(product)),
      systemName(std::move(system)),
      helpUrl(ToWide(helpAddress)) {}

void ConflictDialog::ApplyTexts(const LanguageResources& language) {
  HWND dialog = Window();
  const std::wstring product = productName, system = systemName;
  SetText(dialog, IDC_HEADING, FormatWideString(language.GetText(IDS_CONFLICT_HEADING).c_str(), product.c_str()));
  // A static control without the no-prefix style shows the text's "&&" as
  // a single "&".
  SetText(dialog, IDC_NOTICE_BODY,
          FormatWideString(language.GetText(IDS_CONFLICT_BODY).c_str(), system.c_str(), product.c_str(),
                           system.c_str(), product.c_str()));
  SetText(dialog, IDC_REPAIR_ADVICE,
          FormatWideString(language.GetText(IDS_CONFLICT_ADVICE).c_str(), product.c_str()));
  language.SetItemText(dialog, IDC_SUPPORT_LINK, IDS_HELP_LINK);
  language.SetItemText(dialog, IDC_NOTICE_BUTTON, IDS_CLOSE);
}

void ConflictDialog::OnLink(int control) {
  if (control != IDC_SUPPORT_LINK) return;
  ShellExecuteW(Window(), L"open", helpUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShowConflictDialog(HINSTANCE instance, const std::wstring& productName, const std::wstring& systemName,
                        const DialogPings& pings) {
  {
    ConflictDialog dialog(instance, productName, systemName, settings::kHelpUrl);
    dialog.Run();
  }
  std::string product;
  ToNarrow(productName, product);
  pings.Send("/downloader-notcompatible-installer/" + product);
  pings.Wait(kConflictPingWaitSeconds);
}

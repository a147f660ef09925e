#include "ui/welcome_dialog_win.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <vector>

#include "platform/text.h"
#include "ui/resource_ids.h"

namespace {

constexpr UINT_PTR kForegroundTimer = 33;
constexpr UINT kForegroundPeriodMs = 100;
constexpr int kHeadingPoints = 11;
constexpr int kLicenceMargin = 36;
constexpr COLORREF kHeaderLineColour = RGB(0x17, 0x48, 0x68);
constexpr COLORREF kOptionsLineColour = RGB(0xB2, 0xB2, 0xB2);

// The controls of the protection options, which the dialog keeps hidden.
constexpr int kHiddenOptions[] = {IDC_OPTIONS_HEADING, IDC_BROWSING_OPTION, IDC_BROWSING_TEXT, IDC_SEARCH_OPTION,
                                  IDC_SEARCH_TEXT};

bool IsChecked(HWND dialog, int control) {
  return SendDlgItemMessageW(dialog, control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

// ---------------------------------------------------------------- viewer

bool LicenceViewer::Open() {
  if (!Create(IDD_LICENCE, IDI_MORVINTA)) return false;
  ShowWindow(Window(), SW_SHOW);
  SetForegroundWindow(Window());
  CHARRANGE start = {0, 0};
  SendMessageW(text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
  SendMessageW(text, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kLicenceMargin, kLicenceMargin));
  return true;
}

INT_PTR LicenceViewer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Centred across, three fifths of the free height down.
      CentreOnScreen({3, 5});
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0) Close();
      return TRUE;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    default:
      return FALSE;
  }
}

void LicenceViewer::OnInitDialog() {
  const LanguageResources& language = LanguageResources::Get();
  text = GetDlgItem(Window(), IDC_LICENCE_TEXT);
  SendMessageW(text, EM_AUTOURLDETECT, TRUE, 0);
  SendMessageW(text, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessageW(text, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(0xFFFFFFFF));
  // The control reads RTF only from 8-bit text that begins "{\rtf".
  std::string document = language.LoadDocument(L"RTF");
  SETTEXTEX how = {ST_DEFAULT, CP_ACP};
  SendMessageW(text, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(document.c_str()));
  SetWindowTextW(Window(), language.GetText(IDS_LICENCE_TITLE).c_str());
  pings.Send("/eula-viewed");
}

INT_PTR LicenceViewer::OnNotify(const NMHDR& header) {
  if (header.code == EN_LINK) {
    const auto& link = reinterpret_cast<const ENLINK&>(header);
    if (link.msg == WM_LBUTTONUP) OpenLink(link.chrg);
  }
  return FALSE;
}

void LicenceViewer::OpenLink(const CHARRANGE& range) {
  if (range.cpMax <= range.cpMin) return;
  std::vector<wchar_t> buffer(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
  TEXTRANGEW wanted = {range, buffer.data()};
  if (SendMessageW(text, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&wanted)) <= 0) return;
  ShellExecuteW(nullptr, L"open", buffer.data(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---------------------------------------------------------------- welcome

CBootwireEula::CBootwireEula(HINSTANCE moduleInstance, DialogPings pageViews)
    : DialogBase(moduleInstance), pings(std::move(pageViews)) {}

// The viewer's window goes before the welcome dialog's.
CBootwireEula::~CBootwireEula() { viewer.reset(); }

int CBootwireEula::Run() {
  if (!Create(IDD_WELCOME, IDI_MORVINTA)) return -1;
  RunUntilClosed();
  viewer.reset();
  viewerOpen = false;
  return accepted && !cancelled ? 0 : -1;
}

bool CBootwireEula::TranslateKeyboard(MSG& message) {
  if (viewer && viewer->IsOpen() && viewer->TranslateKeyboard(message)) return true;
  // Enter on the focused Accept presses it, as Space does: the owner-drawn
  // button is no push button, so the dialog would turn Enter into IDOK.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == acceptButton &&
      GetFocus() == acceptButton) {
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_ACCEPT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(acceptButton));
    return true;
  }
  return DialogBase::TranslateKeyboard(message);
}

INT_PTR CBootwireEula::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CentreOnScreen();
      OnInitDialog();
      return TRUE;  // the focus goes to the first tab stop, the language box
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID != IDC_ACCEPT) return FALSE;
      DrawAcceptButton(item);
      return TRUE;
    }
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_TIMER:
      OnForegroundTimer(wParam);
      return TRUE;
    default:
      return FALSE;
  }
}

void CBootwireEula::OnInitDialog() {
  HWND dialog = Window();
  header = GetDlgItem(dialog, IDC_HEADER);
  acceptButton = GetDlgItem(dialog, IDC_ACCEPT);
  // The header and the two lines are painted by the dialog itself, double
  // buffered; their controls only give the places.
  headerArea = ControlRect(dialog, IDC_HEADER);
  headerLineArea = ControlRect(dialog, IDC_HEADER_LINE);
  optionsLineArea = ControlRect(dialog, IDC_OPTIONS_LINE);
  for (int id : {IDC_HEADER, IDC_HEADER_LINE, IDC_OPTIONS_LINE}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  ApplyTexts();

  HWND box = GetDlgItem(dialog, IDC_LANGUAGE);
  SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English"));
  SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Espa\u00f1ol"));
  SendMessageW(box, CB_SETCURSEL, LanguageResources::Get().DefaultLanguageIndex(), 0);

  boldFont.reset(MakeFont(kHeadingPoints, FW_BOLD));
  normalFont.reset(MakeFont(kHeadingPoints, FW_NORMAL));
  CheckDlgButton(dialog, IDC_BROWSING_OPTION, BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_SEARCH_OPTION, BST_UNCHECKED);
  for (int id : {IDC_HEADING, IDC_BROWSING_OPTION, IDC_SEARCH_OPTION}) SetFont(id, boldFont.get());
  for (int id : {IDC_LICENCE_LINK, IDC_OPTIONS_HEADING, IDC_BROWSING_TEXT, IDC_SEARCH_TEXT})
    SetFont(id, normalFont.get());

  // Accept is not the default button: a key pressed as the window appears
  // (or one meant for another window while it comes to the front) must not
  // accept the licence.
  foregroundTimer.Start(dialog, kForegroundTimer, kForegroundPeriodMs);
  pings.Send("/eula-start");
}

void CBootwireEula::ApplyTexts() {
  HWND dialog = Window();
  const LanguageResources& language = LanguageResources::Get();
  title = language.GetText(IDS_TITLE);
  cancelQuestion = language.GetText(IDS_CANCEL_INSTALL_QUESTION);
  SetWindowTextW(dialog, title.c_str());
  language.SetItemText(dialog, IDC_HEADING, IDS_WELCOME_HEADING);
  language.SetItemText(dialog, IDC_LICENCE_LINK, IDS_LICENCE_LINK);
  for (int id : kHiddenOptions) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  language.SetItemText(dialog, IDC_CANCEL, IDS_CANCEL);
  // What a screen reader says: the Accept picture's words, the language box's name.
  language.SetItemText(dialog, IDC_ACCEPT, IDS_ACCEPT_NAME);
  language.SetItemText(dialog, IDC_LANGUAGE_LABEL, IDS_LANGUAGE_LABEL);
  headerPicture = language.LoadPicture(IDP_HEADER, L"PNG");
  acceptPicture = language.LoadPicture(IDP_ACCEPT, L"PNG");
  acceptPressedPicture = language.LoadPicture(IDP_ACCEPT_PRESSED, L"PNG");
  InvalidateRect(dialog, &headerArea, FALSE);
  InvalidateRect(acceptButton, nullptr, FALSE);
}

INT_PTR CBootwireEula::OnCommand(int id, int code, HWND control) {
  if (id == IDC_LANGUAGE) {
    if (code == CBN_SELCHANGE) OnLanguageChange(control);
    return TRUE;
  }
  if (id == IDC_BROWSING_OPTION || id == IDC_SEARCH_OPTION) {
    browsingOption = IsChecked(Window(), IDC_BROWSING_OPTION);
    searchOption = IsChecked(Window(), IDC_SEARCH_OPTION);
    return TRUE;
  }
  if (code != BN_CLICKED) return TRUE;
  // IDOK (Enter with the focus elsewhere) does nothing.
  if (id == IDCANCEL || id == IDC_CANCEL) OnCancel();
  else if (id == IDC_ACCEPT)
    OnAccept();
  return TRUE;
}

INT_PTR CBootwireEula::OnNotify(const NMHDR& notification) {
  if (notification.idFrom == IDC_LICENCE_LINK &&
      (notification.code == NM_CLICK || notification.code == NM_RETURN)) {
    if (!viewerOpen) {
      viewerOpen = true;
      OpenLicenceViewer();
    }
    return TRUE;
  }
  return FALSE;
}

void CBootwireEula::OnLanguageChange(HWND box) {
  const int index = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
  LanguageResources& language = LanguageResources::Get();
  if (!language.SelectLanguage(index)) return;
  ApplyTexts();
  std::string change;
  language.LanguageChangeNarrow(change);
  pings.Send(FormatString("/switch-language/%s", change.c_str()));
}

// The first moments of the dialog: bring it to the front until that has
// succeeded ten times (a failed attempt costs nothing).
void CBootwireEula::OnForegroundTimer(UINT_PTR id) {
  if (id != foregroundTimer.Id() || !foregroundTimer.Running() || foregroundBudget == 0) return;
  // Not in front of the licence viewer or the cancel question.
  if (viewerOpen || asking) return;
  if (SetForegroundWindow(Window()) && --foregroundBudget == 0) foregroundTimer.Stop();
}

void CBootwireEula::OnCancel() {
  asking = true;
  const int answer = Ask(cancelQuestion, title, MB_ICONINFORMATION | MB_YESNO | MB_DEFBUTTON2);
  asking = false;
  if (answer != IDYES) return;
  cancelled = true;
  pings.Send("/eula-cancel");
  Close();
}

void CBootwireEula::OnAccept() {
  if (cancelled || accepted) return;
  std::string code;
  ToNarrow(LanguageResources::Get().CurrentCode(), code);
  pings.Send(FormatString("/eula-accept/%d/%d/%s", browsingOption ? 1 : 0, searchOption ? 1 : 0, code.c_str()));
  accepted = true;
  Close();
}

void CBootwireEula::DrawAcceptButton(const DRAWITEMSTRUCT& item) {
  DrawBuffered(item.hDC, item.rcItem, [this, &item](HDC dc) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawPictureOnFace(dc, (pressed ? acceptPressedPicture : acceptPicture).get(), item.rcItem, PictureScale());
    if ((item.itemState & ODS_FOCUS) == 0 || (item.itemState & ODS_NOFOCUSRECT) != 0) return;
    RECT focus = item.rcItem;
    InflateRect(&focus, -1, -1);
    DrawFocusRect(dc, &focus);
  });
}

// The header and its line in one buffer; the options line, apart from them,
// straight.
void CBootwireEula::OnPaint(HDC dc, const RECT&) {
  RECT buffered;
  UnionRect(&buffered, &headerArea, &headerLineArea);
  DrawBuffered(dc, buffered, [this](HDC target) {
    DrawPictureOnFace(target, headerPicture.get(), headerArea, PictureScale());
    DrawDoubleLine(target, headerLineArea, kHeaderLineColour);
  });
  DrawDoubleLine(dc, optionsLineArea, kOptionsLineColour);
}

void CBootwireEula::OpenLicenceViewer() {
  if (!richText) richText = LoadSystemLibrary(L"msftedit.dll");
  if (!richText) return;
  viewer = std::make_unique<LicenceViewer>(instance, pings, &viewerOpen);
  if (!viewer->Open()) viewer.reset();  // the link stays without effect
  if (!viewer) viewerOpen = true;
}

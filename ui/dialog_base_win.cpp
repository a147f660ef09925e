#include "ui/dialog_base_win.h"

#include <cstdlib>
#include <string_view>

#include "build_settings.h"
#include "platform/debug_trace.h"
#include "ui/dialog_layout.h"
#include "ui/gdi_owners_win.h"

namespace {

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi;
}

RECT ToRect(const LayoutRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
LayoutRect ToLayout(const RECT& r) { return LayoutRect{r.left, r.top, r.right, r.bottom}; }

// child's rectangle in the dialog's client coordinates; a drop-down combo
// box's with its list, which is what its height in the template is.
RECT ChildRect(HWND dialog, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  RECT dropped;
  if (lstrcmpiW(name, L"ComboBox") == 0 &&
      SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)))
    r.bottom = r.top + (dropped.bottom - dropped.top);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

const wchar_t kInstallerWindowMark[] = L"MorvintaSetup.Dialog";

// The derived object is gone by now: the window is detached first, so that
// its last messages get the default handling and never reach HandleMessage.
DialogBase::~DialogBase() {
  HWND last = window;
  if (last == nullptr) return;
  SetWindowLongPtrW(last, GWLP_USERDATA, 0);
  window = nullptr;
  DestroyWindow(last);
}

bool DialogBase::Create(int templateId, int moduleIcon) {
  threadId = GetCurrentThreadId();
  iconId = moduleIcon;
  HWND made = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), nullptr, &DialogBase::Procedure,
                                 reinterpret_cast<LPARAM>(this));
  return made != nullptr && window != nullptr;
}

bool DialogBase::RunUntilClosed() {
  while (window != nullptr) {
    MSG message;
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return false;
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (TranslateKeyboard(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

void DialogBase::Close() {
  if (window != nullptr) DestroyWindow(window);
}

bool DialogBase::TranslateKeyboard(MSG& message) {
  return window != nullptr && IsDialogMessageW(window, &message);
}

void DialogBase::FitLayoutToResolution() {
  const int dpi = ScreenDpi();
  pictureScale = ::PictureScale(dpi);
  RECT units = {0, 0, 400, 800};
  if (!MapDialogRect(window, &units)) return;
  const LayoutScale scale = ScaleForResolution(units.right, units.bottom, dpi);
  if (scale.Identity()) return;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = ToRect(Scaled(ToLayout(ChildRect(window, child)), scale));
    MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  RECT client;
  GetClientRect(window, &client);
  RECT frame = ToRect(Scaled(ToLayout(client), scale));
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogBase::ShowIcon() {
  if (iconId == 0) return;
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(iconId));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void DialogBase::CentreOnScreen(LayoutFraction down) {
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT own;
  GetWindowRect(window, &own);
  const LayoutPoint place = PlaceInWorkArea(ToLayout(work), own.right - own.left, own.bottom - own.top, down);
  SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogBase::SetFont(int control, HFONT font) {
  SendDlgItemMessageW(window, control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

int DialogBase::Ask(const std::wstring& text, const std::wstring& caption, UINT type) {
  return MessageBoxW(window, text.c_str(), caption.c_str(), type);
}

void DialogBase::SetMessageResult(LRESULT value) { SetWindowLongPtrW(window, DWLP_MSGRESULT, value); }

HFONT DialogBase::MakeFont(int points, int weight) const {
  LOGFONTW font = {};
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (dialogFont == nullptr || GetObjectW(dialogFont, sizeof(font), &font) == 0)
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  font.lfHeight = -MulDiv(points, ScreenDpi(), 72);
  font.lfWidth = 0;
  font.lfWeight = weight;
  return CreateFontIndirectW(&font);
}

// Every build is a release build, so the check is ours rather than assert's:
// the test build, which every scenario runs, stops at once on a dialog's
// message handled off its thread; the shipped build leaves it out.
void DialogBase::AssertDialogThread() const {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    if (GetCurrentThreadId() == threadId) return;
    DebugTrace("dialog: a message handled off the dialog's thread");
    std::abort();
  }
}

INT_PTR DialogBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return EraseBackground(reinterpret_cast<HDC>(wParam));
  if (message == WM_PAINT) return Paint();
  return HandleMessage(message, wParam, lParam);
}

INT_PTR DialogBase::EraseBackground(HDC dc) {
  const std::vector<RECT> areas = PaintedAreas();
  if (areas.empty()) return FALSE;
  RECT client;
  GetClientRect(window, &client);
  EraseExcept(dc, client, areas);
  SetMessageResult(TRUE);
  return TRUE;
}

INT_PTR DialogBase::Paint() {
  if (PaintedAreas().empty()) return FALSE;
  PaintScope paint(window);
  OnPaint(paint.Dc(), paint.Area());
  return TRUE;
}

INT_PTR CALLBACK DialogBase::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogBase* self;
  // Also for a window already detached from its object (the destructor's).
  if (message == WM_NCDESTROY) RemovePropW(window, kInstallerWindowMark);
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<DialogBase*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetPropW(window, kInstallerWindowMark, reinterpret_cast<HANDLE>(1));
    self->window = window;
    self->FitLayoutToResolution();
    self->ShowIcon();
  } else {
    self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return FALSE;  // the messages before WM_INITDIALOG (WM_SETFONT)
  self->AssertDialogThread();
  INT_PTR result = self->Dispatch(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window = nullptr;
    self->OnWindowGone();
    return FALSE;
  }
  return result;
}

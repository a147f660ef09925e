#include "tests/ui/layout_check_win.h"

#include "platform/windows_win.h"
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "download/download_ui.h"
#include "platform/text.h"
#include "ui/download_progress.h"
#include "ui/gdi_owners_win.h"
#include "ui/language_resources.h"
#include "ui/resource_ids.h"
#include "ui/time_left.h"

namespace {

// The dialog to check: the first unowned dialog of the process shown, or the
// window titled MORVINTA_PROBE_LAYOUT_WINDOW (the licence viewer).
struct Found {
  DWORD process = GetCurrentProcessId();
  std::wstring title;
  HWND dialog = nullptr;
};

std::wstring WindowTitle(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM data) {
  Found& found = *reinterpret_cast<Found*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  const bool chosen =
      found.title.empty() ? GetWindow(window, GW_OWNER) == nullptr : WindowTitle(window) == found.title;
  if (process == found.process && IsWindowVisible(window) && chosen && lstrcmpW(name, L"#32770") == 0) {
    found.dialog = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

std::wstring WithoutTags(const std::wstring& text) {
  std::wstring plain;
  bool inTag = false;
  for (wchar_t c : text) {
    if (c == L'<') inTag = true;
    if (!inTag) plain += c;
    if (c == L'>') inTag = false;
  }
  return plain;
}

// The size text takes in window's font, wrapped at width (0: one line).
SIZE Needed(HWND window, const std::wstring& text, int width, UINT extra) {
  SIZE size = {0, 0};
  HDC dc = GetDC(window);
  if (dc == nullptr) return size;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  RECT r = {0, 0, width > 0 ? width : 10000, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | extra | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  size.cx = r.right - r.left;
  size.cy = r.bottom - r.top;
  return size;
}

// Room for text in control, and how it is laid out there; false for a
// control that shows no text of its own.
bool Room(HWND control, const std::wstring& cls, SIZE& room, int& wrapWidth, UINT& extra) {
  RECT client;
  GetClientRect(control, &client);
  room = SIZE{client.right, client.bottom};
  wrapWidth = client.right;
  extra = 0;
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
    if ((style & SS_TYPEMASK) > SS_RIGHT) return false;  // pictures, frames
    if (style & SS_NOPREFIX) extra |= DT_NOPREFIX;
    return true;
  }
  if (lstrcmpiW(cls.c_str(), WC_LINK) == 0) return true;
  if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) return false;
    room.cx -= 2 * GetSystemMetrics(SM_CXEDGE) + 2;
    room.cy -= 2 * GetSystemMetrics(SM_CYEDGE);
    wrapWidth = (style & BS_MULTILINE) ? room.cx : 0;
    return true;
  }
  if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0) {
    room.cx -= GetSystemMetrics(SM_CXVSCROLL) + 4;
    room.cy = static_cast<LONG>(SendMessageW(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    wrapWidth = 0;
    return true;
  }
  return false;
}

void CheckTexts(HWND dialog, int& measured, int& faults) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    const std::wstring cls = ClassOf(child);
    const std::wstring text = WithoutTags(TextOf(child));
    SIZE room;
    int wrap;
    UINT extra;
    if (text.empty() || !Room(child, cls, room, wrap, extra)) continue;
    measured += 1;
    const SIZE need = Needed(child, text, wrap, extra);
    if (need.cx <= room.cx && need.cy <= room.cy) continue;
    faults += 1;
    std::printf("cut %d %ls: needs %ldx%ld, has %ldx%ld\n", GetDlgCtrlID(child), cls.c_str(), need.cx, need.cy,
                room.cx, room.cy);
  }
}

// The texts the download dialog's status line can show, each at its longest:
// the fixed ones, 100 %, and the most megabytes a 32-bit count reaches (the
// launch and signature failures go to boxes, not to the line).
std::vector<std::wstring> LongestStatusTexts(const LanguageResources& language) {
  std::vector<std::wstring> texts;
  for (unsigned id :
       {IDS_INITIALIZING, IDS_DOWNLOAD_FAILED, IDS_DOWNLOAD_RETRYING, IDS_NO_TEMP_NAME, IDS_NO_TEMP_FILE,
        IDS_STARTING, IDS_RESUMING, IDS_DISK_ERROR, IDS_VERIFYING, IDS_EXTRACTING})
    texts.push_back(language.GetText(id));
  DownloadTexts formats;
  formats.prefix = language.GetText(IDS_DOWNLOADING);
  formats.percentFormat = language.GetText(IDS_PERCENT_FORMAT);
  formats.megabyteFormat = language.GetText(IDS_MEGABYTE_FORMAT);
  texts.push_back(StatusTextAfter(DownloadStatus::Receiving, 3000000, 3000000, formats, L""));
  texts.push_back(StatusTextAfter(DownloadStatus::Receiving, 0xFFFFFFFFu, 0, formats, L""));
  return texts;
}

// The detail line's longest forms: the longest amount with each kind of time
// left, up to two-digit hours.
std::vector<std::wstring> LongestDetailTexts(const LanguageResources& language) {
  const TimeLeftTexts t = LoadTimeLeftTexts(language);
  std::vector<std::wstring> texts;
  const std::uint64_t almostGiB = (1ull << 30) - 1;  // "1023.9 of 1023.9 MB"
  for (double seconds : {55.0, 60.0, 3540.0, 3600.0, 99.0 * 3600.0})
    texts.push_back(FormatWideString(t.joined.c_str(), AmountText(almostGiB - 1, almostGiB, t).c_str(),
                                     TimeLeftText(seconds, t).c_str()));
  return texts;
}

// Each text the control can show must fit it, not only the one it shows now.
void CheckLongestTexts(HWND dialog, int id, const std::vector<std::wstring>& texts, int& measured, int& faults) {
  HWND control = GetDlgItem(dialog, id);
  SIZE room;
  int wrap;
  UINT extra;
  if (control == nullptr || !Room(control, ClassOf(control), room, wrap, extra)) return;
  for (const std::wstring& text : texts) {
    measured += 1;
    const SIZE need = Needed(control, text, wrap, extra);
    if (need.cx <= room.cx && need.cy <= room.cy) continue;
    faults += 1;
    std::printf("cut %d at its longest \"%ls\": needs %ldx%ld, has %ldx%ld\n", id, text.c_str(), need.cx, need.cy,
                room.cx, room.cy);
  }
}

// A point of a picture area that the picture must cover: not the dialog's
// face. A point that cannot be read is a fault too: it shows nothing.
void CheckCovered(HDC dc, const char* what, int x, int y, int& faults) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), seen = GetPixel(dc, x, y);
  if (seen != CLR_INVALID && seen != face) return;
  faults += 1;
  std::printf("uncovered %s at %d,%d%s\n", what, x, y, seen == CLR_INVALID ? ": unreadable" : "");
}

void CheckPictures(HWND dialog, int& faults) {
  RECT client;
  GetClientRect(dialog, &client);
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return;
  if (GetDlgItem(dialog, IDC_SEPARATOR) != nullptr && GetDlgItem(dialog, IDC_PROGRESS) != nullptr) {
    // The built-in picture is drawn to its area's size; the slide (of one
    // colour, MORVINTA_PROBE_SLIDE_COLOUR, RRGGBB), which replaces it, at
    // its own size times the scale: the check waits for the slide.
    wchar_t hex[16] = {};
    if (GetEnvironmentVariableW(L"MORVINTA_PROBE_SLIDE_COLOUR", hex, 16) > 0) {
      const unsigned long rgb = std::wcstoul(hex, nullptr, 16);
      const COLORREF slide = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      for (int i = 0; i < 100 && GetPixel(dc, 3, 3) != slide; ++i) Sleep(100);
      if (GetPixel(dc, 3, 3) != slide) {
        faults += 1;
        std::printf("uncovered slide: the slide was not shown\n");
      }
    }
    const int bottom = ControlRect(dialog, IDC_SEPARATOR).top - 2;  // the slide above the line under it
    CheckCovered(dc, "slide", 2, bottom, faults);
    CheckCovered(dc, "slide", client.right - 3, bottom, faults);
    CheckCovered(dc, "slide", client.right - 3, 2, faults);
  } else if (GetDlgItem(dialog, IDC_HEADER_LINE) != nullptr) {
    const int bottom = ControlRect(dialog, IDC_HEADER_LINE).top - 2;  // the banner down to its line
    CheckCovered(dc, "banner", 2, bottom, faults);
    CheckCovered(dc, "banner", client.right - 3, bottom, faults);
    CheckCovered(dc, "banner", client.right - 3, 2, faults);
    if (HWND accept = GetDlgItem(dialog, IDC_ACCEPT); accept != nullptr && IsWindowVisible(accept)) {
      const RECT r = ControlRect(dialog, IDC_ACCEPT);
      // The picture is a little smaller than the button at every scale, as
      // at 96 dpi; it must not be much smaller.
      CheckCovered(dc, "accept", r.left + (r.right - r.left) * 95 / 100, (r.top + r.bottom) / 2, faults);
      CheckCovered(dc, "accept", (r.left + r.right) / 2, r.top + (r.bottom - r.top) * 80 / 100, faults);
    }
  }
  ReleaseDC(dialog, dc);
}

// The licence viewer's text fills its window at every resolution (but for
// the template's own dialog unit at the bottom: 2 pixels at 96 dpi).
void CheckViewer(HWND dialog, int& measured, int& faults) {
  if (GetDlgItem(dialog, IDC_LICENCE_TEXT) == nullptr) return;
  measured += 1;
  RECT client;
  GetClientRect(dialog, &client);
  const RECT text = ControlRect(dialog, IDC_LICENCE_TEXT);
  HDC screen = GetDC(nullptr);
  const int gap = MulDiv(2, screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 96);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (text.left <= 1 && text.top <= 1 && client.right - text.right <= gap && client.bottom - text.bottom <= gap)
    return;
  faults += 1;
  std::printf("uncovered licence text: %ld,%ld-%ld,%ld in %ldx%ld\n", text.left, text.top, text.right,
              text.bottom, client.right, client.bottom);
}

void Check() {
  Found found;
  wchar_t title[256] = {};
  if (GetEnvironmentVariableW(L"MORVINTA_PROBE_LAYOUT_WINDOW", title, 256) > 0) found.title = title;
  for (int i = 0; i < 600 && found.dialog == nullptr; ++i) {
    EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
    if (found.dialog == nullptr) Sleep(50);
  }
  if (found.dialog == nullptr) {
    std::printf("layout no dialog\n");
    std::fflush(stdout);
    return;
  }
  // Painted whole before any pixel is read: the redraw returns once the
  // dialog's thread has painted it and its controls.
  RedrawWindow(found.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  int measured = 0, faults = 0;
  CheckTexts(found.dialog, measured, faults);
  CheckPictures(found.dialog, faults);
  CheckViewer(found.dialog, measured, faults);
  const LanguageResources& language = LanguageResources::Get();
  CheckLongestTexts(found.dialog, IDC_STATUS, LongestStatusTexts(language), measured, faults);
  CheckLongestTexts(found.dialog, IDC_DETAIL, LongestDetailTexts(language), measured, faults);
  std::printf("layout done %d %d\n", measured, faults);
  std::fflush(stdout);
}

}  // namespace

LayoutCheck::LayoutCheck() {
  if (GetEnvironmentVariableW(L"MORVINTA_PROBE_LAYOUT", nullptr, 0) > 0) worker = std::thread(&Check);
}

LayoutCheck::~LayoutCheck() {
  if (worker.joinable()) worker.join();
}

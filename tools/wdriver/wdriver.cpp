// wdriver: drives the installer's windows from a second process, for tests.
//
//   wdriver wait TITLE [TIMEOUT_MS]           a visible unowned window titled TITLE; prints its handle
//   wdriver wait-class CLASS [TIMEOUT_MS]     the same by window class
//   wdriver text TITLE ID                     prints the text of control ID (0: the window's own)
//   wdriver visible TITLE ID                  prints 1 when control ID is visible, else 0
//   wdriver click TITLE ID                    presses button ID (posted, so a modal box may open)
//   wdriver command TITLE ID                  posts WM_COMMAND with ID
//   wdriver close TITLE                       posts WM_CLOSE to the window
//   wdriver link TITLE ID                     clicks the middle of control ID (a SysLink)
//   wdriver msgbox CAPTION [TIMEOUT_MS]       waits for a message box; prints its text
//   wdriver boxgone CAPTION [TIMEOUT_MS]      waits until no such message box is visible
//   wdriver answer CAPTION yes|no|ok|cancel   presses that button of the message box
//   wdriver boxfocus CAPTION [TIMEOUT_MS]     waits for a message box; prints its focused button
//                                             (yes, no, ok, cancel or the control's id)
//   wdriver gone TITLE [TIMEOUT_MS]           waits until no such window is visible
//   wdriver count TITLE                       prints how many such windows are visible
//   wdriver shot TITLE|- OUT.png              saves a window (or, with -, the screen) as PNG
//   wdriver watch TITLE ID MS                 waits for the window, then prints each new text of
//                                             control ID (checked every 10 ms) for MS milliseconds
//   wdriver select TITLE ID INDEX             chooses entry INDEX of combo box ID as a user does
//                                             (CBN_SELCHANGE follows)
//   wdriver key TITLE return|space|escape|tab|alt-f4
//                                             a key pressed on the window's focused control
//   wdriver place TITLE                       prints how far the window's centre is from the work
//                                             area's centre ("DX DY" in pixels)
//   wdriver corner TITLE                      prints the window's top left corner from the work
//                                             area's and the room the window leaves free in it
//                                             ("X Y FREE_X FREE_Y" in pixels)
//   wdriver size TITLE                        prints the window's client area ("WIDTH HEIGHT")
//   wdriver front TITLE [TIMEOUT_MS]          waits until the window is the foreground window
//   wdriver until TITLE ID TEXT [TIMEOUT_MS]  waits until control ID of the window shows TEXT
//   wdriver module TITLE NAME                 prints the path from which the window's process
//                                             loaded the library NAME (1 when it has none)
//   wdriver answers TITLE MS                  for MS milliseconds or until the window is gone,
//                                             sends it a message every 20 ms; prints the longest
//                                             wait for its answer and the number sent ("MS N");
//                                             a wait is cut off at 10 s
//
// Texts are printed as UTF-8. Exit code 0 on success, 1 on a time-out or a
// missing window/control, 2 on bad usage.
#include "platform/windows_win.h"
#include <gdiplus.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDefaultTimeout = 20000;
constexpr int kMessageBoxTextId = 0xFFFF;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], n);
  return out;
}

std::wstring TextOf(HWND window) {
  // WM_GETTEXT, because GetWindowText does not read another process's
  // rich-text control.
  LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  return std::wstring(buffer.data());
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

struct Search {
  std::wstring title;
  std::wstring windowClass;
  bool wantMessageBox = false;
  bool countAll = false;  // go on after a match, counting
  HWND found = nullptr;
  int count = 0;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (s->wantMessageBox) {
    // A message box is a dialog-class window with the static text control.
    if (ClassOf(window) != L"#32770" || !GetDlgItem(window, kMessageBoxTextId)) return TRUE;
    if (!s->title.empty() && TextOf(window) != s->title) return TRUE;
  } else {
    // The installer's dialogs are unowned; a message box with the same
    // caption is owned and higher in z-order.
    if (GetWindow(window, GW_OWNER)) return TRUE;
    if (!s->windowClass.empty() && ClassOf(window) != s->windowClass) return TRUE;
    if (!s->title.empty() && TextOf(window) != s->title) return TRUE;
  }
  s->found = window;
  ++s->count;
  return s->countAll ? TRUE : FALSE;
}

HWND Find(Search s) {
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitFor(const Search& s, DWORD timeout) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND w = Find(s)) return w;
    if (GetTickCount() - start > timeout) return nullptr;
    Sleep(50);
  }
}

HWND WindowByTitle(const char* title, DWORD timeout = kDefaultTimeout) {
  Search s;
  s.title = Wide(title);
  return WaitFor(s, timeout);
}

HWND Control(HWND window, const char* id) {
  int n = atoi(id);
  return n == 0 ? window : GetDlgItem(window, n);
}

void Print(const std::wstring& text) {
  std::string utf8 = Utf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
}

int Fail(const char* what, const char* name) {
  std::fprintf(stderr, "wdriver: %s: %s\n", what, name);
  return 1;
}

DWORD TimeoutArg(int argc, char** argv, int index) {
  return argc > index ? static_cast<DWORD>(strtoul(argv[index], nullptr, 10)) : kDefaultTimeout;
}

int PressButton(HWND box, const char* which) {
  int id = 0;
  if (!strcmp(which, "yes")) id = IDYES;
  else if (!strcmp(which, "no")) id = IDNO;
  else if (!strcmp(which, "ok")) id = IDOK;
  else if (!strcmp(which, "cancel")) id = IDCANCEL;
  HWND button = GetDlgItem(box, id);
  if (!button) return Fail("no such button", which);
  PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

// GDI+ owned for the duration of one screenshot.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (ok) Gdiplus::GdiplusShutdown(token);
  }
  bool ok = false;

 private:
  ULONG_PTR token = 0;
};

bool PngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

class ScreenDc {
 public:
  ScreenDc() : dc(GetDC(nullptr)) {}
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
  HDC dc;
};

class MemoryBitmap {
 public:
  MemoryBitmap(HDC screen, int width, int height)
      : dc(CreateCompatibleDC(screen)), bitmap(CreateCompatibleBitmap(screen, width, height)) {
    old = SelectObject(dc, bitmap);
  }
  ~MemoryBitmap() {
    Deselect();
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // GDI+ may read the bitmap only when no device context holds it.
  void Deselect() {
    if (old) SelectObject(dc, old);
    old = nullptr;
  }
  HDC dc;
  HBITMAP bitmap;

 private:
  HGDIOBJ old = nullptr;
};

int Screenshot(const char* title, const char* path) {
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (strcmp(title, "-") != 0) {
    HWND window = WindowByTitle(title);
    if (!window) return Fail("no window", title);
    GetWindowRect(window, &area);
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return Fail("empty window", title);
  GdiplusSession gdiplus;
  CLSID png;
  if (!gdiplus.ok || !PngEncoder(png)) return Fail("no PNG encoder", path);
  ScreenDc screen;
  MemoryBitmap memory(screen.dc, width, height);
  BitBlt(memory.dc, 0, 0, width, height, screen.dc, area.left, area.top, SRCCOPY);
  memory.Deselect();
  Gdiplus::Bitmap image(memory.bitmap, nullptr);
  if (image.Save(Wide(path).c_str(), &png, nullptr) != Gdiplus::Ok) return Fail("cannot save", path);
  return 0;
}

// A dialog titled title, found without sending it a message and checked
// every millisecond, so that a watch begins as soon as it is shown.
HWND QuickWait(const char* title, DWORD timeout) {
  const std::wstring wanted = Wide(title);
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowW(L"#32770", wanted.c_str());
    if (w != nullptr && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == nullptr) return w;
    if (GetTickCount() - start > timeout) return nullptr;
    Sleep(1);
  }
}

// Prints the control's text each time it differs from the last one printed.
int Watch(HWND window, const char* id, DWORD duration) {
  std::wstring last;
  bool first = true;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start <= duration && IsWindow(window)) {
    HWND control = Control(window, id);
    if (control == nullptr) return Fail("no control", id);
    std::wstring now = TextOf(control);
    if (first || now != last) {
      Print(now);
      std::fflush(stdout);
      last = now;
      first = false;
    }
    Sleep(10);
  }
  return 0;
}

// Until the control shows text (checked every 10 ms) or the time is up.
int Until(const char* title, const char* id, const char* text, DWORD timeout) {
  const std::wstring wanted = Wide(text);
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = WindowByTitle(title, 0);
    HWND control = window != nullptr ? Control(window, id) : nullptr;
    if (control != nullptr && TextOf(control) == wanted) return 0;
    if (GetTickCount() - start > timeout) return Fail("not shown in time", text);
    Sleep(10);
  }
}

// The window that has the keyboard focus in window's thread.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || info.hwndFocus == nullptr) return window;
  return info.hwndFocus;
}

// The name of the message box's focused button, as "answer" takes it.
std::string FocusedButton(HWND box) {
  const int id = GetDlgCtrlID(FocusOf(box));
  switch (id) {
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    default:
      return std::to_string(id);
  }
}

int PressKey(HWND window, const char* name) {
  HWND target = FocusOf(window);
  if (!strcmp(name, "alt-f4")) {
    const LPARAM altDown = static_cast<LPARAM>(1u | (1u << 29));  // repeat 1, context code: Alt held
    PostMessageW(target, WM_SYSKEYDOWN, VK_F4, altDown);
    PostMessageW(target, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(1u | (1u << 29) | (3u << 30)));
    return 0;
  }
  WPARAM key = 0;
  if (!strcmp(name, "return")) key = VK_RETURN;
  else if (!strcmp(name, "escape")) key = VK_ESCAPE;
  else if (!strcmp(name, "tab")) key = VK_TAB;
  else if (!strcmp(name, "space"))
    key = VK_SPACE;
  else return Fail("no such key", name);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(1u | (3u << 30)));
  return 0;
}

// The path of the library name in the process of window, or "".
std::wstring ModulePath(HWND window, const wchar_t* name) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
  if (snapshot == INVALID_HANDLE_VALUE) return std::wstring();
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  std::wstring path;
  for (BOOL more = Module32FirstW(snapshot, &entry); more && path.empty(); more = Module32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szModule, name) == 0) path = entry.szExePath;
  CloseHandle(snapshot);
  return path;
}

// The window's place in the work area: its centre's distance from the work
// area's ("place"), or its top left corner and the room it leaves free
// ("corner").
int PrintPlace(const char* title, bool corner) {
  HWND window = WindowByTitle(title);
  if (!window) return Fail("no window", title);
  RECT own, work;
  GetWindowRect(window, &own);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (corner)
    std::printf("%ld %ld %ld %ld\n", own.left - work.left, own.top - work.top,
                (work.right - work.left) - (own.right - own.left),
                (work.bottom - work.top) - (own.bottom - own.top));
  else
    std::printf("%ld %ld\n", (own.left + own.right) / 2 - (work.left + work.right) / 2,
                (own.top + own.bottom) / 2 - (work.top + work.bottom) / 2);
  return 0;
}

// How long the window's thread takes to answer, at most: a thread busy in
// a handler (a paint that decodes, say) answers late or not at all.
int PrintAnswers(const char* title, DWORD duration) {
  HWND window = WindowByTitle(title);
  if (!window) return Fail("no window", title);
  DWORD longest = 0, start = GetTickCount();
  int sent = 0;
  while (IsWindow(window) && GetTickCount() - start < duration) {
    DWORD_PTR answer = 0;
    const DWORD asked = GetTickCount();
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer) == 0 && IsWindow(window))
      longest = 10000;
    longest = std::max(longest, GetTickCount() - asked);
    ++sent;
    Sleep(20);
  }
  std::printf("%lu %d\n", static_cast<unsigned long>(longest), sent);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: wdriver "
               "wait|wait-class|text|visible|click|command|close|link|msgbox|boxgone|answer|boxfocus|gone|count|"
               "shot|watch|select|key|place|corner|size|front|until|module|answers "
               "...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string verb = argv[1];
  if (verb == "wait" || verb == "wait-class") {
    Search s;
    (verb == "wait" ? s.title : s.windowClass) = Wide(argv[2]);
    HWND w = WaitFor(s, TimeoutArg(argc, argv, 3));
    if (!w) return Fail("no window", argv[2]);
    std::printf("%p\n", static_cast<void*>(w));
    return 0;
  }
  if (verb == "count") {
    Search s;
    s.title = Wide(argv[2]);
    s.countAll = true;
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    std::printf("%d\n", s.count);
    return 0;
  }
  if (verb == "gone" || verb == "boxgone") {
    Search s;
    s.title = Wide(argv[2]);
    s.wantMessageBox = verb == "boxgone";
    DWORD timeout = TimeoutArg(argc, argv, 3), start = GetTickCount();
    while (Find(s)) {
      if (GetTickCount() - start > timeout) return Fail("still there", argv[2]);
      Sleep(50);
    }
    return 0;
  }
  if (verb == "msgbox" || verb == "answer" || verb == "boxfocus") {
    if (verb == "answer" && argc < 4) return Usage();
    Search s;
    s.title = Wide(argv[2]);
    s.wantMessageBox = true;
    HWND box = WaitFor(s, verb != "answer" ? TimeoutArg(argc, argv, 3) : kDefaultTimeout);
    if (!box) return Fail("no message box", argv[2]);
    if (verb == "answer") return PressButton(box, argv[3]);
    if (verb == "boxfocus") {
      std::printf("%s\n", FocusedButton(box).c_str());
      return 0;
    }
    Print(TextOf(GetDlgItem(box, kMessageBoxTextId)));
    return 0;
  }
  if (verb == "place" || verb == "corner") return PrintPlace(argv[2], verb == "corner");
  if (verb == "size") {
    HWND window = WindowByTitle(argv[2]);
    if (!window) return Fail("no window", argv[2]);
    RECT client;
    GetClientRect(window, &client);
    std::printf("%ld %ld\n", client.right - client.left, client.bottom - client.top);
    return 0;
  }
  if (verb == "front") {
    HWND window = WindowByTitle(argv[2]);
    if (!window) return Fail("no window", argv[2]);
    DWORD timeout = TimeoutArg(argc, argv, 3), start = GetTickCount();
    while (GetForegroundWindow() != window) {
      if (GetTickCount() - start > timeout) return Fail("not in front", argv[2]);
      Sleep(20);
    }
    return 0;
  }
  if (verb == "answers") {
    if (argc < 4) return Usage();
    return PrintAnswers(argv[2], static_cast<DWORD>(strtoul(argv[3], nullptr, 10)));
  }
  if (verb == "close") {
    HWND window = WindowByTitle(argv[2]);
    if (!window) return Fail("no window", argv[2]);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  if (verb == "shot") {
    if (argc < 4) return Usage();
    return Screenshot(argv[2], argv[3]);
  }
  if (argc < 4) return Usage();
  if (verb == "watch") {
    if (argc < 5) return Usage();
    HWND shown = QuickWait(argv[2], kDefaultTimeout);
    if (!shown) return Fail("no window", argv[2]);
    return Watch(shown, argv[3], static_cast<DWORD>(strtoul(argv[4], nullptr, 10)));
  }
  if (verb == "until") {
    if (argc < 5) return Usage();
    return Until(argv[2], argv[3], argv[4], TimeoutArg(argc, argv, 5));
  }
  HWND window = WindowByTitle(argv[2]);
  if (!window) return Fail("no window", argv[2]);
  if (verb == "key") return PressKey(window, argv[3]);
  if (verb == "module") {
    const std::wstring path = ModulePath(window, Wide(argv[3]).c_str());
    if (path.empty()) return Fail("no such library loaded", argv[3]);
    Print(path);
    return 0;
  }
  HWND control = Control(window, argv[3]);
  if (!control && verb != "command") return Fail("no control", argv[3]);
  if (verb == "text") {
    Print(TextOf(control));
  } else if (verb == "visible") {
    std::printf("%d\n", IsWindowVisible(control) ? 1 : 0);
  } else if (verb == "click") {
    PostMessageW(control, BM_CLICK, 0, 0);
  } else if (verb == "command") {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), BN_CLICKED), reinterpret_cast<LPARAM>(control));
  } else if (verb == "select") {
    if (argc < 5) return Usage();
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(atoi(argv[4])), 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  } else if (verb == "link") {
    RECT r;
    GetClientRect(control, &r);
    LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(control, WM_LBUTTONUP, 0, at);
  } else {
    return Usage();
  }
  return 0;
}

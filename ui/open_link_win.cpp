#include "ui/open_link_win.h"

#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "build_settings.h"
#include "platform/debug_trace.h"
#include "platform/process_token_win.h"
#include "platform/text.h"
#include "platform/unique_resource.h"
#include "ui/language_resources.h"
#include "ui/link_route.h"
#include "ui/resource_ids.h"

namespace {

template <class T>
void ReleaseComObject(T* object) {
  object->Release();
}
template <class T>
using ComRef = UniqueResource<T*, &ReleaseComObject<T>>;
using UniqueBstr = UniqueResource<BSTR, &SysFreeString>;

// COM on this thread for as long as the object lives (a thread that has it
// already keeps it).
class ComApartment {
 public:
  ComApartment() : started(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(started)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT started;
};

template <class T>
void** Out(ComRef<T>& ref) {
  return reinterpret_cast<void**>(ref.put());
}

// The desktop's folder view: the shell window list's desktop entry, its
// top-level browser and that browser's active view.
ComRef<IShellView> DesktopView() {
  ComRef<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, Out(windows))))
    return {};
  VARIANT location, root;
  VariantInit(&location);
  VariantInit(&root);
  long desktopWindow = 0;
  ComRef<IDispatch> desktop;
  if (windows.get()->FindWindowSW(&location, &root, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                                  reinterpret_cast<IDispatch**>(desktop.put())) != S_OK ||
      !desktop)
    return {};
  ComRef<IServiceProvider> services;
  ComRef<IShellBrowser> browser;
  ComRef<IShellView> view;
  if (FAILED(desktop.get()->QueryInterface(IID_IServiceProvider, Out(services))) ||
      FAILED(services.get()->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, Out(browser))) ||
      FAILED(browser.get()->QueryActiveShellView(view.put())))
    return {};
  return view;
}

// The shell's automation object behind the desktop's view.
ComRef<IShellDispatch2> DesktopShellDispatch() {
  ComRef<IShellView> view = DesktopView();
  if (!view) return {};
  ComRef<IDispatch> background, application;
  ComRef<IShellFolderViewDual> folderView;
  ComRef<IShellDispatch2> shell;
  if (FAILED(view.get()->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, Out(background))) ||
      FAILED(background.get()->QueryInterface(IID_IShellFolderViewDual, Out(folderView))) ||
      FAILED(folderView.get()->get_Application(application.put())) || !application ||
      FAILED(application.get()->QueryInterface(IID_IShellDispatch2, Out(shell))))
    return {};
  return shell;
}

// The test build only: MORVINTA_TEST_NO_USER_SHELL=1 makes the desktop's
// shell unreachable, so that the tests reach the copy box under Wine.
bool UserShellHiddenForTest() {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    char value[2] = {};
    return GetEnvironmentVariableA("MORVINTA_TEST_NO_USER_SHELL", value, 2) == 1 && value[0] == '1';
  }
  return false;
}

INT_PTR CALLBACK CopyBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const LanguageResources& language = LanguageResources::Get();
    SetWindowTextW(box, language.GetText(IDS_TITLE).c_str());
    language.SetItemText(box, IDC_LINK_TEXT, IDS_LINK_COPY);
    language.SetItemText(box, IDOK, IDS_CLOSE);
    SetDlgItemTextW(box, IDC_LINK_ADDRESS, reinterpret_cast<const wchar_t*>(lParam));
    HWND address = GetDlgItem(box, IDC_LINK_ADDRESS);
    SetFocus(address);
    SendMessageW(address, EM_SETSEL, 0, -1);
    return FALSE;  // the focus was set
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(box, 0);
    return TRUE;
  }
  return FALSE;
}

void ShowCopyBox(HWND owner, const std::wstring& address) {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LINK_BOX), owner, &CopyBoxProcedure,
                  reinterpret_cast<LPARAM>(address.c_str()));
}

}  // namespace

bool OpenThroughUserShell(const std::wstring& address) {
  if (UserShellHiddenForTest()) return false;
  const ComApartment apartment;
  ComRef<IShellDispatch2> shell = DesktopShellDispatch();
  if (!shell) return false;
  const UniqueBstr file(SysAllocString(address.c_str()));
  if (!file) return false;
  VARIANT none, show;
  VariantInit(&none);
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return SUCCEEDED(shell.get()->ShellExecute(file.get(), none, none, none, show));
}

void OpenAddressForUser(HWND owner, const std::wstring& address) {
  LinkFacts facts;
  facts.windowsMajor = WindowsMajorVersion();
  facts.elevated = IsCurrentProcessElevated().value_or(true);
  const DWORD asked = GetTickCount();
  if (CrossesElevation(facts)) facts.userShellTookIt = OpenThroughUserShell(address);
  const DWORD answered = GetTickCount();
  const LinkRoute route = ChooseLinkRoute(facts);
  std::string narrow;
  ToNarrow(address, narrow);
  DebugTrace("link: " + narrow + " by " + LinkRouteName(route));
  if (CrossesElevation(facts))
    DebugTrace("link: the desktop's shell answered in " + std::to_string(answered - asked) + " ms");
  if (route == LinkRoute::kDirect)
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  else if (route == LinkRoute::kCopyBox)
    ShowCopyBox(owner, address);
}

#include "ui/worker_box_win.h"

#include <cwchar>
#include <string_view>

#include "build_settings.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "platform/unique_resource.h"

namespace {

using UniqueHook = UniqueResource<HHOOK, &UnhookWindowsHookEx>;

// The state of the box this thread is about to show, for its hook.
thread_local const DownloadDialogState* boxState = nullptr;

bool IsMessageBox(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return wcscmp(name, L"#32770") == 0;
}

LRESULT CALLBACK CloseBoxIfStopping(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && boxState && IsMessageBox(box) && boxState->Stopping()) {
    PostMessageW(box, WM_CLOSE, 0, 0);
    CallSwallowing("CloseBoxIfStopping",
                   [] { DebugTrace("worker box: closed as it appeared, the window is closing"); });
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// This thread's box hook, while a worker's box is shown.
class BoxHook {
 public:
  explicit BoxHook(const DownloadDialogState& shared) {
    boxState = &shared;
    hook.reset(SetWindowsHookExW(WH_CBT, &CloseBoxIfStopping, nullptr, GetCurrentThreadId()));
  }
  ~BoxHook() {
    hook.reset();
    boxState = nullptr;
  }
  BoxHook(const BoxHook&) = delete;
  BoxHook& operator=(const BoxHook&) = delete;

 private:
  UniqueHook hook;
};

// The test build only: MORVINTA_TEST_HOLD_BOX=1 holds a worker's box, once
// begun, until the window has begun to close, so that the tests reach a
// close that comes before the box's window exists.
void HoldBoxTestSwitch(const DownloadDialogState& state, HWND owner) {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    char value[2] = {};
    if (GetEnvironmentVariableA("MORVINTA_TEST_HOLD_BOX", value, 2) != 1 || value[0] != '1') return;
    DebugTrace("worker box: held until the window closes (test switch)");
    for (int i = 0; i < 3000 && !(state.Stopping() && !IsWindowVisible(owner)); ++i) Sleep(10);
  }
}

// A worker's message box that is still up when the window closes.
BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
  if (IsMessageBox(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

BOOL CALLBACK EndBoxOwnedBy(HWND box, LPARAM owner) {
  if (IsMessageBox(box) && GetWindow(box, GW_OWNER) == reinterpret_cast<HWND>(owner)) EndDialog(box, IDNO);
  return TRUE;
}

}  // namespace

int ShowWorkerBox(DownloadDialogState& state, HWND owner, const std::wstring& text, const std::wstring& caption,
                  UINT type) {
  if (!state.BeginBox(GetCurrentThreadId())) return 0;
  const BoxHook hook(state);
  HoldBoxTestSwitch(state, owner);
  const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  state.EndBox();
  return answer;
}

void StopWorkerBoxes(DownloadDialogState& state) {
  const std::uint32_t boxUp = state.MarkStopping();
  if (boxUp != 0) EnumThreadWindows(boxUp, &CloseMessageBox, 0);
}

void EndOwnedBox(HWND owner) {
  EnumThreadWindows(GetCurrentThreadId(), &EndBoxOwnedBy, reinterpret_cast<LPARAM>(owner));
}

// A program of the user that takes the single-instance objects under the
// names the installer used before the private namespace (its mutex, held,
// and its "installing" event) and, with "window", shows a window that
// carries the installer's marker and its title. Prints "ready" once they
// exist; ends when its window is closed, or after two minutes.
// For tests/wine/squatter.sh.
#include "platform/windows_win.h"

#include <cstdio>
#include <string>

#include "build_settings.h"

namespace {

constexpr UINT kLifetimeMs = 120000;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_TIMER) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MarkedWindow() {
  WNDCLASSW type = {};
  type.lpfnWndProc = &Procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"MorvintaSquatter";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, type.lpszClassName, L"Morvinta Installer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                10, 10, 300, 200, nullptr, nullptr, type.hInstance, nullptr);
  if (window != nullptr) SetPropW(window, L"MorvintaSetup.Dialog", reinterpret_cast<HANDLE>(1));
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  const std::wstring name = std::wstring(L"Local\\MorvintaSetup-") + settings::kUpgradeCode;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, (name + L"-installing").c_str());
  if (mutex == nullptr || event == nullptr) return 1;
  HWND window = nullptr;
  if (argc > 1 && std::string(argv[1]) == "window" && (window = MarkedWindow()) == nullptr) return 1;
  SetTimer(window, 1, kLifetimeMs, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageW(&message);
  }
  CloseHandle(event);
  CloseHandle(mutex);
  return 0;
}

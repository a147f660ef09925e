// A window of the main thread that, as it closes, stops a worker that needs
// the main thread to handle a sent message before it can end. Run by
// tests/wine/thread.sh:
//   thread_stop_probe box       the worker is in a message box owned by the window
//                               when the window closes (WM_CLOSE stops the worker,
//                               then destroys the window; answer the box: caption
//                               "Thread probe")
//   thread_stop_probe box-late  the worker shows that box only once the window's
//                               destruction has begun (WM_DESTROY stops it)
//   thread_stop_probe send      the worker is inside SendMessage to the window
// Prints "stopping" as the stop begins, then what it saw; exit code 0 when Stop returned after the worker had ended,
// the sent message was answered and no posted message ran during the stop.
#include "platform/windows_win.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/thread.h"

namespace {

constexpr UINT kSentToWindow = WM_APP;
constexpr UINT kPostedToWindow = WM_APP + 1;
constexpr LRESULT kAnswer = 42;
const wchar_t kBoxCaption[] = L"Thread probe";

enum class Mode { Box, BoxLate, Send };

class Worker : public Thread {
 public:
  Worker(Mode probeMode, HWND ownerWindow) : mode(probeMode), owner(ownerWindow) {}
  ~Worker() override { Stop(); }

  std::atomic<bool> aboutToSend{false};
  std::atomic<bool> go{false};  // the window's destruction has begun
  std::atomic<bool> ended{false};
  std::atomic<DWORD> endTick{0};
  std::atomic<LRESULT> answer{0};

 protected:
  std::int32_t Run() override {
    if (mode != Mode::Box) {
      aboutToSend = true;
      while (!go) Sleep(1);
    }
    if (mode == Mode::Send) {
      answer = SendMessageW(owner, kSentToWindow, 0, 0);
    } else {
      MessageBoxW(owner, L"Answer me while my owner is destroyed.", kBoxCaption, MB_OK);
    }
    endTick = GetTickCount();
    ended = true;
    return 0;
  }

 private:
  const Mode mode;
  const HWND owner;
};

struct Probe {
  Worker* worker = nullptr;
  int postedHandled = 0;
  int postedDuringStop = 0;
  bool stopped = false;
  DWORD stopReturnTick = 0;
} probe;

void StopWorker() {
  if (probe.stopped) return;
  const int postedBefore = probe.postedHandled;
  probe.worker->go = true;
  std::printf("stopping\n");  // for the script: the box may be answered from now on
  std::fflush(stdout);
  probe.worker->Stop();
  probe.stopReturnTick = GetTickCount();
  probe.postedDuringStop = probe.postedHandled - postedBefore;
  probe.stopped = true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSentToWindow:
      return kAnswer;
    case kPostedToWindow:
      ++probe.postedHandled;
      return 0;
    case WM_CLOSE:
      StopWorker();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      StopWorker();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND CreateOwner() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"MorvintaThreadProbe";
  if (!RegisterClassW(&windowClass)) return nullptr;
  return CreateWindowExW(0, windowClass.lpszClassName, L"Thread probe owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         100, 100, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Handles this thread's messages until ready() holds or the limit passes.
template <class Predicate>
bool PumpUntil(Predicate ready, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (!ready()) {
    if (GetTickCount() - start > limitMs) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  return true;
}

bool BoxIsUp() {
  HWND box = FindWindowW(L"#32770", kBoxCaption);
  return box != nullptr && IsWindowVisible(box);
}

bool ParseMode(const char* text, Mode& mode) {
  if (std::strcmp(text, "box") == 0) mode = Mode::Box;
  else if (std::strcmp(text, "box-late") == 0) mode = Mode::BoxLate;
  else if (std::strcmp(text, "send") == 0) mode = Mode::Send;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode;
  if (argc != 2 || !ParseMode(argv[1], mode)) {
    std::fprintf(stderr, "usage: thread_stop_probe box|box-late|send\n");
    return 2;
  }
  HWND window = CreateOwner();
  if (window == nullptr) return 3;
  Worker worker(mode, window);
  probe.worker = &worker;
  if (worker.Start() != 0) return 4;

  if (mode == Mode::Box && !PumpUntil(BoxIsUp, 20000)) return 5;
  if (mode != Mode::Box && !PumpUntil([&] { return worker.aboutToSend.load(); }, 20000)) return 5;
  // Queued now, so that a stop that ran posted messages would show it.
  PostMessageW(window, kPostedToWindow, 0, 0);
  if (mode == Mode::Box) SendMessageW(window, WM_CLOSE, 0, 0);
  else DestroyWindow(window);

  const bool answered = mode != Mode::Send || worker.answer == kAnswer;
  std::printf("stopped=%d ended=%d answered=%d posted-during-stop=%d stop-after-end-ms=%ld\n", probe.stopped,
              worker.ended.load(), answered, probe.postedDuringStop,
              static_cast<long>(probe.stopReturnTick - worker.endTick));
  std::fflush(stdout);
  return probe.stopped && worker.ended && answered && probe.postedDuringStop == 0 ? 0 : 1;
}

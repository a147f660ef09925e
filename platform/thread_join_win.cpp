#include "platform/thread_join.h"

#include "platform/windows_win.h"

#include <pthread.h>

namespace {

// Handles the messages sent to this thread that are waiting now; leaves
// everything else in the queue.
void HandleSentMessages() {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

void JoinWorker(std::thread& worker) {
  HANDLE handle = pthread_gethandle(worker.native_handle());
  while (handle != nullptr) {
    // MWMO_INPUTAVAILABLE: also wake for a sent message that was already
    // waiting before the call.
    DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + 1) break;  // the worker ended, or the wait failed: join
    HandleSentMessages();
  }
  worker.join();
}

#include "platform/thread.h"

#include <chrono>
#include <future>
#include <system_error>

#include "platform/thread_join.h"

thread_local const Thread* Thread::current = nullptr;

Thread::~Thread() { Stop(); }

Result Thread::Start() {
  if (running.load()) return result::kThreadNotStarted;
  if (worker.joinable()) Stop();

  // A delete-when-done object may be gone as soon as its worker runs: decide
  // everything about it before the worker exists.
  const bool selfDeleting = deleteWhenDone;
  stopRequested.store(false);
  exitCode.store(0);
  running.store(true);
  std::promise<void> letGo;
  std::thread created;
  try {
    created = std::thread(&Thread::Entry, this, letGo.get_future());
  } catch (const std::system_error&) {
    running.store(false);
    if (selfDeleting) delete this;
    return result::kThreadNotStarted;
  }
  if (selfDeleting) {
    created.detach();
  } else {
    threadId = created.get_id();
    worker = std::move(created);
  }
  letGo.set_value();
  return result::kOk;
}

// The worker begins only once its creator has let go of the thread. A
// detached thread must not end before it is detached: the thread runtime
// (winpthreads) then frees the thread's record in detach while the ending
// thread's exit callback still writes to it, and the next thread created is
// given that record; under load, one in some thousands of such workers hung.
void Thread::Entry(Thread* self, std::future<void> released) {
  released.wait();
  if (!self->running.load()) return;
  current = self;
  std::int32_t code = self->Run();
  current = nullptr;
  const bool selfDeleting = self->deleteWhenDone;
  self->exitCode.store(static_cast<std::uint32_t>(code));
  self->running.store(false);
  if (selfDeleting) delete self;
}

void Thread::RequestStop() {
  {
    std::lock_guard<std::mutex> guard(stopMutex);
    stopRequested.store(true);
  }
  stopSignal.notify_all();
  OnStopRequested();
}

// The worker itself is told apart by the thread it runs on, not by the worker
// member: the owner writes that member in Start while the worker may already
// run.
Result Thread::Stop() {
  if (IsOwnWorker()) {
    RequestStop();
    return result::kOk;
  }
  if (!worker.joinable()) {
    running.store(false);
    return result::kOk;
  }
  RequestStop();
  JoinWorker(worker);
  running.store(false);
  return result::kOk;
}

bool Thread::SleepUnlessStopped(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(stopMutex);
  return stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return stopRequested.load(); });
}

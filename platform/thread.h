// Base class of every background worker: the object carries its own worker
// thread and the derived class supplies its body by overriding Run.
//
// Workers are stopped cooperatively. RequestStop raises a flag that the worker
// sees (StopRequested, and SleepUnlessStopped wakes on it); Stop raises it and
// then waits until the worker has left its entry routine, so once Stop returns
// the worker can have no further effect. A thread is never ended forcibly: one
// ended inside the heap, a transfer or while holding a lock leaves that lock
// held and the process hangs later.
//
// An owner whose worker's callbacks take one of the owner's locks must not hold
// that lock while it waits in Stop: request the stop, mark itself as stopping
// under the lock, release it, then Stop. The callbacks check the mark under
// the lock.
//
// Waiting between the dialogs' thread and the workers. A worker may send to a
// window of the dialogs' thread (SendMessage, or a message box owned by one of
// its windows, which disables and enables the owner by sent messages); it then
// waits until that thread handles the message. So:
// - The dialogs' thread waits for a worker only through Stop, which keeps
//   handling sent messages while it waits (JoinWorker), also from a window's
//   WM_DESTROY. Every other wait of that thread on a worker (a lock the worker
//   holds while it sends, a condition it signals, the final wait for pings) is
//   bounded in time, or must not be entered while the worker can send.
// - A worker never holds a lock while it sends to a window or shows a box, and
//   never waits for a thread that may be waiting in its Stop. Its own pauses
//   (between attempts, between signature checks, while an installer runs) go
//   through SleepUnlessStopped or are otherwise woken by the stop request, so
//   Stop waits at most for the call the worker is in.
// - A worker that must post to a window after its owner may have gone posts
//   (PostMessage fails on a destroyed window); it does not send.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>

#include "platform/result.h"

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Stops the worker. A derived class whose Run uses its own members must
  // call Stop in its own destructor, before those members go away.
  virtual ~Thread();

  // 0 when a worker was created; kThreadNotStarted when one is already running
  // or none could be created (a delete-when-done object is then deleted).
  Result Start();
  // Asks the worker to end and waits until it has; releases the worker. Always
  // 0; safe when there is no worker. Called from the worker itself it only
  // asks, since a thread cannot wait for itself: the object keeps its worker
  // and stays running until Run returns, and the owner's Stop waits for it.
  Result Stop();
  // Asks the worker to end and returns at once.
  void RequestStop();

  // Set by the owner after construction and before Start: the object deletes
  // itself when Run returns (or inside a failed Start). The owner must not
  // touch it after Start.
  void SetDeleteWhenDone(bool value) { deleteWhenDone = value; }

  bool IsRunning() const { return running.load(); }
  bool HasWorker() const { return worker.joinable(); }
  std::uint32_t ExitCode() const { return exitCode.load(); }
  std::thread::id ThreadId() const { return threadId; }

 protected:
  // The worker's body; its result becomes the exit code.
  virtual std::int32_t Run() = 0;

  bool StopRequested() const { return stopRequested.load(); }
  // Called on the thread that asks for the stop, right after the request is
  // raised: a worker blocked somewhere a flag cannot reach (a network wait)
  // wakes itself here. Must not block and must be safe from any thread. Not
  // called once the derived object is being destroyed.
  virtual void OnStopRequested() {}
  // Sleeps up to milliseconds; returns true (early) when a stop is requested.
  bool SleepUnlessStopped(std::uint32_t milliseconds);

 private:
  static void Entry(Thread* self, std::future<void> released);
  bool IsOwnWorker() const { return current == this; }

  // The object whose Run the calling thread is in, if any.
  static thread_local const Thread* current;

  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<std::uint32_t> exitCode{0};
  std::thread worker;
  std::thread::id threadId;
  bool deleteWhenDone = false;

  std::mutex stopMutex;
  std::condition_variable stopSignal;
};

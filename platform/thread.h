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
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
  // asks, since a thread cannot wait for itself.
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
  static void Entry(Thread* self);

  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<std::uint32_t> exitCode{0};
  std::thread worker;
  std::thread::id threadId;
  bool deleteWhenDone = false;

  std::mutex stopMutex;
  std::condition_variable stopSignal;
};

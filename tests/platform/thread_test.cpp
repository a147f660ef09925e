#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// A worker that reports to its owner through a callback counter until asked
// to stop, or returns at once.
class CountingWorker : public Thread {
 public:
  explicit CountingWorker(bool returnImmediately = false) : returnAtOnce(returnImmediately) {}
  ~CountingWorker() override { Stop(); }

  std::atomic<int> callbacks{0};
  std::atomic<bool> entered{false};
  std::int32_t code = 7;

 protected:
  std::int32_t Run() override {
    entered = true;
    if (returnAtOnce) return code;
    while (!SleepUnlessStopped(1)) ++callbacks;
    return code;
  }

 private:
  bool returnAtOnce;
};

std::atomic<int> destroyed{0};

class SelfDeleting : public Thread {
 public:
  ~SelfDeleting() override { ++destroyed; }

 protected:
  std::int32_t Run() override { return 0; }
};

}  // namespace

TEST(ThreadTest, StartTwiceFailsAndKeepsTheFirstWorker) {
  CountingWorker worker;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.entered.load(); }));
  EXPECT_EQ(static_cast<Result>(0x81000005), worker.Start());
  EXPECT_TRUE(worker.IsRunning());
  int before = worker.callbacks;
  ASSERT_TRUE(WaitUntil([&] { return worker.callbacks > before; }));
}

TEST(ThreadTest, RunThatReturnsAtOnceKeepsTheWorkerUntilTheNextStart) {
  CountingWorker worker(true);
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
  EXPECT_TRUE(worker.HasWorker());
  worker.entered = false;
  worker.code = 9;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.entered.load(); }));
  EXPECT_EQ(0, worker.Stop());
  EXPECT_EQ(9u, worker.ExitCode());
  EXPECT_FALSE(worker.HasWorker());
}

TEST(ThreadTest, StopWhenIdleChangesNothing) {
  CountingWorker worker;
  EXPECT_EQ(0, worker.Stop());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.HasWorker());
  EXPECT_EQ(0u, worker.ExitCode());
}

TEST(ThreadTest, StopWhileRunningEndsTheWorkerAndNoCallbackFollows) {
  CountingWorker worker;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.callbacks > 3; }));
  EXPECT_EQ(0, worker.Stop());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(7u, worker.ExitCode());
  int after = worker.callbacks;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(after, worker.callbacks);
}

TEST(ThreadTest, SleepUnlessStoppedWakesOnTheStopRequest) {
  class Sleeper : public Thread {
   public:
    ~Sleeper() override { Stop(); }
    std::atomic<bool> woke{false};

   protected:
    std::int32_t Run() override {
      woke = SleepUnlessStopped(60000);
      return 0;
    }
  } sleeper;
  ASSERT_EQ(0, sleeper.Start());
  auto started = std::chrono::steady_clock::now();
  sleeper.Stop();
  EXPECT_TRUE(sleeper.woke);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // not the full minute
}

TEST(ThreadTest, DeleteWhenDoneObjectIsDestroyedByItsWorker) {
  destroyed = 0;
  auto* worker = new SelfDeleting;
  worker->SetDeleteWhenDone(true);
  ASSERT_EQ(0, worker->Start());
  EXPECT_TRUE(WaitUntil([] { return destroyed.load() == 1; }));
}

TEST(ThreadTest, ManyDeleteWhenDoneWorkersAtOnce) {
  destroyed = 0;
  for (int i = 0; i < 50; ++i) {
    auto* worker = new SelfDeleting;
    worker->SetDeleteWhenDone(true);
    ASSERT_EQ(0, worker->Start());
  }
  EXPECT_TRUE(WaitUntil([] { return destroyed.load() == 50; }));
}

// The owner's rule: callbacks take the owner's lock, so the owner marks
// itself as stopping under the lock and waits in Stop without it.
TEST(ThreadTest, OwnerStopsWithoutHoldingTheCallbackLock) {
  struct Owner {
    std::mutex lock;
    bool stopping = false;
    int received = 0;
    int afterStopping = 0;
  } owner;
  class Reporter : public Thread {
   public:
    explicit Reporter(Owner& reportTo) : owner(reportTo) {}
    ~Reporter() override { Stop(); }

   protected:
    std::int32_t Run() override {
      while (!StopRequested()) {
        std::lock_guard<std::mutex> guard(owner.lock);
        if (owner.stopping) ++owner.afterStopping;
        else ++owner.received;
      }
      return 0;
    }

   private:
    Owner& owner;
  } reporter(owner);

  ASSERT_EQ(0, reporter.Start());
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> g(owner.lock); return owner.received > 10; }));
  reporter.RequestStop();
  { std::lock_guard<std::mutex> guard(owner.lock); owner.stopping = true; }
  reporter.Stop();
  std::lock_guard<std::mutex> guard(owner.lock);
  EXPECT_LE(owner.afterStopping, 1);  // at most the callback already past its check
}

// A worker that stops itself and then goes on until the test lets it return.
class SelfStopping : public Thread {
 public:
  ~SelfStopping() override { Stop(); }
  std::atomic<bool> stoppedItself{false};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};

 protected:
  std::int32_t Run() override {
    Stop();
    stoppedItself = StopRequested();
    while (!release) std::this_thread::sleep_for(1ms);
    returned = true;
    return 3;
  }
};

TEST(ThreadTest, StopFromTheWorkerOnlyAsksAndTheOwnerStillWaitsForRun) {
  SelfStopping worker;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.stoppedItself.load(); }));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(worker.HasWorker());
  EXPECT_EQ(static_cast<Result>(0x81000005), worker.Start());  // one Run at a time

  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    worker.release = true;
  });
  EXPECT_EQ(0, worker.Stop());
  EXPECT_TRUE(worker.returned);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(3u, worker.ExitCode());
  releaser.join();
}

TEST(ThreadTest, AWorkerThatStoppedItselfCanBeStartedAgainOnceItEnded) {
  SelfStopping worker;
  worker.release = true;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
  worker.returned = false;
  ASSERT_EQ(0, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.returned.load(); }));
  EXPECT_EQ(0, worker.Stop());
}

TEST(ThreadTest, OnStopRequestedRunsOnTheAskingThread) {
  class Woken : public Thread {
   public:
    ~Woken() override { Stop(); }
    std::atomic<int> hooks{0};
    std::thread::id hookThread;

   protected:
    std::int32_t Run() override {
      while (!StopRequested()) std::this_thread::sleep_for(1ms);
      return 0;
    }
    void OnStopRequested() override {
      hookThread = std::this_thread::get_id();
      ++hooks;
    }
  } woken;
  ASSERT_EQ(0, woken.Start());
  woken.Stop();
  EXPECT_EQ(1, woken.hooks.load());
  EXPECT_EQ(std::this_thread::get_id(), woken.hookThread);
}

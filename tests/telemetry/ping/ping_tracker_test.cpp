#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "telemetry/ping/ping_tracker.h"

namespace {

using namespace std::chrono_literals;
using Clock = PendingPings::Clock;

// None of these waits may reach its hour: each ends by what the test does.
constexpr auto kForever = std::chrono::hours(1);

class PendingPingsTest : public ::testing::Test {
 protected:
  std::mutex lock;
};

}  // namespace

TEST_F(PendingPingsTest, NothingEverQueuedReturnsAtOnce) {
  PendingPings pings(lock, kForever);
  pings.Wait(kForever);
  EXPECT_TRUE(pings.Drain(kForever));
}

TEST_F(PendingPingsTest, TheLastFinishedPingEndsTheWait) {
  PendingPings pings(lock, kForever);
  pings.Queued();
  pings.Queued();
  std::thread workers([&] {
    std::this_thread::sleep_for(20ms);
    pings.Finished();
    std::this_thread::sleep_for(20ms);
    pings.Finished();
  });
  pings.Wait(kForever);
  EXPECT_EQ(0u, pings.Pending());
  workers.join();
}

TEST_F(PendingPingsTest, AHangingPingHoldsTheWaitUntilItsDeadlineOnly) {
  PendingPings pings(lock, 100ms);
  pings.Queued();
  const auto start = Clock::now();
  pings.Wait(kForever);
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(1u, pings.Pending());
}

TEST_F(PendingPingsTest, APingQueuedLaterMovesTheDeadline) {
  PendingPings pings(lock, 200ms);
  pings.Queued();
  std::this_thread::sleep_for(150ms);
  const auto second = Clock::now();
  pings.Queued();
  pings.Wait(kForever);
  EXPECT_GE(Clock::now() - second, 200ms);
}

TEST_F(PendingPingsTest, AQueuedPingDuringTheWaitExtendsIt) {
  PendingPings pings(lock, 150ms);
  pings.Queued();
  Clock::time_point second;
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    second = Clock::now();
    pings.Queued();
  });
  pings.Wait(kForever);
  later.join();
  EXPECT_GE(Clock::now() - second, 150ms);
}

TEST_F(PendingPingsTest, TheMaximumBoundsTheWait) {
  PendingPings pings(lock, kForever);
  pings.Queued();
  pings.Wait(50ms);
  EXPECT_FALSE(pings.Drain(50ms));
}

TEST_F(PendingPingsTest, DrainIgnoresTheDeadline) {
  PendingPings pings(lock, 10ms);
  pings.Queued();
  std::thread worker([&] {
    std::this_thread::sleep_for(100ms);
    pings.Finished();
  });
  EXPECT_TRUE(pings.Drain(kForever));
  worker.join();
}

TEST_F(PendingPingsTest, TheCountNeverGoesBelowZero) {
  PendingPings pings(lock, kForever);
  pings.Finished();
  pings.Queued();
  EXPECT_EQ(1u, pings.Pending());
  pings.Finished();
  pings.Finished();
  EXPECT_EQ(0u, pings.Pending());
}

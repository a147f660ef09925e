#include <gtest/gtest.h>

#include <boost/thread/once.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Created {
  int value = 42;
};

std::atomic<int> creations{0};
Created* instance = nullptr;
boost::once_flag instanceOnce = BOOST_ONCE_INIT;

void Create() {
  ++creations;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the others arrive
  instance = new Created;
}

Created* GetInstance() {
  boost::call_once(instanceOnce, &Create);
  return instance;
}

std::atomic<int> attempts{0};
boost::once_flag failingOnce = BOOST_ONCE_INIT;

void CreateFailingFirst() {
  if (++attempts == 1) throw std::runtime_error("first creation fails");
}

}  // namespace

TEST(OnceTest, ConcurrentFirstUseCreatesOnceAndAllSeeTheObject) {
  std::vector<std::thread> threads;
  std::vector<Created*> seen(8, nullptr);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = GetInstance(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, creations.load());
  for (Created* p : seen) {
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(instance, p);
    EXPECT_EQ(42, p->value);
  }
  delete instance;
}

TEST(OnceTest, ACreationThatThrowsRunsAgainOnTheNextCall) {
  EXPECT_THROW(boost::call_once(failingOnce, &CreateFailingFirst), std::runtime_error);
  EXPECT_NO_THROW(boost::call_once(failingOnce, &CreateFailingFirst));
  EXPECT_NO_THROW(boost::call_once(failingOnce, &CreateFailingFirst));
  EXPECT_EQ(2, attempts.load());
}

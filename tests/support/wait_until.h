// The one way tests wait for something another thread or process does: the
// condition is checked every millisecond until it holds or the limit passes.
#pragma once

#include <chrono>
#include <thread>

// True as soon as done() holds; false when it still does not after limit.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

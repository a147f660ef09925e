#include "platform/caught.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/result.h"

namespace {

template <class Throw>
std::string DescriptionOf(Throw&& toss) {
  try {
    toss();
  } catch (...) {
    return DescribeCurrentException();
  }
  return "nothing thrown";
}

TEST(CaughtTest, DescribesWhatWasThrown) {
  EXPECT_EQ(DescriptionOf([] { throw result::kRegistryFailure; }), "code 0x80000006");
  EXPECT_EQ(DescriptionOf([] { throw std::runtime_error("disk gone"); }), "disk gone");
  EXPECT_EQ(DescriptionOf([] { throw 3.5; }), "unknown exception");
}

TEST(CaughtTest, CallSwallowingSaysWhetherTheBodyReturned) {
  int ran = 0;
  EXPECT_TRUE(CallSwallowing("test", [&] { ++ran; }));
  EXPECT_FALSE(CallSwallowing("test", [&] {
    ++ran;
    throw result::kFailed;
  }));
  EXPECT_EQ(ran, 2);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/unique_resource.h"

namespace {

std::vector<int> released;
void ReleaseId(int id) { released.push_back(id); }
using Owned = UniqueResource<int, &ReleaseId>;

std::vector<void*> closed;
void CloseFake(void* handle) { closed.push_back(handle); }
using Handle = UniqueResource<void*, &CloseFake, &IsValidHandle>;

void* FakeHandle(std::uintptr_t value) { return reinterpret_cast<void*>(value); }
void* const kInvalidHandleValue = FakeHandle(~std::uintptr_t());  // INVALID_HANDLE_VALUE

}  // namespace

TEST(UniqueResourceTest, ReleasesOnceWhateverWayOwnershipLeaves) {
  released.clear();
  {
    Owned a(1);
    Owned b(std::move(a));            // moved: only b releases 1
    Owned c(2);
    c = std::move(b);                 // 2 released now, 1 moves to c
    Owned d(3);
    d.reset(4);                       // 3 released now
    EXPECT_EQ(5, Owned(5).release());  // released by nobody
    Owned e(6);
    *e.put() = 7;                     // 6 released by put, 7 owned
    Owned empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(d);
  }
  EXPECT_EQ((std::vector<int>{2, 3, 6, 7, 4, 1}), released);
}

// A handle owner takes a function's answer as it comes: null and
// INVALID_HANDLE_VALUE own nothing, are never closed, and test false.
TEST(UniqueResourceTest, HandleValidityRefusesBothEmptyValues) {
  const struct {
    void* value;
    bool valid;
  } cases[] = {
      {nullptr, false},
      {kInvalidHandleValue, false},
      {FakeHandle(4), true},
      {FakeHandle(~std::uintptr_t() - 1), true},  // only the one value next to it is refused
  };
  for (const auto& c : cases) {
    closed.clear();
    {
      Handle owner(c.value);
      EXPECT_EQ(c.valid, static_cast<bool>(owner)) << c.value;
      EXPECT_EQ(c.value, owner.get()) << "kept as it came";
    }
    EXPECT_EQ(c.valid ? std::vector<void*>{c.value} : std::vector<void*>{}, closed) << c.value;
  }
}

TEST(UniqueResourceTest, ReplacingAnInvalidHandleClosesNothing) {
  closed.clear();
  {
    Handle owner(kInvalidHandleValue);
    owner.reset(FakeHandle(8));
    Handle other(kInvalidHandleValue);
    owner = std::move(other);  // 8 closed; the invalid value is carried, not closed
    EXPECT_FALSE(owner);
    EXPECT_EQ(kInvalidHandleValue, owner.get());
    EXPECT_EQ(nullptr, other.get()) << "a moved-from owner is empty";
  }
  EXPECT_EQ(std::vector<void*>{FakeHandle(8)}, closed);
}

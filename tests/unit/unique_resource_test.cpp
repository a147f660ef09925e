#include <gtest/gtest.h>

#include <vector>

#include "platform/unique_resource.h"

namespace {

std::vector<int> released;
void ReleaseId(int id) { released.push_back(id); }
using Owned = UniqueResource<int, &ReleaseId, -1>;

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
    Owned empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(d);
  }
  EXPECT_EQ((std::vector<int>{2, 3, 4, 1}), released);
}

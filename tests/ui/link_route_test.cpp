#include "ui/link_route.h"

#include <gtest/gtest.h>

TEST(LinkRoute, ChosenFromVersionElevationAndShell) {
  struct Case {
    const char* name;
    LinkFacts facts;
    LinkRoute route;
  };
  const Case cases[] = {
      {"XP has no elevation: direct", {5, true, false}, LinkRoute::kDirect},
      {"XP, even when a shell would take it: direct", {5, true, true}, LinkRoute::kDirect},
      {"Vista, not elevated: direct", {6, false, false}, LinkRoute::kDirect},
      {"Windows 10, not elevated: direct", {10, false, true}, LinkRoute::kDirect},
      {"Vista, elevated, the desktop shell took it", {6, true, true}, LinkRoute::kUserShell},
      {"Windows 10, elevated, the desktop shell took it", {10, true, true}, LinkRoute::kUserShell},
      {"elevated, no desktop shell: the copy box", {6, true, false}, LinkRoute::kCopyBox},
      {"version unknown counts as one with elevation", {0, true, false}, LinkRoute::kCopyBox},
      {"version unknown, the shell took it", {0, true, true}, LinkRoute::kUserShell},
      {"version unknown, not elevated: direct", {0, false, false}, LinkRoute::kDirect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.route, ChooseLinkRoute(c.facts)) << c.name;
    EXPECT_EQ(c.route != LinkRoute::kDirect, CrossesElevation(c.facts)) << c.name;
  }
}

TEST(LinkRoute, UnknownElevationIsTakenAsElevated) {
  EXPECT_TRUE(LinkFacts{}.elevated);
  LinkFacts facts;
  facts.windowsMajor = 6;
  EXPECT_EQ(LinkRoute::kCopyBox, ChooseLinkRoute(facts));
}

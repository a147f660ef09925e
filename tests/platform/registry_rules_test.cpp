// The registry layer's plain rules: access masks, view flags, message frame.
#include <gtest/gtest.h>

#include "platform/registry.h"

namespace {

struct MaskCase {
  unsigned flags;
  bool is64;
  std::uint32_t mask;
};

TEST(RegistryAccessMask, FollowsFlagsAndViews) {
  const MaskCase cases[] = {
      {key_read, true, 0x20019},
      {key_write, true, 0x20006},
      {key_read | key_write, true, 0x2001F},
      {0, true, 0},
      {key_read | key_view_64, true, 0x20119},
      {key_read | key_view_32, true, 0x20219},
      {key_write | key_view_64, true, 0x20106},
      // Both views, or neither: the process's default view.
      {key_read | key_view_32 | key_view_64, true, 0x20019},
      // 32-bit Windows has one view only.
      {key_read | key_view_64, false, 0x20019},
      {key_read | key_view_32, false, 0x20019},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(c.mask, registry_access_mask(c.flags, c.is64)) << "flags " << c.flags << " is64 " << c.is64;
  }
}

TEST(RegistryReadFlags, ViewSelectorPicksOneViewOrNone) {
  const struct {
    int view;
    unsigned flags;
  } cases[] = {
      {registry_view_default, key_read},
      {registry_view_32, key_read | key_view_32},
      {registry_view_64, key_read | key_view_64},
      {3, key_read},
      {-1, key_read},
  };
  for (const auto& c : cases) EXPECT_EQ(c.flags, registry_read_flags(c.view)) << "view " << c.view;
}

TEST(RegistryMessage, FrameCarriesSignedCodeAndTextAsGiven) {
  EXPECT_EQ("fault nr=5 msg=Access is denied.\r\n", frame_system_error(5, "Access is denied.\r\n"));
  EXPECT_EQ("fault nr=-2147024891 msg=", frame_system_error(-2147024891L, ""));
}

}  // namespace

#include "platform/registry.h"

namespace {
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kWow64_64Key = 0x100;
constexpr std::uint32_t kWow64_32Key = 0x200;
}  // namespace

std::uint32_t registry_access_mask(unsigned flags, bool is64bitWindows) {
  std::uint32_t mask = 0;
  if (flags & key_read) mask |= kKeyRead;
  if (flags & key_write) mask |= kKeyWrite;
  const bool view32 = (flags & key_view_32) != 0;
  const bool view64 = (flags & key_view_64) != 0;
  if (is64bitWindows && view32 != view64) mask |= view64 ? kWow64_64Key : kWow64_32Key;
  return mask;
}

unsigned registry_read_flags(int view) {
  switch (view) {
    case registry_view_32:
      return key_read | key_view_32;
    case registry_view_64:
      return key_read | key_view_64;
    default:
      return key_read;
  }
}

std::string frame_system_error(long code, const std::string& systemText) {
  return "fault nr=" + std::to_string(code) + " msg=" + systemText;
}

#include "ui/link_route.h"

namespace {

constexpr std::uint32_t kFirstWithElevation = 6;  // Windows Vista

}  // namespace

bool CrossesElevation(const LinkFacts& facts) {
  const bool systemHasElevation = facts.windowsMajor == 0 || facts.windowsMajor >= kFirstWithElevation;
  return systemHasElevation && facts.elevated;
}

LinkRoute ChooseLinkRoute(const LinkFacts& facts) {
  if (!CrossesElevation(facts)) return LinkRoute::kDirect;
  return facts.userShellTookIt ? LinkRoute::kUserShell : LinkRoute::kCopyBox;
}

const char* LinkRouteName(LinkRoute route) {
  switch (route) {
    case LinkRoute::kDirect:
      return "direct";
    case LinkRoute::kUserShell:
      return "user shell";
    case LinkRoute::kCopyBox:
      return "copy box";
  }
  return "?";
}

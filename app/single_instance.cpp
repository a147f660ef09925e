#include "app/single_instance.h"

#include "install/processes.h"

namespace {

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

SecondStart DecideSecondStart(const SecondStartSeen& seen) {
  if (seen.claimed) return SecondStart::kRun;
  if (seen.otherWindow) return SecondStart::kBringToFront;
  // A marker anyone could have made proves nothing: ending silently on it
  // would let any program of the user keep the installer from running.
  if (seen.installerRunning) return seen.objectsTrusted ? SecondStart::kExit : SecondStart::kTellUser;
  // One that stays like that for a minute is stuck; it does not lock the
  // user out.
  if (seen.waitedMs >= kSecondStartPatienceMs) return SecondStart::kRun;
  return SecondStart::kWait;
}

bool SameInstallerImage(const std::wstring& ownImage, const std::wstring& otherImage) {
  const std::wstring own = BaseNameOfPath(ownImage), other = BaseNameOfPath(otherImage);
  if (own.empty() || own.size() != other.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (FoldAscii(own[i]) != FoldAscii(other[i])) return false;
  return true;
}

const wchar_t kInstallerFileName[] = L"MorvintaSetup.exe";

bool TrustWindowOwner(const WindowOwnerFacts& facts) {
  if (!facts.systemHasElevation) return true;
  if (!facts.elevated.value_or(false)) return false;
  return SameInstallerImage(facts.ownImage, facts.ownerImage) ||
         SameInstallerImage(kInstallerFileName, facts.ownerImage);
}

#include "app/single_instance.h"

SecondStart DecideSecondStart(const SecondStartSeen& seen) {
  if (seen.claimed) return SecondStart::kRun;
  if (seen.otherWindow) return SecondStart::kBringToFront;
  if (seen.installerRunning) return SecondStart::kExit;
  // One that stays like that for a minute is stuck; it does not lock the
  // user out.
  if (seen.waitedMs >= kSecondStartPatienceMs) return SecondStart::kRun;
  return SecondStart::kWait;
}

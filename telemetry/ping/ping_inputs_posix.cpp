// The native build keeps no identity: its pings carry empty values and a
// fresh random number.
#include <random>

#include "telemetry/ping/ping.h"

namespace {

std::wstring NoInstallationId() { return std::wstring(); }

PingMachineValues FreshValues() {
  PingMachineValues values;
  std::random_device source;
  values.random = static_cast<std::uint32_t>(source());
  return values;
}

}  // namespace

PingSources MachinePingSources() { return {&NoInstallationId, &FreshValues}; }

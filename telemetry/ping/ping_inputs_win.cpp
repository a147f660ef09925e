// rand_s is declared only with _CRT_RAND_S, before the first C library header.
#define _CRT_RAND_S
#include <stdlib.h>

#include "telemetry/ping/identity.h"
#include "telemetry/ping/ping.h"

namespace {

PingMachineValues ReadMachineValues() {
  PingMachineValues values;
  values.machineId = ReadMachineId();
  values.campaign = CampaignCodeForPing();
  values.visitor = GetVisitorRecord();
  unsigned int random = 0;
  if (rand_s(&random) != 0) random = 0;
  values.random = random;
  return values;
}

}  // namespace

PingSources MachinePingSources() { return {&EnsureInstallationId, &ReadMachineValues}; }

#include "telemetry/ping_steps.h"

#include "platform/debug_trace.h"
#include "telemetry/campaign.h"

void PingSteps::SetCampaign(const std::string& campaign) {
  SetChosenCampaign(campaign);
  DebugTrace("campaign " + campaign);
}

// No ping leaves the program yet: each is traced.
void PingSteps::SendPing(const std::string& page) { DebugTrace("ping " + page); }

void PingSteps::WaitForPings(std::uint32_t) {}

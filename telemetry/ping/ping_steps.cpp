#include "telemetry/ping/ping_steps.h"

#include "build_settings.h"
#include "platform/debug_trace.h"
#include "telemetry/ping/campaign.h"
#include "telemetry/ping/ping.h"

void PingSteps::SetCampaign(const std::string& campaign) {
  SetChosenCampaign(campaign);
  DebugTrace("campaign " + campaign);
}

// Every ping of the flow carries the same account and host name and no
// referrer.
void PingSteps::SendPing(const std::string& page) {
  ::SendPing(settings::kAnalyticsAccount, page, std::string(), settings::kDownloaderHostName);
}

// The pings wait in whole seconds.
void PingSteps::WaitForPings(std::uint32_t milliseconds) { ::WaitForPings(milliseconds / 1000); }

#include "ui/dialog_pings.h"

#include "build_settings.h"
#include "telemetry/ping/ping.h"

void DialogPings::Send(const std::string& page) const {
  if (analyticsBase.empty()) {
    SendPing(settings::kAnalyticsAccount, page, std::string(), settings::kDownloaderHostName);
  } else {
    SendPingTo(analyticsBase, settings::kAnalyticsAccount, page, std::string(), settings::kDownloaderHostName,
               MachinePingSources());
  }
}

void DialogPings::Wait(std::uint32_t maximumSeconds) const { WaitForPings(maximumSeconds); }

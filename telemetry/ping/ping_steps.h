// The flow's analytics: the campaign code of this run and the page views.
#pragma once

#include <cstdint>
#include <string>

class PingSteps {
 public:
  void SetCampaign(const std::string& campaign);
  void SendPing(const std::string& page);
  void WaitForPings(std::uint32_t milliseconds);
};

#include "telemetry/ping/campaign.h"

#include <mutex>

#include "telemetry/ping/ping_lock.h"

namespace {

std::mutex chosenLock;
std::string chosen;        // guarded by chosenLock
std::string campaignCode;  // guarded by PingLock()

}  // namespace

void SetChosenCampaign(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(chosenLock);
    chosen = text;
  }
  std::lock_guard<std::mutex> guard(PingLock());
  campaignCode = text;
}

std::string ChosenCampaign() {
  std::lock_guard<std::mutex> guard(chosenLock);
  return chosen;
}

std::string CampaignCodeFilledBy(const std::function<bool(std::string&)>& readStored) {
  std::lock_guard<std::mutex> guard(PingLock());
  if (campaignCode.empty()) {
    std::string stored;
    if (readStored(stored)) campaignCode = stored;
  }
  return campaignCode;
}

// The campaign code of this run, held process-wide in two forms:
// - the chosen text, the campaign stamp or the default, set once at start;
//   the installer's command line carries it, and nothing changes it later;
// - campaignCode, the pings' copy: set from the chosen text at start, and
//   refilled (from the machine's stored campaign) while it is empty. It is
//   read and written under the ping lock.
#pragma once

#include <functional>
#include <string>

// At start, before any ping: both forms take text.
void SetChosenCampaign(const std::string& text);
std::string ChosenCampaign();

// The pings' campaign code. While it is empty, readStored is asked (under the
// ping lock, so that concurrent pings fill it once) and what it yields with
// true is stored; false stores nothing, so the next ping asks again.
std::string CampaignCodeFilledBy(const std::function<bool(std::string&)>& readStored);

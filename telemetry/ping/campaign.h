// The campaign code of this run, held process-wide in two forms:
// - the chosen text, the campaign stamp or the default, set once at start;
//   the installer's command line carries it, and nothing changes it later;
// - campaignCode, the pings' copy: set from the chosen text at start, and
//   refilled (from the machine's stored campaign) while it is empty. It is
//   read and written under the ping lock.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

// The product's installer gets the code unquoted on its command line, where
// a blank, a quote or an equals sign would add properties of its own:
// letters A-Z and a-z, digits, '.', '_' and '-' only. The stamping tool, the
// build's default and the run all hold the code to this rule.
inline bool IsCampaignCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}
// The position of the first character that breaks the rule; npos for none.
inline std::size_t FirstNonCampaignCharacter(const std::string& text) {
  const auto bad = std::find_if_not(text.begin(), text.end(), &IsCampaignCharacter);
  return bad == text.end() ? std::string::npos : static_cast<std::size_t>(bad - text.begin());
}

// At start, before any ping: both forms take text.
void SetChosenCampaign(const std::string& text);
std::string ChosenCampaign();

// The pings' campaign code. While it is empty, readStored is asked (under the
// ping lock, so that concurrent pings fill it once) and what it yields with
// true is stored; false stores nothing, so the next ping asks again.
std::string CampaignCodeFilledBy(const std::function<bool(std::string&)>& readStored);

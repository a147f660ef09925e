// Writes the edition and campaign stamps into a finished executable.
#pragma once

#include <string>

struct StampRequest {
  std::string input;
  std::string output;
  std::string edition;
  bool hasCampaign = false;
  std::string campaign;
};

// Checks the texts, finds each unstamped field exactly once in the input and
// writes the stamped copy to output through a temporary file beside it, so
// that output is either the whole stamped file or untouched. Returns an empty
// string on success, else the error message.
std::string StampFile(const StampRequest& request);

// The checks alone: empty when the text can be stamped.
std::string CheckEdition(const std::string& edition);
std::string CheckCampaign(const std::string& campaign);

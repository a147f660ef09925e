// Writes the edition and campaign stamps into a finished executable.
#pragma once

#include <string>
#include <vector>

struct StampRequest {
  std::string input;
  std::string output;
  std::string edition;
  bool hasCampaign = false;
  std::string campaign;
  // Only for tests of the installer's own limits: an edition that the
  // installer's build does not name.
  bool allowUnlistedEdition = false;
};

// Checks the texts, checks that the input's build names the edition among the
// editions it serves (its editions record, from the build setting
// MORVINTA_EDITIONS), finds each unstamped field exactly once in the input and
// writes the stamped copy to output through a temporary file beside it, so
// that output is either the whole stamped file or untouched. Returns an empty
// string on success, else the error message.
std::string StampFile(const StampRequest& request);

// The editions that the installer's build serves, from its editions record
// "<<MORVINTA:EDITIONS:" LIST ">>" (LIST separated by ';'), which must appear
// exactly once; an error otherwise.
std::string ReadEditions(const std::string& data, std::vector<std::string>& editions);

// The checks alone: empty when the text can be stamped.
std::string CheckEdition(const std::string& edition);
std::string CheckCampaign(const std::string& campaign);

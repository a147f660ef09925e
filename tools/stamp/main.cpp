// morvinta-stamp IN OUT EDITION [CAMPAIGN]
// Writes a copy of the installer IN to OUT with the edition (and campaign)
// stamped. Without CAMPAIGN the campaign field stays unstamped, so the
// installer uses its default campaign code.
#include <cstdio>

#include "tools/stamp/stamp_file.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s IN OUT EDITION [CAMPAIGN]\n", argv[0]);
    return 2;
  }
  StampRequest request;
  request.input = argv[1];
  request.output = argv[2];
  request.edition = argv[3];
  request.hasCampaign = argc == 5;
  if (request.hasCampaign) request.campaign = argv[4];
  std::string error = StampFile(request);
  if (!error.empty()) {
    std::fprintf(stderr, "stamp: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

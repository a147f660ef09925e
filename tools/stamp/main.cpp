// morvinta-stamp [--unlisted-edition] IN OUT EDITION [CAMPAIGN]
// Writes a copy of the installer IN to OUT with the edition (and campaign)
// stamped. Without CAMPAIGN the campaign field stays unstamped, so the
// installer uses its default campaign code. The edition must be one that IN's
// build serves (MORVINTA_EDITIONS); --unlisted-edition, for tests of the
// installer's own limits, stamps another.
#include <cstdio>
#include <cstring>

#include "tools/stamp/stamp_file.h"

int main(int argc, char** argv) {
  const bool unlisted = argc > 1 && std::strcmp(argv[1], "--unlisted-edition") == 0;
  if (unlisted) {
    --argc;
    ++argv;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: morvinta-stamp [--unlisted-edition] IN OUT EDITION [CAMPAIGN]\n");
    return 2;
  }
  StampRequest request;
  request.allowUnlistedEdition = unlisted;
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

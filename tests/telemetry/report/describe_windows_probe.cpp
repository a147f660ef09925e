// Prints the running system's facts as the arguments of
// describe_windows_table, then its live description:
//   facts MAJOR MINOR BUILD PLATFORM TYPE SUITE ARCH PRODUCT R2 SERVICEPACK...
//   live DESCRIPTION
#include <cstdio>

#include "platform/text.h"
#include "telemetry/report/system_description.h"

int main() {
  WindowsFacts f;
  std::string servicePack;
  if (!ReadWindowsFacts(f)) {
    std::printf("no facts\n");
    return 1;
  }
  ToNarrow(f.servicePack, servicePack);
  std::printf("facts %u %u %u %u %u %u %u %u %d %s\n", f.major, f.minor, f.build, f.platformId,
              f.productType, f.suiteMask, f.architecture, f.productNumber, f.serverR2 ? 1 : 0,
              servicePack.c_str());
  std::printf("live %s\n", DescribeWindowsNarrow().c_str());
  return 0;
}

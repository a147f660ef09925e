// The description the decision table gives for facts on the command line
// (what describe_windows_probe prints after "facts").
#include <cstdio>
#include <cstdlib>
#include <string>

#include "telemetry/system_description.h"

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr, "usage: %s MAJOR MINOR BUILD PLATFORM TYPE SUITE ARCH PRODUCT R2 [SP...]\n", argv[0]);
    return 2;
  }
  auto number = [&](int i) { return static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
  WindowsFacts f;
  f.major = number(1);
  f.minor = number(2);
  f.build = number(3);
  f.platformId = number(4);
  f.productType = number(5);
  f.suiteMask = number(6);
  f.architecture = number(7);
  f.productNumber = number(8);
  f.serverR2 = number(9) != 0;
  std::string sp;
  for (int i = 10; i < argc; ++i) sp += (i > 10 ? " " : "") + std::string(argv[i]);
  f.servicePack.assign(sp.begin(), sp.end());  // the probe's text is plain ASCII
  const std::wstring text = DescribeWindowsFrom(f);
  std::printf("%s\n", std::string(text.begin(), text.end()).c_str());
  return 0;
}

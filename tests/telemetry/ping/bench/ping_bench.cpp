// ping_bench ANALYTICS_BASE COUNT: the cost of SendPing on the calling
// thread, COUNT calls in a row with this machine's values, while the sink
// holds every answer. Prints the median and the largest cost, then how long
// the pings took to end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/ping/ping.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string base = argv[1];
  const int count = std::atoi(argv[2]);
  if (count <= 0) return 2;
  using Clock = std::chrono::steady_clock;
  std::vector<double> costs;
  costs.reserve(static_cast<std::size_t>(count));
  const PingSources sources = MachinePingSources();
  const Clock::time_point first = Clock::now();
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    SendPingTo(base, "UA-0000000-1", "/eula-start", "", "127.0.0.1", sources);
    costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::vector<double> sorted = costs;
  std::sort(sorted.begin(), sorted.end());
  const double median = count % 2 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
  std::printf("send_ping calls=%d median_ms=%.3f max_ms=%.3f first_ms=%.3f\n", count, median, sorted.back(),
              costs.front());
  std::fflush(stdout);
  while (PendingPingCount() > 0 && Clock::now() - first < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("pings_ended seconds=%.2f still_pending=%u\n",
              std::chrono::duration<double>(Clock::now() - first).count(), PendingPingCount());
  return 0;
}

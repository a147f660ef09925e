// ping_exit_probe ANALYTICS_BASE: sends one ping to a sink that does not
// answer, gives it time to connect, and ends the process as WinMain does
// (EndPings, then a return from main) while the ping is still under way. The test that runs it checks that
// the process ends cleanly and well before the ping's own time limit.
#include <chrono>
#include <thread>

#include "tests/telemetry/support/sink_records.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SendPingTo(argv[1], "UA-0000000-1", "/eula-start", "", "127.0.0.1", FixedPingSources());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const bool underWay = PendingPingCount() == 1;
  EndPings();
  return underWay ? 0 : 3;
}

// The native build has no Windows version to report: the pings use the
// fallback text.
#include "telemetry/ping/ping_agent.h"

Result PingUserAgent(std::string& agent) noexcept {
  agent.clear();
  return result::kNotAvailable;
}

#include "telemetry/ping/ping_agent.h"

#include "platform/text.h"

std::string FormatPingUserAgent(int major, int minor, const std::wstring& locale) {
  const std::wstring wide = FormatWideString(
      L"Mozilla/5.0 (Windows; U; Windows NT %d.%d; %s; rv:1.9.2.3) Gecko/20100401 Firefox/3.6.3 "
      L"(.NET CLR/3.5.30.729)",
      major, minor, locale.c_str());
  std::string agent;
  ToNarrow(wide, agent);
  return agent;
}

std::string PingUserAgentOrFallback() {
  std::string agent;
  if (Failed(PingUserAgent(agent)) || agent.empty()) agent = FormatPingUserAgent(5, 1, L"en");
  return agent;
}

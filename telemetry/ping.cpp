#include "telemetry/ping.h"

#include <atomic>
#include <chrono>
#include <new>
#include <utility>

#include "build_settings.h"
#include "download/curl_handle.h"
#include "platform/debug_trace.h"
#include "telemetry/ping_agent.h"
#include "telemetry/ping_lock.h"
#include "telemetry/ping_tracker.h"
#include "telemetry/ping_url.h"

namespace {

constexpr std::int32_t kPingTimeoutSeconds = 5;

// Never destroyed: a worker still running at exit may yet report to it.
PendingPings& Pending() {
  static PendingPings& pending = *new PendingPings(PingLock(), std::chrono::seconds(kPingTimeoutSeconds));
  return pending;
}

std::atomic<bool> exiting{false};

struct PingExitGuard {
  PingExitGuard() = default;
  PingExitGuard(const PingExitGuard&) = delete;
  PingExitGuard& operator=(const PingExitGuard&) = delete;
  ~PingExitGuard() {
    exiting.store(true);
    Pending().Drain(std::chrono::seconds(kPingTimeoutSeconds + 1));
  }
};

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// libcurl calls this about once a second even when nothing moves.
int AbortAtExit(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return exiting.load() ? 1 : 0; }

}  // namespace

PingLib::PingLib(std::string analyticsBase, std::string account, std::string page, std::string referrer,
                 std::string hostName, const PingSources& sources)
    : page(std::move(page)),
      referrer(std::move(referrer)),
      hostName(std::move(hostName)),
      account(std::move(account)),
      installationId(sources.installationId()),
      analyticsBase(std::move(analyticsBase)),
      machineValues(sources.machineValues) {}

PingLib::~PingLib() { Stop(); }

std::int32_t PingLib::Run() {
  std::int32_t result = 0;
  try {
    result = Transfer();
  } catch (...) {
    result = 0;
  }
  // The handle is gone by now: the count may reach zero, and the exit guard
  // let libcurl's cleanup run.
  Pending().Finished();
  return result;
}

std::int32_t PingLib::Transfer() {
  CurlHandle curl(curl_easy_init());
  if (!curl) return -3;
  PingAddressInputs in;
  in.analyticsBase = analyticsBase;
  in.account = account;
  in.hostName = hostName;
  in.referrer = referrer;
  in.page = page;
  in.installationId = installationId;
  PingMachineValues values = machineValues();
  in.machineId = std::move(values.machineId);
  in.campaign = std::move(values.campaign);
  in.visitor = values.visitor;
  in.random = values.random;
  url = BuildPingUrl(curl.Get(), in);
  const std::string agent = PingUserAgentOrFallback();
  DebugTrace("Pinging URL '" + url + "'\r\n");

  CURL* h = curl.Get();
  auto ok = [](CURLcode code) { return code == CURLE_OK; };
  if (!ok(curl_easy_setopt(h, CURLOPT_URL, url.c_str())) ||
      !ok(curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str())) ||
      !ok(curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds))) ||
      !ok(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody)) ||
      !ok(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L)) ||
      !ok(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortAtExit)) ||
      !ok(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L)))
    return -2;
  if (!ok(curl_easy_perform(h))) return -3;
  long status = 0;
  if (!ok(curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status))) return -3;
  return status >= 200 && status <= 299 ? 0 : -4;
}

void SendPing(const std::string& account, const std::string& page, const std::string& referrer,
              const std::string& hostName) {
  SendPingTo(settings::kAnalyticsBase, account, page, referrer, hostName, MachinePingSources());
}

void SendPingTo(const std::string& analyticsBase, const std::string& account, const std::string& page,
                const std::string& referrer, const std::string& hostName, const PingSources& sources) {
  try {
    if (account.empty() || exiting.load()) return;
    // Made after libcurl's process state, so destroyed before it.
    static PingExitGuard exitGuard;
    PingLib* ping = new (std::nothrow) PingLib(analyticsBase, account, page, referrer, hostName, sources);
    if (ping == nullptr) return;
    ping->timeoutSeconds = kPingTimeoutSeconds;
    ping->SetDeleteWhenDone(true);
    Pending().Queued();
    // A worker that cannot start has deleted the object: the ping is lost,
    // and must not hold the final wait until its deadline.
    if (Failed(ping->Start())) Pending().Finished();
  } catch (...) {
  }
}

void WaitForPings(std::uint32_t maximumSeconds) {
  try {
    Pending().Wait(std::chrono::seconds(maximumSeconds));
  } catch (...) {
  }
}

std::uint32_t PendingPingCount() { return Pending().Pending(); }

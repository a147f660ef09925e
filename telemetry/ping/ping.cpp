#include "telemetry/ping/ping.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "download/transport/transport.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "telemetry/ping/ping_agent.h"
#include "telemetry/ping/ping_lock.h"
#include "telemetry/ping/ping_tracker.h"
#include "telemetry/ping/ping_url.h"

namespace {

constexpr std::int32_t kPingTimeoutSeconds = 5;

// Never destroyed: a worker still running at exit may yet report to it.
PendingPings& Pending() {
  static PendingPings& pending = *new PendingPings(PingLock(), std::chrono::seconds(kPingTimeoutSeconds));
  return pending;
}

std::atomic<bool> exiting{false};

// The wakers of the pings whose worker is running, guarded by the ping lock.
// Never destroyed, like the count.
std::vector<TransferWaker*>& RunningWakers() {
  static std::vector<TransferWaker*>& wakers = *new std::vector<TransferWaker*>();
  return wakers;
}

// Keeps a running ping's waker listed for the time of its transfer; a ping
// that begins once the process is ending is woken at once, so it ends
// before it connects.
class ListedWaker {
 public:
  explicit ListedWaker(TransferWaker& transferWaker) : waker(transferWaker) {
    std::lock_guard<std::mutex> guard(PingLock());
    RunningWakers().push_back(&waker);
    if (exiting.load()) waker.Wake();
  }
  ~ListedWaker() {
    std::lock_guard<std::mutex> guard(PingLock());
    auto& wakers = RunningWakers();
    wakers.erase(std::remove(wakers.begin(), wakers.end(), &waker), wakers.end());
  }
  ListedWaker(const ListedWaker&) = delete;
  ListedWaker& operator=(const ListedWaker&) = delete;

 private:
  TransferWaker& waker;
};

struct PingExitGuard {
  PingExitGuard() = default;
  PingExitGuard(const PingExitGuard&) = delete;
  PingExitGuard& operator=(const PingExitGuard&) = delete;
  ~PingExitGuard() {
    {
      std::lock_guard<std::mutex> guard(PingLock());
      exiting.store(true);
      for (TransferWaker* waker : RunningWakers()) waker->Wake();
    }
    Pending().Drain(std::chrono::seconds(kPingTimeoutSeconds + 1));
  }
};

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

PingLib::PingLib(std::string analyticsUrl, std::string accountId, std::string pagePath, std::string referrerPage,
                 std::string pageHostName, const PingSources& sources)
    : page(std::move(pagePath)),
      referrer(std::move(referrerPage)),
      hostName(std::move(pageHostName)),
      account(std::move(accountId)),
      installationId(sources.installationId()),
      analyticsBase(std::move(analyticsUrl)),
      machineValues(sources.machineValues) {}

PingLib::~PingLib() { Stop(); }

std::int32_t PingLib::Run() {
  std::int32_t result = 0;
  try {
    result = Transfer();
  } catch (...) {
    TraceSwallowed("PingLib::Run");
    result = 0;
  }
  // The easy handle is gone by now, so the count may reach zero and the exit
  // guard may let libcurl's cleanup run.
  Pending().Finished();
  return result;
}

void PingLib::OnStopRequested() { waker.Wake(); }

std::int32_t PingLib::Transfer() {
  ListedWaker listed(waker);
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
  // The trace ends the line itself.
  DebugTrace("Pinging URL '" + url + "'");

  CURL* h = curl.Get();
  auto ok = [](CURLcode code) { return code == CURLE_OK; };
  if (!ok(ApplyTransportOptions(h, url)) || !ok(curl_easy_setopt(h, CURLOPT_URL, url.c_str())) ||
      !ok(curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str())) ||
      !ok(curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds))) ||
      !ok(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody)) ||
      !ok(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L)))
    return -2;
  const CURLcode code = PerformWakeable(h, &waker);
  if (code != CURLE_OK) {
    if (!waker.Woken()) TraceTransferFailure(url, code, curl.ErrorText());
    return -3;
  }
  long status = 0;
  if (!ok(curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status))) return -3;
  return status >= 200 && status <= 299 ? 0 : -4;
}

void SendPing(const std::string& account, const std::string& page, const std::string& referrer,
              const std::string& hostName) {
  SendPingTo(settings::kAnalyticsBase, account, page, referrer, hostName, MachinePingSources());
}

void SendPingTo(const std::string& analyticsBase, const std::string& account, const std::string& page,
                const std::string& referrer, const std::string& hostName, const PingSources& sources) noexcept {
  CallSwallowing("SendPingTo", [&] {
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
  });
}

void WaitForPings(std::uint32_t maximumSeconds) noexcept {
  CallSwallowing("WaitForPings", [maximumSeconds] { Pending().Wait(std::chrono::seconds(maximumSeconds)); });
}

std::uint32_t PendingPingCount() { return Pending().Pending(); }

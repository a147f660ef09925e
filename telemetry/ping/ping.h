// Analytics pings: each visible step of the installer is sent as a page view,
// on a worker of its own that is tried once and forgotten. Sending never
// blocks on the network; the flow waits a bounded time for pings still under
// way before it ends.
//
// At the end of the process. libcurl's process state is cleaned up by a
// static destructor (download/transport/curl_handle.cpp), while detached ping
// workers may still be inside a transfer. The first ping creates an exit guard, which
// is therefore destroyed before that state: it wakes every running transfer,
// which ends at once, and waits, bounded by one ping's lifetime, until no
// ping is pending; a ping counts as pending until its easy handle is gone.
// Pings asked for after that are dropped, and one whose worker begins after
// it ends before it connects. The pending count and the list of running
// transfers are never destroyed, so a worker that outlives the wait still
// finds them.
#pragma once

#include <cstdint>
#include <string>

#include "download/transport/transport.h"
#include "platform/thread.h"
#include "telemetry/ping/identity.h"

// What a ping reads from the machine besides its own strings.
struct PingMachineValues {
  std::string machineId;
  std::string campaign;
  VisitorRecord visitor;
  std::uint32_t random = 0;  // cryptographic source
};

// Where a ping takes those values: the installation identifier when the ping
// is created (on the sending thread), the rest on the worker.
struct PingSources {
  std::wstring (*installationId)();
  PingMachineValues (*machineValues)();
};
// This machine's values: the registry and rand_s on Windows; nothing stored
// in the native build.
PingSources MachinePingSources();

class PingLib : public Thread {
 public:
  PingLib(std::string analyticsUrl, std::string accountId, std::string pagePath, std::string referrerPage,
          std::string pageHostName, const PingSources& sources);
  ~PingLib() override;

  std::int32_t timeoutSeconds = 5;
  std::string url;  // built on the worker just before sending
  std::string page;
  std::string referrer;
  std::string hostName;
  std::string account;
  std::wstring installationId;

 protected:
  // 0 for a 2xx answer; -2 an option refused; -3 no handle, a failed transfer
  // or status query; -4 any other status.
  std::int32_t Run() override;
  void OnStopRequested() override;

 private:
  std::int32_t Transfer();

  std::string analyticsBase;
  PingMachineValues (*machineValues)();
  TransferWaker waker;  // ends the transfer at once on a stop or at exit
};

// Sends one page view to the analytics host of the build settings. Nothing
// when account is empty. Any thread.
void SendPing(const std::string& account, const std::string& page, const std::string& referrer,
              const std::string& hostName);
// The same to the given analytics host, with the given sources.
void SendPingTo(const std::string& analyticsBase, const std::string& account, const std::string& page,
                const std::string& referrer, const std::string& hostName, const PingSources& sources) noexcept;

// Blocks until no ping is pending, the last ping's deadline has passed, or
// maximumSeconds have elapsed.
void WaitForPings(std::uint32_t maximumSeconds) noexcept;

// Pings queued and not yet finished.
std::uint32_t PendingPingCount();

// Answers one request of the test server by a rule, and keeps the record of
// every request that it answered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "rules.h"

// Sleeps that end early when the server shuts down, and the count of requests
// still being answered (a sleeping one does not count), so that the request
// log can be read once every answer that is not waiting has ended.
class Activity {
 public:
  // Sleeps up to milliseconds; false when the server is shutting down.
  bool Sleep(int milliseconds);
  void Shutdown();
  bool ShuttingDown();
  void Begin();
  void End();
  // Waits until no request is being answered, at most milliseconds.
  void Settle(int milliseconds);

 private:
  std::mutex lock;
  std::condition_variable changed;
  bool shuttingDown = false;
  int active = 0;
};

// The server's one rate-limited link. Each write books its bytes' time on it,
// after the bookings before it: answers that share the link send together at
// most the rate, and a writer that woke late does not lose the link's time.
class Link {
 public:
  using Clock = std::chrono::steady_clock;
  // When a write of bytes at bytesPerSecond may start.
  Clock::time_point Book(std::uint64_t bytes, std::uint64_t bytesPerSecond);

 private:
  std::mutex lock;
  Clock::time_point free{};
};

// The body bytes written since the last reset. An answer counts under the
// reset it began after: the last blocks of one still finishing when a reset
// comes are not counted against the requests that follow it.
class SentCount {
 public:
  std::uint64_t Epoch();  // the present one, for an answer that begins
  void Add(std::uint64_t epoch, std::uint64_t bytes);
  void Reset();
  std::uint64_t Total();

 private:
  std::mutex lock;
  std::uint64_t epoch = 0;
  std::uint64_t total = 0;
};

// Opened by POST /_control/release, closed again by a reset: the answers of
// rules with hold_after wait for it.
class Gate {
 public:
  void Open() { open = true; }
  void Close() { open = false; }
  bool IsOpen() const { return open; }

 private:
  std::atomic<bool> open{false};
};

struct RequestRecord {
  nlohmann::json fields;  // what the client sent
  std::atomic<int> status{0};
  std::atomic<std::uint64_t> bytesSent{0};  // body bytes written to the connection
  std::atomic<bool> complete{false};        // the whole body was written
  // From the request's arrival to the last body byte written (the rate a
  // client saw is bytes_sent over this).
  const std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> lastByteMs{0};
  std::uint64_t sentEpoch = 0;  // of the server's SentCount when the request came
};

class RequestLog {
 public:
  explicit RequestLog(const std::string& file);
  // parts: a form's parts in the order they arrived.
  // tls: the request came to the TLS port.
  std::shared_ptr<RequestRecord> Open(const httplib::Request& request,
                                      const std::vector<httplib::MultipartFormData>& parts, bool tls);
  // Writes the record's line to the log file.
  void Close(const RequestRecord& record);
  std::string Lines();
  void Clear();

 private:
  static nlohmann::json Describe(const RequestRecord& record);
  std::mutex lock;
  std::vector<std::shared_ptr<RequestRecord>> records;
  std::ofstream file;
  std::uint64_t nextSeq = 1;
};

struct ServerContext {
  std::string root;
  int port = 0;
  int tlsPort = 0;  // 0: no TLS port
  RuleTable rules;
  Activity activity;
  Link link;
  SentCount bodyBytes;  // written by every answer that began since the last reset
  Gate release;
  RequestLog* log = nullptr;
};

// Fills response by rule; the body is written later, while httplib sends it.
void Answer(ServerContext& context, const httplib::Request& request, httplib::Response& response,
            const Rule& rule, const std::vector<httplib::MultipartFormData>& parts = {});

// Bytes as code points (each byte one character), so that any body is valid
// JSON text and a reader gets the bytes back.
std::string BytesAsText(const std::string& bytes);

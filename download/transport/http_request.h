// Small HTTP GET requests whose response a handler receives, for instance
// into memory (HTTPResponseContainer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TransferWaker;

class IHTTPRequestHandler {
 public:
  virtual ~IHTTPRequestHandler() = default;
  // A block of the body; false aborts the transfer.
  virtual bool OnData(const char* data, std::size_t length) = 0;
  // libcurl's progress values truncated to 32 bits; false aborts.
  virtual bool OnTransferProgress(std::int32_t downloadTotal, std::int32_t downloaded,
                                  std::int32_t uploadTotal, std::int32_t uploaded) = 0;
  // One header line, line end included, not zero-terminated; false aborts.
  virtual bool OnHeader(const char* line, std::size_t length) = 0;
};

// Keeps the body. With maxSize above 0, a body that grows beyond it aborts
// the transfer; the block that crossed the limit stays in body.
template <class Container>
class HTTPResponseContainer : public IHTTPRequestHandler {
 public:
  Container body;
  std::uint32_t maxSize = 0;

  bool OnData(const char* data, std::size_t length) override {
    body.insert(body.end(), data, data + length);
    return maxSize == 0 || body.size() <= maxSize;
  }
  bool OnTransferProgress(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return true; }
  bool OnHeader(const char*, std::size_t) override { return true; }
};

extern const char* const kRequestUserAgent;  // "MorvintaAgent/2.0"

struct HTTPRequest {
  // Bits of handlerFlags: what goes to the handler.
  static constexpr unsigned kHandleBody = 1;
  static constexpr unsigned kHandleProgress = 2;
  static constexpr unsigned kHandleHeaders = 4;

  std::string userAgent = kRequestUserAgent;
  std::int32_t maxRedirects = 3;  // 0: not followed; -1: no limit
  unsigned handlerFlags = 0;
  IHTTPRequestHandler* handler = nullptr;  // not owned
  std::int32_t connectTimeout = 30;        // seconds; 0: libcurl's default
  std::int32_t timeout = 0;                // seconds for the whole transfer; 0: none
  std::int32_t responseCode = 0;           // status of the last response; 0 when none was read
  // Bytes; 0: no limit. A larger body fails the request: at its header when
  // the answer announces its length, otherwise once the bytes beyond the
  // limit arrive, and the rest of the transfer is not read.
  std::uint32_t maxBodySize = 0;
  // Result: the last Perform failed because the body was above maxBodySize.
  bool bodyTooLarge = false;
  // Result: the body bytes the last Perform read, the block that went past
  // maxBodySize included (0 when an announced length was refused).
  std::uint64_t bodyBytesRead = 0;
  // Not owned. When set, waking it ends the request at once, also while it
  // waits on the network; a worker thread wakes it from OnStopRequested.
  TransferWaker* waker = nullptr;

  // One GET. True when the transfer completed and its status was read,
  // whatever the status; the caller judges responseCode. A woken request
  // fails.
  bool Perform(const std::string& url) noexcept;
};

#include "download/transport/http_request.h"

#include <cmath>
#include <limits>

#include "download/transport/curl_handle.h"
#include "download/transport/curl_transfer.h"
#include "download/transport/transport_options.h"
#include "platform/caught.h"

const char* const kRequestUserAgent = "MorvintaAgent/2.0";

namespace {

// libcurl's double progress values, truncated toward zero into 32 bits.
// Values beyond that range (transfers above 2 GiB) are outside the design;
// they are clamped rather than left undefined.
std::int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

bool Wants(const HTTPRequest& request, unsigned flag) {
  return (request.handlerFlags & flag) != 0 && request.handler != nullptr;
}

// The body bytes of the Perform call under way, against maxBodySize.
struct BodyCount {
  HTTPRequest* request;
  std::uint64_t received = 0;
};

// Exceptions must not cross libcurl's frames: a handler that throws aborts.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* body = static_cast<BodyCount*>(context);
  HTTPRequest* request = body->request;
  std::size_t n = size * count;
  body->received += n;
  if (request->maxBodySize != 0 && body->received > request->maxBodySize) {
    request->bodyTooLarge = true;
    return 0;
  }
  if (!Wants(*request, HTTPRequest::kHandleBody)) return n;
  try {
    return request->handler->OnData(data, n) ? n : 0;
  } catch (...) {
    TraceSwallowed("HTTPRequest's body handler");
    return 0;
  }
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
  auto* request = static_cast<HTTPRequest*>(context);
  std::size_t n = size * count;
  if (!Wants(*request, HTTPRequest::kHandleHeaders)) return n;
  try {
    return request->handler->OnHeader(data, n) ? n : 0;
  } catch (...) {
    TraceSwallowed("HTTPRequest's header handler");
    return 0;
  }
}

int OnProgress(void* context, double downloadTotal, double downloaded, double uploadTotal, double uploaded) {
  auto* request = static_cast<HTTPRequest*>(context);
  if (!Wants(*request, HTTPRequest::kHandleProgress)) return 0;
  try {
    return request->handler->OnTransferProgress(Truncate(downloadTotal), Truncate(downloaded),
                                                Truncate(uploadTotal), Truncate(uploaded))
               ? 0
               : 1;
  } catch (...) {
    TraceSwallowed("HTTPRequest's progress handler");
    return 1;
  }
}

bool SetOptions(CURL* curl, HTTPRequest& request, BodyCount& body, const std::string& url) {
  auto ok = [](CURLcode code) { return code == CURLE_OK; };
  if (!ok(ApplyTransportOptions(curl, url)) || !ok(curl_easy_setopt(curl, CURLOPT_URL, url.c_str())) ||
      !ok(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody)) ||
      !ok(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body)) ||
      !ok(curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str())) ||
      !ok(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects != 0 ? 1L : 0L)) ||
      !ok(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects))))
    return false;
  if (request.connectTimeout != 0 &&
      !ok(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout))))
    return false;
  if (request.timeout != 0 && !ok(curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout))))
    return false;
  if (request.maxBodySize != 0 &&
      !ok(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize))))
    return false;
  if ((request.handlerFlags & HTTPRequest::kHandleProgress) != 0) {
    if (!ok(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L)) ||
        !ok(curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, &OnProgress)) ||
        !ok(curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, &request)))
      return false;
  } else if (!ok(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L))) {
    return false;
  }
  if ((request.handlerFlags & HTTPRequest::kHandleHeaders) != 0 &&
      (!ok(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request)) ||
       !ok(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeaderLine))))
    return false;
  return true;
}

}  // namespace

bool HTTPRequest::Perform(const std::string& url) noexcept {
  try {
    responseCode = 0;
    bodyTooLarge = false;
    bodyBytesRead = 0;
    CurlHandle curl(curl_easy_init());
    if (!curl) return false;
    BodyCount body{this};
    if (!SetOptions(curl.Get(), *this, body, url)) return false;
    const CURLcode code = PerformWakeable(curl.Get(), waker);
    bodyBytesRead = body.received;
    if (code == CURLE_FILESIZE_EXCEEDED) bodyTooLarge = true;
    if (code != CURLE_OK) {
      // A body above the limit is the caller's to report.
      if (!bodyTooLarge && (waker == nullptr || !waker->Woken()))
        TraceTransferFailure(url, code, curl.ErrorText());
      return false;
    }
    long status = 0;
    if (curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
    responseCode = static_cast<std::int32_t>(status);
    return true;
  } catch (...) {
    TraceSwallowed("HTTPRequest::Perform");
    responseCode = 0;
    return false;
  }
}

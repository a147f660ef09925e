#include "download/transport_options.h"

#include <new>

#include "download/system_proxy.h"

namespace {

// With no proxy in the system's settings nothing is set, and the transfer
// goes as it always went.
CURLcode ApplyProxy(CURL* curl, const std::string& url) {
  const ProxyRoute route = SystemProxyRoute(url);
  if (!route.configured) return CURLE_OK;
  const CURLcode code = curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.c_str());
  if (code != CURLE_OK) return code;
  return curl_easy_setopt(curl, CURLOPT_NOPROXY, route.noProxy.c_str());
}

}  // namespace

CURLcode ApplyTransportOptions(CURL* curl, const std::string& url) noexcept {
  try {
    return ApplyProxy(curl, url);
  } catch (...) {
    return CURLE_OUT_OF_MEMORY;
  }
}

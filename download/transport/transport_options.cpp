#include "download/transport/transport_options.h"

#include <cctype>

#include "download/transport/system_proxy.h"
#include "download/transport/trust_store.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "platform/unique_resource.h"

namespace {

using UrlHandle = UniqueResource<CURLU*, &curl_url_cleanup>;

bool EqualsNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && FindNoCase(a, b) == 0; }

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

bool ReadPart(CURLU* url, CURLUPart part, unsigned flags, std::string& out) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return false;
  const UniqueResource<char*, &curl_free> owned(text);
  out = text;
  return true;
}

// libcurl's own reading of the address, so that a user name, an IPv6 literal
// or an escaped character cannot make two readings disagree.
bool OriginOf(const std::string& address, Origin& origin) {
  if (SchemeOf(address) == TransportScheme::kUnsupported) return false;
  const UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
  return ReadPart(url.get(), CURLUPART_SCHEME, 0, origin.scheme) &&
         ReadPart(url.get(), CURLUPART_HOST, 0, origin.host) &&
         ReadPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port);
}

// The route is always set, also when it goes direct: an empty CURLOPT_PROXY
// is what keeps libcurl from taking a proxy from the environment
// (http_proxy, HTTPS_PROXY, ALL_PROXY), which the user's own HKCU\Environment
// gives the elevated process.
CURLcode ApplyProxy(CURL* curl, const std::string& url) {
  const ProxyRoute route = SystemProxyRoute(url);
  const CURLcode code = curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.c_str());
  if (code != CURLE_OK) return code;
  return curl_easy_setopt(curl, CURLOPT_NOPROXY, route.noProxy.c_str());
}

}  // namespace

TransportScheme SchemeOf(const std::string& url) {
  if (FindNoCase(url, "https://") == 0) return TransportScheme::kHttps;
  if (FindNoCase(url, "http://") == 0) return TransportScheme::kHttp;
  return TransportScheme::kUnsupported;
}

// An https address stays on https, also through redirects, so that nothing it
// fetches can come over plain HTTP. An http address may be sent on to https.
bool RulesFor(TransportScheme scheme, TransportRules& rules) {
  switch (scheme) {
    case TransportScheme::kHttps:
      rules = {"https", "https"};
      return true;
    case TransportScheme::kHttp:
      rules = {"http,https", "http,https"};
      return true;
    case TransportScheme::kUnsupported:
      break;
  }
  return false;
}

bool SameOrigin(const std::string& first, const std::string& second) noexcept {
  try {
    Origin a, b;
    return OriginOf(first, a) && OriginOf(second, b) && EqualsNoCase(a.scheme, b.scheme) &&
           EqualsNoCase(a.host, b.host) && a.port == b.port;
  } catch (...) {
    TraceSwallowed("SameOrigin");
    return false;
  }
}

bool MayFetchNamedAddress(const std::string& source, const std::string& named) {
  const TransportScheme scheme = SchemeOf(named);
  if (scheme == TransportScheme::kUnsupported) return false;
  return SchemeOf(source) != TransportScheme::kHttps || scheme == TransportScheme::kHttps;
}

CURLcode ApplyTlsOptions(CURL* curl) noexcept {
  CURLcode code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (code == CURLE_OK) code = ApplyTrustStore(curl);
  return code;
}

CURLcode ApplyTransportOptions(CURL* curl, const std::string& url) noexcept {
  TransportRules rules{};
  if (!RulesFor(SchemeOf(url), rules)) {
    TraceTransferFailure(url, CURLE_UNSUPPORTED_PROTOCOL, "only http:// and https:// addresses are used");
    return CURLE_UNSUPPORTED_PROTOCOL;
  }
  CURLcode code = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, rules.protocols);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, rules.redirectProtocols);
  if (code == CURLE_OK) code = ApplyTlsOptions(curl);
  if (code != CURLE_OK) return code;
  try {
    return ApplyProxy(curl, url);
  } catch (...) {
    TraceSwallowed("ApplyTransportOptions");
    return CURLE_OUT_OF_MEMORY;
  }
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

std::string TransferFailureLine(const std::string& url, CURLcode code, const std::string& detail) {
  std::string what;
  if (IsTlsFailure(code)) {
    what = "TLS check failed for '" + url + "': certificate or handshake refused, no plain-HTTP attempt";
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    what = "Transfer of '" + url + "' refused: a protocol (or redirect) that this address may not use";
  } else {
    what = "Transfer of '" + url + "' failed";
  }
  // libcurl's message may end in a line end; the trace ends the line itself.
  std::size_t end = detail.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(detail[end - 1]))) --end;
  what += " (libcurl " + std::to_string(static_cast<int>(code));
  if (end > 0) what += ": " + detail.substr(0, end);
  return what + ")";
}

void TraceTransferFailure(const std::string& url, CURLcode code, const char* detail) noexcept {
  CallSwallowing("TraceTransferFailure",
                 [&] { DebugTrace(TransferFailureLine(url, code, detail != nullptr ? detail : "")); });
}

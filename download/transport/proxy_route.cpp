#include "download/transport/proxy_route.h"

#include <cctype>
#include <vector>

namespace {

constexpr auto npos = std::string::npos;
const char* const kProxySeparators = "; \t\r\n";
const char* const kBypassSeparators = ";, \t\r\n";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address without its brackets
  std::string port;    // the scheme's own when the URL names none
};

UrlParts PartsOf(const std::string& url) {
  UrlParts parts;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == npos) return parts;
  parts.scheme = Lower(url.substr(0, schemeEnd));
  const std::size_t start = schemeEnd + 3;
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  if (at != npos) authority.erase(0, at + 1);
  std::size_t portColon = npos;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    parts.host = authority.substr(1, close == npos ? npos : close - 1);
    if (close != npos && authority.compare(close + 1, 1, ":") == 0) portColon = close + 1;
  } else {
    portColon = authority.find(':');
    parts.host = authority.substr(0, portColon);
  }
  parts.host = Lower(parts.host);
  if (portColon != npos) parts.port = authority.substr(portColon + 1);
  if (parts.port.empty()) parts.port = parts.scheme == "https" ? "443" : "80";
  return parts;
}

// '*' stands for any run of characters, also an empty one.
bool GlobMatches(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Bypasses(std::string entry, const UrlParts& url) {
  entry = Lower(entry);
  // An IPv6 address has no dot either, but is no host name.
  if (entry == "<local>") return url.host.find_first_of(".:") == npos;
  const std::size_t schemeEnd = entry.find("://");
  if (schemeEnd != npos) {
    if (entry.substr(0, schemeEnd) != url.scheme) return false;
    entry.erase(0, schemeEnd + 3);
  }
  // A port follows the host, or the bracketed IPv6 address; an address
  // without brackets has several colons and no port.
  const std::size_t close = entry.rfind(']');
  const std::size_t colon = entry.rfind(':');
  if (colon != npos && (close != npos ? colon > close : entry.find(':') == colon)) {
    if (entry.substr(colon + 1) != url.port) return false;
    entry.erase(colon);
  }
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
  return GlobMatches(entry, url.host);
}

// WinHTTP takes a proxy without a port at 80; libcurl would take 1080.
std::string WithPort(std::string server) {
  while (!server.empty() && server.back() == '/') server.pop_back();
  const std::size_t schemeEnd = server.find("://");
  if (schemeEnd != npos && Lower(server.substr(0, schemeEnd)) != "http") return server;
  const std::size_t hostStart = schemeEnd == npos ? 0 : schemeEnd + 3;
  const std::size_t close = server.find(']', hostStart);
  const bool hasPort = server.find(':', close == npos ? hostStart : close) != npos;
  return hasPort ? server : server + ":80";
}

std::string ProxyFor(const std::string& scheme, const std::string& proxyList) {
  std::string forScheme, forAll, socks;
  for (const std::string& entry : Split(proxyList, kProxySeparators)) {
    const std::size_t equals = entry.find('=');
    if (equals == npos) {
      if (forAll.empty()) forAll = entry;
      continue;
    }
    const std::string key = Lower(entry.substr(0, equals));
    const std::string server = entry.substr(equals + 1);
    if (server.empty()) continue;
    if (key == scheme && forScheme.empty()) forScheme = server;
    // Windows speaks SOCKS version 4 to the proxy it names so.
    if (key == "socks" && socks.empty()) socks = "socks4://" + server;
  }
  if (!forScheme.empty()) return WithPort(forScheme);
  if (!forAll.empty()) return WithPort(forAll);
  return socks;
}

}  // namespace

ProxyRoute DirectRoute() { return ProxyRoute(); }

ProxyRoute RouteThroughProxyList(const std::string& url, const std::string& proxyList,
                                 const std::string& bypassList) {
  ProxyRoute route = DirectRoute();
  if (Split(proxyList, kProxySeparators).empty()) return route;
  const UrlParts parts = PartsOf(url);
  for (const std::string& entry : Split(bypassList, kBypassSeparators))
    if (Bypasses(entry, parts)) return route;
  route.proxy = ProxyFor(parts.scheme, proxyList);
  return route;
}

std::vector<AutoProxyQuery> AutoProxyQueries(bool autoDetect, bool detectionFailed, bool scriptNamed) {
  std::vector<AutoProxyQuery> queries;
  if (autoDetect && !detectionFailed) queries.push_back({true, false});
  if (scriptNamed) queries.push_back({false, true});
  return queries;
}

// The route of one transfer through the system's proxy settings, decided from
// the settings as WinHTTP gives them and turned into libcurl's options.
//
// The proxy list is WinHTTP's: entries separated by ';' or blanks, each
// "host[:port]" for every scheme or "scheme=host[:port]" for one ("http=",
// "https=", "socks="). A URL takes its scheme's entry, else the entry for
// every scheme, else the SOCKS entry, else it goes direct; an http:// URL
// never takes the https= entry, nor the other way round.
//
// The bypass list is WinHTTP's as well: entries separated by ';', ',' or
// blanks, each a host pattern where '*' stands for any characters
// ("*.example.com", "10.*"), optionally with a scheme ("http://host") and a
// port ("host:8080"), matched without regard to case; "<local>" is every
// host name without a dot. A URL whose host matches goes direct.
//
// The route is decided for the URL asked for; libcurl keeps it across the
// redirects it follows.
#pragma once

#include <string>
#include <vector>

// The default route goes direct. libcurl's own defaults are never used: they
// take a proxy from the environment, which is not the system's setting.
struct ProxyRoute {
  std::string proxy;  // CURLOPT_PROXY; "" goes direct
  // CURLOPT_NOPROXY: always "", since the bypass list has decided already;
  // libcurl's own rule (a name matches its subdomains too) is not WinHTTP's,
  // and the environment's no_proxy is not the system's setting.
  std::string noProxy;
};

// No proxy list at all goes direct.
ProxyRoute RouteThroughProxyList(const std::string& url, const std::string& proxyList,
                                 const std::string& bypassList);

// The route that goes direct, for a system answer that says so.
ProxyRoute DirectRoute();

// One question to the automatic proxy configuration: find a script by
// detection (DHCP and DNS, WPAD), or fetch the one the settings name.
struct AutoProxyQuery {
  bool detect = false;
  // fAutoLogonIfChallenged: whether the script's server, should it ask, gets
  // the user's Windows credentials (an NTLM answer). Only a server that the
  // user's settings name explicitly is trusted with them; whoever answers
  // detection on a shared network never is.
  bool autoLogon = false;
};

// The questions in the order they are asked, each until one answers:
// detection first (unless it found nothing before), then the named script,
// as Windows does with both.
std::vector<AutoProxyQuery> AutoProxyQueries(bool autoDetect, bool detectionFailed, bool scriptNamed);

#include "download/transport/system_proxy.h"

#include "platform/windows_win.h"
#include <winhttp.h>

#include <atomic>
#include <vector>

#include "platform/system_library_win.h"
#include "platform/text.h"

namespace {

// A string WinHTTP allocated for its caller.
using GlobalText = UniqueResource<wchar_t*, &GlobalFree>;

// Proxy names and host patterns are ASCII; a character beyond U+00FF leaves
// the text empty.
std::string Narrow(const GlobalText& text) {
  std::string narrow;
  if (text) ToNarrow(text.get(), narrow);
  return narrow;
}

struct WinHttpFunctions {
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) getUserConfig = nullptr;
  decltype(&::WinHttpOpen) open = nullptr;
  decltype(&::WinHttpGetProxyForUrl) getProxyForUrl = nullptr;
  decltype(&::WinHttpCloseHandle) close = nullptr;
};

// A WinHTTP session, closed when its owner ends.
class Session {
 public:
  explicit Session(const WinHttpFunctions& winHttp)
      : handle(winHttp.open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0)),
        close(winHttp.close) {}
  ~Session() {
    if (handle != nullptr) close(handle);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  HINTERNET Get() const { return handle; }

 private:
  const HINTERNET handle;
  const decltype(&::WinHttpCloseHandle) close;
};

// What Internet Options keep for the user.
struct UserSettings {
  bool autoDetect = false;
  std::wstring autoConfigUrl;
  std::string proxy;
  std::string bypass;
};

class SystemProxy {
 public:
  SystemProxy();
  ProxyRoute RouteFor(const std::string& url);

 private:
  bool AskAutomatic(const std::string& url, ProxyRoute& route);
  bool Ask(const Session& session, const std::wstring& wideUrl, const AutoProxyQuery& query, const std::string& url,
           ProxyRoute& route);

  // Declared first: the functions below are the library's.
  const UniqueModule module;
  WinHttpFunctions winHttp;
  UserSettings user;
  // A network that announced no script once is not asked again: detection
  // takes its time on every call.
  std::atomic<bool> detectionFailed{false};
};

SystemProxy::SystemProxy() : module(LoadSystemLibrary(L"winhttp.dll")) {
  HMODULE library = module.get();
  winHttp.getUserConfig = SymbolOf<decltype(winHttp.getUserConfig)>(library, "WinHttpGetIEProxyConfigForCurrentUser");
  winHttp.open = SymbolOf<decltype(winHttp.open)>(library, "WinHttpOpen");
  winHttp.getProxyForUrl = SymbolOf<decltype(winHttp.getProxyForUrl)>(library, "WinHttpGetProxyForUrl");
  winHttp.close = SymbolOf<decltype(winHttp.close)>(library, "WinHttpCloseHandle");

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (winHttp.getUserConfig == nullptr || !winHttp.getUserConfig(&config)) return;
  const GlobalText autoConfigUrl(config.lpszAutoConfigUrl);
  const GlobalText proxy(config.lpszProxy);
  const GlobalText bypass(config.lpszProxyBypass);
  user.autoDetect = config.fAutoDetect != FALSE;
  if (autoConfigUrl) user.autoConfigUrl = autoConfigUrl.get();
  user.proxy = Narrow(proxy);
  user.bypass = Narrow(bypass);
}

// An automatic configuration, when the settings ask for one, comes first; the
// fixed proxy and its bypass list are the fallback, as in Windows itself.
ProxyRoute SystemProxy::RouteFor(const std::string& url) {
  ProxyRoute route;
  if (AskAutomatic(url, route)) return route;
  return RouteThroughProxyList(url, user.proxy, user.bypass);
}

// False when there is no automatic configuration to ask or it gave no answer
// (no script found, a script that could not be fetched or run).
bool SystemProxy::AskAutomatic(const std::string& url, ProxyRoute& route) {
  const std::vector<AutoProxyQuery> queries =
      AutoProxyQueries(user.autoDetect, detectionFailed.load(), !user.autoConfigUrl.empty());
  if (queries.empty() || winHttp.open == nullptr || winHttp.getProxyForUrl == nullptr || winHttp.close == nullptr)
    return false;
  const Session session(winHttp);
  if (session.Get() == nullptr) return false;
  const std::wstring wideUrl = ToWide(url);
  for (const AutoProxyQuery& query : queries)
    if (Ask(session, wideUrl, query, url, route)) return true;
  return false;
}

// One question to WinHTTP; a detection that finds no script is not repeated.
bool SystemProxy::Ask(const Session& session, const std::wstring& wideUrl, const AutoProxyQuery& query,
                      const std::string& url, ProxyRoute& route) {
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (query.detect) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = user.autoConfigUrl.c_str();
  }
  options.fAutoLogonIfChallenged = query.autoLogon ? TRUE : FALSE;
  WINHTTP_PROXY_INFO info = {};
  if (!winHttp.getProxyForUrl(session.Get(), wideUrl.c_str(), &options, &info)) {
    if (query.detect && GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) detectionFailed.store(true);
    return false;
  }
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  route = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? RouteThroughProxyList(url, Narrow(proxy), Narrow(bypass))
                                                              : DirectRoute();
  return true;
}

// Never destroyed: a ping still running at exit may yet ask for its route.
SystemProxy& Process() {
  static SystemProxy& proxy = *new SystemProxy();
  return proxy;
}

}  // namespace

ProxyRoute SystemProxyRoute(const std::string& url) { return Process().RouteFor(url); }

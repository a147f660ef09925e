#include "download/transport/proxy_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RouteCase {
  std::string url;
  std::string proxyList;
  std::string bypassList;
  std::string proxy;  // the CURLOPT_PROXY expected; "" is direct
};

void ExpectRoutes(const std::vector<RouteCase>& cases) {
  for (const RouteCase& c : cases) {
    const ProxyRoute route = RouteThroughProxyList(c.url, c.proxyList, c.bypassList);
    EXPECT_EQ(c.proxy, route.proxy) << c.url << " | " << c.proxyList << " | " << c.bypassList;
    EXPECT_EQ("", route.noProxy) << c.url;
  }
}

TEST(ProxyRoute, TheProxyListGivesEachSchemeItsEntry) {
  ExpectRoutes({
      {"http://a.example/x", "proxy.corp:8080", "", "proxy.corp:8080"},
      {"https://a.example/x", "proxy.corp:8080", "", "proxy.corp:8080"},
      {"http://a.example/", "http=hp:3128;https=sp:3129", "", "hp:3128"},
      {"https://a.example/", "http=hp:3128;https=sp:3129", "", "sp:3129"},
      {"https://a.example/", "http=hp:3128 https=sp:3129", "", "sp:3129"},
      {"HTTPS://A.example/", "HTTPS=sp:3129", "", "sp:3129"},
      // A per-scheme list without the URL's scheme sends it direct.
      {"https://a.example/", "http=hp:3128", "", ""},
      {"http://a.example/", "https=sp:3129", "", ""},
      {"http://a.example/", "ftp=fp:21", "", ""},
      // The scheme's entry before the one for every scheme, SOCKS last.
      {"http://a.example/", "all:1;http=hp:2", "", "hp:2"},
      {"https://a.example/", "all:1;http=hp:2", "", "all:1"},
      {"http://a.example/", "http=hp:1;socks=s:2", "", "hp:1"},
      {"https://a.example/", "http=hp:1;socks=s:2", "", "socks4://s:2"},
      {"http://a.example/", "socks=s:1080", "", "socks4://s:1080"},
      // Only the first of several servers: libcurl takes one.
      {"http://a.example/", " p1:1 ; p2:2 ", "", "p1:1"},
      {"http://a.example/", "p1:1\tp2:2", "", "p1:1"},
      {"http://a.example/", "http=;http=hp:2", "", "hp:2"},
  });
}

TEST(ProxyRoute, AProxyWithoutAPortIsAtPortEighty) {
  ExpectRoutes({
      {"http://a/", "proxy.corp", "", "proxy.corp:80"},
      {"http://a/", "http=proxy.corp", "", "proxy.corp:80"},
      {"http://a/", "http://proxy.corp", "", "http://proxy.corp:80"},
      {"http://a/", "http://proxy.corp/", "", "http://proxy.corp:80"},
      {"http://a/", "http://proxy.corp:8080", "", "http://proxy.corp:8080"},
      {"http://a/", "http=http://proxy.corp", "", "http://proxy.corp:80"},
      {"http://a/", "[fd00::1]", "", "[fd00::1]:80"},
      {"http://a/", "[fd00::1]:3128", "", "[fd00::1]:3128"},
      // Other kinds of proxy keep libcurl's port for them.
      {"http://a/", "https://secure.proxy", "", "https://secure.proxy"},
  });
}

TEST(ProxyRoute, AHostOnTheBypassListGoesDirect) {
  ExpectRoutes({
      {"http://intranet/x", "p:1", "<local>", ""},
      {"http://localhost:1234/x", "p:1", "<LOCAL>", ""},
      {"http://intranet.corp/x", "p:1", "<local>", "p:1"},
      {"http://127.0.0.1:99/x", "p:1", "<local>", "p:1"},
      {"http://[::1]:99/x", "p:1", "<local>", "p:1"},
      {"http://127.0.0.1:18000/a", "p:1", "127.0.0.1", ""},
      {"http://user:secret@127.0.0.1:99/a", "p:1", "127.0.0.1", ""},
      {"http://127.0.0.10/a", "p:1", "127.0.0.1", "p:1"},
      {"http://www.example.com/", "p:1", "*.example.com", ""},
      {"http://WWW.Example.COM/", "p:1", "*.EXAMPLE.com", ""},
      {"http://example.com/", "p:1", "*.example.com", "p:1"},
      {"http://wwwexample.com/", "p:1", "*.example.com", "p:1"},
      {"http://www.example.com/", "p:1", "example.com", "p:1"},
      {"http://10.1.2.3/", "p:1", "10.*", ""},
      {"http://110.1.2.3/", "p:1", "10.*", "p:1"},
      {"http://192.168.7.1/", "p:1", "192.168.*.1", ""},
      {"http://anything.test/", "p:1", "*", ""},
      {"http://[fd00::5]:8080/", "p:1", "[fd00::5]", ""},
      {"http://[fd00::5]/", "p:1", "fd00::5", ""},
  });
}

TEST(ProxyRoute, ABypassEntryWithASchemeOrPortMatchesOnlyThose) {
  ExpectRoutes({
      {"http://host:8080/", "p:1", "host:8080", ""},
      {"http://host/", "p:1", "host:8080", "p:1"},
      {"http://host/", "p:1", "host:80", ""},
      {"https://host/", "p:1", "host:443", ""},
      {"https://secure.example/", "p:1", "https://secure.example", ""},
      {"http://secure.example/", "p:1", "https://secure.example", "p:1"},
      {"http://[fd00::5]:8080/", "p:1", "[fd00::5]:8080", ""},
      {"http://[fd00::5]:8081/", "p:1", "[fd00::5]:8080", "p:1"},
  });
}

TEST(ProxyRoute, BypassEntriesAreSeparatedBySemicolonsCommasOrBlanks) {
  const std::string list = "a.test, b.test;c.test d.test\t<local>";
  ExpectRoutes({
      {"http://a.test/", "p:1", list, ""},
      {"http://b.test/", "p:1", list, ""},
      {"http://c.test/", "p:1", list, ""},
      {"http://d.test/", "p:1", list, ""},
      {"http://e.test/", "p:1", list, "p:1"},
      {"http://e.test/", "p:1", ";; ,", "p:1"},
  });
}

TEST(ProxyRoute, NoProxyListGoesDirect) {
  for (const std::string list : {"", " ", " ; \t"}) {
    const ProxyRoute route = RouteThroughProxyList("http://a.example/", list, "<local>");
    EXPECT_EQ("", route.proxy) << "[" << list << "]";
    EXPECT_EQ("", route.noProxy) << "[" << list << "]";
  }
  const ProxyRoute direct = DirectRoute();
  EXPECT_EQ("", direct.proxy);
  EXPECT_EQ("", direct.noProxy);
}

}  // namespace

// The user's Windows credentials go only to a script server the settings
// name; a detected script (whoever answers WPAD) never gets them.
TEST(ProxyRoute, AutoLogonOnlyForTheNamedScript) {
  const struct {
    bool autoDetect, detectionFailed, scriptNamed;
    std::vector<std::pair<bool, bool>> queries;  // detect, autoLogon, in order
  } cases[] = {
      {false, false, false, {}},
      {true, false, false, {{true, false}}},
      {false, false, true, {{false, true}}},
      {true, false, true, {{true, false}, {false, true}}},
      {true, true, true, {{false, true}}},
      {true, true, false, {}},
      {false, true, true, {{false, true}}},
  };
  for (const auto& c : cases) {
    const std::vector<AutoProxyQuery> queries = AutoProxyQueries(c.autoDetect, c.detectionFailed, c.scriptNamed);
    std::vector<std::pair<bool, bool>> asked;
    for (const AutoProxyQuery& q : queries) asked.emplace_back(q.detect, q.autoLogon);
    EXPECT_EQ(c.queries, asked) << c.autoDetect << c.detectionFailed << c.scriptNamed;
  }
}

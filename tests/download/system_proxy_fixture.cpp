// Every kind of transfer of the program (the download, the slideshow's
// request, a ping, a problem report) takes the route that the user's proxy
// settings give it. Run under Wine by tests/wine/system_proxy.sh, which
// writes the settings into the prefix's registry and starts two loopback
// servers: the origin (MORVINTA_TEST_SERVER_URL) and a stand-in proxy
// (MORVINTA_TEST_PROXY_URL, the test server with --proxy, serving the same
// folder). MORVINTA_PROXY_EXPECT says which of the two the transfers must
// reach ("proxy" or "direct"), MORVINTA_PROXY_HOST the host name the
// transfers' URLs give the origin (127.0.0.1 unless set).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "download/transport/http_request.h"
#include "platform/text.h"
#include "telemetry/ping/ping.h"
#include "telemetry/report/problem_report.h"
#include "tests/download/support/download_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/support/sink_records.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string Environment(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

ReportSources FixedReportSources() {
  return {[] { return std::string("Microsoft Windows 7"); }, [] { return std::wstring(kFixedInstallationId); }};
}

// The stand-in proxy, driven by its control requests, which go to it
// directly.
class ProxyServer {
 public:
  ProxyServer() : base(Environment("MORVINTA_TEST_PROXY_URL")) {}
  void Reset(const json& rules) {
    std::string reply;
    ASSERT_EQ(200, HttpPost(base + "/_control/reset", "", reply)) << base;
    ASSERT_EQ(200, HttpPost(base + "/_control/rules", rules.dump(), reply)) << reply;
  }
  std::vector<json> Requests() {
    std::string reply;
    std::vector<json> records;
    if (HttpGet(base + "/_control/requests", reply) != 200) return records;
    for (std::size_t at = 0; at < reply.size();) {
      std::size_t end = reply.find('\n', at);
      if (end == std::string::npos) end = reply.size();
      if (end > at) records.push_back(json::parse(reply.substr(at, end - at)));
      at = end + 1;
    }
    return records;
  }

 private:
  const std::string base;
};

class SystemProxyTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    ServePixel();
    server().SetRules(SinkRules());
    proxy.Reset(SinkRules());
  }
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
    DownloadTest::TearDown();
  }

  // The origin's address as the transfers name it.
  static std::string OriginUrl(const std::string& path) {
    return "http://" + Environment("MORVINTA_PROXY_HOST", "127.0.0.1") + ":" +
           std::to_string(OriginPort()) + path;
  }
  static int OriginPort() {
    const std::string base = server().Url("");
    return std::atoi(base.substr(base.rfind(':') + 1).c_str());
  }

  // The one request for path reached the server the settings name, in the
  // form a client sends that server; the other server saw nothing.
  void ExpectRouted(const std::string& method, const std::string& path) {
    const bool proxied = Environment("MORVINTA_PROXY_EXPECT") == "proxy";
    std::vector<json> atOrigin = server().Requests();
    std::vector<json> atProxy = proxy.Requests();
    const std::vector<json>& reached = proxied ? atProxy : atOrigin;
    EXPECT_EQ(0u, (proxied ? atOrigin : atProxy).size()) << "the other server was reached";
    ASSERT_EQ(1u, reached.size()) << (proxied ? "proxy" : "origin");
    EXPECT_EQ(method, reached[0]["method"]);
    EXPECT_EQ(path, reached[0]["path"]);
    const std::string target = reached[0]["target"];
    const std::string expected = proxied ? OriginUrl(path) : path;
    EXPECT_EQ(expected, target.substr(0, expected.size()));
    EXPECT_EQ(200, reached[0]["status"]);
  }

  ProxyServer proxy;
};

TEST_F(SystemProxyTest, TheDownload) {
  const std::string bytes = Serve("installer.exe", 300000);
  RecordingUI ui;
  ui.retriesAllowed = 0;
  {
    DownloadManager manager(OriginUrl("/installer.exe"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd()) << ui.Trace();
    manager.Stop();
  }
  EXPECT_EQ(bytes, TakeCompletedFile(ui)) << ui.Trace();
  ExpectRouted("GET", "/installer.exe");
}

TEST_F(SystemProxyTest, TheSlideshowRequest) {
  const std::string bytes = Serve("slides.ini", 5000);
  HTTPResponseContainer<std::string> body;
  HTTPRequest request;
  request.handler = &body;
  request.handlerFlags = HTTPRequest::kHandleBody;
  ASSERT_TRUE(request.Perform(OriginUrl("/slides.ini")));
  EXPECT_EQ(200, request.responseCode);
  EXPECT_EQ(bytes, body.body);
  ExpectRouted("GET", "/slides.ini");
}

TEST_F(SystemProxyTest, APing) {
  SendPingTo(OriginUrl(""), "UA-0000000-1", "/eula-start", "", "127.0.0.1", FixedPingSources());
  ASSERT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
  ExpectRouted("GET", "/__utm.gif");
}

TEST_F(SystemProxyTest, TheProblemReport) {
  ProblemReport report(FixedReportSources());
  report.SetProblem(L"The download stops at once", L"");
  int outcome = -1;
  EXPECT_TRUE(report.SendProblemReport(ToWide(OriginUrl("/mrs/rp")), outcome));
  EXPECT_EQ(kReportAccepted, outcome);
  ExpectRouted("POST", "/mrs/rp");
}

}  // namespace

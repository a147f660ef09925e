// The program's transfers over TLS under Wine: the download manager, the
// slide list fetch, a ping and a problem report, each with the real code,
// against the loopback test server's TLS port (tests/wine/https.sh starts
// the server with one certificate per case and says what it expects):
//   MORVINTA_TEST_SERVER_URL  the server's plain port (control requests)
//   MORVINTA_TEST_SERVE_DIR   the folder it serves
//   MORVINTA_TEST_TLS_URL     https://127.0.0.1:PORT, its TLS port
//   MORVINTA_TLS_EXPECT       "accepted" or "refused"
// An accepted certificate: every transfer succeeds and the server recorded
// it on the TLS port. A refused one: every transfer fails, the server
// recorded nothing on either port (no plain-HTTP fallback), and the trace
// says that the TLS check failed. The trace lines are printed as "TRACE: "
// for the scenario's notes.
//
// RedirectTransfer: an https address that the server redirects to its plain
// port is a failed transfer, and the plain port receives nothing. The pictures
// of a slide list fetched over https are fetched over https only.
#include "platform/windows_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_manager.h"
#include "download/transport/http_request.h"
#include "platform/text.h"
#include "telemetry/ping/ping.h"
#include "telemetry/report/problem_report.h"
#include "tests/download/support/recording_ui.h"
#include "tests/support/debug_output_capture.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/support/sink_records.h"
#include "ui/screenshot_manager_win.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string TlsBase() { return Environment("MORVINTA_TEST_TLS_URL"); }
bool ExpectAccepted() { return Environment("MORVINTA_TLS_EXPECT") == "accepted"; }

enum class Outcome { kSucceeded, kFailed, kNotReported };

std::ostream& operator<<(std::ostream& out, Outcome o) {
  return out << (o == Outcome::kSucceeded ? "succeeded" : o == Outcome::kFailed ? "failed" : "not reported");
}

const char* const kSlideList =
    "[SCREENSHOTS]\r\nNumScreenshots=1\r\nScreenshot0=https://127.0.0.1/slide-header.png\r\n";

Outcome Download(const std::string& url) {
  RecordingUI ui;
  ui.retriesAllowed = 0;
  {
    DownloadManager manager(url, L"exe", &ui);
    if (manager.Start() != result::kOk || !ui.WaitForEnd()) return Outcome::kFailed;
    manager.Stop();
  }
  const std::wstring path = ui.CompletedPath();
  if (path.empty()) return Outcome::kFailed;
  std::error_code error;
  std::filesystem::remove(std::filesystem::path(path), error);
  return Outcome::kSucceeded;
}

Outcome SlideListFetch(const std::string& url) {
  SlidePictures slides;
  std::mutex slidesLock;
  std::uint32_t interval = 0;
  ScreenshotManager manager(url, &slides, &slidesLock, &interval);
  if (manager.FetchList() != result::kOk) return Outcome::kFailed;
  return manager.PictureUrls().size() == 1 ? Outcome::kSucceeded : Outcome::kFailed;
}

Outcome Request(const std::string& url) {
  HTTPResponseContainer<std::string> body;
  HTTPRequest request;
  request.handlerFlags = HTTPRequest::kHandleBody;
  request.handler = &body;
  request.timeout = 30;
  return request.Perform(url) && request.responseCode == 200 ? Outcome::kSucceeded : Outcome::kFailed;
}

// The ping's worker says nothing of its end but the trace; the record tells.
Outcome Ping(const std::string& base) {
  SendPingTo(base, "UA-0000000-1", "/tls-check", "", "127.0.0.1", FixedPingSources());
  WaitUntil([] { return PendingPingCount() == 0; }, 20s);
  return Outcome::kNotReported;
}

Outcome Report(const std::string& url) {
  ProblemReport report({[] { return std::string("Windows under test"); },
                        [] { return std::wstring(kFixedInstallationId); }});
  report.SetProblem(L"The TLS check of the report", L"");
  int outcome = -1;
  return report.SendProblemReport(ToWide(url), outcome) && outcome == kReportAccepted ? Outcome::kSucceeded
                                                                                       : Outcome::kFailed;
}

struct Transfer {
  const char* name;
  const char* path;  // the path the server records; the transfer is given base + path
  bool takesBase;    // given the base only (the ping builds its own path)
  std::function<Outcome(const std::string&)> run;
};

std::ostream& operator<<(std::ostream& out, const Transfer& t) { return out << t.name; }

const std::vector<Transfer>& Transfers() {
  static const std::vector<Transfer> transfers = {
      {"DownloadManager", "/download/package.bin", false, Download},
      {"SlideListFetch", "/marketing/3/test/en/wf.ini", false, SlideListFetch},
      {"Ping", "/__utm.gif", true, Ping},
      {"ProblemReport", "/mrs/rp", false, Report},
  };
  return transfers;
}

// The redirect-following transfers; the slide list fetch follows none.
const std::vector<Transfer>& RedirectedTransfers() {
  static const std::vector<Transfer> transfers = {
      {"DownloadManager", "/download/package.bin", false, Download},
      {"HTTPRequest", "/marketing/3/test/en/wf.ini", false, Request},
      {"ProblemReport", "/mrs/rp", false, Report},
  };
  return transfers;
}

class TlsTransfer : public ::testing::TestWithParam<Transfer> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(TlsBase().empty()) << "set MORVINTA_TEST_TLS_URL";
    server.Reset();
    ServePixel();
    server.Serve("package.bin", PatternBytes(300000, 3));
    server.Serve("wf.ini", kSlideList);
    json rules = SinkRules();
    rules["rules"].push_back({{"path", "/download/package.bin"}, {"file", "package.bin"}});
    rules["rules"].push_back({{"path", "/marketing/3/test/en/wf.ini"}, {"file", "wf.ini"}});
    server.SetRules(rules);
  }

  // Runs the transfer with the debugger output captured; the lines it traced.
  Outcome Run(const Transfer& transfer, const std::string& base, std::vector<std::string>& trace) {
    DebugOutputCapture capture;
    EXPECT_TRUE(capture.ok());
    const Outcome outcome = transfer.run(transfer.takesBase ? base : base + transfer.path);
    for (const std::string& piece : capture.Finish()) {
      trace.push_back(piece);
      std::cout << "TRACE: " << piece << std::flush;
    }
    return outcome;
  }

  static bool Traced(const std::vector<std::string>& trace, const std::string& text) {
    for (const std::string& line : trace)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TestServer& server = TestServer::Shared();
};

using RedirectTransfer = TlsTransfer;

TEST_P(TlsTransfer, SucceedsOverTlsOrFailsWithoutFallback) {
  const Transfer& transfer = GetParam();
  std::vector<std::string> trace;
  const Outcome outcome = Run(transfer, TlsBase(), trace);
  const std::vector<json> records = server.Requests();
  if (ExpectAccepted()) {
    if (outcome != Outcome::kNotReported) {
      EXPECT_EQ(Outcome::kSucceeded, outcome);
    }
    ASSERT_EQ(1u, records.size()) << "one request, on the TLS port";
    EXPECT_EQ(transfer.path, records[0]["path"].get<std::string>());
    EXPECT_TRUE(records[0]["tls"].get<bool>());
    EXPECT_EQ(200, records[0]["status"].get<int>());
    EXPECT_TRUE(records[0]["complete"].get<bool>());
    EXPECT_FALSE(Traced(trace, "TLS check failed"));
  } else {
    if (outcome != Outcome::kNotReported) {
      EXPECT_EQ(Outcome::kFailed, outcome);
    }
    EXPECT_TRUE(records.empty()) << "no request on either port; the first: " << records.front().dump();
    EXPECT_TRUE(Traced(trace, "MorvintaSetup: TLS check failed for '" + TlsBase() + transfer.path))
        << "the trace names the TLS check and the address";
  }
}

TEST_P(RedirectTransfer, AnHttpsAddressIsNotRedirectedToPlainHttp) {
  const Transfer& transfer = GetParam();
  server.SetRules(json{{"rules",
                        {{{"path", transfer.path}, {"status", 302}, {"location", "{base}" + std::string(transfer.path)}},
                         {{"path", transfer.path}, {"status", 200}, {"body", "reached over plain HTTP"}}}}});
  std::vector<std::string> trace;
  EXPECT_EQ(Outcome::kFailed, Run(transfer, TlsBase(), trace));
  const std::vector<json> records = server.Requests();
  ASSERT_EQ(1u, records.size()) << "the redirect on the TLS port, nothing on the plain one";
  EXPECT_TRUE(records[0]["tls"].get<bool>());
  EXPECT_EQ(302, records[0]["status"].get<int>());
  // The report follows its redirects itself, and names the one it leaves.
  const std::string line = std::string(transfer.name) == "ProblemReport"
                               ? "MorvintaSetup: Problem report: redirect to '" + server.Url(transfer.path) +
                                     "' not followed: another server than '" + TlsBase() + transfer.path + "'"
                               : "MorvintaSetup: Transfer of '" + TlsBase() + transfer.path + "' refused";
  EXPECT_TRUE(Traced(trace, line)) << line;
}

// The pictures of a list fetched over https are fetched over https only: a
// picture named with an http:// address is passed over, with a trace line.
TEST_F(TlsTransfer, AnHttpsSlideListsPlainPictureIsNotFetched) {
  const std::string plain = server.Url("/slide-plain.png");
  const std::string secure = TlsBase() + "/slide-secure.png";
  server.Serve("slide-secure.png", "not decoded");
  server.Serve("slide-plain.png", "not decoded");
  server.Serve("wf.ini", "[SCREENSHOTS]\r\nNumScreenshots=2\r\nScreenshot0=" + plain + "\r\nScreenshot1=" + secure +
                             "\r\n");
  SlidePictures slides;
  std::mutex slidesLock;
  std::uint32_t interval = 0;
  ScreenshotManager manager(TlsBase() + "/marketing/3/test/en/wf.ini", &slides, &slidesLock, &interval);
  std::vector<std::string> trace;
  {
    DebugOutputCapture capture;
    ASSERT_EQ(result::kOk, manager.FetchList());
    ASSERT_EQ(2u, manager.PictureUrls().size());
    EXPECT_EQ(result::kOk, manager.FetchPictures());
    trace = capture.Finish();
  }
  const std::vector<json> records = server.Requests();
  ASSERT_EQ(2u, records.size()) << "the list and the https picture";
  EXPECT_EQ("/marketing/3/test/en/wf.ini", records[0]["path"].get<std::string>());
  EXPECT_EQ("/slide-secure.png", records[1]["path"].get<std::string>());
  for (const json& record : records) EXPECT_TRUE(record["tls"].get<bool>()) << record.dump();
  EXPECT_TRUE(Traced(trace, "MorvintaSetup: Slide '" + plain + "' not fetched"));
}

std::string NameOf(const ::testing::TestParamInfo<Transfer>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Each, TlsTransfer, ::testing::ValuesIn(Transfers()), NameOf);
INSTANTIATE_TEST_SUITE_P(Each, RedirectTransfer, ::testing::ValuesIn(RedirectedTransfers()), NameOf);

}  // namespace

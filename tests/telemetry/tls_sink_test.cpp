// Pings and reports to sinks whose certificate no root vouches for, natively,
// where libcurl checks certificates (tests/support/tls_server.h):
// nothing is sent, over TLS or otherwise.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/text.h"
#include "telemetry/ping/ping.h"
#include "telemetry/report/problem_report.h"
#include "tests/support/tls_server.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/support/sink_records.h"

namespace {

using namespace std::chrono_literals;

TEST(TlsSink, APingToAnUntrustedSinkSendsNothing) {
  ASSERT_TRUE(TestPki::Get().Made());
  TlsServer sink("trusted", SinkRules());
  ASSERT_TRUE(sink.Up());
  SendPingTo(sink.TlsUrl(""), "UA-0000000-1", "/tls-check", "", "127.0.0.1", FixedPingSources());
  ASSERT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
  EXPECT_TRUE(sink.Requests().empty());
}

TEST(TlsSink, AReportToAnUntrustedSinkFailsAndSendsNothing) {
  ASSERT_TRUE(TestPki::Get().Made());
  TlsServer sink("trusted", SinkRules());
  ASSERT_TRUE(sink.Up());
  ProblemReport report({[] { return std::string("Linux under test"); },
                        [] { return std::wstring(kFixedInstallationId); }});
  report.SetProblem(L"The TLS check of the report", L"");
  int outcome = -1;
  EXPECT_FALSE(report.SendProblemReport(ToWide(sink.TlsUrl("/mrs/rp")), outcome));
  EXPECT_EQ(kReportTransferFailed, outcome);
  EXPECT_TRUE(sink.Requests().empty());
}

}  // namespace

// Pings against the loopback test server as the analytics sink.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/support/sink_records.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PingSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Reset();
    ServePixel();
    server.SetRules(SinkRules());
  }
  // No ping of one test may reach the sink of the next.
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
  }

  void Send(const std::string& page, const std::string& account = "UA-0000000-1") {
    SendPingTo(server.Url(""), account, page, "", "127.0.0.1", FixedPingSources());
  }

  // The record of the pings once they have all ended.
  std::vector<nlohmann::json> Pings(std::size_t expected) {
    EXPECT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
    std::vector<nlohmann::json> records = server.Requests();
    EXPECT_EQ(expected, records.size());
    return records;
  }

  TestServer& server = TestServer::Shared();
};

}  // namespace

TEST_F(PingSinkTest, APingReachesTheSinkWithEveryPiece) {
  Send("/eula-start");
  const auto records = Pings(1);
  ASSERT_EQ(1u, records.size());
  const nlohmann::json& ping = records[0];
  EXPECT_EQ("GET", ping["method"]);
  EXPECT_EQ("/__utm.gif", ping["path"]);
  EXPECT_EQ(200, ping["status"]);
  const auto query = QueryOf(ping);
  EXPECT_EQ("1", query.at("utmwv"));
  EXPECT_EQ("1000000077", query.at("utmn"));
  EXPECT_EQ("127.0.0.1", query.at("utmhn"));
  EXPECT_EQ("", query.at("utmr"));
  EXPECT_EQ("/eula-start/160.7.847.0/W/0a1b-4c2d-8e3f-0123456789ab/0/SPRING26", query.at("utmp"));
  EXPECT_EQ("UA-0000000-1", query.at("utmac"));
  EXPECT_EQ(
      "__utma=133443086.1234567890.1700000000.1700000000.1700000000.1;+__utmb=133443086.1.10.1700000000;+"
      "__utmc=133443086;+__utmz=133443086.1700000000.1.1.utmcsr=(direct)=(direct)|utmccn=(direct)|utmcmd=(none);",
      query.at("utmcc"));
  const std::string agent = ping["headers"].value("User-Agent", "");
  EXPECT_EQ(0u, agent.find("Mozilla/5.0 (Windows; U; Windows NT ")) << agent;
}

TEST_F(PingSinkTest, APageWithABlankArrivesAsTheSamePath) {
  Send("/downloader-notcompatible-installer/Panda Security");
  const auto records = Pings(1);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("/downloader-notcompatible-installer/Panda Security/160.7.847.0/W/0a1b-4c2d-8e3f-0123456789ab/0/SPRING26",
            QueryOf(records[0]).at("utmp"));
}

TEST_F(PingSinkTest, AnEmptyAccountSendsNothingAndCountsNothing) {
  Send("/eula-cancel", "");
  EXPECT_EQ(0u, PendingPingCount());
  Send("/eula-viewed");  // the marker
  const auto records = Pings(1);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(0u, QueryOf(records[0]).at("utmp").find("/eula-viewed/"));
}

TEST_F(PingSinkTest, SeveralPingsAtOnceAllArrive) {
  const char* const pages[] = {"/eula-start", "/eula-viewed", "/eula-accept/1/0/en", "/switch-language/en-es",
                               "/download-finish/12.50/10/20"};
  for (const char* page : pages) Send(page);
  std::multiset<std::string> sent, received;
  for (const char* page : pages) sent.insert(std::string(page) + "/160.7.847.0/W/0a1b-4c2d-8e3f-0123456789ab/0/SPRING26");
  for (const auto& record : Pings(5)) received.insert(QueryOf(record).at("utmp"));
  EXPECT_EQ(sent, received);
}

TEST_F(PingSinkTest, WaitForPingsEndsWhenThePingHasArrived) {
  Send("/eula-start");
  WaitForPings(15);
  EXPECT_EQ(0u, PendingPingCount());
  EXPECT_EQ(1u, server.Requests().size());
}

TEST_F(PingSinkTest, WaitForPingsWithAHangingPingEndsAboutFiveSecondsAfterIt) {
  server.SetRules(SinkRules(30000));
  const Clock::time_point sent = Clock::now();
  Send("/eula-start");
  WaitForPings(10);
  const auto waited = Clock::now() - sent;
  EXPECT_GE(waited, 4s);
  EXPECT_LE(waited, 7s);
}

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TEST_F(PingSinkTest, APingStillRunningAtExitIsCutShortBeforeLibcurlEnds) {
  server.SetRules(SinkRules(30000));
  const std::string base = server.Url("");
  const Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execl(MORVINTA_PING_EXIT_PROBE, MORVINTA_PING_EXIT_PROBE, base.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 60s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // The ping's own limit is 5 s and the sink would hold it for 30 s: the end
  // of the process aborted it.
  EXPECT_LT(Clock::now() - start, 4s);
  EXPECT_EQ(1u, server.Requests().size());
}
#endif

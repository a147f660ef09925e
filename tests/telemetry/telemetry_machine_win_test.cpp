// A real ping and a real report with this machine's values, read from the
// registry of the Wine prefix, against the loopback sinks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>

#include "platform/registry.h"
#include "platform/text.h"
#include "telemetry/ping/campaign.h"
#include "telemetry/ping/identity.h"
#include "telemetry/report/problem_report.h"
#include "telemetry/report/system_description.h"
#include "tests/support/test_files.h"
#include "tests/support/test_registry_key.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/support/sink_records.h"

namespace {

using namespace std::chrono_literals;

std::wstring InstallerValue(const wchar_t* name) {
  std::wstring text;
  read_registry_string(registry_root_local_machine, L"SOFTWARE\\MorvintaInstaller", name, text,
                       registry_view_default);
  return text;
}

std::string Narrow(const std::wstring& wide) {
  std::string narrow;
  ToNarrow(wide, narrow);
  return narrow;
}

void RemoveMachineId() {
  TestKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvinta", 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
    RegDeleteValueW(key.get(), L"MID");
}

class MachineSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Reset();
    ServePixel();
    server.SetRules(SinkRules());
  }
  TestServer& server = TestServer::Shared();
};

}  // namespace

TEST_F(MachineSinkTest, ARealPingCarriesTheMachinesIdentity) {
  RemoveMachineId();
  SetChosenCampaign("SPRING26");
  SendPingTo(server.Url(""), "UA-0000000-1", "/eula-start", "", "127.0.0.1", MachinePingSources());
  ASSERT_TRUE(WaitUntil([] { return PendingPingCount() == 0; }, 20s));
  const auto records = server.Requests();
  ASSERT_EQ(1u, records.size());
  const auto query = QueryOf(records[0]);

  const std::string utmp = query.at("utmp");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(utmp, parts,
                               std::regex("/eula-start/160\\.7\\.847\\.0/W/"
                                          "([0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})/0/SPRING26")))
      << utmp;
  EXPECT_EQ(ToWide(parts[1].str()), EnsureInstallationId());

  const std::string visitor = Narrow(InstallerValue(L"VisitorId"));
  const std::string timestamp = Narrow(InstallerValue(L"Timestamp"));
  ASSERT_FALSE(visitor.empty());
  ASSERT_FALSE(timestamp.empty());
  const std::string cookie = query.at("utmcc");
  EXPECT_EQ(0u, cookie.find("__utma=133443086." + visitor + "." + timestamp + "." + timestamp + "." + timestamp +
                            ".1;+__utmb=133443086.1.10." + timestamp + ";"))
      << cookie;
  EXPECT_EQ(0u, records[0]["headers"].value("User-Agent", "").find("Mozilla/5.0 (Windows; U; Windows NT "));
}

TEST_F(MachineSinkTest, ARealReportCarriesTheMachinesValuesAndRemovesTheLog) {
  const std::string folder = MakeScratchFolder("machine-report");
  const std::string logPath = JoinPath(folder, "MSI77.LOG");
  const std::string log = PatternBytes(64 * 1024, 3);
  WriteWholeFile(logPath, log);
  EXPECT_TRUE(ReportMsiFailure(ToWide(server.Url("/mrs/rp")), static_cast<Result>(0x80000004u), 1603, 90000,
                               ToWide(logPath)));
  EXPECT_FALSE(std::filesystem::exists(logPath));
  RemoveFolder(folder);

  const auto records = server.Requests();
  ASSERT_EQ(1u, records.size());
  const auto& parts = records[0].at("parts");
  ASSERT_EQ(18u, parts.size());
  std::map<std::string, std::string> fields;
  for (const auto& part : parts) fields[part["name"]] = RecordedBytes(part["content"]);
  EXPECT_EQ(Narrow(EnsureInstallationId()), fields["rp_iid"]);
  EXPECT_EQ(DescribeWindowsNarrow(), fields["rp_os"]);
  EXPECT_EQ(0u, fields["rp_os"].find("Microsoft Windows ")) << fields["rp_os"];
  EXPECT_EQ(EncodeWideField(L"MSI runtime: 1.50 minutes\nExec returned: 80000004\nMSI error code: 1603"),
            fields["rp_description"]);
  EXPECT_EQ("logs", parts[17]["name"]);
  EXPECT_EQ("MSI77.LOG", parts[17]["filename"]);
  EXPECT_EQ("binary/octet-stream", parts[17]["content_type"]);
  EXPECT_TRUE(RecordedBytes(parts[17]["content"]) == log);
}

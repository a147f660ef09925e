// Problem reports against the loopback test server as the report sink.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "download/file_system.h"
#include "platform/text.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"
#include "tests/telemetry/support/sink_records.h"
#include "telemetry/report/problem_report.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Sends problem reports over HTTP to a loopback server and checks both ends: what the sending call
// returns and what the server recorded. The fixture clears the shared server, gives it answer
// rules and picks a log path in a scratch folder. A test then writes the log, fills a
// ProblemReport with SetProblem and SetLogsFile, and sends it. The report deletes its log when it
// is destroyed, not when it is sent, so the scope of the report object matters and loops write the
// log anew for each case.
const char* const kDescription = "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit";

// Constants in place of the system description and the installation id, so the expected fields
// hold on whatever machine runs the test. The description comes back as rp_os.
ReportSources FixedReportSources() {
  return {[] { return std::string(kDescription); }, [] { return std::wstring(kFixedInstallationId); }};
}

class ReportSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server object is shared between tests while the fixture is built anew for each, so
    // requests recorded by an earlier test would spoil the counts without this.
    server.Reset();
    server.SetRules(SinkRules());
    folder = MakeScratchFolder("report");
    // Only the path is made here, not the file. AMissingLogFailsTheTransfer depends on that; the
    // tests that need a log call WriteLog.
    logPath = JoinPath(folder, "MSI1a2b.LOG");
  }
  void TearDown() override { RemoveFolder(folder); }

  // The default path is one that SinkRules accepts; a test passes another to get an address those
  // rules do not accept.
  std::wstring Address(const std::string& path = "/mrs/rp") { return ToWide(server.Url(path)); }
  std::wstring WideLogPath() { return ToWide(logPath); }
  bool LogExists() { return std::filesystem::exists(logPath); }
  // Returns the bytes it wrote, because the file is gone by the time a test compares them with
  // what arrived.
  std::string WriteLog(std::size_t size) {
    std::string bytes = PatternBytes(size, 7);
    WriteWholeFile(logPath, bytes);
    return bytes;
  }

  TestServer& server = TestServer::Shared();
  std::string folder;
  std::string logPath;
};

// A wide path as the platform's file functions take it: UTF-16 on Windows,
// UTF-8 bytes natively (as download/file_system_posix.cpp opens it).
std::filesystem::path PlatformPath(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  // ToUtf8 fills its second argument. Converting here keeps the name's bytes independent of how
  // std::filesystem would convert a wide string.
  std::string utf8;
  ToUtf8(path, utf8);
  return std::filesystem::path(utf8);
#endif
}

}  // namespace

TEST_F(ReportSinkTest, AReportArrivesWithEveryFieldInOrderAndTheLog) {
  const std::string log = WriteLog(1536 * 1024);  // large enough to be sent after "Expect: 100-continue"
  const std::wstring description = MsiFailureDescription(static_cast<Result>(0x80000004u), 1603, 90000);
  // Declared outside the block because it is compared after the report, and with it the log, has
  // gone.
  std::vector<std::pair<std::string, std::string>> sent;
  {
    ProblemReport report(FixedReportSources());
    report.SetProblem(description, L"");
    report.SetLogsFile(WideLogPath());
    int outcome = -1;
    EXPECT_TRUE(report.SendProblemReport(Address(), outcome));
    EXPECT_EQ(kReportAccepted, outcome);
    sent = report.FormFields();
    EXPECT_TRUE(LogExists());  // until the report goes
  }
  EXPECT_FALSE(LogExists());

  const std::vector<json> records = server.Requests();
  ASSERT_EQ(1u, records.size());
  const json& request = records[0];
  EXPECT_EQ("POST", request["method"]);
  EXPECT_EQ("/mrs/rp", request["path"]);
  EXPECT_EQ("MProblem/160.7.847.0", request["headers"].value("User-Agent", ""));
  // at() throws when the record has no parts, which fails the test here.
  const json& parts = request.at("parts");

  // The names are in alphabetical order and the loop compares by position, so a new field belongs
  // at its sorted place. Fields without a value are still sent, as empty parts.
  const std::pair<const char*, std::string> expected[] = {
      {"rp_av", ""},
      {"rp_cloud_mode", ""},
      {"rp_description", EncodeWideField(description)},
      {"rp_email", ""},
      {"rp_environment", "PRO R"},
      {"rp_iid", "0a1b-4c2d-8e3f-0123456789ab"},
      {"rp_install_dir", ""},
      {"rp_machine_id", ""},
      {"rp_os", kDescription},
      {"rp_problem_type", "MSI Failure"},
      {"rp_server_list", ""},
      {"rp_setup_webserver", ""},
      {"rp_tray_icon_hidden", ""},
      {"rp_userid", "<unknown>"},
      {"rp_username", "AAAAAAAAAAAAPHVua25vd24+"},
      {"rp_version", "160.7.847.0"},
      {"rp_welcome_wizard_completed", ""},
  };
  const std::size_t fields = sizeof(expected) / sizeof(expected[0]);
  // One part more than the 17 fields: the log comes last, at index 17. These two checks must stop
  // the test, since the loop below indexes both lists up to the field count.
  ASSERT_EQ(fields + 1, parts.size());
  ASSERT_EQ(fields, sent.size());
  for (std::size_t i = 0; i < fields; ++i) {
    EXPECT_EQ(expected[i].first, parts[i]["name"]) << i;
    EXPECT_EQ(expected[i].second, RecordedBytes(parts[i]["content"])) << expected[i].first;
    // The same part is held against FormFields too, so the list the report gives out cannot drift
    // from what it really sends.
    EXPECT_EQ(sent[i].first, parts[i]["name"]) << i;
    EXPECT_EQ(sent[i].second, RecordedBytes(parts[i]["content"])) << sent[i].first;
    EXPECT_EQ("", parts[i]["filename"]) << expected[i].first;
  }
  const json& logs = parts[fields];
  EXPECT_EQ("logs", logs["name"]);
  // Just the file name travels, without the folder it lay in.
  EXPECT_EQ("MSI1a2b.LOG", logs["filename"]);
  EXPECT_EQ("binary/octet-stream", logs["content_type"]);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two strings of
  // 1.5 MB.
  EXPECT_TRUE(RecordedBytes(logs["content"]) == log) << "the log's bytes differ";
}

// The log lies in the user's temporary folder, under a profile named in any
// script. A name within U+00FF but outside ASCII is no easier than one beyond
// it: its Latin-1 bytes are not UTF-8 either.
TEST_F(ReportSinkTest, ALogUnderAProfileOfAnyNameIsAttachedAndDeleted) {
  const std::wstring profiles[] = {
      L"Nu\u00f1ez",                                      // n with tilde
      L"\u042e\u0437\u0435\u0440",                            // Cyrillic
      L"\u7528\u6237",                                        // Chinese
      L"Nu\u00f1ez \u042e\u0437\u0435\u0440 \u7528\u6237",               // all of them and blanks
      L"\U0001F600 face",                                    // beyond the BMP: a pair of UTF-16 units
  };
  // The wide path is put together by hand, folder, separator, profile, separator, file name, so
  // that the profile's characters reach SetLogsFile unchanged.
  const std::wstring separator(1, download_platform::kPathSeparator);
  int index = 0;
  for (const std::wstring& profile : profiles) {
    // Adds the profile's index to the failures below, which would otherwise not tell which name
    // broke.
    SCOPED_TRACE(testing::Message() << "profile " << index++);
    const std::wstring wideFolder = ToWide(folder) + separator + profile;
    const std::wstring wideLog = wideFolder + separator + L"MSI1a2b.LOG";
    std::filesystem::create_directory(PlatformPath(wideFolder));
    const std::string log = PatternBytes(4096, 5);
    WriteWholeFile(PlatformPath(wideLog), log);
    // Each round expects exactly one request, so the previous round's record has to go.
    server.Reset();
    server.SetRules(SinkRules());
    {
      // The inner block ends the report's life before the check that the log is deleted.
      ProblemReport report(FixedReportSources());
      report.SetProblem(L"It failed", L"");
      report.SetLogsFile(wideLog);
      int outcome = -1;
      EXPECT_TRUE(report.SendProblemReport(Address(), outcome)) << outcome;
    }
    EXPECT_FALSE(std::filesystem::exists(PlatformPath(wideLog))) << "the log is deleted";
    const std::vector<json> records = server.Requests();
    ASSERT_EQ(1u, records.size());
    const json& parts = records[0].at("parts");
    // back() on an empty array is undefined, hence the assertion first.
    ASSERT_FALSE(parts.empty());
    const json& logs = parts.back();
    EXPECT_EQ("logs", logs["name"]);
    EXPECT_EQ("MSI1a2b.LOG", logs["filename"]);
    EXPECT_TRUE(RecordedBytes(logs["content"]) == log) << "the log's bytes differ";
  }
}

// A 2xx status counts as accepted and an error status as rejected. After a redirect the status of
// the target counts: 307 and then 200 is accepted, a redirect that ends in 410 is rejected.
TEST_F(ReportSinkTest, TheLastAnswerDecides) {
  const struct {
    const char* name;
    json rules;
    bool accepted;
    int outcome;
  } cases[] = {
      {"accepted", {{{"path", "/mrs/rp"}, {"status", 204}}}, true, kReportAccepted},
      {"server error", {{{"path", "/mrs/rp"}, {"status", 500}, {"body", "no"}}}, false, kReportRejected},
      {"not found", {{{"path", "/mrs/rp"}, {"status", 404}}}, false, kReportRejected},
      {"redirected to an acceptance",
       {{{"path", "/mrs/rp"}, {"status", 307}, {"location", "{base}/mrs/rp2"}},
        {{"path", "/mrs/rp2"}, {"status", 200}, {"body", "ok"}}},
       true, kReportAccepted},
      {"redirected to a refusal",
       {{{"path", "/mrs/rp"}, {"location", "{base}/gone"}}, {{"path", "/gone"}, {"status", 410}}},
       false, kReportRejected},
  };
  for (const auto& c : cases) {
    server.SetRules(c.rules);
    // The previous case's report deleted the file when its round ended; without a new one the
    // transfer itself would fail and hide the server's answer.
    WriteLog(1000);
    ProblemReport report(FixedReportSources());
    report.SetProblem(L"It failed", L"");
    report.SetLogsFile(WideLogPath());
    int outcome = -1;
    EXPECT_EQ(c.accepted, report.SendProblemReport(Address(), outcome)) << c.name;
    EXPECT_EQ(c.outcome, outcome) << c.name;
  }
}

// The report and its log go only to the server they were sent to: scheme,
// host and port. Another name for the same machine, or a user name that
// hides another host, counts as another server.
TEST_F(ReportSinkTest, RedirectsAreFollowedOnlyOnTheSameServer) {
  const std::string hostPort = server.Url("").substr(std::string("http://").size());  // 127.0.0.1:PORT
  const std::string port = hostPort.substr(hostPort.find(':') + 1);
  // In the last case everything before the "@" is user name and password, so the real host is
  // localhost. A check that merely compared the start of the address would take it for the same
  // server.
  const struct {
    const char* name;
    std::string location;
    int status;
    const char* followedWith;  // the second request's method, null when not followed
  } cases[] = {
      {"same server, in capitals", "HTTP://" + hostPort + "/mrs/rp2", 307, "POST"},
      {"a path of the same server", "/mrs/rp2", 308, "POST"},
      {"see other, on the same server", "/mrs/rp2", 303, "GET"},
      {"another name for this machine", "http://localhost:" + port + "/mrs/rp2", 307, nullptr},
      {"another port", "http://127.0.0.1:9/mrs/rp2", 307, nullptr},
      {"another scheme", "https://" + hostPort + "/mrs/rp2", 308, nullptr},
      {"a user name before another host", "http://" + hostPort + "@localhost:" + port + "/mrs/rp2", 302,
       nullptr},
  };
  for (const auto& c : cases) {
    server.Reset();
    server.SetRules({{{"path", "/mrs/rp"}, {"status", c.status}, {"location", c.location}},
                     {{"path", "/mrs/rp2"}, {"status", 200}, {"body", "ok"}}});
    WriteLog(1000);
    ProblemReport report(FixedReportSources());
    report.SetProblem(L"It failed", L"");
    report.SetLogsFile(WideLogPath());
    int outcome = -1;
    const bool accepted = report.SendProblemReport(Address(), outcome);
    const std::vector<json> records = server.Requests();
    // A redirect to elsewhere is not an error of the transfer: the one request was answered, and
    // its 3xx status is judged like any other refusal.
    if (c.followedWith == nullptr) {
      EXPECT_FALSE(accepted) << c.name;
      EXPECT_EQ(kReportRejected, outcome) << c.name << ": the redirect's status is the last answer";
      EXPECT_EQ(1u, records.size()) << c.name;
      continue;
    }
    EXPECT_TRUE(accepted) << c.name;
    EXPECT_EQ(kReportAccepted, outcome) << c.name;
    // Stops the test before records[1] is read when the redirect was not followed.
    ASSERT_EQ(2u, records.size()) << c.name;
    EXPECT_EQ("/mrs/rp2", records[1]["path"]) << c.name;
    EXPECT_EQ(c.followedWith, records[1]["method"]) << c.name;
    // 307 and 308 keep the method and so repeat the form with the log. 303 turns the request into
    // a GET, which carries no form to check.
    if (std::string(c.followedWith) == "POST") {
      EXPECT_EQ("logs", records[1]["parts"].back()["name"]) << c.name << ": the form is sent again";
    }
  }
}

// In the first case the redirect rule serves five answers, then the second rule accepts the sixth
// request. In the other the sixth answer is again a redirect; it is not followed, and the outcome
// is a failed transfer rather than a rejection.
TEST_F(ReportSinkTest, FiveRedirectsAreFollowedNotSix) {
  const struct {
    const char* name;
    json rules;
    int outcome;
  } cases[] = {
      {"five", {{{"path", "/mrs/rp"}, {"status", 307}, {"location", "{base}/mrs/rp"}, {"times", 5}},
                {{"path", "/mrs/rp"}, {"status", 200}}},
       kReportAccepted},
      {"without end", {{{"path", "/mrs/rp"}, {"status", 307}, {"location", "{base}/mrs/rp"}}}, kReportTransferFailed},
  };
  for (const auto& c : cases) {
    server.Reset();
    server.SetRules(c.rules);
    WriteLog(1000);
    ProblemReport report(FixedReportSources());
    report.SetProblem(L"It failed", L"");
    report.SetLogsFile(WideLogPath());
    int outcome = -1;
    EXPECT_EQ(c.outcome == kReportAccepted, report.SendProblemReport(Address(), outcome)) << c.name;
    EXPECT_EQ(c.outcome, outcome) << c.name;
    // The first request and five followed redirects make six in both cases.
    EXPECT_EQ(6u, server.Requests().size()) << c.name;
  }
}

TEST_F(ReportSinkTest, AReportWithoutWordsSendsNothing) {
  ProblemReport report(FixedReportSources());
  // Blanks, tabs and line ends do not count as words. The report is refused before any connection
  // is made, so the server records nothing.
  report.SetProblem(L" \r\n\t ", L"");
  int outcome = -1;
  EXPECT_FALSE(report.SendProblemReport(Address(), outcome));
  EXPECT_EQ(kReportNoWords, outcome);
  EXPECT_TRUE(server.Requests().empty());
}

// The log is opened when the report is given it; what is sent is that file,
// read through the handle, whatever its name names by the time the form goes
// (another file put in its place). Where the platform holds the open file
// against renaming (Windows), the replacement does not even happen.
TEST_F(ReportSinkTest, TheLogSentIsTheFileOpenedNotWhatItsNameNamesLater) {
  const std::string log = WriteLog(70000);
  const std::string other = JoinPath(folder, "other.txt");
  WriteWholeFile(other, "a file of someone else's");
  {
    ProblemReport report(FixedReportSources());
    report.SetProblem(L"It failed", L"");
    report.SetLogsFile(WideLogPath());
    std::error_code error;
    std::filesystem::rename(other, logPath, error);
    int outcome = -1;
    EXPECT_TRUE(report.SendProblemReport(Address(), outcome)) << outcome;
  }
  const std::vector<json> records = server.Requests();
  ASSERT_EQ(1u, records.size());
  const json& logs = records[0].at("parts").back();
  EXPECT_EQ("logs", logs["name"]);
  EXPECT_TRUE(RecordedBytes(logs["content"]) == log) << "another file was sent";
}

// A redirect that sends the form again (307) reads the opened log from its
// start once more.
TEST_F(ReportSinkTest, ASecondSendingReadsTheOpenedLogAgain) {
  server.SetRules({{{"path", "/mrs/rp"}, {"status", 307}, {"location", "{base}/mrs/again"}},
                   {{"path", "/mrs/again"}, {"status", 200}, {"body", "ok"}}});
  const std::string log = WriteLog(9000);
  ProblemReport report(FixedReportSources());
  report.SetProblem(L"It failed", L"");
  report.SetLogsFile(WideLogPath());
  int outcome = -1;
  EXPECT_TRUE(report.SendProblemReport(Address(), outcome)) << outcome;
  const std::vector<json> records = server.Requests();
  ASSERT_EQ(2u, records.size());
  for (const json& record : records)
    EXPECT_TRUE(RecordedBytes(record.at("parts").back()["content"]) == log) << record["path"];
}

TEST_F(ReportSinkTest, AMissingLogFailsTheTransfer) {
  ProblemReport report(FixedReportSources());
  report.SetProblem(L"It failed", L"");
  // WriteLog was not called, so the path names no file. The report is not sent without its log;
  // the call fails.
  report.SetLogsFile(WideLogPath());
  int outcome = -1;
  EXPECT_FALSE(report.SendProblemReport(Address(), outcome));
  EXPECT_EQ(kReportTransferFailed, outcome);
}

TEST_F(ReportSinkTest, ASilentServerIsGivenUp) {
  // The server holds back its headers for 60 s, far beyond the 2 s low-speed time set below.
  server.SetRules({{{"path", "/mrs/rp"}, {"status", 200}, {"header_delay_ms", 60000}}});
  WriteLog(1000);
  ReportLimits limits;
  limits.lowSpeedSeconds = 2;
  ProblemReport report(FixedReportSources());
  report.SetProblem(L"It failed", L"");
  report.SetLogsFile(WideLogPath());
  int outcome = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(report.SendProblemReport(Address(), outcome, limits));
  EXPECT_EQ(kReportTransferFailed, outcome);
  // Wide enough for a slow machine, yet half the server's delay, so passing means that the sender
  // gave up and did not wait for the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// The low-speed time limits a stall, not the whole transfer: at 350 ms a byte, nearly three bytes
// arrive in each second.
TEST_F(ReportSinkTest, ASlowButMovingTransferCompletes) {
  // Twelve bytes over about four seconds, twice the low-speed time.
  server.SetRules({{{"path", "/mrs/rp"}, {"status", 200}, {"body", "accepted-ok!"}, {"chunk_bytes", 1},
                    {"chunk_delay_ms", 350}}});
  WriteLog(1000);
  ReportLimits limits;
  limits.lowSpeedSeconds = 2;
  ProblemReport report(FixedReportSources());
  report.SetProblem(L"It failed", L"");
  report.SetLogsFile(WideLogPath());
  int outcome = -1;
  EXPECT_TRUE(report.SendProblemReport(Address(), outcome, limits));
  EXPECT_EQ(kReportAccepted, outcome);
}

// ReportMsiFailure does the whole job in one call, so the log must be gone as soon as it returns,
// whether the report was accepted or not.
TEST_F(ReportSinkTest, ReportMsiFailureDeletesTheLogWhateverHappens) {
  const struct {
    const char* name;
    json rules;
    std::string path;
    bool accepted;
  } cases[] = {
      {"accepted", SinkRules(), "/mrs/rp", true},
      {"refused", {{{"path", "/mrs/rp"}, {"status", 500}}}, "/mrs/rp", false},
      {"no such address", SinkRules(), "/nothing-here", false},
  };
  for (const auto& c : cases) {
    server.SetRules(c.rules);
    WriteLog(5000);
    EXPECT_EQ(c.accepted, ReportMsiFailure(Address(c.path), static_cast<Result>(0x80000004u), 1603, 90000,
                                           WideLogPath()))
        << c.name;
    EXPECT_FALSE(LogExists()) << c.name;
  }
  WriteLog(5000);
  // Counts on nothing listening on port 9 of this machine, so that no server answers at all.
  EXPECT_FALSE(ReportMsiFailure(L"http://127.0.0.1:9/mrs/rp", 0, 1603, 1000, WideLogPath()));
  EXPECT_FALSE(LogExists()) << "unreachable";
}

// The loopback test server itself: what it records and the parts of its route
// table that the download tests do not reach.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "download/transport/curl_handle.h"
#include "tests/support/wait_until.h"
#include "tests/download/support/download_fixture.h"

using nlohmann::json;

namespace {

using TestServerTest = DownloadTest;

// A multipart POST through libcurl's form API.
long PostForm(const std::string& url) {
  CurlHandle curl(curl_easy_init());
  curl_httppost* first = nullptr;
  curl_httppost* last = nullptr;
  curl_formadd(&first, &last, CURLFORM_COPYNAME, "rp_version", CURLFORM_COPYCONTENTS, "160.7.847.0", CURLFORM_END);
  curl_formadd(&first, &last, CURLFORM_COPYNAME, "log", CURLFORM_BUFFER, "install.log", CURLFORM_BUFFERPTR,
               "line 1\n", CURLFORM_BUFFERLENGTH, 7L, CURLFORM_END);
  curl_easy_setopt(curl.Get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.Get(), CURLOPT_HTTPPOST, first);
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
  long status = 0;
  if (curl_easy_perform(curl.Get()) == CURLE_OK) curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status);
  curl_formfree(first);
  return status;
}

TEST_F(TestServerTest, RecordsWhatTheClientSent) {
  Serve("f.bin", 5000);
  server().SetRules({{{"path", "/__utm.gif"}, {"method", "GET"}, {"status", 200}, {"body", "GIF89a"}},
                     {{"prefix", "/mrs/"}, {"method", "POST"}, {"status", 200}, {"body", "ok"}}});
  std::string reply;
  ASSERT_EQ(200, HttpGet(server().Url("/__utm.gif?utmp=%2Feula-accept&x=1"), reply));
  EXPECT_EQ("GIF89a", reply);
  ASSERT_EQ(200, HttpPost(server().Url("/mrs/plain"), std::string("a=1&b=\xe9", 7), reply));
  ASSERT_EQ(200, PostForm(server().Url("/mrs/rp")));
  ASSERT_EQ(404, HttpPost(server().Url("/__utm.gif"), "", reply)) << "the ping rule takes GET only";

  auto requests = server().Requests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ("GET", requests[0]["method"]);
  EXPECT_EQ("/__utm.gif?utmp=%2Feula-accept&x=1", requests[0]["target"]);
  EXPECT_EQ("/__utm.gif", requests[0]["path"]);
  EXPECT_EQ(6u, requests[0]["bytes_sent"]);
  EXPECT_EQ(200, requests[0]["status"]);
  EXPECT_TRUE(requests[0]["complete"]);
  EXPECT_EQ("POST", requests[1]["method"]);
  EXPECT_EQ("a=1&b=\xc3\xa9", requests[1]["body"]) << "bytes as code points";
  EXPECT_EQ(7u, requests[1]["body_size"]);
  ASSERT_TRUE(requests[2].contains("form"));
  json fields = json::object();
  for (const auto& field : requests[2]["form"]) fields[field["name"].get<std::string>()] = field;
  EXPECT_EQ("160.7.847.0", fields["rp_version"]["content"]);
  EXPECT_EQ("install.log", fields["log"]["filename"]);
  EXPECT_EQ("line 1\n", fields["log"]["content"]);
  EXPECT_EQ(404, requests[3]["status"]);
}

TEST_F(TestServerTest, RangesAndTheirRefusal) {
  const std::string bytes = Serve("f.bin", 1000);
  struct Case {
    const char* range;
    long status;
    std::string body;
  };
  const Case cases[] = {
      {"bytes=100-199", 206, bytes.substr(100, 100)},
      {"bytes=990-", 206, bytes.substr(990)},
      {"bytes=-10", 206, bytes.substr(990)},
      {"bytes=1000-", 416, ""},
      {"bytes=0-1,7-8", 200, bytes},  // several ranges are not served: the whole file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    CurlHandle curl(curl_easy_init());
    std::string body;
    curl_easy_setopt(curl.Get(), CURLOPT_URL, server().Url("/f.bin").c_str());
    curl_easy_setopt(curl.Get(), CURLOPT_RANGE, c.range + 6);
    curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* out) {
      static_cast<std::string*>(out)->append(d, s * n);
      return s * n;
    });
    curl_easy_setopt(curl.Get(), CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(CURLE_OK, curl_easy_perform(curl.Get()));
    long status = 0;
    curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(c.status, status);
    EXPECT_TRUE(c.body == body) << body.size() << " bytes";
  }
}

TEST_F(TestServerTest, RefusesABadRuleAndNamesTheField) {
  std::string reply;
  EXPECT_EQ(400, HttpPost(server().Url("/_control/rules"), R"({"rules":[{"path":"/x","stall":5}]})", reply));
  EXPECT_NE(std::string::npos, reply.find("stall")) << reply;
  EXPECT_EQ(400, HttpPost(server().Url("/_control/rules"), R"({"rules":[{"file":"x"}]})", reply));
  EXPECT_EQ(400, HttpPost(server().Url("/_control/rules"), R"({"rules":[{"path":"/x","interim":[200]}]})", reply));
  EXPECT_NE(std::string::npos, reply.find("1xx")) << reply;
}

struct RawReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;
  std::size_t bodyBytes = 0;
  double seconds = 0;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::size_t Count(char*, std::size_t size, std::size_t count, void* out) {
  *static_cast<std::size_t*>(out) += size * count;
  return size * count;
}

RawReply Fetch(const std::string& url, long timeoutSeconds = 60, const char* range = nullptr) {
  RawReply reply;
  CurlHandle curl(curl_easy_init());
  curl_easy_setopt(curl.Get(), CURLOPT_URL, url.c_str());
  if (range != nullptr) curl_easy_setopt(curl.Get(), CURLOPT_RANGE, range);
  curl_easy_setopt(curl.Get(), CURLOPT_HEADERFUNCTION, &Append);
  curl_easy_setopt(curl.Get(), CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, &Count);
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEDATA, &reply.bodyBytes);
  curl_easy_setopt(curl.Get(), CURLOPT_TIMEOUT, timeoutSeconds);
  auto start = std::chrono::steady_clock::now();
  reply.code = curl_easy_perform(curl.Get());
  reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

TEST_F(TestServerTest, EachFaultModeAsTheClientSeesIt) {
  Serve("f.bin", 100000);
  struct Case {
    const char* name;
    json rule;
    CURLcode code;
    std::size_t bodyBytes;
    const char* headerPresent;
    const char* headerAbsent;
    const char* range = nullptr;  // "A-" asks for a range
  };
  const Case cases[] = {
      {"plain", {{"path", "/f.bin"}}, CURLE_OK, 100000, "\r\nAccept-Ranges: bytes\r\n", nullptr},
      {"no ranges", {{"path", "/f.bin"}, {"accept_ranges", false}}, CURLE_OK, 100000, nullptr, "Accept-Ranges"},
      {"dropped", {{"path", "/f.bin"}, {"drop_after", 1234}}, CURLE_PARTIAL_FILE, 1234, "Content-Length: 100000", nullptr},
      {"chunked", {{"path", "/f.bin"}, {"chunked", true}}, CURLE_OK, 100000, "Transfer-Encoding: chunked", "Content-Length"},
      {"length too long", {{"path", "/f.bin"}, {"content_length", 100001}}, CURLE_PARTIAL_FILE, 100000, nullptr, nullptr},
      {"odd header case", {{"path", "/f.bin"}, {"header_case", "upper"}, {"header_blanks", 3}},
       CURLE_OK, 100000, "CONTENT-LENGTH:   100000\r\n", nullptr},
      {"status", {{"path", "/f.bin"}, {"status", 500}, {"body", "broken"}}, CURLE_OK, 6, "HTTP/1.1 500", nullptr},
      {"stalled past the timeout", {{"path", "/f.bin"}, {"stall_after", 500}, {"stall_ms", 30000}},
       CURLE_OPERATION_TIMEDOUT, 500, nullptr, nullptr},
      {"interim answers", {{"path", "/f.bin"}, {"interim", {100, 103}}}, CURLE_OK, 100000,
       "HTTP/1.1 100 Continue\r\nAccept-CH: Sec-CH-UA\r\n\r\nHTTP/1.1 103 Early Hints\r\nAccept-CH: Sec-CH-UA\r\n\r\n"
       "HTTP/1.1 200 OK\r\n",
       nullptr},
      {"closed right after the headers", {{"path", "/f.bin"}, {"drop_after", 0}}, CURLE_PARTIAL_FILE, 0,
       "Content-Length: 100000", nullptr},
      {"ended by the close", {{"path", "/f.bin"}, {"close_delimited", true}, {"drop_after", 1234}}, CURLE_OK, 1234,
       nullptr, "Content-Length"},
      {"a range from zero", {{"path", "/f.bin"}, {"range_from_zero", true}}, CURLE_OK, 5000,
       "Content-Range: bytes 0-4999/100000\r\n", nullptr, "5000-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().SetRules(json::array({c.rule}));
    RawReply reply = Fetch(server().Url("/f.bin"), c.code == CURLE_OPERATION_TIMEDOUT ? 2 : 60, c.range);
    EXPECT_EQ(c.code, reply.code);
    EXPECT_EQ(c.bodyBytes, reply.bodyBytes);
    if (c.headerPresent != nullptr) {
      EXPECT_NE(std::string::npos, reply.headers.find(c.headerPresent)) << reply.headers;
    }
    if (c.headerAbsent != nullptr) {
      EXPECT_EQ(std::string::npos, reply.headers.find(c.headerAbsent)) << reply.headers;
    }
  }
}

// A rule for a time answers from its first answer on, whenever that comes,
// and is passed over once the time is up.
TEST_F(TestServerTest, ARuleForATimeAnswersUntilItIsUp) {
  Serve("f.bin", 1000);
  server().SetRules({{{"path", "/f.bin"}, {"status", 503}, {"body", "busy"}, {"for_ms", 1500}}});
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  std::string reply;
  EXPECT_EQ(503, HttpGet(server().Url("/f.bin"), reply)) << "the time runs from the first answer";
  EXPECT_EQ(503, HttpGet(server().Url("/f.bin"), reply));
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(200, HttpGet(server().Url("/f.bin"), reply));
  EXPECT_EQ(1000u, reply.size());
}

TEST_F(TestServerTest, DelaysTheHeadersAndPacesTheBody) {
  Serve("f.bin", 1000);
  server().SetRules({{{"path", "/late"}, {"file", "f.bin"}, {"header_delay_ms", 300}},
                     {{"path", "/paced"}, {"file", "f.bin"}, {"chunk_bytes", 100}, {"chunk_delay_ms", 40}}});
  RawReply late = Fetch(server().Url("/late"));
  EXPECT_EQ(CURLE_OK, late.code);
  EXPECT_GE(late.seconds, 0.3);
  RawReply paced = Fetch(server().Url("/paced"));
  EXPECT_EQ(CURLE_OK, paced.code);
  EXPECT_EQ(1000u, paced.bodyBytes);
  EXPECT_GE(paced.seconds, 0.36) << "nine pauses between ten writes";
}

// Two answers on a link of 1 MiB/s: together 1 MiB, so both end after about
// one second, not after half of one as two paces of their own would.
TEST_F(TestServerTest, AnswersOnTheLinkShareItsRate) {
  Serve("half.bin", 512 * 1024);
  server().SetRules({{{"prefix", "/link/"}, {"file", "half.bin"}, {"link_rate", 1024 * 1024}}});
  RawReply first, second;
  const auto start = std::chrono::steady_clock::now();
  std::thread other([&] { second = Fetch(server().Url("/link/b")); });
  first = Fetch(server().Url("/link/a"));
  other.join();
  const double both = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(CURLE_OK, first.code);
  EXPECT_EQ(CURLE_OK, second.code);
  EXPECT_EQ(512u * 1024u, first.bodyBytes);
  EXPECT_EQ(512u * 1024u, second.bodyBytes);
  EXPECT_GE(both, 0.95);
  // The server counts a block once its write has returned, which may come
  // after the client has read it.
  std::string sent;
  WaitUntil([&] { return HttpGet(server().Url("/_control/sent"), sent) == 200 && sent == "1048576\n"; },
            std::chrono::seconds(10));
  EXPECT_EQ("1048576\n", sent);
}

// An answer held after its first bytes goes on only once released, and a reset
// closes the gate again.
TEST_F(TestServerTest, HoldsAnAnswerUntilReleased) {
  Serve("f.bin", 1000);
  server().SetRules({{{"path", "/held"}, {"file", "f.bin"}, {"hold_after", 300}}});
  std::string sent, reply;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> done{false};
    RawReply held;
    std::thread fetch([&] {
      held = Fetch(server().Url("/held"));
      done = true;
    });
    WaitUntil([&] { return HttpGet(server().Url("/_control/sent"), sent) == 200 && sent == "300\n"; },
              std::chrono::seconds(10));
    EXPECT_EQ("300\n", sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "it waits for the release";
    EXPECT_EQ(200, HttpPost(server().Url("/_control/release"), "", reply));
    fetch.join();
    EXPECT_EQ(CURLE_OK, held.code);
    EXPECT_EQ(1000u, held.bodyBytes);
    server().Reset();
    server().SetRules({{{"path", "/held"}, {"file", "f.bin"}, {"hold_after", 300}}});
  }
}

}  // namespace

namespace {

// A GET of url sent to the proxy at proxyPort: the request line carries the
// absolute form of url.
long GetThroughProxy(const std::string& url, int proxyPort, std::string& body) {
  CurlHandle curl(curl_easy_init());
  const std::string proxy = "http://127.0.0.1:" + std::to_string(proxyPort);
  curl_easy_setopt(curl.Get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.Get(), CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t s, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, s * n);
    return s * n;
  });
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEDATA, &body);
  long status = 0;
  if (curl_easy_perform(curl.Get()) == CURLE_OK) curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Port 9 (discard): nothing is sent there, the target only names it.
const char* const kElsewhere = "http://127.0.0.1:9/through/f.bin?x=1";

TEST_F(TestServerTest, AsAProxyItAnswersAnAbsoluteTargetAsItsOriginWould) {
  const std::string folder = MakeScratchFolder("proxy");
  std::filesystem::create_directories(std::filesystem::path(folder) / "through");
  const std::string bytes = PatternBytes(5000, 3);
  WriteWholeFile(std::filesystem::path(folder) / "through" / "f.bin", bytes);
  {
    ServerProcess proxy(folder, 0, {"--proxy"});
    ASSERT_NE(0, proxy.Port());
    std::string body;
    ASSERT_EQ(200, GetThroughProxy(kElsewhere, proxy.Port(), body));
    EXPECT_EQ(bytes, body);
    std::string lines;
    ASSERT_EQ(200, HttpGet("http://127.0.0.1:" + std::to_string(proxy.Port()) + "/_control/requests", lines));
    const json record = json::parse(lines.substr(0, lines.find('\n')));
    EXPECT_EQ(kElsewhere, record["target"]);
    EXPECT_EQ("/through/f.bin", record["path"]);
    EXPECT_EQ(200, record["status"]);
  }
  RemoveFolder(folder);
}

TEST_F(TestServerTest, WithoutProxyModeAnAbsoluteTargetIsNotFound) {
  Serve("f.bin", 100);
  std::string body;
  EXPECT_EQ(404, GetThroughProxy("http://127.0.0.1:9/f.bin", server().Port(), body));
  auto requests = server().Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("http://127.0.0.1:9/f.bin", requests[0]["target"]);
}

}  // namespace

namespace {

// Two servers on one port would share its connections out between them.
TEST_F(TestServerTest, ASecondServerOnATakenPortRefusesToStartAndNamesThePort) {
  Serve("f.bin", 100);
  int status = 0;
  const std::string folder = MakeScratchFolder("second");
  const std::string out = RunServerToEnd(folder, server().Port(), status);
  RemoveFolder(folder);
  EXPECT_EQ(1, status) << out;
  const std::string port = std::to_string(server().Port());
  EXPECT_EQ("cannot listen on 127.0.0.1:" + port + ": the port is taken (another server listens on it)\n", out);
  std::string body;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(200, HttpGet(server().Url("/f.bin"), body));
  EXPECT_EQ(10u, server().Requests().size());
}

}  // namespace

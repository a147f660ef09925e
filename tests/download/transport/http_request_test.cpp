// HTTPRequest, HTTPResponseContainer and CurlHandle against the loopback
// test server.
#include "download/transport/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "download/transport/curl_handle.h"
#include "download/transport/curl_transfer.h"
#include "platform/thread.h"
#include "tests/download/support/download_fixture.h"
#include "tests/support/wait_until.h"
#ifndef _WIN32
#include "tests/download/support/environment_proxy.h"
#include "tests/download/support/silent_listener.h"
#endif

using nlohmann::json;

namespace {

using HttpRequestTest = DownloadTest;
using Body = HTTPResponseContainer<std::string>;

HTTPRequest Into(Body& body) {
  HTTPRequest request;
  request.handler = &body;
  request.handlerFlags = HTTPRequest::kHandleBody;
  return request;
}

TEST_F(HttpRequestTest, FetchesABodyIntoMemory) {
  const std::string bytes = Serve("wf.ini", 70000);
  Body body;
  HTTPRequest request = Into(body);
  ASSERT_TRUE(request.Perform(server().Url("/wf.ini")));
  EXPECT_EQ(200, request.responseCode);
  EXPECT_EQ(bytes, body.body);
  auto requests = server().Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("MorvintaAgent/2.0", requests[0]["headers"].value("User-Agent", ""));
}

TEST_F(HttpRequestTest, AnErrorStatusIsNoFailure) {
  server().SetRules({{{"path", "/gone"}, {"status", 404}, {"body", "no such slide"}}});
  Body body;
  HTTPRequest request = Into(body);
  ASSERT_TRUE(request.Perform(server().Url("/gone")));
  EXPECT_EQ(404, request.responseCode);
  EXPECT_EQ("no such slide", body.body);
}

TEST_F(HttpRequestTest, RedirectsUpToTheLimit) {
  Serve("f.bin", 1000);
  server().SetRules({{{"path", "/r1"}, {"location", "/r2"}},
                     {{"path", "/r2"}, {"status", 301}, {"location", "{base}/r3"}},
                     {{"path", "/r3"}, {"location", "f.bin"}},
                     {{"path", "/r0"}, {"location", "/r1"}},
                     {{"path", "/moved"}, {"location", "/f.bin"}, {"body", "moved"}}});
  struct Case {
    const char* start;
    std::int32_t maxRedirects;
    bool performs;
    std::int32_t status;
  };
  const Case cases[] = {
      {"/r1", 3, true, 200},   // three redirects: the default limit
      {"/r0", 3, false, 0},    // four
      {"/r0", -1, true, 200},  // no limit
      {"/moved", 0, true, 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " with " + std::to_string(c.maxRedirects));
    Body body;
    HTTPRequest request = Into(body);
    request.maxRedirects = c.maxRedirects;
    EXPECT_EQ(c.performs, request.Perform(server().Url(c.start)));
    EXPECT_EQ(c.status, request.responseCode);
    if (c.status == 200) {
      EXPECT_EQ(1000u, body.body.size());
    }
    if (c.status == 302) {
      EXPECT_EQ("moved", body.body);
    }
  }
}

TEST_F(HttpRequestTest, ATimeoutAbortsAndReportsNoStatus) {
  Serve("slow.bin", 100000);
  server().SetRules({{{"path", "/slow.bin"}, {"stall_after", 1000}, {"stall_ms", 20000}}});
  Body body;
  HTTPRequest request = Into(body);
  request.timeout = 1;
  EXPECT_FALSE(request.Perform(server().Url("/slow.bin")));
  EXPECT_EQ(0, request.responseCode);
}

TEST_F(HttpRequestTest, WithoutFlagsTheBodyIsDroppedAndTheStatusKept) {
  Serve("f.bin", 5000);
  for (unsigned flags : {0u, HTTPRequest::kHandleProgress | HTTPRequest::kHandleHeaders}) {
    Body body;
    HTTPRequest request;
    request.handler = &body;
    request.handlerFlags = flags;
    ASSERT_TRUE(request.Perform(server().Url("/f.bin")));
    EXPECT_EQ(200, request.responseCode);
    EXPECT_TRUE(body.body.empty());
  }
  HTTPRequest noHandler;
  noHandler.handlerFlags = HTTPRequest::kHandleBody;
  ASSERT_TRUE(noHandler.Perform(server().Url("/f.bin")));
  EXPECT_EQ(200, noHandler.responseCode);
}

TEST_F(HttpRequestTest, MaxSizeKeepsTheCrossingBlockAndAborts) {
  server().SetRules({{{"path", "/fifteen"}, {"status", 200}, {"body", "fifteen bytes.."}}});
  Body body;
  body.maxSize = 10;
  HTTPRequest request = Into(body);
  EXPECT_FALSE(request.Perform(server().Url("/fifteen")));
  EXPECT_EQ("fifteen bytes..", body.body);
  EXPECT_EQ(0, request.responseCode);

  Serve("big.bin", 500000);
  Body limited;
  limited.maxSize = 100000;
  HTTPRequest large = Into(limited);
  EXPECT_FALSE(large.Perform(server().Url("/big.bin")));
  EXPECT_GT(limited.body.size(), 100000u);
  EXPECT_LT(limited.body.size(), 500000u);
}

// The limit holds whether the answer announces its length (refused at the
// header, before any byte of the body) or not (cut where it crosses the
// limit, and the rest of the transfer is not read).
TEST_F(HttpRequestTest, ABodyAboveMaxBodySizeFailsAtItsHeaderOrWhereItCrosses) {
  constexpr std::uint32_t kLimit = 100000;
  constexpr std::size_t kHuge = 16u << 20;
  Serve("limit.bin", kLimit);
  Serve("above.bin", kLimit + 1);
  Serve("huge.bin", kHuge);
  json rules = json::array();
  for (const char* name : {"limit.bin", "above.bin", "huge.bin"})
    rules.push_back({{"path", std::string("/chunked/") + name}, {"file", name}, {"chunked", true}});
  server().SetRules(rules);
  struct Case {
    const char* path;
    bool tooLarge;
    std::size_t bodyAtMost;
  };
  const Case cases[] = {
      {"/limit.bin", false, kLimit},         {"/chunked/limit.bin", false, kLimit},
      {"/above.bin", true, 0},               {"/chunked/above.bin", true, kLimit},
      {"/huge.bin", true, 0},                {"/chunked/huge.bin", true, kLimit},
  };
  std::size_t made = 0;
  for (const Case& c : cases) {
    Body body;
    HTTPRequest request = Into(body);
    request.maxBodySize = kLimit;
    EXPECT_EQ(!c.tooLarge, request.Perform(server().Url(c.path))) << c.path;
    EXPECT_EQ(c.tooLarge, request.bodyTooLarge) << c.path;
    EXPECT_LE(body.body.size(), c.bodyAtMost) << c.path;
    if (!c.tooLarge) {
      EXPECT_EQ(kLimit, body.body.size()) << c.path;
      EXPECT_EQ(kLimit, request.bodyBytesRead) << c.path;
    } else if (c.bodyAtMost == 0) {
      EXPECT_EQ(0u, request.bodyBytesRead) << c.path << ": refused at the header";
    } else {
      // Cut in the block that crossed the limit (libcurl hands over at most
      // CURL_MAX_WRITE_SIZE at a time).
      EXPECT_GT(request.bodyBytesRead, kLimit) << c.path;
      EXPECT_LE(request.bodyBytesRead, kLimit + CURL_MAX_WRITE_SIZE) << c.path;
    }
    auto requests = server().Requests();
    ASSERT_EQ(++made, requests.size()) << c.path;
    // A small body fits the sockets' buffers whole; of a huge one the server
    // could not send the rest.
    if (std::string(c.path).find("huge") != std::string::npos) {
      EXPECT_FALSE(requests.back().value("complete", true)) << c.path;
      EXPECT_LT(requests.back().value("bytes_sent", 0ull), kHuge) << c.path;
    }
  }
  // The result is that of the last request only.
  Body body;
  HTTPRequest request = Into(body);
  request.maxBodySize = kLimit;
  EXPECT_FALSE(request.Perform(server().Url("/huge.bin")));
  EXPECT_TRUE(request.Perform(server().Url("/limit.bin")));
  EXPECT_FALSE(request.bodyTooLarge);
}

TEST_F(HttpRequestTest, AnEmptyBody) {
  server().SetRules({{{"path", "/empty"}, {"status", 200}}});
  Body body;
  HTTPRequest request = Into(body);
  ASSERT_TRUE(request.Perform(server().Url("/empty")));
  EXPECT_EQ(200, request.responseCode);
  EXPECT_TRUE(body.body.empty());
}

TEST_F(HttpRequestTest, AnUnreachableServerFails) {
  HTTPRequest request;
  request.responseCode = 77;
  EXPECT_FALSE(request.Perform("http://127.0.0.1:1/nothing"));
  EXPECT_EQ(0, request.responseCode);
}

// A handler that sees progress and headers, and can stop the transfer.
class Watcher : public IHTTPRequestHandler {
 public:
  bool stopAtHeader = false;
  bool stopAtProgress = false;
  std::string headers;
  std::int32_t lastTotal = 0;
  std::int32_t lastDownloaded = 0;
  std::size_t bodyBytes = 0;

  bool OnData(const char*, std::size_t length) override {
    bodyBytes += length;
    return true;
  }
  bool OnTransferProgress(std::int32_t total, std::int32_t downloaded, std::int32_t, std::int32_t) override {
    lastTotal = total;
    lastDownloaded = downloaded;
    return !(stopAtProgress && downloaded > 0);
  }
  bool OnHeader(const char* line, std::size_t length) override {
    headers.append(line, length);
    return !stopAtHeader;
  }
};

TEST_F(HttpRequestTest, HandlerSeesHeadersAndProgressAndMayAbort) {
  Serve("f.bin", 200000);
  const unsigned all = HTTPRequest::kHandleBody | HTTPRequest::kHandleProgress | HTTPRequest::kHandleHeaders;
  {
    Watcher watcher;
    HTTPRequest request;
    request.handler = &watcher;
    request.handlerFlags = all;
    ASSERT_TRUE(request.Perform(server().Url("/f.bin")));
    EXPECT_EQ(0u, watcher.headers.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(std::string::npos, watcher.headers.find("Content-Length: 200000\r\n"));
    EXPECT_EQ(200000, watcher.lastTotal);
    EXPECT_EQ(200000, watcher.lastDownloaded);
    EXPECT_EQ(200000u, watcher.bodyBytes);
  }
  // The body stops after its first block, so that progress is seen before it
  // is all in, however slow the machine.
  server().SetRules({{{"path", "/f.bin"}, {"stall_after", 10000}, {"stall_ms", 60000}}});
  for (bool atHeader : {true, false}) {
    Watcher watcher;
    watcher.stopAtHeader = atHeader;
    watcher.stopAtProgress = !atHeader;
    HTTPRequest request;
    request.handler = &watcher;
    request.handlerFlags = all;
    EXPECT_FALSE(request.Perform(server().Url("/f.bin"))) << atHeader;
    EXPECT_EQ(0, request.responseCode);
    EXPECT_LT(watcher.bodyBytes, 200000u);
  }
}

// A worker that makes one request and wakes it when it is asked to stop, as
// the workers that use requests do.
class RequestWorker : public Thread {
 public:
  explicit RequestWorker(std::string address) : url(std::move(address)) {}
  ~RequestWorker() override { Stop(); }

  class Counter : public HTTPResponseContainer<std::string> {
   public:
    std::atomic<std::size_t> bytes{0};
    bool OnData(const char* data, std::size_t length) override {
      bytes += length;
      return HTTPResponseContainer<std::string>::OnData(data, length);
    }
  };

  Counter body;
  std::atomic<bool> performed{false};
  std::atomic<bool> succeeded{false};

 protected:
  std::int32_t Run() override {
    HTTPRequest request;
    request.handler = &body;
    request.handlerFlags = HTTPRequest::kHandleBody;
    request.connectTimeout = 0;
    request.waker = &waker;
    succeeded = request.Perform(url);
    performed = true;
    return 0;
  }
  void OnStopRequested() override { waker.Wake(); }

 private:
  const std::string url;
  TransferWaker waker;
};

TEST_F(HttpRequestTest, AStopOfItsWorkerEndsAStalledRequest) {
  Serve("slow.bin", 100000);
  server().SetRules({{{"path", "/slow.bin"}, {"stall_after", 1000}, {"stall_ms", 600000}}});
  RequestWorker worker(server().Url("/slow.bin"));
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return worker.body.bytes.load() >= 1000; }));
  worker.Stop();
  EXPECT_TRUE(worker.performed);
  EXPECT_FALSE(worker.succeeded);
}

#ifndef _WIN32
TEST_F(HttpRequestTest, AStopOfItsWorkerEndsAConnectThatGetsNoAnswer) {
  SilentListener silent;
  ASSERT_NE(0, silent.Port());
  const int fillers = silent.WaitingConnects();
  RequestWorker worker(silent.Url("/ping"));
  ASSERT_EQ(result::kOk, worker.Start());
  ASSERT_TRUE(WaitUntil([&] { return silent.WaitingConnects() > fillers; }));  // into the connect
  worker.Stop();
  EXPECT_TRUE(worker.performed);
  EXPECT_FALSE(worker.succeeded);
}
#endif

TEST_F(HttpRequestTest, AWokenWakerEndsTheRequestBeforeItConnects) {
  Serve("f.bin", 1000);
  TransferWaker waker;
  waker.Wake();
  Body body;
  HTTPRequest request = Into(body);
  request.waker = &waker;
  request.responseCode = 77;
  EXPECT_FALSE(request.Perform(server().Url("/f.bin")));
  EXPECT_EQ(0, request.responseCode);
  EXPECT_TRUE(server().Requests().empty());
}

TEST_F(HttpRequestTest, AnInterimAnswerIsPassedOver) {
  const std::string bytes = Serve("f.bin", 5000);
  server().SetRules({{{"path", "/f.bin"}, {"interim", {103}}}});
  Body body;
  HTTPRequest request = Into(body);
  ASSERT_TRUE(request.Perform(server().Url("/f.bin")));
  EXPECT_EQ(200, request.responseCode);
  EXPECT_EQ(bytes, body.body);
}

#ifndef _WIN32
// A proxy named only by the environment gets nothing: the slideshow's request
// and the download go to the origin, for each variable libcurl would read for
// an http:// address.
TEST_F(HttpRequestTest, AProxyOfTheEnvironmentIsNeverTaken) {
  const std::string bytes = Serve("f.bin", 300000);
  for (const char* variable : {"http_proxy", "ALL_PROXY", "all_proxy"}) {
    server().Reset();
    EnvironmentProxy proxy(variable);
    ASSERT_TRUE(proxy.Up()) << variable;
    Body body;
    HTTPRequest request = Into(body);
    EXPECT_TRUE(request.Perform(server().Url("/f.bin"))) << variable;
    RecordingUI ui;
    ui.retriesAllowed = 0;
    {
      DownloadManager manager(server().Url("/f.bin"), L"exe", &ui);
      ASSERT_EQ(result::kOk, manager.Start());
      ASSERT_TRUE(ui.WaitForEnd()) << ui.Trace();
      manager.Stop();
    }
    EXPECT_TRUE(TakeCompletedFile(ui) == bytes) << variable << ": " << ui.Trace();
    EXPECT_TRUE(body.body == bytes) << variable << ": " << body.body.size() << " bytes";
    EXPECT_EQ("[]", json(proxy.Requests()).dump()) << variable;
    EXPECT_EQ(2u, server().Requests().size()) << variable;
  }
}
#endif

TEST(CurlHandle, CleanupIsSafeTwiceAndWhenEmpty) {
  CurlHandle empty;
  empty.Cleanup();
  empty.Cleanup();
  EXPECT_FALSE(empty);

  CurlHandle full(curl_easy_init());
  ASSERT_TRUE(full);
  full.SetList(curl_slist_append(nullptr, "X-Test: 1"));
  full.SetList(curl_slist_append(nullptr, "X-Test: 2"));  // the first list is freed
  full.Cleanup();
  EXPECT_FALSE(full);
  EXPECT_EQ(nullptr, full.List());
  full.Cleanup();
}

}  // namespace

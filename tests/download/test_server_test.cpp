// The loopback test server itself: what it records and the parts of its route
// table that the download tests do not reach.
#include <gtest/gtest.h>

#include "download/curl_handle.h"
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
}

}  // namespace

// The transport options against a verifying TLS library: natively libcurl
// checks certificates with OpenSSL (Wine's Schannel checks none, see
// tests/wine/https.sh). The test server answers over TLS with certificates of
// a throwaway test PKI whose root no system store holds (tls_server.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/transport/curl_handle.h"
#include "download/download_manager.h"
#include "download/transport/http_request.h"
#include "download/temp_files.h"
#include "download/transport/transport_options.h"
#include "tests/download/support/recording_ui.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"
#include "tests/download/support/environment_proxy.h"
#include "tests/support/tls_server.h"

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A handle as the program sets it up, with the test root added as the one
// trusted root where asked, so that the host name and validity checks show.
CURLcode Fetch(const std::string& url, bool trustTestRoot, std::string& error) {
  CurlHandle curl(curl_easy_init());
  if (!curl) return CURLE_FAILED_INIT;
  CURLcode code = ApplyTransportOptions(curl.Get(), url);
  if (code == CURLE_OK) code = curl_easy_setopt(curl.Get(), CURLOPT_URL, url.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, &Discard);
  const std::string root = TestPki::Get().Path("ca.pem");
  if (code == CURLE_OK && trustTestRoot) code = curl_easy_setopt(curl.Get(), CURLOPT_CAINFO, root.c_str());
  if (code == CURLE_OK) code = curl_easy_perform(curl.Get());
  error = curl.ErrorText();
  return code;
}

struct CertificateCase {
  std::string certificate;
  CURLcode withTestRoot;  // the program's options plus the test root
};

TEST(TlsOptions, TheCertificateAndHostNameAreCheckedAndNothingElseIsTried) {
  ASSERT_TRUE(TestPki::Get().Made());
  const std::vector<CertificateCase> cases = {
      {"trusted", CURLE_OK},
      {"wrong-host", CURLE_PEER_FAILED_VERIFICATION},
      {"expired", CURLE_PEER_FAILED_VERIFICATION},
      {"untrusted", CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const CertificateCase& c : cases) {
    TlsServer server(c.certificate);
    ASSERT_TRUE(server.Up()) << c.certificate;
    std::string error;
    EXPECT_EQ(c.withTestRoot, Fetch(server.TlsUrl("/file.bin"), true, error)) << c.certificate << ": " << error;
    // Without the test root, as the program runs: no certificate passes.
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, Fetch(server.TlsUrl("/file.bin"), false, error)) << c.certificate;
    const auto records = server.Requests();
    ASSERT_EQ(c.withTestRoot == CURLE_OK ? 1u : 0u, records.size()) << c.certificate;
    if (!records.empty()) {
      EXPECT_TRUE(records[0]["tls"].get<bool>());
    }
  }
}

// An https address goes direct as well when the environment names a proxy
// for https (or for everything): the proxy is never asked to connect.
TEST(TlsOptions, AProxyOfTheEnvironmentIsNeverTaken) {
  ASSERT_TRUE(TestPki::Get().Made());
  TlsServer server("trusted");
  ASSERT_TRUE(server.Up());
  for (const char* variable : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY"}) {
    EnvironmentProxy proxy(variable);
    ASSERT_TRUE(proxy.Up()) << variable;
    std::string error;
    EXPECT_EQ(CURLE_OK, Fetch(server.TlsUrl("/file.bin"), true, error)) << variable << ": " << error;
    EXPECT_EQ("[]", nlohmann::json(proxy.Requests()).dump()) << variable;
  }
  EXPECT_EQ(3u, server.Requests().size());
}

// A download of url by the real transfer code to its end, a failed attempt
// not retried; the manager is gone on return.
void DownloadOnce(RecordingUI& ui, const std::string& url) {
  ui.retriesAllowed = 0;
  DownloadManager manager(url, L"exe", &ui);
  ASSERT_EQ(result::kOk, manager.Start());
  ASSERT_TRUE(ui.WaitForEnd());
  manager.Stop();
}

// The real transfers refuse a certificate that no root vouches for, and try
// nothing else.
TEST(TlsOptions, TheDownloadAndTheRequestFailOnAnUntrustedCertificate) {
  ASSERT_TRUE(TestPki::Get().Made());
  TlsServer server("trusted");
  ASSERT_TRUE(server.Up());
  RecordingUI ui;
  DownloadOnce(ui, server.TlsUrl("/file.bin"));
  EXPECT_EQ("start fail+", ui.Trace()) << "a failed attempt, its retry declined";
  EXPECT_TRUE(ui.CompletedPath().empty());

  HTTPResponseContainer<std::string> body;
  HTTPRequest request;
  request.handlerFlags = HTTPRequest::kHandleBody;
  request.handler = &body;
  EXPECT_FALSE(request.Perform(server.TlsUrl("/file.bin")));
  EXPECT_EQ(0, request.responseCode);
  EXPECT_TRUE(server.Requests().empty()) << "no request on either port";
}

// The test root named as the native build's trust store: a download of the
// real transfer code then arrives over TLS, while a certificate that root did
// not issue is still refused.
TEST(TlsOptions, TheNamedTestRootIsTrustedByTheRealTransfers) {
  ASSERT_TRUE(TestPki::Get().Made());
  struct RootNamed {
    explicit RootNamed(const std::string& file) { setenv("MORVINTA_TEST_CA_FILE", file.c_str(), 1); }
    ~RootNamed() { unsetenv("MORVINTA_TEST_CA_FILE"); }
  } named(TestPki::Get().Path("ca.pem"));
  const struct {
    const char* certificate;
    const char* trace;
  } cases[] = {{"trusted", "start recv done"}, {"untrusted", "start fail+"}};
  for (const auto& c : cases) {
    TlsServer server(c.certificate);
    ASSERT_TRUE(server.Up()) << c.certificate;
    RecordingUI ui;
    DownloadOnce(ui, server.TlsUrl("/file.bin"));
    EXPECT_EQ(c.trace, ui.Trace()) << c.certificate;
    const std::wstring path = ui.CompletedPath();
    EXPECT_EQ(std::string(c.certificate) == "trusted", !path.empty()) << c.certificate;
    if (!path.empty()) DeleteFileIfNotDirectory(path);
  }
}

}  // namespace

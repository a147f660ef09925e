// The transport options against a verifying TLS library: natively libcurl
// checks certificates with OpenSSL (Wine's Schannel checks none, see
// tests/wine/https.sh). The test server answers over TLS with certificates of
// a throwaway test PKI (tools/fixtures/make-tls-certs.sh) whose root no
// system store holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "download/curl_handle.h"
#include "download/download_manager.h"
#include "download/http_request.h"
#include "download/transport_options.h"
#include "tests/download/support/recording_ui.h"
#include "tests/download/support/test_files.h"
#include "tests/download/support/test_server.h"

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One folder of certificates for the whole program.
class TestPki {
 public:
  static const TestPki& Get() {
    static const TestPki pki;
    return pki;
  }
  std::string Path(const std::string& name) const { return JoinPath(folder, name); }
  bool Made() const { return made; }

 private:
  ~TestPki() { RemoveFolder(folder); }
  TestPki() : folder(MakeScratchFolder("tls-pki")) {
    const std::string command = std::string("bash '") + MORVINTA_TLS_CERTS_SCRIPT + "' '" + folder + "'";
    made = std::system(command.c_str()) == 0;
  }
  std::string folder;
  bool made = false;
};

class TlsServer {
 public:
  explicit TlsServer(const std::string& certificate) : folder(MakeScratchFolder("tls-served")) {
    const TestPki& pki = TestPki::Get();
    process = std::make_unique<ServerProcess>(
        folder, 0, std::vector<std::string>{"--tls", pki.Path(certificate + ".pem"), pki.Path(certificate + ".key")});
    WriteWholeFile(JoinPath(folder, "file.bin"), PatternBytes(5000, 9));
  }
  ~TlsServer() {
    process.reset();
    RemoveFolder(folder);
  }
  bool Up() const { return process->Port() != 0 && process->TlsPort() != 0; }
  std::string TlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(process->TlsPort()) + path;
  }
  std::vector<nlohmann::json> Requests() const {
    std::string lines;
    std::vector<nlohmann::json> records;
    EXPECT_EQ(200, HttpGet("http://127.0.0.1:" + std::to_string(process->Port()) + "/_control/requests", lines));
    std::size_t start = 0;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
      records.push_back(nlohmann::json::parse(lines.substr(start, end - start)));
    return records;
  }

 private:
  std::string folder;
  std::unique_ptr<ServerProcess> process;
};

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
    if (!records.empty()) EXPECT_TRUE(records[0]["tls"].get<bool>());
  }
}

// The real transfers refuse a certificate that no root vouches for, and try
// nothing else.
TEST(TlsOptions, TheDownloadAndTheRequestFailOnAnUntrustedCertificate) {
  ASSERT_TRUE(TestPki::Get().Made());
  TlsServer server("trusted");
  ASSERT_TRUE(server.Up());
  RecordingUI ui;
  ui.retriesAllowed = 0;
  {
    DownloadManager manager(server.TlsUrl("/file.bin"), L"exe", &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd());
    manager.Stop();
  }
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

}  // namespace

#include "download/transport/transport_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/transport/curl_handle.h"

namespace {

struct SchemeCase {
  std::string url;
  bool supported;
  std::string protocols;
  std::string redirectProtocols;
};

TEST(TransportRules, EachSchemeKeepsItsProtocols) {
  const std::vector<SchemeCase> cases = {
      {"https://downloads.example.com/download/x", true, "https", "https"},
      {"HTTPS://127.0.0.1:443/", true, "https", "https"},
      {"hTtPs://h/", true, "https", "https"},
      {"http://downloads.example.com/download/x", true, "http,https", "http,https"},
      {"HTTP://h/", true, "http,https", "http,https"},
      {"ftp://h/file", false, "", ""},
      {"file:///etc/passwd", false, "", ""},
      {"httpx://h/", false, "", ""},
      {"https:/h", false, "", ""},
      {"//h/path", false, "", ""},
      {"", false, "", ""},
  };
  for (const SchemeCase& c : cases) {
    TransportRules rules{};
    ASSERT_EQ(c.supported, RulesFor(SchemeOf(c.url), rules)) << c.url;
    if (!c.supported) continue;
    EXPECT_EQ(c.protocols, rules.protocols) << c.url;
    EXPECT_EQ(c.redirectProtocols, rules.redirectProtocols) << c.url;
  }
}

// The libcurl of the build takes every option (the _STR protocol lists need
// 7.85, best-effort revocation 7.70); an address of another scheme gets no
// handle set up.
TEST(TransportOptions, LibcurlTakesThemAndOtherSchemesAreRefused) {
  const std::vector<std::pair<std::string, CURLcode>> cases = {
      {"https://127.0.0.1:1/", CURLE_OK},
      {"http://127.0.0.1:1/", CURLE_OK},
      {"ftp://127.0.0.1:1/", CURLE_UNSUPPORTED_PROTOCOL},
      {"127.0.0.1:1/", CURLE_UNSUPPORTED_PROTOCOL},
  };
  for (const auto& c : cases) {
    CurlHandle curl(curl_easy_init());
    ASSERT_TRUE(curl);
    EXPECT_EQ(c.second, ApplyTransportOptions(curl.Get(), c.first)) << c.first;
  }
}

// A plain-HTTP redirect or fallback is never reached from an https address:
// libcurl refuses the scheme before it connects.
TEST(TransportOptions, AnHttpsHandleRefusesAPlainAddress) {
  CurlHandle curl(curl_easy_init());
  ASSERT_TRUE(curl);
  ASSERT_EQ(CURLE_OK, ApplyTransportOptions(curl.Get(), "https://127.0.0.1:1/"));
  ASSERT_EQ(CURLE_OK, curl_easy_setopt(curl.Get(), CURLOPT_URL, "http://127.0.0.1:1/"));
  EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, curl_easy_perform(curl.Get()));
  EXPECT_NE(std::string(), curl.ErrorText());
}

struct NamedCase {
  std::string source;
  std::string named;
  bool fetched;
};

TEST(TransportRules, WhatCameOverHttpsNamesOnlyHttps) {
  const std::vector<NamedCase> cases = {
      {"https://h/marketing/3/e/en/wf.ini", "https://cdn/p.png", true},
      {"https://h/marketing/3/e/en/wf.ini", "HTTPS://cdn/p.png", true},
      {"https://h/marketing/3/e/en/wf.ini", "http://cdn/p.png", false},
      {"https://h/marketing/3/e/en/wf.ini", "ftp://cdn/p.png", false},
      {"http://h/marketing/3/e/en/wf.ini", "http://cdn/p.png", true},
      {"http://h/marketing/3/e/en/wf.ini", "https://cdn/p.png", true},
      {"http://h/marketing/3/e/en/wf.ini", "file:///c:/p.png", false},
  };
  for (const NamedCase& c : cases)
    EXPECT_EQ(c.fetched, MayFetchNamedAddress(c.source, c.named)) << c.source << " names " << c.named;
}

struct LineCase {
  CURLcode code;
  std::string detail;
  std::string line;
};

TEST(TransportOptions, TraceLines) {
  const std::string url = "https://127.0.0.1:5/p";
  const std::vector<LineCase> cases = {
      {CURLE_PEER_FAILED_VERIFICATION, "schannel: SEC_E_UNTRUSTED_ROOT\n",
       "TLS check failed for 'https://127.0.0.1:5/p': certificate or handshake refused, no plain-HTTP attempt "
       "(libcurl 60: schannel: SEC_E_UNTRUSTED_ROOT)"},
      {CURLE_SSL_CONNECT_ERROR, "",
       "TLS check failed for 'https://127.0.0.1:5/p': certificate or handshake refused, no plain-HTTP attempt "
       "(libcurl 35)"},
      {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"http\" not supported",
       "Transfer of 'https://127.0.0.1:5/p' refused: a protocol (or redirect) that this address may not use "
       "(libcurl 1: Protocol \"http\" not supported)"},
      {CURLE_COULDNT_CONNECT, "Failed to connect",
       "Transfer of 'https://127.0.0.1:5/p' failed (libcurl 7: Failed to connect)"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(c.line, TransferFailureLine(url, c.code, c.detail));
}

}  // namespace

TEST(TransportRules, SameOriginIsSchemeHostAndPort) {
  const std::string base = "http://reports.example.com:8080/mrs/rp";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://reports.example.com:8080/other?x=1#f", true},
      {"HTTP://Reports.Example.COM:8080/mrs/rp", true},
      {"http://user:secret@reports.example.com:8080/mrs/rp", true},
      {"https://reports.example.com:8080/mrs/rp", false},
      {"http://reports.example.com/mrs/rp", false},
      {"http://reports.example.com:8081/mrs/rp", false},
      {"http://elsewhere.example.com:8080/mrs/rp", false},
      {"http://reports.example.com.elsewhere.example:8080/", false},
      {"http://reports.example.com:8080@elsewhere.example.com/mrs/rp", false},
      {"ftp://reports.example.com:8080/mrs/rp", false},
      {"/mrs/rp", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, SameOrigin(base, c.first)) << c.first;
    EXPECT_EQ(c.second, SameOrigin(c.first, base)) << c.first;
  }
  // A port left out is the scheme's own.
  EXPECT_TRUE(SameOrigin("http://h.example/a", "http://h.example:80/b"));
  EXPECT_TRUE(SameOrigin("https://h.example/a", "https://h.example:443/b"));
  EXPECT_FALSE(SameOrigin("http://h.example/a", "http://h.example:443/b"));
  EXPECT_TRUE(SameOrigin("http://[::1]:8080/a", "http://[::1]:8080/b"));
  EXPECT_FALSE(SameOrigin("http://[::1]:8080/a", "http://127.0.0.1:8080/b"));
}

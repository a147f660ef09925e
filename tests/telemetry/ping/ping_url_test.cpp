#include <gtest/gtest.h>

#include "download/transport/curl_handle.h"
#include "telemetry/ping/ping_agent.h"
#include "telemetry/ping/ping_url.h"

namespace {

PingAddressInputs Sample() {
  PingAddressInputs in;
  in.analyticsBase = "http://127.0.0.1:9";
  in.account = "UA-0000000-1";
  in.hostName = "downloads.morvinta.example.com";
  in.page = "/eula-start";
  in.installationId = L"0a1b-4c2d-8e3f-0123456789ab";
  in.machineId = "";
  in.campaign = "SPRING26";
  in.visitor = VisitorRecord{133443086, 1234567890, 1700000000};
  in.random = 5;
  return in;
}

struct CurlUrl {
  CURLU* url = curl_url();
  ~CurlUrl() { curl_url_cleanup(url); }
};

bool LibcurlTakes(const std::string& address) {
  CurlUrl parsed;
  return parsed.url != nullptr && curl_url_set(parsed.url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
}

class PingUrlTest : public ::testing::Test {
 protected:
  CurlHandle curl{curl_easy_init()};
};

}  // namespace

TEST_F(PingUrlTest, TheWholeAddressOfAWelcomePing) {
  EXPECT_EQ(
      "http://127.0.0.1:9/__utm.gif?utmwv=1&utmn=1000000005"
      "&utmsr=-&utmsc=-&utmul=-&utmje=0&utmfl=-&utmdt=-&utmhn=downloads.morvinta.example.com"
      "&utmr=&utmp=/eula-start/160.7.847.0/W/0a1b-4c2d-8e3f-0123456789ab/0/SPRING26&utmac=UA-0000000-1"
      "&utmcc=__utma%3D133443086.1234567890.1700000000.1700000000.1700000000.1%3B%2B__utmb%3D133443086.1.10."
      "1700000000%3B%2B__utmc%3D133443086%3B%2B__utmz%3D133443086.1700000000.1.1.utmcsr%3D(direct)%3D(direct)"
      "%7Cutmccn%3D(direct)%7Cutmcmd%3D(none)%3B",
      BuildPingUrl(curl.Get(), Sample()));
}

TEST_F(PingUrlTest, PiecesOfTheAddress) {
  struct Case {
    const char* name;
    void (*change)(PingAddressInputs&);
    const char* expected;  // a piece the address must hold
  };
  const Case cases[] = {
      {"random number wraps", [](PingAddressInputs& in) { in.random = 0xFFFFFFFFu; }, "&utmn=999999999&"},
      {"largest without wrap", [](PingAddressInputs& in) { in.random = 3294967295u; }, "&utmn=4294967295&"},
      {"host name escaped", [](PingAddressInputs& in) { in.hostName = "a b/c\xe9"; }, "&utmhn=a%20b%2Fc%E9&"},
      {"referrer escaped", [](PingAddressInputs& in) { in.referrer = "http://x/?a=1"; },
       "&utmr=http%3A%2F%2Fx%2F%3Fa%3D1&"},
      {"account escaped", [](PingAddressInputs& in) { in.account = "UA 1&2"; }, "&utmac=UA%201%262&"},
      {"unreserved kept", [](PingAddressInputs& in) { in.account = "aZ09-._~"; }, "&utmac=aZ09-._~&"},
      {"machine id", [](PingAddressInputs& in) { in.machineId = "MID42"; },
       "/W/0a1b-4c2d-8e3f-0123456789ab/MID42/"},
      {"no campaign ends in a slash", [](PingAddressInputs& in) { in.campaign.clear(); }, "/0/&utmac="},
      {"no identifier", [](PingAddressInputs& in) { in.installationId.clear(); }, "/160.7.847.0/W/0/0/SPRING26&"},
      {"negative visitor values",
       [](PingAddressInputs& in) {
         in.visitor = VisitorRecord{133443086, -7, -1};
       },
       "__utma%3D133443086.-7.-1.-1.-1.1%3B"},
      {"page with a blank",
       [](PingAddressInputs& in) { in.page = "/downloader-notcompatible-installer/Panda Security"; },
       "&utmp=/downloader-notcompatible-installer/Panda%20Security/160.7.847.0/W/"},
      // Stored values of the machine are pieces of their own, whatever they hold.
      {"machine id with a slash and a parameter", [](PingAddressInputs& in) { in.machineId = "M/1&utmac=X"; },
       "/W/0a1b-4c2d-8e3f-0123456789ab/M%2F1%26utmac%3DX/SPRING26&utmac=UA-0000000-1&"},
      {"campaign with a fragment", [](PingAddressInputs& in) { in.campaign = "C#D"; }, "/0/C%23D&utmac="},
      {"identifier with a blank", [](PingAddressInputs& in) { in.installationId = L"a b"; }, "/W/a%20b/0/"},
      {"page with a byte above 0x7F",
       [](PingAddressInputs& in) { in.page = "/downloader-komodia-installed/Svc \xe9"; },
       "&utmp=/downloader-komodia-installed/Svc%20%E9/160.7.847.0/W/"},
  };
  for (const Case& c : cases) {
    PingAddressInputs in = Sample();
    c.change(in);
    const std::string url = BuildPingUrl(curl.Get(), in);
    EXPECT_NE(std::string::npos, url.find(c.expected)) << c.name << ": " << url;
    EXPECT_TRUE(LibcurlTakes(url)) << c.name << ": " << url;
  }
}

TEST(PagePathTest, EveryByteOutsideTheUnreservedSetIsEncoded) {
  const struct {
    std::string page;
    std::string expected;
  } cases[] = {
      {"/eula-start", "/eula-start"},
      {"/downloader-notcompatible-installer/Panda Security",
       "/downloader-notcompatible-installer/Panda%20Security"},
      {"/eula-accept/1/0/es", "/eula-accept/1/0/es"},
      {"/download-finish/12.50/10/20", "/download-finish/12.50/10/20"},
      {"/download-failed/-1.00/0/0", "/download-failed/-1.00/0/0"},
      {"/unreserved/aZ09-._~", "/unreserved/aZ09-._~"},
      {std::string("/a\tb\r\nc\x7f") + '\0' + "d\x1f", "/a%09b%0D%0Ac%7F%00d%1F"},
      {"/100%/a+b/caf\xe9/(x)", "/100%25/a%2Bb/caf%E9/%28x%29"},
      // A piece cannot end the value or add a parameter of the query.
      {"/downloader-komodia-installed/Svc&utmac=UA-1#x?y=z",
       "/downloader-komodia-installed/Svc%26utmac%3DUA-1%23x%3Fy%3Dz"},
      {"/a;b,c'd\"e<f>g[h]i{j}k|l\\m^n`o!p*q@r$s:",
       "/a%3Bb%2Cc%27d%22e%3Cf%3Eg%5Bh%5Di%7Bj%7Dk%7Cl%5Cm%5En%60o%21p%2Aq%40r%24s%3A"},
      {"//", "//"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, PagePathForAddress(c.page)) << c.page;
}

TEST(PagePathTest, APieceEncodesItsSlashesToo) {
  EXPECT_EQ("a%2Fb%26c", PathPieceForAddress("a/b&c"));
  EXPECT_EQ("%FF%80", PathPieceForAddress("\xff\x80"));
  EXPECT_EQ("", PathPieceForAddress(""));
}

TEST(PagePathTest, ABlankInTheRawPathIsWhatLibcurlRefuses) {
  // The reason for the encoding: the unencoded address is not sent at all.
  EXPECT_FALSE(LibcurlTakes("http://127.0.0.1:9/__utm.gif?utmp=/x/Panda Security/160"));
  EXPECT_TRUE(LibcurlTakes("http://127.0.0.1:9/__utm.gif?utmp=/x/Panda%20Security/160"));
}

TEST(PingAgentTest, FormatAndFallback) {
  EXPECT_EQ(
      "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.2.3) Gecko/20100401 Firefox/3.6.3 "
      "(.NET CLR/3.5.30.729)",
      FormatPingUserAgent(6, 1, L"en-US"));
#ifndef _WIN32
  // The native build has no Windows version: the fallback.
  EXPECT_EQ(
      "Mozilla/5.0 (Windows; U; Windows NT 5.1; en; rv:1.9.2.3) Gecko/20100401 Firefox/3.6.3 "
      "(.NET CLR/3.5.30.729)",
      PingUserAgentOrFallback());
#else
  std::string agent;
  EXPECT_EQ(0, PingUserAgent(agent));
  EXPECT_EQ(0u, agent.find("Mozilla/5.0 (Windows; U; Windows NT ")) << agent;
  EXPECT_EQ(agent, PingUserAgentOrFallback());
#endif
}

#include "telemetry/ping/ping_url.h"

#include "build_settings.h"
#include "platform/text.h"
#include "platform/unique_resource.h"

namespace {

std::string Escape(CURL* curl, const std::string& text) {
  if (text.empty()) return std::string();
  const UniqueResource<char*, &curl_free> escaped(
      curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())));
  if (!escaped) return std::string();
  return escaped.get();
}

std::string OrZero(const std::string& text) { return text.empty() ? "0" : text; }

// RFC 3986's unreserved characters, which mean the same escaped or not.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string PathPieceForAddress(const std::string& piece) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(piece.size());
  for (char c : piece) {
    const auto code = static_cast<unsigned char>(c);
    if (IsUnreserved(code)) {
      out += c;
    } else {
      out += '%';
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    }
  }
  return out;
}

std::string PagePathForAddress(const std::string& page) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t slash = page.find('/'); slash != std::string::npos; slash = page.find('/', start)) {
    out += PathPieceForAddress(page.substr(start, slash - start)) + '/';
    start = slash + 1;
  }
  return out + PathPieceForAddress(page.substr(start));
}

std::string PageSuffix(const std::wstring& installationId, const std::string& machineId,
                       const std::string& campaign) {
  // The identifier is ours (hexadecimal digits and hyphens) or a stored text
  // read as it is; a character above U+00FF leaves it empty, hence "0".
  std::string id;
  ToNarrow(installationId, id);
  return std::string("/") + settings::kInstallerVersion + "/W/" + PathPieceForAddress(OrZero(id)) + "/" +
         PathPieceForAddress(OrZero(machineId)) + "/" + PathPieceForAddress(campaign);
}

std::string VisitorCookie(const VisitorRecord& visitor) {
  const std::string h = std::to_string(visitor.domainHash);
  const std::string v = std::to_string(visitor.visitorId);
  const std::string t = std::to_string(visitor.firstVisitTime);
  return "__utma%3D" + h + "." + v + "." + t + "." + t + "." + t + ".1%3B%2B__utmb%3D" + h + ".1.10." + t +
         "%3B%2B__utmc%3D" + h + "%3B%2B__utmz%3D" + h + "." + t +
         ".1.1.utmcsr%3D(direct)%3D(direct)%7Cutmccn%3D(direct)%7Cutmcmd%3D(none)%3B";
}

std::string BuildPingUrl(CURL* curl, const PingAddressInputs& in) {
  // Unsigned arithmetic: the sum wraps modulo 2^32 as the address wants.
  const std::uint32_t n = in.random + 1000000000u;
  std::string url = in.analyticsBase;
  url += "/__utm.gif?utmwv=1&utmn=";
  url += Escape(curl, std::to_string(n));
  url += "&utmsr=-&utmsc=-&utmul=-&utmje=0&utmfl=-&utmdt=-&utmhn=";
  url += Escape(curl, in.hostName);
  url += "&utmr=";
  url += Escape(curl, in.referrer);
  url += "&utmp=";
  url += PagePathForAddress(in.page);
  url += PageSuffix(in.installationId, in.machineId, in.campaign);
  url += "&utmac=";
  url += Escape(curl, in.account);
  url += "&utmcc=";
  url += VisitorCookie(in.visitor);
  return url;
}

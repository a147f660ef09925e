#include "telemetry/ping/ping_url.h"

#include "build_settings.h"
#include "platform/text.h"

namespace {

std::string Escape(CURL* curl, const std::string& text) {
  if (text.empty()) return std::string();
  char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
  if (escaped == nullptr) return std::string();
  std::string out;
  try {
    out = escaped;
  } catch (...) {
    curl_free(escaped);
    throw;
  }
  curl_free(escaped);
  return out;
}

std::string OrZero(const std::string& text) { return text.empty() ? "0" : text; }

}  // namespace

std::string PagePathForAddress(const std::string& page) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(page.size());
  for (char c : page) {
    const auto code = static_cast<unsigned char>(c);
    if (code <= 0x20 || code == 0x7F) {
      out += '%';
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string PageSuffix(const std::wstring& installationId, const std::string& machineId,
                       const std::string& campaign) {
  // The identifier is ours (hexadecimal digits and hyphens) or a stored text
  // read as it is; a character above U+00FF leaves it empty, hence "0".
  std::string id;
  ToNarrow(installationId, id);
  return std::string("/") + settings::kInstallerVersion + "/W/" + OrZero(id) + "/" + OrZero(machineId) + "/" +
         campaign;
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
  url += PagePathForAddress(PageSuffix(in.installationId, in.machineId, in.campaign));
  url += "&utmac=";
  url += Escape(curl, in.account);
  url += "&utmcc=";
  url += VisitorCookie(in.visitor);
  return url;
}

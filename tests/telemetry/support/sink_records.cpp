#include "tests/telemetry/support/sink_records.h"

#include <cstdlib>

#include "tests/support/test_server.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::wstring FixedId() { return kFixedInstallationId; }

PingMachineValues FixedValues() {
  PingMachineValues values;
  values.campaign = "SPRING26";
  values.visitor = VisitorRecord{133443086, 1234567890, 1700000000};
  values.random = 77;
  return values;
}

}  // namespace

const wchar_t* const kFixedInstallationId = L"0a1b-4c2d-8e3f-0123456789ab";

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RecordedBytes(const nlohmann::json& text) {
  // Code points up to U+00FF, written by the server as UTF-8.
  const std::string utf8 = text.get<std::string>();
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::map<std::string, std::string> QueryOf(const nlohmann::json& record) {
  const std::string target = RecordedBytes(record.at("target"));
  std::map<std::string, std::string> query;
  std::size_t start = target.find('?');
  if (start == std::string::npos) return query;
  ++start;
  while (start <= target.size()) {
    std::size_t end = target.find('&', start);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos) query[pair.substr(0, equals)] = PercentDecoded(pair.substr(equals + 1));
    start = end + 1;
  }
  return query;
}

nlohmann::json SinkRules(int pingDelayMs) {
  return {{"rules",
           {{{"prefix", "/__utm.gif"}, {"method", "GET"}, {"file", "pixel.gif"}, {"content_type", "image/gif"},
             {"header_delay_ms", pingDelayMs}},
            {{"path", "/mrs/rp"}, {"method", "POST"}, {"status", 200}, {"body", "ok"}}}}};
}

void ServePixel() {
  static const unsigned char kPixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                         0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                         0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  TestServer::Shared().Serve("pixel.gif", std::string(reinterpret_cast<const char*>(kPixel), sizeof(kPixel)));
}

PingSources FixedPingSources() { return {&FixedId, &FixedValues}; }

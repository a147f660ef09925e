// Reading what the loopback test server recorded as the analytics sink and
// the report sink.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "telemetry/ping/ping.h"

// "%41" becomes "A"; "+" stays (the pings never send it for a blank).
std::string PercentDecoded(const std::string& text);
// The query of a recorded target, each value percent-decoded.
std::map<std::string, std::string> QueryOf(const nlohmann::json& record);
// The bytes of a recorded text (the record holds each byte as the code point
// of the same value).
std::string RecordedBytes(const nlohmann::json& text);

// Sink rules: a one-pixel GIF for every ping, "ok" for every report.
nlohmann::json SinkRules(int pingDelayMs = 0);
// Serves the pixel the ping rule answers with.
void ServePixel();

// Fixed identity values, the same on every build.
PingSources FixedPingSources();
extern const wchar_t* const kFixedInstallationId;

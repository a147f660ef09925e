// The browser-like user agent of the analytics pings.
#pragma once

#include <string>

#include "platform/result.h"

// "Mozilla/5.0 (Windows; U; Windows NT major.minor; locale; rv:1.9.2.3) ...".
std::string FormatPingUserAgent(int major, int minor, const std::wstring& locale);
// The user agent with this Windows's version and the user's locale name;
// kNotAvailable when either cannot be read.
Result PingUserAgent(std::string& agent) noexcept;
// PingUserAgent, or on failure the same text for Windows NT 5.1 and "en".
std::string PingUserAgentOrFallback();

// The options every transfer of the program shares, set on each new easy
// handle for the URL it is about to fetch. Every libcurl handle of the
// program goes through here.
#pragma once

#include <string>

#include "download/curl_api.h"

// CURLE_OK, or the code of the option libcurl refused (CURLE_OUT_OF_MEMORY
// when memory ran out on the way). Never throws.
CURLcode ApplyTransportOptions(CURL* curl, const std::string& url) noexcept;

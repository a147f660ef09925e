// libcurl as this project uses it: the progress function option it sets is
// one that newer libcurl headers mark as deprecated.
#pragma once

#ifndef CURL_DISABLE_DEPRECATION
#define CURL_DISABLE_DEPRECATION
#endif
#include <curl/curl.h>

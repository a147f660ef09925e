// The system's proxy settings for one transfer. On Windows they are the
// user's, as Internet Options keep them and WinHTTP reads them: read once per
// process, with an automatic configuration (a script named in the settings,
// or one the network announces) asked for each URL. Elsewhere the system
// names none.
#pragma once

#include <string>

#include "download/transport/proxy_route.h"

// Throws only std::bad_alloc.
ProxyRoute SystemProxyRoute(const std::string& url);

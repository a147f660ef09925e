#include "download/system_proxy.h"

// libcurl keeps its own defaults, as the native builds always had them.
ProxyRoute SystemProxyRoute(const std::string&) { return ProxyRoute(); }

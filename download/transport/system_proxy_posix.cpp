#include "download/transport/system_proxy.h"

// No system settings here: every transfer goes direct, whatever the
// environment names.
ProxyRoute SystemProxyRoute(const std::string&) { return ProxyRoute(); }

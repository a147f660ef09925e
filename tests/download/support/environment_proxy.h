// A stand-in proxy that the process environment names (http_proxy,
// HTTPS_PROXY, ALL_PROXY, ...), as a user's HKCU\Environment names one to
// every process the user starts, elevated ones included. The test server in
// its --proxy mode records whatever reaches it; the variable is removed again
// when the object goes. POSIX only.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

class EnvironmentProxy {
 public:
  explicit EnvironmentProxy(const std::string& variable)
      : name(variable), folder(MakeScratchFolder("environment-proxy")), proxy(folder, 0, {"--proxy"}) {
    if (proxy.Port() != 0) setenv(name.c_str(), ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  }
  ~EnvironmentProxy() {
    unsetenv(name.c_str());
    RemoveFolder(folder);
  }
  EnvironmentProxy(const EnvironmentProxy&) = delete;
  EnvironmentProxy& operator=(const EnvironmentProxy&) = delete;

  bool Up() const { return proxy.Port() != 0; }

  // What reached the proxy.
  std::vector<nlohmann::json> Requests() {
    std::string lines;
    std::vector<nlohmann::json> records;
    if (HttpGet("http://127.0.0.1:" + std::to_string(proxy.Port()) + "/_control/requests", lines) != 200) {
      records.push_back({{"error", "the proxy's record could not be read"}});
      return records;
    }
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      if (end > at) records.push_back(nlohmann::json::parse(lines.substr(at, end - at)));
      at = end + 1;
    }
    return records;
  }

 private:
  const std::string name;
  const std::string folder;
  ServerProcess proxy;
};

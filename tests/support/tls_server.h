// The loopback test server over TLS, natively: a throwaway test PKI made once
// per test program (tools/fixtures/make-tls-certs.sh, certificates
// "trusted", "wrong-host", "expired", "untrusted" and the root "ca"), whose
// root no system store holds, and a server process of its own per
// certificate. Under Wine tests/wine/https.sh does both.
#pragma once

#ifndef _WIN32
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_server.h"

class TestPki {
 public:
  static const TestPki& Get();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;
  std::string Path(const std::string& file) const;  // "ca.pem", "trusted.key", ...
  bool Made() const { return made; }

 private:
  TestPki();
  std::string folder;
  bool made = false;
};

class TlsServer {
 public:
  // Serves a folder of its own with "file.bin" (5000 pattern bytes) and the
  // rules given.
  explicit TlsServer(const std::string& certificate, const nlohmann::json& rules = nlohmann::json());
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  bool Up() const { return process->Port() != 0 && process->TlsPort() != 0; }
  std::string TlsUrl(const std::string& path) const;
  // The record of both ports.
  std::vector<nlohmann::json> Requests() const;

 private:
  std::string folder;
  std::unique_ptr<ServerProcess> process;
};
#endif

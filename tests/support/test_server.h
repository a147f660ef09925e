// The loopback test server as the download tests use it. Natively each test
// program starts its own server (tools/test_server) on a free port and stops
// it at exit; under Wine the scenario script starts the native server and
// names it in MORVINTA_TEST_SERVER_URL, with the folder it serves in
// MORVINTA_TEST_SERVE_DIR.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ServerProcess;

class TestServer {
 public:
  static TestServer& Shared();
  ~TestServer();

  std::string Url(const std::string& path) const;
  int Port() const { return port; }

  // Replaces the rules ({"rules": [...]} or a bare array); fails the test if
  // the server refuses them.
  void SetRules(const nlohmann::json& rules);
  // No rules, empty record.
  void Reset();
  // The record of every request since the last reset.
  std::vector<nlohmann::json> Requests();

  // Writes a file into the served folder; returns its bytes for comparison.
  void Serve(const std::string& name, const std::string& bytes);

 private:
  TestServer();
  std::unique_ptr<ServerProcess> process;
  std::string base;
  std::string folder;  // served folder, in the test's own path form
  int port = 0;
};

#ifndef _WIN32
// A server process of its own, for a test that needs a given port or
// options (extra, e.g. {"--tls", CERT, KEY}). Stopped (SIGTERM) and reaped
// when destroyed. port 0 takes a free one.
class ServerProcess {
 public:
  ServerProcess(const std::string& root, int port, const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int Port() const { return port; }        // 0 when it did not start
  int TlsPort() const { return tlsPort; }  // 0 without --tls

 private:
  int pid = -1;
  int port = 0;
  int tlsPort = 0;
};

// Runs a server on port to its end, ended after ten seconds if it is still
// running then: its standard output and error together, and in status its
// exit status (124 when it had to be ended, -1 when it could not be run).
std::string RunServerToEnd(const std::string& root, int port, int& status);
#endif

// Small control requests through libcurl: the status, and the body in out.
long HttpGet(const std::string& url, std::string& out);
long HttpPost(const std::string& url, const std::string& body, std::string& out);

// Deterministic bytes that differ at every offset, so that a block written to
// the wrong place is caught.
std::string PatternBytes(std::size_t size, unsigned seed);

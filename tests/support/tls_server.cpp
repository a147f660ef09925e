/*
 * Makes test certificates with a script and runs a separate server process for each TlsServer.
 * TestPki::Get runs the script once, on first use, and TlsServer passes the certificate and key
 * from that folder on the server's command line. The served file and the rules are written before
 * the process starts.
 */
#include "tests/support/tls_server.h"

#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_files.h"

const TestPki& TestPki::Get() {
  static const TestPki pki;
  return pki;
}

TestPki::TestPki() : folder(MakeScratchFolder("tls-pki")) {
  const std::string command = std::string("bash '") + MORVINTA_TLS_CERTS_SCRIPT + "' '" + folder + "'";
  // A failed script does not throw; Made() tells the tests.
  made = std::system(command.c_str()) == 0;
}

TestPki::~TestPki() { RemoveFolder(folder); }

std::string TestPki::Path(const std::string& file) const { return JoinPath(folder, file); }

TlsServer::TlsServer(const std::string& certificate, const nlohmann::json& rules)
    : folder(MakeScratchFolder("tls-served")) {
  WriteWholeFile(JoinPath(folder, "file.bin"), PatternBytes(5000, 9));
  std::vector<std::string> extra = {"--tls", TestPki::Get().Path(certificate + ".pem"),
                                    TestPki::Get().Path(certificate + ".key")};
  // The default argument is a null value, which starts the server without a rules file.
  if (!rules.is_null()) {
    WriteWholeFile(JoinPath(folder, "rules.json"), rules.dump());
    extra.insert(extra.end(), {"--rules", JoinPath(folder, "rules.json")});
  }
  process = std::make_unique<ServerProcess>(folder, 0, extra);
}

TlsServer::~TlsServer() {
  process.reset();
  RemoveFolder(folder);
}

std::string TlsServer::TlsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(process->TlsPort()) + path;
}

std::vector<nlohmann::json> TlsServer::Requests() const {
  std::string lines;
  std::vector<nlohmann::json> records;
  // Asked over the plain port, so reading the record needs no trust in the certificate.
  EXPECT_EQ(200, HttpGet("http://127.0.0.1:" + std::to_string(process->Port()) + "/_control/requests", lines));
  std::size_t start = 0;
  for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    records.push_back(nlohmann::json::parse(lines.substr(start, end - start)));
  return records;
}
#endif

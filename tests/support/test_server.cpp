#include "tests/support/test_server.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "download/transport/curl_handle.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Blocks until the child prints its plain port or closes its output. A child that cannot start
// ends the wait with end of file, and Port() stays 0.
ServerProcess::ServerProcess(const std::string& root, int wantedPort, const std::vector<std::string>& extra) {
  int out[2];
  if (pipe(out) != 0) return;
  std::vector<std::string> args = {MORVINTA_TEST_SERVER_EXE, "--root", root, "--port", std::to_string(wantedPort)};
  args.insert(args.end(), extra.begin(), extra.end());
  // Points into the strings of args, so args must be complete by now: growing it later could move
  // them.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    // Has the kernel end the server when the thread that forked it ends, so a crashed test program
    // leaves none behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(MORVINTA_TEST_SERVER_EXE, argv.data());
    // _exit skips the exit handlers and the buffered output copied from the parent.
    _exit(127);
  }
  // With this end left open, fgets would never see end of file after the child's death.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return;
  }
  FILE* stream = fdopen(out[0], "r");
  if (stream == nullptr) {
    close(out[0]);
    return;
  }
  // "listening-tls PORT" (with --tls) comes before "listening PORT".
  char line[64];
  while (std::fgets(line, sizeof(line), stream) != nullptr) {
    if (std::sscanf(line, "listening-tls %d", &tlsPort) == 1) continue;
    if (std::sscanf(line, "listening %d", &port) == 1) break;
  }
  std::fclose(stream);
}

ServerProcess::~ServerProcess() {
  // pid is -1 when pipe or fork failed, and kill with -1 would signal every process this user may
  // signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}
std::string RunServerToEnd(const std::string& root, int port, int& status) {
  // root stands in single quotes for the shell, so it must not contain one.
  const std::string command = "timeout 10 " + std::string(MORVINTA_TEST_SERVER_EXE) + " --root '" + root +
                              "' --port " + std::to_string(port) + " 2>&1";
  std::string out;
  status = -1;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  const int raw = pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  return out;
}
#else
// Under Wine the server is the scenario script's.
class ServerProcess {};
#endif

namespace {

// Returning any other number than the bytes handed in would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

long Exchange(const std::string& url, const std::string* postBody, std::string& out) {
  out.clear();
  CurlHandle curl(curl_easy_init());
  if (!curl) return 0;
  curl_easy_setopt(curl.Get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl.Get(), CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(curl.Get(), CURLOPT_TIMEOUT, 60L);
  // Straight to the server named, also when the environment names a proxy.
  curl_easy_setopt(curl.Get(), CURLOPT_PROXY, "");
  if (postBody != nullptr) {
    curl_easy_setopt(curl.Get(), CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(curl.Get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  if (curl_easy_perform(curl.Get()) != CURLE_OK) return 0;
  long status = 0;
  curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

long HttpGet(const std::string& url, std::string& out) { return Exchange(url, nullptr, out); }

long HttpPost(const std::string& url, const std::string& body, std::string& out) {
  return Exchange(url, &body, out);
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after few steps.
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

TestServer& TestServer::Shared() {
  static TestServer server;
  return server;
}

TestServer::TestServer() {
  base = Environment("MORVINTA_TEST_SERVER_URL");
  if (!base.empty()) {
    folder = Environment("MORVINTA_TEST_SERVE_DIR");
    // port stays 0 on this path, so tests must build addresses with Url().
    return;
  }
#ifndef _WIN32
  folder = MakeScratchFolder("served");
  process = std::make_unique<ServerProcess>(folder, 0);
  port = process->Port();
  if (port == 0) throw std::runtime_error("the test server did not start: " MORVINTA_TEST_SERVER_EXE);
  base = "http://127.0.0.1:" + std::to_string(port);
#else
  throw std::runtime_error("set MORVINTA_TEST_SERVER_URL and MORVINTA_TEST_SERVE_DIR");
#endif
}

TestServer::~TestServer() {
  // The server stops before its folder goes. A folder named by the environment is not ours to
  // remove.
  process.reset();
#ifndef _WIN32
  if (!folder.empty() && Environment("MORVINTA_TEST_SERVER_URL").empty()) RemoveFolder(folder);
#endif
}

std::string TestServer::Url(const std::string& path) const { return base + path; }

void TestServer::SetRules(const nlohmann::json& rules) {
  std::string reply;
  long status = HttpPost(Url("/_control/rules"), rules.dump(), reply);
  // ASSERT_EQ returns from this function alone: the test is marked failed, but its caller runs on.
  ASSERT_EQ(200, status) << reply;
}

void TestServer::Reset() {
  std::string reply;
  long status = HttpPost(Url("/_control/reset"), "", reply);
  ASSERT_EQ(200, status) << reply;
}

std::vector<nlohmann::json> TestServer::Requests() {
  std::string lines;
  std::vector<nlohmann::json> records;
  if (HttpGet(Url("/_control/requests"), lines) != 200) {
    ADD_FAILURE() << "the request record could not be read";
    return records;
  }
  std::size_t start = 0;
  // One JSON record per line; text after the last newline is not read.
  for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    records.push_back(nlohmann::json::parse(lines.substr(start, end - start)));
  return records;
}

void TestServer::Serve(const std::string& name, const std::string& bytes) {
  WriteWholeFile(JoinPath(folder, name), bytes);
}

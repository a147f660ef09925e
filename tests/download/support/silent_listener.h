// A loopback port whose connects get no answer: it listens with no room in
// its queue, which a few connections of its own fill, so that the kernel
// drops every further SYN and a client stays in its connect. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class SilentListener {
 public:
  SilentListener() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 0) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port = ntohs(address.sin_port);
    for (int i = 0; i < kFillers; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM, 0);
      if (filler < 0) continue;
      fcntl(filler, F_SETFL, O_NONBLOCK);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      fillers.push_back(filler);
    }
  }
  ~SilentListener() {
    for (int filler : fillers) close(filler);
    if (listener >= 0) close(listener);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // 0 when it could not listen.
  int Port() const { return port; }

  // The connects to the port that wait for an answer (SYN_SENT in
  // /proc/net/tcp), its own fillers among them: one more than before shows
  // that a client is inside its connect.
  int WaitingConnects() const {
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (table == nullptr) return -1;
    char line[512];
    int waiting = 0;
    while (std::fgets(line, sizeof(line), table) != nullptr) {
      unsigned remoteAddress = 0, remotePort = 0, state = 0;
      if (std::sscanf(line, " %*d: %*x:%*x %x:%x %x", &remoteAddress, &remotePort, &state) == 3 &&
          remoteAddress == 0x0100007Fu && static_cast<int>(remotePort) == port && state == kSynSent)
        ++waiting;
    }
    std::fclose(table);
    return waiting;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  static constexpr int kFillers = 3;
  static constexpr unsigned kSynSent = 2;
  int listener = -1;
  int port = 0;
  std::vector<int> fillers;
};

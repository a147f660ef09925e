// listen-probe SECONDS PORT...
// Listens on 127.0.0.1 at each PORT for at most SECONDS, or until SIGTERM or
// SIGINT, and then prints how many connections each one accepted, one
// "PORT COUNT" line per port. Used to show that a run of the installer reached
// no server at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS PORT...\n", argv[0]);
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  std::vector<pollfd> fds;
  std::vector<int> ports, counts;
  for (int i = 2; i < argc; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[i])));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0) {
      const int error = errno;
      std::fprintf(stderr, "listen-probe: cannot listen on 127.0.0.1:%s: %s\n", argv[i],
                   error == EADDRINUSE ? "the port is taken (another server listens on it)" : std::strerror(error));
      return 1;
    }
    fds.push_back({fd, POLLIN, 0});
    ports.push_back(std::atoi(argv[i]));
    counts.push_back(0);
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::printf("listening\n");
  std::fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Once asked to stop it waits no more, but takes every connection still
  // queued: one the kernel completed before the stop is counted too.
  for (;;) {
    const bool stopping = stopRequested || std::chrono::steady_clock::now() >= end;
    if (poll(fds.data(), fds.size(), stopping ? 0 : 100) <= 0) {
      if (stopping) break;
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int c = accept(fds[i].fd, nullptr, nullptr);
      if (c >= 0) {
        ++counts[i];
        close(c);
      }
    }
  }
  for (std::size_t i = 0; i < fds.size(); ++i) std::printf("%d %d\n", ports[i], counts[i]);
  return 0;
}

// download_bench: one download by DownloadManager, measured, for
// tools/bench/download.sh. The observer does the progress dialog's work for
// every block: it formats the status text under a lock.
//
//   download_bench fetch URL        prints "seconds=S bytes=N idle_rss_kib=I peak_rss_kib=P"
//   download_bench stop URL BYTES   starts, stops once BYTES have arrived; prints "stop_ms=T"
//   download_bench stop-connect     starts against a loopback port whose connects get no
//                                   answer, stops during the connect; prints "stop_ms=T"
//                                   (native build only)
// The win32 build runs under Wine, where /proc/self/status is that of the
// Wine process that runs it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "download/download_manager.h"
#include "platform/text.h"
#ifndef _WIN32
#include "tests/download/support/silent_listener.h"
#endif

namespace {

class DialogLikeUI : public IDownloadUI {
 public:
  void OnStatus(int status) override {
    std::lock_guard<std::mutex> guard(statusLock);
    if (status == DownloadStatus::Starting) begun = true;
    if (status != DownloadStatus::Receiving) return;
    if (total != 0) {
      int percent = static_cast<int>(static_cast<double>(received) * 100.0 / total + 0.5);
      statusText = FormatWideString(L"%s %d%% received", L"Downloading", percent);
    } else {
      statusText = FormatWideString(L"%s %.02f MB received", L"Downloading",
                                    static_cast<double>(static_cast<float>(received) / 1048576.0f));
    }
  }
  void OnProgress(std::uint32_t newReceived, std::uint32_t newTotal) override {
    std::lock_guard<std::mutex> guard(statusLock);
    received = newReceived;
    total = newTotal;
  }
  void OnDownloadComplete(const std::wstring& downloaded) override {
    std::lock_guard<std::mutex> guard(statusLock);
    path = downloaded;
    End(true);
  }
  bool OnDownloadFailed(bool canRetry) override {
    if (canRetry) return true;
    std::lock_guard<std::mutex> guard(statusLock);
    End(false);
    return false;
  }

  bool WaitForEnd() {
    std::unique_lock<std::mutex> guard(statusLock);
    ended.wait(guard, [this] { return done; });
    return succeeded;
  }
  bool Begun() {
    std::lock_guard<std::mutex> guard(statusLock);
    return begun;
  }
  std::uint32_t Received() {
    std::lock_guard<std::mutex> guard(statusLock);
    return received;
  }
  std::wstring Path() {
    std::lock_guard<std::mutex> guard(statusLock);
    return path;
  }

 private:
  void End(bool success) {
    done = true;
    succeeded = success;
    ended.notify_all();
  }
  std::mutex statusLock;
  std::condition_variable ended;
  std::wstring statusText;
  std::uint32_t received = 0;
  std::uint32_t total = 0;
  std::wstring path;
  bool done = false;
  bool succeeded = false;
  bool begun = false;
};

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
  return -1;
}

int Fetch(const std::string& url) {
  DialogLikeUI ui;
  DownloadManager manager(url, L"bin", &ui);
  const long idle = StatusKib("VmRSS");
  auto start = std::chrono::steady_clock::now();
  if (manager.Start() != result::kOk) return 1;
  bool ok = ui.WaitForEnd();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  manager.Stop();
  const long peak = StatusKib("VmHWM");
  if (!ok) {
    std::fprintf(stderr, "download failed\n");
    return 1;
  }
  std::error_code error;
  std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(ui.Path()), error);
  std::filesystem::remove(std::filesystem::path(ui.Path()), error);
  std::printf("seconds=%.4f bytes=%ju idle_rss_kib=%ld peak_rss_kib=%ld\n", seconds, bytes, idle, peak);
  return 0;
}

void TimeStop(DownloadManager& manager) {
  auto start = std::chrono::steady_clock::now();
  manager.Stop();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("stop_ms=%.2f\n", ms);
}

int StopAfter(const std::string& url, std::uint32_t bytes) {
  DialogLikeUI ui;
  DownloadManager manager(url, L"bin", &ui);
  if (manager.Start() != result::kOk) return 1;
  while (ui.Received() < bytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Into the stall, or well on in the flow.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TimeStop(manager);
  return 0;
}

#ifndef _WIN32
int StopDuringConnect() {
  SilentListener silent;
  if (silent.Port() == 0) return 1;
  DialogLikeUI ui;
  DownloadManager manager(silent.Url("/never.bin"), L"bin", &ui);
  if (manager.Start() != result::kOk) return 1;
  while (!ui.Begun()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TimeStop(manager);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "fetch") == 0) return Fetch(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "stop") == 0)
    return StopAfter(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])));
#ifndef _WIN32
  if (argc == 2 && std::strcmp(argv[1], "stop-connect") == 0) return StopDuringConnect();
#endif
  std::fprintf(stderr, "usage: %s fetch URL | stop URL BYTES | stop-connect\n", argv[0]);
  return 2;
}

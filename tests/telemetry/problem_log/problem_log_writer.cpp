// A second process for the problem log's tests and benchmark.
//   hold                  takes the health.dat lock, sets the event
//                         MorvintaTestHealthHeld and keeps the lock until the
//                         event MorvintaTestHealthRelease is set (60 s at most)
//   write TAG COUNT SIZE [REPORT]
//                         waits for the event MorvintaTestWritersGo (when it
//                         exists), then writes COUNT lines of SIZE message
//                         characters, "writer TAG SEQ xxx...", and prints
//                         "SEQ MILLISECONDS" for each call (into the file
//                         REPORT when given)
#include "platform/windows_win.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "telemetry/problem_log/health_lock.h"
#include "telemetry/problem_log/problem_log.h"

namespace {

int Hold() {
  std::string path;
  ProductDataPath("health.dat", "health", path);
  HealthLock lock;
  if (!lock.Open(path)) return 1;
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, L"MorvintaTestHealthHeld");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"MorvintaTestHealthRelease");
  SetEvent(held);
  WaitForSingleObject(release, 60000);
  CloseHandle(held);
  CloseHandle(release);
  return 0;
}

int Write(const std::string& tag, int count, size_t size, const char* reportPath) {
  if (HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, L"MorvintaTestWritersGo")) {
    WaitForSingleObject(go, 60000);
    CloseHandle(go);
  }
  std::string report;
  for (int seq = 0; seq < count; ++seq) {
    std::string message = "writer " + tag + " " + std::to_string(seq) + " ";
    if (message.size() < size) message.append(size - message.size(), 'x');
    const DWORD start = GetTickCount();
    LogProblemEvent("TESTWRITER", message);
    report += std::to_string(seq) + " " + std::to_string(GetTickCount() - start) + "\n";
  }
  FILE* out = reportPath != nullptr ? std::fopen(reportPath, "wb") : stdout;
  if (out == nullptr) return 1;
  std::fputs(report.c_str(), out);
  if (out != stdout) std::fclose(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold") return Hold();
  if (mode == "write" && (argc == 5 || argc == 6))
    return Write(argv[2], std::atoi(argv[3]), static_cast<size_t>(std::atoi(argv[4])),
                 argc == 6 ? argv[5] : nullptr);
  std::fprintf(stderr, "usage: %s hold | write TAG COUNT SIZE [REPORT]\n", argv[0]);
  return 2;
}

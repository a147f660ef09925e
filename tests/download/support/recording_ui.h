// An IDownloadUI that records every callback, answers retries as told, and
// lets a test wait for the end of a run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_ui.h"

class RecordingUI : public IDownloadUI {
 public:
  struct Event {
    enum Kind { kStatus, kProgress, kComplete, kFailed };
    explicit Event(Kind eventKind) : kind(eventKind) {}
    Kind kind;
    int status = 0;
    std::uint32_t received = 0;
    std::uint32_t total = 0;
    bool canRetry = false;
    std::wstring path;
    std::chrono::steady_clock::time_point at;
  };

  // OnDownloadFailed(true) answers true this many times, then false.
  int retriesAllowed = 50;
  // Called on the download thread after each event is recorded.
  std::function<void(const Event&)> hook;

  void OnStatus(int status) override;
  void OnProgress(std::uint32_t received, std::uint32_t total) override;
  void OnDownloadComplete(const std::wstring& path) override;
  bool OnDownloadFailed(bool canRetry) override;

  // Waits until the run has ended (completed, failed, or a retry declined);
  // false when it did not within limit.
  bool WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(120));
  // Waits until count attempts have begun (false if the run ended first).
  bool WaitForAttempts(int count, std::chrono::seconds limit = std::chrono::seconds(120));

  std::vector<Event> Events();
  // The run in words: "start", "resume", "recv" for one or more blocks each
  // reported as OnProgress then Receiving, "fail+"/"fail-" for
  // OnDownloadFailed(true/false), "done", and "status0", "status1",
  // "status4" for the failure statuses. Anything out of order shows as
  // "progress" or "receiving" on its own.
  std::string Trace();
  int Attempts();
  std::wstring CompletedPath();
  std::uint32_t LastReceived();
  std::uint32_t LastTotal();

 private:
  void Record(Event event);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Event> events;
  bool ended = false;
  int attempts = 0;
};

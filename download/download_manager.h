// Downloads one HTTP URL into a new temporary file on a worker thread of its
// own, reporting every step to an IDownloadUI observer. A failed attempt is
// repeated for as long as the observer asks, after a pause that grows while
// the attempts get nothing (retry_pause.h): it resumes from the last byte
// written when the server announced byte ranges, and otherwise starts again
// from the beginning. The file survives only a completed download.
//
// An attempt is complete only when its final answer is the one asked for (a
// 206 starting at the byte asked for, when it resumed) and the file holds
// exactly the size the server told (response_rules.h).
//
// Stopping: a stop request (Thread::Stop or RequestStop) at once wakes a
// transfer that waits on the network (a connect, a stalled answer) and the
// pause between attempts; a stopped run makes no further callback and its
// file is removed when the manager is destroyed.
//
// Every run that is not stopped ends with exactly one final callback, also
// when an exception ends it: then OnDownloadFailed(false), without a status.
#pragma once

#include <cstdint>
#include <exception>
#include <random>
#include <string>

#include "download/download_ui.h"
#include "download/file_system.h"
#include "download/response_rules.h"
#include "download/retry_pause.h"
#include "download/transport/transport.h"
#include "platform/thread.h"

extern const char* const kDownloadUserAgent;  // "MorvintaAgent/1.0"

class DownloadManager : public Thread {
 public:
  static constexpr std::uint32_t kNoSizeLimit = 0xFFFFFFFFu;  // sizes are 32-bit

  // Nothing is fetched and no file is made before the thread runs. observer
  // must outlive the thread. A file larger than sizeLimit fails the attempt: at
  // the header when the answer announces it, otherwise once the body goes
  // beyond it, before the block that would cross it is written. The observer
  // then decides on a retry, as after any failed attempt.
  DownloadManager(const std::string& sourceUrl, const std::wstring& fileExtension, IDownloadUI* observer,
                  std::uint32_t sizeLimit = kNoSizeLimit);
  ~DownloadManager() override;

  // Sleeps up to milliseconds; true (early) when a stop is requested. For the
  // work the observer's callbacks do on this download's worker (the checks
  // after a completed download), so that a stop also ends their pauses.
  bool PauseUnlessStopped(std::uint32_t milliseconds) { return SleepUnlessStopped(milliseconds); }

  // The status code of the final answer of the attempt that has just ended;
  // 0 when it read no status line (no connection, for example). For the
  // observer, in its callbacks on this download's worker.
  int LastAnswerStatus() const { return headerRules.Answer().status; }

 protected:
  // The whole download with all its attempts; outcomes go to ui. Always 0.
  std::int32_t Run() override;
  void OnStopRequested() override { waker.Wake(); }

 private:
  void Download();
  std::uint32_t PauseAfterFailedAttempt();
  void Fail(int status);
  void EndAfterException() noexcept;
  bool Perform();
  bool SetOptions(CURL* curl);
  bool AskForTheRest(CURL* curl);
  void Rewind();
  void DeleteTempFile();

  template <class Body, class Value>
  Value Guarded(Body body, Value onException) noexcept;
  std::size_t OnWrite(const char* data, std::size_t n);
  int OnProgressTick(double downloaded);
  std::size_t OnHeaderLine(const char* line, std::size_t n);
  void TraceTooLarge() const;
  void TraceRefusedAnswer(int status) const;
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
  static int ProgressCallback(void* self, double downloadTotal, double downloaded, double uploadTotal,
                              double uploaded);
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self);

  const std::string url;
  const std::wstring extension;
  IDownloadUI* const ui;
  const std::uint32_t maxBytes;
  bool acceptsRanges = false;  // a response announced byte ranges; never cleared
  std::uint32_t received = 0;  // bytes in the file since the last rewind
  std::uint32_t total = 0;     // last Content-Length seen within the limit; 0 when none
  std::wstring tempPath;
  download_platform::OutputFile file;
  bool completed = false;  // the file belongs to the observer
  bool ended = false;      // the final callback has been made
  StallWatchdog watchdog;
  TransferWaker waker;
  RetryPause retryPause;
  std::mt19937 jitter;

  // The attempt under way.
  std::uint32_t rangeStart = 0;  // the byte it asked for; 0 for the whole file
  std::string range;             // "N-" while it asks for the rest
  DownloadHeaderRules headerRules;
  bool bodyChecked = false;  // its final answer was checked before its first block
  bool bodyRefused = false;
  std::uint32_t written = 0;
  // An exception of the observer inside a libcurl callback, rethrown once
  // libcurl has returned.
  std::exception_ptr callbackError;
  // The server showed that the range asked for was wrong: the next attempt
  // starts again from byte 0.
  bool startOver = false;
};

// Downloads one HTTP URL into a new temporary file on a worker thread of its
// own, reporting every step to an IDownloadUI observer. A failed attempt is
// repeated for as long as the observer asks: it resumes from the last byte
// written when the server announced byte ranges, and otherwise starts again
// from the beginning. The file survives only a completed download.
//
// Stopping: a stop request (Thread::Stop or RequestStop) makes the transfer's
// callbacks abort it and wakes the pause between attempts; a stopped run makes
// no further callback and its file is removed when the manager is destroyed.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "download/curl_api.h"
#include "download/download_ui.h"
#include "download/response_rules.h"
#include "platform/thread.h"

extern const char* const kDownloadUserAgent;  // "MorvintaAgent/1.0"

class DownloadManager : public Thread {
 public:
  // Nothing is fetched and no file is made before the thread runs. ui must
  // outlive the thread.
  DownloadManager(const std::string& url, const std::wstring& extension, IDownloadUI* ui);
  ~DownloadManager() override;

 protected:
  // The whole download with all its attempts; outcomes go to ui. Always 0.
  std::int32_t Run() override;

 private:
  static constexpr std::uint32_t kRetryPauseMs = 100;

  void Download();
  void Fail(int status);
  bool Perform();
  bool SetOptions(CURL* curl);
  void OpenFile(bool truncate);
  void Rewind();
  bool BodyMayBeWritten();
  void DeleteTempFile();

  std::size_t OnWrite(const char* data, std::size_t n);
  int OnProgressTick(double downloaded);
  std::size_t OnHeaderLine(const char* line, std::size_t n);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
  static int ProgressCallback(void* self, double downloadTotal, double downloaded, double uploadTotal,
                              double uploaded);
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self);

  const std::string url;
  const std::wstring extension;
  IDownloadUI* const ui;
  bool acceptsRanges = false;  // a response announced byte ranges; never cleared
  std::uint32_t received = 0;  // bytes in the file since the last rewind
  std::uint32_t total = 0;     // last Content-Length seen; 0 when none
  std::wstring tempPath;
  std::ofstream file;
  bool completed = false;  // the file belongs to the observer
  StallWatchdog watchdog;

  // The attempt under way.
  CURL* transfer = nullptr;
  bool resumed = false;      // it asked for the rest from received
  bool bodyChecked = false;  // its status was checked before its first block
  // The server answered a resumed attempt without the range asked for: the
  // next attempt starts again from byte 0.
  bool restartFromZero = false;
};

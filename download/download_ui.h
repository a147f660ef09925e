// The observer of a download (DownloadManager) and the status codes it is
// sent. Every callback runs on the manager's own thread.
#pragma once

#include <cstdint>
#include <string>

namespace DownloadStatus {
constexpr int TempNameFailed = 0;  // no temporary file could be made
constexpr int TempFileFailed = 1;  // the temporary file did not open for writing
constexpr int Starting = 2;        // the first attempt begins
constexpr int Resuming = 3;        // every later attempt begins, resumed or from the start
constexpr int WriteFailed = 4;     // the file could not be written (disk full)
constexpr int Receiving = 5;       // a block was written; sent right after OnProgress
}  // namespace DownloadStatus

// Unless the owner stops the thread first, a run ends with exactly one of:
// OnDownloadComplete; OnDownloadFailed(false), after a status 0, 1 or 4, or
// with no status when an exception ended the run; an OnDownloadFailed(true)
// that returned false.
class IDownloadUI {
 public:
  virtual ~IDownloadUI() = default;
  virtual void OnStatus(int status) = 0;
  // total is 0 when the size was not announced.
  virtual void OnProgress(std::uint32_t received, std::uint32_t total) = 0;
  // The file is closed and complete and now belongs to the observer; path
  // stays valid while the manager lives. The download thread ends when this
  // returns.
  virtual void OnDownloadComplete(const std::wstring& path) = 0;
  // canRetry true asks whether to try again (true: another attempt after a
  // pause of 100 ms that grows while the attempts get nothing, up to about
  // 10 s); with false the run ends whatever the result.
  virtual bool OnDownloadFailed(bool canRetry) = 0;
};

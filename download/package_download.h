// The background download of the edition's package (the MPK file), started at
// the very beginning of the program and asked for its file, without waiting,
// when the installer has been downloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "download/download_ui.h"
#include "platform/result.h"

class DownloadManager;
class Thread;

// How a package download stands, for one who waits for it.
struct PackageState {
  bool finished = false;   // the download has ended; path tells how
  std::wstring path;       // the file, once the download has succeeded
  std::uint32_t received = 0;
  std::uint32_t total = 0;   // 0 when no size was announced
  std::uint32_t blocks = 0;  // blocks received over all attempts: grows with every one
  int refusals = 0;          // attempts in a row the server answered 404 or 410
  std::uint32_t refusedMs = 0;  // from the first of those answers to the last
};

// A windowless observer that keeps the outcome of its download.
class BackgroundDownload : public IDownloadUI {
 public:
  // Builds the object and starts the download, of at most the build's
  // package size limit (settings::kPackageMaxBytes); the object is complete in
  // every case (a download that could not be set up, or whose thread did not
  // start, is finished without a path).
  BackgroundDownload(const std::string& address, const std::string& extension);
  // Stops the download; a file not completed is removed.
  ~BackgroundDownload() override;
  BackgroundDownload(const BackgroundDownload&) = delete;
  BackgroundDownload& operator=(const BackgroundDownload&) = delete;

  // The downloaded file's path once the download has succeeded, otherwise
  // empty. Never waits; any thread.
  std::wstring PackagePath() const;
  bool IsFinished() const { return finished.load(); }
  // The download as it stands now; any thread.
  PackageState State() const;
  // Ends the download and removes its file, completed or not: for a run that
  // launched no installer, which would otherwise leave the package in the
  // temporary folder for good. PackagePath is empty afterwards. Not while
  // another thread may still ask for the path.
  void Discard();

  void OnStatus(int) override {}
  void OnProgress(std::uint32_t got, std::uint32_t size) override;
  void OnDownloadComplete(const std::wstring& downloadedPath) override;
  bool OnDownloadFailed(bool canRetry) override;

 protected:
  // How the download's thread is started; a test makes the start fail.
  using StartFunction = Result (*)(Thread& worker);
  // As the public constructor, starting the thread with start. A download
  // whose thread does not start is finished without a path.
  BackgroundDownload(const std::string& address, const std::string& extension, StartFunction start);

 private:
  // An attempt the server answered 404 or 410; on the download's thread.
  void NoteRefusal();

  // Written with a release store after path: a reader that sees it set sees
  // the whole path, which is not written again.
  std::atomic<bool> finished{false};
  std::wstring path;
  std::atomic<std::uint32_t> received{0};
  std::atomic<std::uint32_t> total{0};
  std::atomic<std::uint32_t> blocks{0};
  std::atomic<int> refusals{0};
  std::atomic<std::uint32_t> firstRefusalTick{0};  // of the refusals in a row
  std::atomic<std::uint32_t> refusedMs{0};
  // Set before its thread starts, and changed only once it has stopped, so
  // that the callbacks may ask it about the attempt that just ended.
  std::unique_ptr<DownloadManager> manager;
};

// The package's address: the management server, "/download/mpk/" and the
// edition, appended unchanged.
std::string PackageAddress(const std::string& edition);

// Creates the process-wide package download for the edition and starts it.
// 0 when the object was created, kOutOfMemory when it could not be allocated,
// a thrown code or kUnexpectedException otherwise. Called once; a later call
// keeps the download already made and returns 0.
Result StartPackageDownload(const std::string& edition) noexcept;

// The process-wide package download; null before StartPackageDownload or when
// it could not be allocated. It lives until the process exits, when it is
// stopped before libcurl's process state ends.
BackgroundDownload* PackageDownload() noexcept;

// Discards the process-wide package download, if there is one.
void DiscardPackageDownload();

#include "download/package_download.h"

#include <new>

#include "build_settings.h"
#include "download/download_manager.h"
#include "download/file_system.h"
#include "platform/text.h"

namespace {

std::atomic<BackgroundDownload*> packageDownload{nullptr};

// Ends the package download at process exit. It is made on first use, after
// libcurl's process state, and so is destroyed before that state ends: no
// transfer may still run when libcurl is cleaned up.
struct PackageDownloadOwner {
  PackageDownloadOwner() = default;
  PackageDownloadOwner(const PackageDownloadOwner&) = delete;
  PackageDownloadOwner& operator=(const PackageDownloadOwner&) = delete;
  ~PackageDownloadOwner() { delete packageDownload.exchange(nullptr); }
};

Result StartThread(Thread& worker) { return worker.Start(); }

}  // namespace

BackgroundDownload::BackgroundDownload(const std::string& address, const std::string& extension)
    : BackgroundDownload(address, extension, &StartThread) {}

// No manager or no thread: nothing will ever end the download, so it is
// finished now, without a path.
BackgroundDownload::BackgroundDownload(const std::string& address, const std::string& extension,
                                       StartFunction start) {
  try {
    std::wstring wideExtension;
    if (Failed(ToWide(extension, wideExtension))) throw result::kFailed;
    manager.reset(new (std::nothrow) DownloadManager(address, wideExtension, this, settings::kPackageMaxBytes));
    if (!manager || Failed(start(*manager))) finished.store(true);
  } catch (...) {
    path.clear();
    finished.store(true);
  }
}

BackgroundDownload::~BackgroundDownload() {
  if (manager) manager->Stop();
}

void BackgroundDownload::Discard() {
  manager.reset();  // stops the transfer; a file not completed goes with it
  if (finished.load(std::memory_order_acquire) && !path.empty()) download_platform::RemoveFile(path);
  path.clear();
}

std::wstring BackgroundDownload::PackagePath() const {
  if (!finished.load(std::memory_order_acquire)) return std::wstring();
  return path;
}

void BackgroundDownload::OnDownloadComplete(const std::wstring& downloadedPath) {
  path = downloadedPath;
  finished.store(true, std::memory_order_release);
  download_platform::DebugTrace(path);
}

bool BackgroundDownload::OnDownloadFailed(bool canRetry) {
  if (canRetry) return true;
  path.clear();
  finished.store(true, std::memory_order_release);
  return false;
}

std::string PackageAddress(const std::string& edition) {
  return std::string(settings::kManagementBase) + "/download/mpk/" + edition;
}

Result StartPackageDownload(const std::string& edition) {
  return GuardedResult([&]() -> Result {
    static PackageDownloadOwner owner;
    if (packageDownload.load() != nullptr) return result::kOk;
    BackgroundDownload* created = new (std::nothrow) BackgroundDownload(PackageAddress(edition), "mpk");
    packageDownload.store(created);
    return created != nullptr ? result::kOk : result::kOutOfMemory;
  });
}

BackgroundDownload* PackageDownload() { return packageDownload.load(); }

void DiscardPackageDownload() {
  if (BackgroundDownload* package = packageDownload.load()) package->Discard();
}

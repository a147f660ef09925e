#include "download/package_download.h"

#include <new>

#include "build_settings.h"
#include "download/download_manager.h"
#include "download/file_system.h"
#include "platform/caught.h"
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

// Answers that say the file is not there: a wrongly stamped edition, or one
// withdrawn.
bool IsRefusal(int status) { return status == 404 || status == 410; }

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
    TraceSwallowed("BackgroundDownload");
    path.clear();
    finished.store(true);
  }
}

BackgroundDownload::~BackgroundDownload() {
  if (manager) manager->Stop();
}

void BackgroundDownload::Discard() {
  if (manager) manager->Stop();
  manager.reset();  // a file not completed goes with it
  if (finished.load(std::memory_order_acquire) && !path.empty()) download_platform::RemoveFile(path);
  path.clear();
}

std::wstring BackgroundDownload::PackagePath() const {
  if (!finished.load(std::memory_order_acquire)) return std::wstring();
  return path;
}

PackageState BackgroundDownload::State() const {
  PackageState state;
  state.finished = finished.load(std::memory_order_acquire);
  if (state.finished) state.path = path;
  state.received = received.load();
  state.total = total.load();
  state.blocks = blocks.load();
  state.refusals = refusals.load();
  state.refusedMs = refusedMs.load();
  return state;
}

void BackgroundDownload::OnProgress(std::uint32_t got, std::uint32_t size) {
  received.store(got);
  total.store(size);
  blocks.fetch_add(1);
  refusals.store(0);
  refusedMs.store(0);
}

void BackgroundDownload::OnDownloadComplete(const std::wstring& downloadedPath) {
  path = downloadedPath;
  finished.store(true, std::memory_order_release);
  download_platform::DebugTrace(path);
}

bool BackgroundDownload::OnDownloadFailed(bool canRetry) {
  if (canRetry) {
    if (manager && IsRefusal(manager->LastAnswerStatus())) {
      NoteRefusal();
    } else {
      refusals.store(0);
      refusedMs.store(0);
    }
    return true;
  }
  path.clear();
  finished.store(true, std::memory_order_release);
  return false;
}

// The span is kept with the count, so that one who waits can tell a file
// that is gone from one that has not reached this server yet.
void BackgroundDownload::NoteRefusal() {
  const std::uint32_t now = download_platform::TickCount();
  if (refusals.load() == 0) firstRefusalTick.store(now);
  refusedMs.store(now - firstRefusalTick.load());
  refusals.fetch_add(1);
}

std::string PackageAddress(const std::string& edition) {
  return std::string(settings::kManagementBase) + "/download/mpk/" + edition;
}

Result StartPackageDownload(const std::string& edition) noexcept {
  return GuardedResult([&]() -> Result {
    static PackageDownloadOwner owner;
    if (packageDownload.load() != nullptr) return result::kOk;
    BackgroundDownload* created = new (std::nothrow) BackgroundDownload(PackageAddress(edition), "mpk");
    packageDownload.store(created);
    return created != nullptr ? result::kOk : result::kOutOfMemory;
  });
}

BackgroundDownload* PackageDownload() noexcept { return packageDownload.load(); }

void DiscardPackageDownload() {
  if (BackgroundDownload* package = packageDownload.load()) package->Discard();
}

#include "download/download_manager.h"

#include "download/curl_handle.h"
#include "download/file_system.h"
#include "download/temp_files.h"

const char* const kDownloadUserAgent = "MorvintaAgent/1.0";

namespace {

constexpr long kConnectTimeoutSeconds = 180;
constexpr long kMaxRedirects = 5;
constexpr long kPartialContent = 206;
constexpr long kRangeNotSatisfiable = 416;
// Fewer, larger reads than libcurl's default of 16 KiB; the curl command line
// reads 100 KiB at a time as well.
constexpr long kReceiveBufferBytes = 100 * 1024;

bool Ok(CURLcode code) { return code == CURLE_OK; }

std::uint32_t Truncate32(double value) {
  return value > 0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)) : 0;
}

}  // namespace

DownloadManager::DownloadManager(const std::string& url, const std::wstring& extension, IDownloadUI* ui)
    : url(url), extension(extension), ui(ui), watchdog(download_platform::TickCount()) {}

// The worker is stopped before the file is touched: it may still be writing.
DownloadManager::~DownloadManager() {
  Stop();
  DeleteTempFile();
}

std::int32_t DownloadManager::Run() {
  try {
    Download();
  } catch (...) {
    // Nothing to report through: the file goes when the manager does.
  }
  return 0;
}

void DownloadManager::Download() {
  if (Failed(MakeTempFileName(extension, tempPath))) return Fail(DownloadStatus::TempNameFailed);
  OpenFile(false);
  if (!file.is_open()) return Fail(DownloadStatus::TempFileFailed);

  bool succeeded = false;
  for (bool first = true;; first = false) {
    if (!first && SleepUnlessStopped(kRetryPauseMs)) return;
    if (StopRequested()) return;
    ui->OnStatus(first ? DownloadStatus::Starting : DownloadStatus::Resuming);
    succeeded = Perform();
    if (StopRequested()) return;
    if (succeeded) break;
    if (!file.good()) {
      file.close();
      return Fail(DownloadStatus::WriteFailed);
    }
    if (!ui->OnDownloadFailed(true)) break;
  }
  if (!succeeded) {
    file.close();
    return DeleteTempFile();
  }
  // The last buffered bytes reach the disk only now; a file that could not
  // be completed is no download.
  file.close();
  if (file.fail()) return Fail(DownloadStatus::WriteFailed);
  completed = true;
  ui->OnDownloadComplete(tempPath);
}

void DownloadManager::Fail(int status) {
  ui->OnStatus(status);
  ui->OnDownloadFailed(false);
}

bool DownloadManager::Perform() {
  CurlHandle curl(curl_easy_init());
  if (!curl) return false;
  if ((!acceptsRanges || restartFromZero) && received > 0) Rewind();
  restartFromZero = false;
  if (!SetOptions(curl.Get())) return false;

  resumed = false;
  if (received > 0) {
    resumed = Ok(curl_easy_setopt(curl.Get(), CURLOPT_RESUME_FROM, static_cast<long>(received)));
    if (!resumed) Rewind();
  }
  if (!resumed && (!Ok(curl_easy_setopt(curl.Get(), CURLOPT_HEADERDATA, this)) ||
                   !Ok(curl_easy_setopt(curl.Get(), CURLOPT_HEADERFUNCTION, &HeaderCallback))))
    return false;

  watchdog.Restart(download_platform::TickCount());
  bodyChecked = false;
  transfer = curl.Get();
  CURLcode code = curl_easy_perform(curl.Get());
  transfer = nullptr;
  if (code == CURLE_RANGE_ERROR && resumed) restartFromZero = true;
  if (!Ok(code)) return false;

  long status = 0;
  if (!Ok(curl_easy_getinfo(curl.Get(), CURLINFO_RESPONSE_CODE, &status))) return false;
  // 416: the range asked for is not there (libcurl drops the body); asking
  // for it again would fail for ever.
  if (resumed && status == kRangeNotSatisfiable) restartFromZero = true;
  return status >= 200 && status <= 299;
}

bool DownloadManager::SetOptions(CURL* curl) {
  return Ok(curl_easy_setopt(curl, CURLOPT_URL, url.c_str())) &&
         Ok(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_WRITEDATA, this)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_USERAGENT, kDownloadUserAgent)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, &ProgressCallback)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, this)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));
}

// The file is new and empty when it is first opened: it is not truncated
// then, because some file systems (ext4) take a truncated file for one being
// replaced and write all of it out when it closes, which slows the download
// down. A rewind truncates.
void DownloadManager::OpenFile(bool truncate) {
  download_platform::OpenForWriting(file, tempPath, truncate);
}

// Starts the file over. It is truncated, so that a new body shorter than what
// an earlier attempt wrote leaves no old bytes behind it. A file that does not
// reopen leaves the stream in error, which the next write reports.
void DownloadManager::Rewind() {
  file.close();
  OpenFile(true);
  if (!file.is_open()) file.setstate(std::ios::badbit);
  received = 0;
}

// Only the body of the response asked for reaches the file: a 2xx answer, and
// for a resumed attempt the 206 partial answer. libcurl hands over the body
// of an error or of a redirect it cannot follow as well, and in a resumed
// attempt no header rule looks at the status.
bool DownloadManager::BodyMayBeWritten() {
  long status = 0;
  if (!Ok(curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status))) return false;
  if (resumed) return status == kPartialContent;
  return status >= 200 && status <= 299;
}

std::size_t DownloadManager::OnWrite(const char* data, std::size_t n) {
  if (StopRequested()) return 0;
  if (!bodyChecked) {
    if (!BodyMayBeWritten()) {
      if (resumed) restartFromZero = true;
      return 0;
    }
    bodyChecked = true;
  }
  file.write(data, static_cast<std::streamsize>(n));
  if (file.bad()) return 0;
  received += static_cast<std::uint32_t>(n);
  ui->OnProgress(received, total);
  ui->OnStatus(DownloadStatus::Receiving);
  return n;
}

int DownloadManager::OnProgressTick(double downloaded) {
  if (StopRequested()) return 1;
  return watchdog.ShouldAbort(Truncate32(downloaded), download_platform::TickCount()) ? 1 : 0;
}

std::size_t DownloadManager::OnHeaderLine(const char* line, std::size_t n) {
  if (StopRequested()) return 0;
  return ApplyDownloadHeaderLine(line, n, total, acceptsRanges) ? n : 0;
}

// Exceptions must not cross libcurl's frames: one aborts the attempt.
std::size_t DownloadManager::WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    return static_cast<DownloadManager*>(self)->OnWrite(data, size * count);
  } catch (...) {
    return 0;
  }
}

int DownloadManager::ProgressCallback(void* self, double, double downloaded, double, double) {
  try {
    return static_cast<DownloadManager*>(self)->OnProgressTick(downloaded);
  } catch (...) {
    return 1;
  }
}

std::size_t DownloadManager::HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    return static_cast<DownloadManager*>(self)->OnHeaderLine(data, size * count);
  } catch (...) {
    return 0;
  }
}

// The wide path is deleted as it is: a narrow copy cannot name a path with
// characters above U+00FF, and such a file would stay behind. The path is
// forgotten afterwards, so that a later call cannot delete a new file that
// got the same name.
void DownloadManager::DeleteTempFile() {
  if (completed || tempPath.empty()) return;
  if (file.is_open()) file.close();
  DeleteFileIfNotDirectory(tempPath);
  tempPath.clear();
}

#include "download/download_manager.h"

#include <utility>

#include "download/file_system.h"
#include "download/temp_files.h"
#include "download/transport/transport.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"

const char* const kDownloadUserAgent = "MorvintaAgent/1.0";

namespace {

constexpr long kConnectTimeoutSeconds = 180;
constexpr long kMaxRedirects = 5;
// Fewer, larger reads than libcurl's default of 16 KiB; the curl command line
// reads 100 KiB at a time as well.
constexpr long kReceiveBufferBytes = 100 * 1024;

bool Ok(CURLcode code) { return code == CURLE_OK; }

std::uint32_t Truncate32(double value) {
  return value > 0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)) : 0;
}

// Installers started at the same moment on many machines should not draw the
// same pauses; the tick alone would often agree.
std::uint32_t JitterSeed(const void* manager) {
  return download_platform::TickCount() * 2654435761u + download_platform::CurrentProcessId() * 40503u +
         download_platform::CurrentThreadId() +
         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(manager));
}

}  // namespace

DownloadManager::DownloadManager(const std::string& sourceUrl, const std::wstring& fileExtension,
                                 IDownloadUI* observer, std::uint32_t sizeLimit)
    : url(sourceUrl),
      extension(fileExtension),
      ui(observer),
      maxBytes(sizeLimit),
      watchdog(download_platform::TickCount()),
      jitter(JitterSeed(this)) {}

// The worker is stopped before the file is touched: it may still be writing.
DownloadManager::~DownloadManager() {
  Stop();
  DeleteTempFile();
}

std::int32_t DownloadManager::Run() {
  try {
    Download();
  } catch (...) {
    TraceSwallowed("DownloadManager::Run");
    EndAfterException();
  }
  return 0;
}

void DownloadManager::Download() {
  // Made and opened in one step: the handle that creates the file writes it.
  if (Failed(CreateTempFile(extension, tempPath, file))) return Fail(DownloadStatus::TempNameFailed);

  bool succeeded = false;
  for (bool first = true;; first = false) {
    if (!first && SleepUnlessStopped(PauseAfterFailedAttempt())) return;
    if (StopRequested()) return;
    ui->OnStatus(first ? DownloadStatus::Starting : DownloadStatus::Resuming);
    succeeded = Perform();
    if (StopRequested()) return;
    if (succeeded) break;
    if (!file.Good()) {
      file.Close();
      return Fail(DownloadStatus::WriteFailed);
    }
    const bool again = ui->OnDownloadFailed(true);
    if (!again) {
      ended = true;
      break;
    }
  }
  if (!succeeded) {
    file.Close();
    return DeleteTempFile();
  }
  // Some file systems report a failed write only when the file closes; a
  // file that could not be completed is no download.
  if (!file.Close()) return Fail(DownloadStatus::WriteFailed);
  completed = true;
  ended = true;
  ui->OnDownloadComplete(tempPath);
}

std::uint32_t DownloadManager::PauseAfterFailedAttempt() {
  return retryPause.After(written != 0, static_cast<std::uint32_t>(jitter()));
}

void DownloadManager::Fail(int status) {
  ui->OnStatus(status);
  ended = true;
  ui->OnDownloadFailed(false);
}

// The observer was promised one ending, and an exception (its own, most
// likely) must not take it away; a stopped run and a run that has had its
// ending get none. No status goes with it: none of them would be true.
void DownloadManager::EndAfterException() noexcept {
  CallSwallowing("DownloadManager: removing the file after an exception", [this] {
    file.Close();
    DeleteTempFile();
  });
  if (ended || StopRequested()) return;
  ended = true;
  CallSwallowing("DownloadManager: the observer's ending after an exception",
                 [this] { ui->OnDownloadFailed(false); });
}

bool DownloadManager::Perform() {
  written = 0;
  headerRules = DownloadHeaderRules();
  CurlHandle curl(curl_easy_init());
  if (!curl) return false;
  if ((!acceptsRanges || startOver) && received > 0) Rewind();
  startOver = false;
  if (!SetOptions(curl.Get())) return false;
  rangeStart = 0;
  if (received > 0 && !AskForTheRest(curl.Get())) Rewind();

  bodyChecked = false;
  bodyRefused = false;
  watchdog.Restart(download_platform::TickCount());
  const CURLcode code = PerformWakeable(curl.Get(), &waker);
  if (callbackError) std::rethrow_exception(std::exchange(callbackError, nullptr));
  if (code != CURLE_OK && !StopRequested()) TraceTransferFailure(url, code, curl.ErrorText());

  const AttemptOutcome outcome =
      JudgeAttempt(headerRules.Answer(), AttemptFacts{rangeStart, code == CURLE_OK, written, bodyRefused});
  startOver = outcome == AttemptOutcome::kStartOver;
  if (outcome != AttemptOutcome::kComplete) TraceRefusedAnswer(headerRules.Answer().status);
  return outcome == AttemptOutcome::kComplete;
}

// A refusal that arrives as an answer (the server's 404, a proxy's 407 or
// 502) is named by its status: libcurl's error, when the header rules ended
// the transfer, names only the callback.
void DownloadManager::TraceRefusedAnswer(int status) const {
  if (status < 300) return;
  DebugTrace("Download '" + url + "' attempt failed: the answer was HTTP " + std::to_string(status));
}

// A plain range rather than libcurl's resume: libcurl checks a resumed answer
// only when body bytes arrive, and takes an answer whose length equals the
// offset for a file already complete. With a range every answer reaches the
// rules here.
bool DownloadManager::AskForTheRest(CURL* curl) {
  range = std::to_string(received) + "-";
  if (!Ok(curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()))) return false;
  rangeStart = received;
  return true;
}

bool DownloadManager::SetOptions(CURL* curl) {
  return Ok(ApplyTransportOptions(curl, url)) && Ok(curl_easy_setopt(curl, CURLOPT_URL, url.c_str())) &&
         Ok(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_WRITEDATA, this)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_USERAGENT, kDownloadUserAgent)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, &ProgressCallback)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, this)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_HEADERDATA, this)) &&
         Ok(curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));
}

// Starts the file over. It is emptied, so that a new body shorter than what
// an earlier attempt wrote leaves no old bytes behind it; through its own
// handle, never by its name again. A file that cannot be emptied stays in
// error, which the next write reports.
void DownloadManager::Rewind() {
  file.Rewind();
  received = 0;
}

std::size_t DownloadManager::OnWrite(const char* data, std::size_t n) {
  if (StopRequested()) return 0;
  if (n == 0) return 0;
  if (!bodyChecked) {
    // libcurl hands over the body of an error or of a redirect it cannot
    // follow as well; only the body of the answer asked for is written.
    if (!BodyMayBeWritten(headerRules.Answer(), rangeStart)) {
      bodyRefused = true;
      return 0;
    }
    bodyChecked = true;
  }
  if (std::uint64_t{received} + n > maxBytes) {
    TraceTooLarge();
    return 0;
  }
  if (!file.Write(data, n)) return 0;
  received += static_cast<std::uint32_t>(n);
  written += static_cast<std::uint32_t>(n);
  ui->OnProgress(received, total);
  ui->OnStatus(DownloadStatus::Receiving);
  return n;
}

int DownloadManager::OnProgressTick(double downloaded) {
  if (StopRequested()) return 1;
  return watchdog.ShouldAbort(Truncate32(downloaded), download_platform::TickCount()) ? 1 : 0;
}

// Only an attempt from byte 0 learns the size and the offer of ranges: a
// resumed answer's length is that of the rest. A length beyond the limit
// (only a redirect's or an error page's gets here) is not the file's size:
// the size shown stays as it was, and never wraps to a small one.
std::size_t DownloadManager::OnHeaderLine(const char* line, std::size_t n) {
  if (StopRequested()) return 0;
  if (!headerRules.Apply(line, n)) return 0;
  if (AnswerExceedsLimit(headerRules.Answer(), rangeStart, maxBytes)) {
    TraceTooLarge();
    return 0;
  }
  if (rangeStart == 0) {
    const DownloadAnswer& answer = headerRules.Answer();
    if (answer.hasLength && answer.length <= maxBytes) total = static_cast<std::uint32_t>(answer.length);
    if (answer.acceptsRanges) acceptsRanges = true;
  }
  return n;
}

void DownloadManager::TraceTooLarge() const {
  DebugTrace("Download '" + url + "' ended: larger than " + std::to_string(maxBytes) + " bytes");
}

// Exceptions must not cross libcurl's frames: one aborts the attempt and is
// rethrown when libcurl has returned.
template <class Body, class Value>
Value DownloadManager::Guarded(Body body, Value onException) noexcept {
  try {
    return body();
  } catch (...) {
    callbackError = std::current_exception();
    return onException;
  }
}

std::size_t DownloadManager::WriteCallback(char* data, std::size_t size, std::size_t count, void* context) {
  auto* self = static_cast<DownloadManager*>(context);
  return self->Guarded([&] { return self->OnWrite(data, size * count); }, std::size_t{0});
}

int DownloadManager::ProgressCallback(void* context, double, double downloaded, double, double) {
  auto* self = static_cast<DownloadManager*>(context);
  return self->Guarded([&] { return self->OnProgressTick(downloaded); }, 1);
}

std::size_t DownloadManager::HeaderCallback(char* data, std::size_t size, std::size_t count, void* context) {
  auto* self = static_cast<DownloadManager*>(context);
  return self->Guarded([&] { return self->OnHeaderLine(data, size * count); }, std::size_t{0});
}

// The wide path is deleted as it is: a narrow copy cannot name a path with
// characters above U+00FF, and such a file would stay behind. The path is
// forgotten afterwards, so that a later call cannot delete a new file that
// got the same name.
void DownloadManager::DeleteTempFile() {
  if (completed || tempPath.empty()) return;
  file.Close();
  DeleteFileIfNotDirectory(tempPath);
  tempPath.clear();
}

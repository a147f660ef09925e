#include "ui/download_dialog_state.h"

#include <utility>

#include "download/download_ui.h"
#include "platform/text.h"

using Hold = std::lock_guard<std::mutex>;

// The package's size joins the installer's once both are known; a finished
// package of unknown size counts as what arrived.
DownloadDialogState::Amount DownloadDialogState::Together() const {
  const std::uint64_t packageAll = packageTotal != 0 ? packageTotal : packageFinished ? packageReceived : 0;
  if (total == 0 || packageAll == 0) return Amount{received, total};
  const std::uint64_t packageGot = packageReceived < packageAll ? packageReceived : packageAll;
  return Amount{received + packageGot, total + packageAll};
}

void DownloadDialogState::MoveForward() {
  const Amount now = Together();
  if (now.total != 0) {
    const std::int32_t position = ProgressPosition(now.received, now.total);
    const int percent = PercentOf(now.received, now.total, true);
    if (position > bestPosition) bestPosition = position;
    if (percent > bestPercent) bestPercent = percent;
  }
  // Without a size ever known, the bar runs its pattern, from the
  // installer's first figures on.
  if (bestPosition >= 0)
    progressPos = bestPosition;
  else if (installerSeen)
    progressPos = ProgressPosition(now.received, 0);
}

std::wstring DownloadDialogState::ReceivingText() const {
  if (bestPercent < 0)
    return StatusTextAfter(DownloadStatus::Receiving, Together().received, 0, texts, statusText);
  return FormatWideString(texts.percentFormat.c_str(), texts.prefix.c_str(), bestPercent);
}

void DownloadDialogState::Start(DownloadTexts statusTexts) {
  Hold hold(lock);
  texts = std::move(statusTexts);
  statusText = texts.initializing;
  progressPos = 0;
}

DownloadDialogState::Snapshot DownloadDialogState::Read() const {
  Hold hold(lock);
  Snapshot now;
  now.statusText = statusText;
  now.progressPosition = progressPos;
  now.closeRequested = closeRequested;
  now.launching = launching;
  const Amount together = Together();
  now.detailReceived = together.received;
  now.detailTotal = together.total;
  now.retrying = retrying;
  return now;
}

DownloadDialogState::Counts DownloadDialogState::Figures() const noexcept {
  Hold hold(lock);
  return Counts{received, total};
}

void DownloadDialogState::ApplyStatus(int status) {
  Hold hold(lock);
  if (stopping) return;
  statusText = status == DownloadStatus::Receiving ? ReceivingText()
                                                   : StatusTextAfter(status, received, total, texts, statusText);
}

void DownloadDialogState::SetProgress(std::uint32_t got, std::uint32_t size) {
  Hold hold(lock);
  if (stopping) return;
  if (got != received) retrying = false;
  installerSeen = true;
  received = got;
  total = size;
  MoveForward();
}

DownloadDialogState::Failure DownloadDialogState::DownloadFailed(bool canRetry) {
  Hold hold(lock);
  Failure failure;
  if (stopping) return failure;
  statusText = canRetry ? texts.retrying : texts.failed;
  if (canRetry) {
    retrying = true;
    failure.next = AfterFailure::kRetry;
    return failure;
  }
  failure.next = AfterFailure::kGiveUp;
  failure.counts = Counts{received, total};
  failure.statusText = statusText;
  return failure;
}

void DownloadDialogState::SetStatus(const std::wstring& text) {
  Hold hold(lock);
  if (!stopping) statusText = text;
}

void DownloadDialogState::NotePackage(std::uint32_t got, std::uint32_t size, bool finished) {
  Hold hold(lock);
  if (stopping) return;
  packageReceived = got;
  packageTotal = size;
  packageFinished = finished;
  MoveForward();
}

void DownloadDialogState::ShowPackageProgress(std::uint32_t got, std::uint32_t size) {
  Hold hold(lock);
  if (stopping) return;
  packageReceived = got;
  packageTotal = size;
  MoveForward();
  statusText = ReceivingText();
}

void DownloadDialogState::RequestClose() noexcept {
  Hold hold(lock);
  closeRequested = true;
}

bool DownloadDialogState::BeginLaunch() noexcept {
  Hold hold(lock);
  if (stopping) return false;
  launching = true;
  return true;
}

void DownloadDialogState::LaunchFailed() noexcept {
  Hold hold(lock);
  launching = false;
}

bool DownloadDialogState::CancelCounts() const {
  Hold hold(lock);
  return !launching && !closeRequested;
}

bool DownloadDialogState::ConfirmCancel() {
  Hold hold(lock);
  if (launching || closeRequested) return false;
  stopping = true;
  return true;
}

bool DownloadDialogState::BeginBox(std::uint32_t threadId) {
  Hold hold(lock);
  if (stopping) return false;
  boxThread = threadId;
  return true;
}

void DownloadDialogState::EndBox() {
  Hold hold(lock);
  boxThread = 0;
}

std::uint32_t DownloadDialogState::MarkStopping() {
  Hold hold(lock);
  stopping = true;
  return std::exchange(boxThread, 0u);
}

bool DownloadDialogState::Stopping() const {
  Hold hold(lock);
  return stopping;
}

#include "ui/download_dialog_state.h"

#include <utility>

#include "download/download_ui.h"

using Hold = std::lock_guard<std::mutex>;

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
  now.detailReceived = showingPackage ? packageReceived : received;
  now.detailTotal = showingPackage ? packageTotal : total;
  return now;
}

DownloadDialogState::Counts DownloadDialogState::Figures() const {
  Hold hold(lock);
  return Counts{received, total};
}

void DownloadDialogState::ApplyStatus(int status) {
  Hold hold(lock);
  if (stopping) return;
  statusText = StatusTextAfter(status, received, total, texts, statusText);
}

void DownloadDialogState::SetProgress(std::uint32_t got, std::uint32_t size) {
  Hold hold(lock);
  if (stopping) return;
  received = got;
  total = size;
  progressPos = ProgressPosition(got, size);
}

DownloadDialogState::Failure DownloadDialogState::DownloadFailed(bool canRetry) {
  Hold hold(lock);
  Failure failure;
  if (stopping) return failure;
  statusText = canRetry ? texts.retrying : texts.failed;
  if (canRetry) {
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

void DownloadDialogState::ShowPackageProgress(std::uint32_t got, std::uint32_t size) {
  Hold hold(lock);
  if (stopping) return;
  statusText = StatusTextAfter(DownloadStatus::Receiving, got, size, texts, statusText);
  progressPos = ProgressPosition(got, size);
  showingPackage = true;
  packageReceived = got;
  packageTotal = size;
}

void DownloadDialogState::RequestClose() {
  Hold hold(lock);
  closeRequested = true;
}

bool DownloadDialogState::BeginLaunch() {
  Hold hold(lock);
  if (stopping) return false;
  launching = true;
  return true;
}

void DownloadDialogState::LaunchFailed() {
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

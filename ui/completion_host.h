// The download dialog's side of what follows a completed installer download,
// and the runner the dialog is given to start it. The dialog implements the
// host; the program hands it a runner that performs the steps (the signature
// checks, the package wait, the launch), so the dialog never builds what
// drives it; the install options and the record of the launched installer
// are the program's, bound into the runner. Both are called on the download
// thread only. The host's calls that only take the dialog's state lock throw
// nothing; those that make texts or boxes may run out of memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The download dialog's last progress figures.
struct DownloadFigures {
  std::uint32_t received = 0;
  std::uint32_t total = 0;   // 0 when no size was announced
  double averageRate = 0.0;  // KiB per second since the download began
};

class ICompletionHost {
 public:
  virtual ~ICompletionHost() = default;
  // The status line's next text, stored under the dialog's status lock.
  virtual void SetStatusText(const std::wstring& text) = 0;
  // closeRequested := true, under the status lock.
  virtual void RequestClose() noexcept = 0;
  // The status line and the bar show the package's download, with the
  // download's own texts; stored under the status lock.
  virtual void ShowPackageProgress(std::uint32_t received, std::uint32_t total) = 0;
  // A message box owned by the dialog window, caption text 178, error icon,
  // OK button; returns when it is dismissed. Called with no lock held.
  virtual void ShowError(int textId) = 0;
  // A text of the string table in the language chosen now.
  virtual std::wstring GetText(int textId) = 0;
  virtual DownloadFigures Figures() noexcept = 0;
  // Asked right before the launch, under the status lock: false when the
  // window is closing (a cancel confirmed); true, and from then on the
  // cancel question no longer counts, until LaunchFailed.
  virtual bool BeginLaunch() noexcept = 0;
  virtual void LaunchFailed() noexcept = 0;
  // An analytics page view (account, host name and referrer as the flow's).
  virtual void SendPing(const std::string& page) = 0;
};

class ICompletionRunner {
 public:
  // Sleeps up to the milliseconds given on the download thread; true, at
  // once, when that thread's stop has been asked.
  using PauseFunction = std::function<bool(std::uint32_t milliseconds)>;

  virtual ~ICompletionRunner() = default;
  // Every step for the downloaded installer at path, reaching the dialog
  // through host; the pauses end at once through pause when the window
  // closes. May throw before the first step only: the file was not checked.
  virtual void Run(const std::wstring& path, ICompletionHost& host, PauseFunction pause) = 0;
};

// The download progress dialog: a slideshow area, a status line and a
// progress bar while the installer downloads, is verified and installed.
// The object owns the installer's DownloadManager and the ScreenshotManager
// and observes the download (IDownloadUI).
//
// Threads. The window lives on the dialogs' thread. The download callbacks
// run on the download thread and only store in the shared state
// (DownloadDialogState, which takes its own lock); the slideshow appends
// pictures and writes the interval under slidesLock; the 150 ms timer reads
// both (never holding slidesLock while it reads the state) and updates the
// window.
// No worker touches the window, except that the failure box is shown on the
// download thread, owned by the window, outside every lock (ui/worker_box_win.h).
//
// Closing. WM_DESTROY marks the shared state as stopping and only then stops
// the workers (Thread::Stop handles the messages they send meanwhile);
// callbacks that come after the mark change nothing and show nothing. So the
// window closes at once also while a transfer stalls, during the pause
// between attempts, or while a box is up.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_manager.h"
#include "download/download_ui.h"
#include "download/package_download.h"
#include "ui/completion_host.h"
#include "ui/dialog_base_win.h"
#include "ui/dialog_pings.h"
#include "ui/download_dialog_state.h"
#include "ui/download_dialog_texts.h"
#include "ui/download_progress.h"
#include "ui/gdi_owners_win.h"
#include "ui/screenshot_manager_win.h"
#include "ui/time_left.h"

// Where the dialog downloads from and sends its page views.
struct DownloadDialogSources {
  std::string installerUrl;  // the management server's "/download/installer-160"
  std::string slideListUrl;  // MakeScreenshotListUrl(edition)
  DialogPings pings;
  // The package download as it stands, for the bar; none: the installer alone.
  std::function<PackageState()> package;
  // The build settings' servers, the list of edition (the executable's
  // stamp) in the chosen language.
  static DownloadDialogSources FromSettings(const std::string& edition);
};

class CBootwireDlg : public IDownloadUI, public DialogBase {
 public:
  // runner runs what follows the completed download, with the options and
  // the record the program bound into it; not owned, it outlives the dialog.
  CBootwireDlg(HINSTANCE module, DownloadDialogSources from, ICompletionRunner& runner);
  // Waits up to 15 s for page views under way, then stops both workers.
  ~CBootwireDlg() override;

  // Shows the dialog until its window has gone: 0, or -1 when it could not
  // be made (no worker is started then).
  int Run();

  // IDownloadUI, on the download thread.
  void OnStatus(int status) override;
  void OnProgress(std::uint32_t received, std::uint32_t total) override;
  void OnDownloadComplete(const std::wstring& path) override;
  bool OnDownloadFailed(bool canRetry) override;

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::vector<RECT> PaintedAreas() const override { return {pictureArea, separatorArea}; }
  void OnPaint(HDC dc, const RECT& update) override;

 private:
  void OnInitDialog();
  void OnTimer();
  void OnCancel();
  // The cancel question the program ends: the installer is being launched,
  // or the window is to close.
  void DismissQuestion();
  void OnDestroy();
  void PaintPictureArea(HDC dc);
  void TraceSlideShown(std::int32_t index);
  // Ends the workers; the window stays as it is. Safe to call again.
  void StopWorkers();
  // The completed download's end, on the download thread: the signature
  // checks, the package test and the launch (the completion runner), which
  // reach the dialog through the calls below.
  class CompletionHost;
  void CompleteDownload(const std::wstring& path);
  void EndUncheckedDownload(const std::wstring& path) noexcept;
  double CurrentRate(std::uint32_t got) const;
  // The amount and time-left line under the status, from the timer.
  void ShowDetail(std::uint64_t got, std::uint64_t size, bool retrying);
  // The last progress figures and the rate since the download began.
  DownloadFigures CurrentFigures() const;
  // A box owned by the window on the calling worker (ShowWorkerBox).
  int ShowBoxFromWorker(const std::wstring& text, UINT type);

  const DownloadDialogTexts texts;
  const TimeLeftTexts detailTexts;
  DownloadDialogSources sources;
  ICompletionRunner& completion;
  HWND progressBar = nullptr, statusLine = nullptr, detailLine = nullptr;
  HWND boxOwner = nullptr;  // the window, for the download thread's box; set before the workers start
  RECT pictureArea = {}, separatorArea = {};
  Picture defaultPicture;
  DetailLine detail;
  std::wstring shownDetail;
  WindowTimer timer;
  TickState tickState;
  std::uint32_t startTick = 0;
  bool questionOpen = false;
  std::int32_t tracedSlide = -2;  // the test build's trace of the picture painted last

  // Under slidesLock: the pictures (appended by the slideshow) and the
  // interval (which it may replace).
  std::mutex slidesLock;
  SlidePictures slides;
  std::uint32_t slideInterval = 25;

  // Shared with the workers; every call takes its lock.
  DownloadDialogState state;

  // Declared last: destroyed first, after StopWorkers has ended them.
  ScreenshotManager slideshow;
  DownloadManager downloader;
};

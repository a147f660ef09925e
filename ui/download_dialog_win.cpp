#include "ui/download_dialog_win.h"

#include <commctrl.h>

#include <string_view>

#include "build_settings.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "ui/resource_ids.h"
#include "ui/worker_box_win.h"
#include "download/run_files.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerPeriodMs = 150;
constexpr std::uint32_t kPingWaitSeconds = 15;
constexpr COLORREF kSeparatorColour = RGB(0xA0, 0xA0, 0xA0);

}  // namespace

DownloadDialogSources DownloadDialogSources::FromSettings(const std::string& edition) {
  return DownloadDialogSources{std::string(settings::kManagementBase) + "/download/installer-160",
                               MakeScreenshotListUrl(edition), DialogPings(), [] {
                                 const BackgroundDownload* package = PackageDownload();
                                 return package != nullptr ? package->State() : PackageState();
                               }};
}

CBootwireDlg::CBootwireDlg(HINSTANCE module, DownloadDialogSources from, ICompletionRunner& runner)
    : DialogBase(module),
      texts(LoadDownloadDialogTexts(LanguageResources::Get())),
      detailTexts(LoadTimeLeftTexts(LanguageResources::Get())),
      sources(std::move(from)),
      completion(runner),
      slideshow(this->sources.slideListUrl, &slides, &slidesLock, &slideInterval),
      downloader(this->sources.installerUrl, L"exe", this, settings::kInstallerMaxBytes) {}

CBootwireDlg::~CBootwireDlg() {
  sources.pings.Wait(kPingWaitSeconds);
  StopWorkers();
  Close();
}

int CBootwireDlg::Run() {
  if (!Create(IDD_DOWNLOAD, IDI_MORVINTA)) return -1;
  RunUntilClosed();
  return 0;
}

INT_PTR CBootwireDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreOnScreen();
      OnInitDialog();
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimerId) OnTimer();
      return TRUE;
    case WM_COMMAND:
      // The close box, Esc and Alt+F4 (the dialog has no buttons).
      if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == 0) OnCancel();
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return TRUE;
    default:
      return FALSE;
  }
}

void CBootwireDlg::OnInitDialog() {
  HWND dialog = Window();
  SetWindowTextW(dialog, texts.title.c_str());
  progressBar = GetDlgItem(dialog, IDC_PROGRESS);
  statusLine = GetDlgItem(dialog, IDC_STATUS);
  detailLine = GetDlgItem(dialog, IDC_DETAIL);
  // The slides and the separator are painted by the dialog itself, double
  // buffered; their controls only give the places.
  pictureArea = ControlRect(dialog, IDC_PICTURE_AREA);
  separatorArea = ControlRect(dialog, IDC_SEPARATOR);
  ShowWindow(GetDlgItem(dialog, IDC_PICTURE_AREA), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_SEPARATOR), SW_HIDE);

  defaultPicture = LanguageResources::Get().LoadPicture(IDP_DOWNLOAD, L"PNG");
  state.Start(texts);  // the status line's part of them
  // Shown at once rather than at the first tick, by which time the download
  // has usually announced itself.
  SetWindowTextW(statusLine, texts.initializing.c_str());
  tickState.shownText = texts.initializing;
  timer.Start(dialog, kTimerId, kTimerPeriodMs);
  boxOwner = dialog;
  startTick = GetTickCount();
  downloader.Start();
  slideshow.Start();
}

void CBootwireDlg::OnTimer() {
  TickInputs in;
  in.questionOpen = questionOpen;
  {
    std::lock_guard<std::mutex> hold(slidesLock);
    in.slidesAvailable = static_cast<std::uint32_t>(slides.size());
    in.slideInterval = slideInterval;
  }
  if (sources.package) {
    const PackageState package = sources.package();
    state.NotePackage(package.received, package.total, package.finished && !package.path.empty());
  }
  DownloadDialogState::Snapshot now = state.Read();
  in.closeRequested = now.closeRequested;
  in.launching = now.launching;
  in.statusText = std::move(now.statusText);
  in.progressPosition = now.progressPosition;
  const TickActions actions = Tick(tickState, in);
  if (actions.close) {
    DebugTrace("download dialog closes");
    Close();
    return;
  }
  if (actions.dismissQuestion) DismissQuestion();
  if (actions.repaintPicture) InvalidateRect(Window(), &pictureArea, FALSE);
  if (actions.setStatus) SetWindowTextW(statusLine, tickState.shownText.c_str());
  if (actions.setProgress) SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(tickState.shownPosition), 0);
  if (actions.bringToFront) SetForegroundWindow(Window());
  ShowDetail(now.detailReceived, now.detailTotal, now.retrying);
}

void CBootwireDlg::ShowDetail(std::uint64_t got, std::uint64_t size, bool retrying) {
  std::wstring line = detail.Next(got, size, retrying, GetTickCount(), detailTexts);
  if (line == shownDetail) return;
  shownDetail = std::move(line);
  SetWindowTextW(detailLine, shownDetail.c_str());
}

// The question is asked while a cancel can still stop the installation.
// Its answer counts only if, when it is given, the installer is not being
// launched and the window is not closing after a failure: a Yes then makes
// the window close, and the completion launches nothing.
void CBootwireDlg::OnCancel() {
  if (questionOpen || !state.CancelCounts()) return;
  questionOpen = true;
  const int answer = Ask(texts.cancelQuestion, texts.title, MB_ICONINFORMATION | MB_YESNO | MB_DEFBUTTON2);
  questionOpen = false;
  if (answer != IDYES || !state.ConfirmCancel()) return;
  const DownloadFigures figures = CurrentFigures();
  sources.pings.Send(DownloadCancelPage(figures.averageRate, figures.received, figures.total));
  Close();
}

void CBootwireDlg::DismissQuestion() {
  DebugTrace("cancel question ended by the program");
  EndOwnedBox(Window());
}

void CBootwireDlg::OnDestroy() {
  timer.Stop();
  StopWorkers();
}

void CBootwireDlg::StopWorkers() {
  StopWorkerBoxes(state);
  // Never with a lock held: the workers take the state's lock and slidesLock
  // in their callbacks, and Stop waits for them to return.
  slideshow.Stop();
  downloader.Stop();
}

int CBootwireDlg::ShowBoxFromWorker(const std::wstring& text, UINT type) {
  return ShowWorkerBox(state, boxOwner, text, texts.title, type);
}

double CBootwireDlg::CurrentRate(std::uint32_t got) const { return AverageRate(got, GetTickCount() - startTick); }

DownloadFigures CBootwireDlg::CurrentFigures() const {
  const DownloadDialogState::Counts counts = state.Figures();
  DownloadFigures figures;
  figures.received = counts.received;
  figures.total = counts.total;
  figures.averageRate = CurrentRate(figures.received);
  return figures;
}

// ---------------------------------------------------------------- painting

void CBootwireDlg::PaintPictureArea(HDC dc) {
  const std::int32_t index = SlideToDraw(tickState);
  Gdiplus::Image* slide = nullptr;
  if (index >= 0) {
    // The pictures stay where they are until the dialog ends; the lock only
    // guards the list while the slideshow may append to it.
    std::lock_guard<std::mutex> hold(slidesLock);
    if (static_cast<std::size_t>(index) < slides.size()) slide = slides[static_cast<std::size_t>(index)].get();
  }
  TraceSlideShown(slide != nullptr ? index : -1);
  FillWithSystemColour(dc, pictureArea, COLOR_BTNFACE);
  if (slide != nullptr) DrawPictureAt(dc, slide, pictureArea.left, pictureArea.top, PictureScale());
  else DrawPictureScaled(dc, defaultPicture.get(), pictureArea);
}

// The test build only: one trace line each time the picture painted changes,
// so that the tests read every slide turn rather than sample the screen.
void CBootwireDlg::TraceSlideShown(std::int32_t index) {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    if (index == tracedSlide) return;
    tracedSlide = index;
    DebugTrace(index < 0 ? std::string("slide shown: built-in") : "slide shown: " + std::to_string(index));
  }
}

void CBootwireDlg::OnPaint(HDC dc, const RECT& update) {
  RECT overlap;
  if (IntersectRect(&overlap, &update, &pictureArea))
    DrawBuffered(dc, pictureArea, [this](HDC target) { PaintPictureArea(target); });
  DrawDoubleLine(dc, separatorArea, kSeparatorColour);
}

// ---------------------------------------------------------------- download thread

void CBootwireDlg::OnStatus(int status) { state.ApplyStatus(status); }

void CBootwireDlg::OnProgress(std::uint32_t got, std::uint32_t size) { state.SetProgress(got, size); }

void CBootwireDlg::OnDownloadComplete(const std::wstring& path) { CompleteDownload(path); }

// The dialog's side of the completion, on the download thread.
class CBootwireDlg::CompletionHost : public ICompletionHost {
 public:
  explicit CompletionHost(CBootwireDlg& owner) : dialog(owner) {}

  void SetStatusText(const std::wstring& text) override { dialog.state.SetStatus(text); }
  void RequestClose() noexcept override { dialog.state.RequestClose(); }
  // The installer's own figures stay as they are: the pings carry them.
  void ShowPackageProgress(std::uint32_t got, std::uint32_t size) override {
    dialog.state.ShowPackageProgress(got, size);
  }
  void ShowError(int textId) override { dialog.ShowBoxFromWorker(GetText(textId), MB_ICONERROR | MB_OK); }
  std::wstring GetText(int textId) override { return LanguageResources::Get().GetText(textId); }
  DownloadFigures Figures() noexcept override { return dialog.CurrentFigures(); }
  bool BeginLaunch() noexcept override { return dialog.state.BeginLaunch(); }
  // The window stays open after box 185; the user closes it through the question.
  void LaunchFailed() noexcept override { dialog.state.LaunchFailed(); }
  void SendPing(const std::string& page) override { dialog.sources.pings.Send(page); }

 private:
  CBootwireDlg& dialog;
};

void CBootwireDlg::CompleteDownload(const std::wstring& path) {
  try {
    CompletionHost host(*this);
    // The pauses between the signature checks, of the wait for the package
    // and of the wait for msiexec end at once when the window closes and
    // stops this thread.
    completion.Run(path, host, [this](std::uint32_t ms) { return downloader.PauseUnlessStopped(ms); });
  } catch (...) {
    TraceSwallowed("CBootwireDlg::CompleteDownload");
    EndUncheckedDownload(path);
  }
}

// The completion could not even begin: the file was never checked, and the
// user is told as of a file that could not be verified.
void CBootwireDlg::EndUncheckedDownload(const std::wstring& path) noexcept {
  RunFiles::Remove(path);
  CallSwallowing("CBootwireDlg::EndUncheckedDownload",
                 [this] { ShowBoxFromWorker(texts.notVerified, MB_ICONERROR | MB_OK); });
  state.RequestClose();
}

bool CBootwireDlg::OnDownloadFailed(bool canRetry) {
  const DownloadDialogState::Failure failure = state.DownloadFailed(canRetry);
  if (failure.next != DownloadDialogState::AfterFailure::kGiveUp)
    return failure.next == DownloadDialogState::AfterFailure::kRetry;
  const std::wstring boxText = FormatWideString(texts.startFailed.c_str(), failure.statusText.c_str());
  const std::uint32_t got = failure.counts.received;
  sources.pings.Send(DownloadFailedPage(CurrentRate(got), got, failure.counts.total));
  // The window's timer goes on meanwhile.
  ShowBoxFromWorker(boxText, MB_ICONERROR | MB_OK);
  state.RequestClose();
  return false;
}

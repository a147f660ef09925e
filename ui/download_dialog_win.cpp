#include "ui/download_dialog_win.h"

#include <commctrl.h>

#include <cwchar>
#include <string_view>

#include "build_settings.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "ui/resource_ids.h"
#include "download/run_files.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerPeriodMs = 150;
constexpr std::uint32_t kPingWaitSeconds = 15;
constexpr COLORREF kSeparatorColour = RGB(0xA0, 0xA0, 0xA0);

DownloadTexts LoadDownloadTexts(const LanguageResources& language) {
  DownloadTexts t;
  t.initializing = language.GetText(IDS_INITIALIZING);
  t.failed = language.GetText(IDS_DOWNLOAD_FAILED);
  t.retrying = language.GetText(IDS_DOWNLOAD_RETRYING);
  t.noTempName = language.GetText(IDS_NO_TEMP_NAME);
  t.noTempFile = language.GetText(IDS_NO_TEMP_FILE);
  t.starting = language.GetText(IDS_STARTING);
  t.resuming = language.GetText(IDS_RESUMING);
  t.diskError = language.GetText(IDS_DISK_ERROR);
  t.prefix = language.GetText(IDS_DOWNLOADING);
  t.percentFormat = language.GetText(IDS_PERCENT_FORMAT);
  t.megabyteFormat = language.GetText(IDS_MEGABYTE_FORMAT);
  return t;
}

// The state of the box this thread is about to show, for its hook.
thread_local const DownloadDialogState* boxState = nullptr;

bool IsMessageBox(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return wcscmp(name, L"#32770") == 0;
}

// The closer marks the state as stopping under its lock, then looks for the
// box; this asks the state once the box exists. So either the closer finds
// the box or this sees the mark: a box that appears late still closes.
LRESULT CALLBACK CloseBoxIfStopping(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && boxState && IsMessageBox(box) && boxState->Stopping()) {
    PostMessageW(box, WM_CLOSE, 0, 0);
    try {
      DebugTrace("worker box: closed as it appeared, the window is closing");
    } catch (...) {
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// This thread's box hook, while a worker's box is shown.
class BoxHook {
 public:
  explicit BoxHook(const DownloadDialogState& shared)
      : hook(SetWindowsHookExW(WH_CBT, &CloseBoxIfStopping, nullptr, GetCurrentThreadId())) {
    boxState = &shared;
  }
  ~BoxHook() {
    if (hook) UnhookWindowsHookEx(hook);
    boxState = nullptr;
  }
  BoxHook(const BoxHook&) = delete;
  BoxHook& operator=(const BoxHook&) = delete;

 private:
  HHOOK hook;
};

// The test build only: MORVINTA_TEST_HOLD_BOX=1 holds a worker's box, once
// begun, until the window has begun to close, so that the tests reach a
// close that comes before the box's window exists.
void HoldBoxTestSwitch(const DownloadDialogState& shared, HWND owner) {
  if constexpr (std::string_view(MORVINTA_PROFILE_NAME) == "test") {
    char value[2] = {};
    if (GetEnvironmentVariableA("MORVINTA_TEST_HOLD_BOX", value, 2) != 1 || value[0] != '1') return;
    DebugTrace("worker box: held until the window closes (test switch)");
    for (int i = 0; i < 3000 && !(shared.Stopping() && !IsWindowVisible(owner)); ++i) Sleep(10);
  }
}

}  // namespace

DownloadDialogSources DownloadDialogSources::FromSettings(const std::string& edition) {
  return DownloadDialogSources{std::string(settings::kManagementBase) + "/download/installer-160",
                               MakeScreenshotListUrl(edition), DialogPings(), [] {
                                 const BackgroundDownload* package = PackageDownload();
                                 return package != nullptr ? package->State() : PackageState();
                               }};
}

CBootwireDlg::CBootwireDlg(HINSTANCE module, InstallerProcess* process, bool browsing, bool search, bool repair,
                           DownloadDialogSources from, ICompletionRunner& runner)
    : DialogBase(module),
      browsingOption(browsing),
      searchOption(search),
      repairMode(repair),
      installerProcess(process),
      sources(std::move(from)),
      completion(runner),
      slideshow(this->sources.slideListUrl, &slides, &slidesLock, &slideInterval),
      downloader(this->sources.installerUrl, L"exe", this, settings::kInstallerMaxBytes) {
  title = LanguageResources::Get().GetText(IDS_TITLE);
}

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
  SetWindowTextW(dialog, title.c_str());
  progressBar = GetDlgItem(dialog, IDC_PROGRESS);
  statusLine = GetDlgItem(dialog, IDC_STATUS);
  detailLine = GetDlgItem(dialog, IDC_DETAIL);
  // The slides and the separator are painted by the dialog itself, double
  // buffered; their controls only give the places.
  pictureArea = ControlRect(dialog, IDC_PICTURE_AREA);
  separatorArea = ControlRect(dialog, IDC_SEPARATOR);
  ShowWindow(GetDlgItem(dialog, IDC_PICTURE_AREA), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_SEPARATOR), SW_HIDE);

  const LanguageResources& language = LanguageResources::Get();
  defaultPicture = language.LoadPicture(IDP_DOWNLOAD, L"PNG");
  DownloadTexts texts = LoadDownloadTexts(language);
  const std::wstring first = texts.initializing;
  detailTexts = LoadTimeLeftTexts(language);
  cancelQuestion = language.GetText(IDS_CANCEL_DOWNLOAD_QUESTION);
  state.Start(std::move(texts));
  // Shown at once rather than at the first tick, by which time the download
  // has usually announced itself.
  SetWindowTextW(statusLine, first.c_str());
  tickState.shownText = first;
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
  const int answer = Ask(cancelQuestion, title, MB_ICONINFORMATION | MB_YESNO | MB_DEFBUTTON2);
  questionOpen = false;
  if (answer != IDYES || !state.ConfirmCancel()) return;
  const DownloadFigures figures = CurrentFigures();
  sources.pings.Send(DownloadCancelPage(figures.averageRate, figures.received, figures.total));
  Close();
}

// The question's box: a dialog of this thread owned by the window.
static BOOL CALLBACK EndOwnedBox(HWND box, LPARAM owner) {
  if (IsMessageBox(box) && GetWindow(box, GW_OWNER) == reinterpret_cast<HWND>(owner)) EndDialog(box, IDNO);
  return TRUE;
}

void CBootwireDlg::DismissQuestion() {
  DebugTrace("cancel question ended by the program");
  EnumThreadWindows(GetCurrentThreadId(), &EndOwnedBox, reinterpret_cast<LPARAM>(Window()));
}

void CBootwireDlg::OnDestroy() {
  timer.Stop();
  StopWorkers();
}

// A worker's message box that is still up when the window closes.
static BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
  if (IsMessageBox(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

void CBootwireDlg::StopWorkers() {
  const std::uint32_t boxUp = state.MarkStopping();
  if (boxUp != 0) EnumThreadWindows(boxUp, &CloseMessageBox, 0);
  // Never with a lock held: the workers take the state's lock and slidesLock
  // in their callbacks, and Stop waits for them to return.
  slideshow.Stop();
  downloader.Stop();
}

int CBootwireDlg::ShowBoxFromWorker(const std::wstring& text, UINT type) {
  if (!state.BeginBox(GetCurrentThreadId())) return 0;
  const BoxHook hook(state);
  HoldBoxTestSwitch(state, boxOwner);
  const int answer = MessageBoxW(boxOwner, text.c_str(), title.c_str(), type);
  state.EndBox();
  return answer;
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
  void RequestClose() override { dialog.state.RequestClose(); }
  // The installer's own figures stay as they are: the pings carry them.
  void ShowPackageProgress(std::uint32_t got, std::uint32_t size) override {
    dialog.state.ShowPackageProgress(got, size);
  }
  void ShowError(int textId) override { dialog.ShowBoxFromWorker(GetText(textId), MB_ICONERROR | MB_OK); }
  std::wstring GetText(int textId) override { return LanguageResources::Get().GetText(textId); }
  DownloadFigures Figures() override { return dialog.CurrentFigures(); }
  InstallOptions Options() override {
    return InstallOptions{dialog.browsingOption, dialog.searchOption, dialog.repairMode};
  }
  InstallerProcess* Record() override { return dialog.installerProcess; }
  bool BeginLaunch() override { return dialog.state.BeginLaunch(); }
  // The window stays open after box 185; the user closes it through the question.
  void LaunchFailed() override { dialog.state.LaunchFailed(); }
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
    EndUncheckedDownload(path);
  }
}

// The completion could not even begin: the file was never checked, and the
// user is told as of a file that could not be verified.
void CBootwireDlg::EndUncheckedDownload(const std::wstring& path) noexcept {
  RunFiles::Remove(path);
  try {
    ShowBoxFromWorker(LanguageResources::Get().GetText(IDS_SIGNATURE_FAILED), MB_ICONERROR | MB_OK);
  } catch (...) {
  }
  try {
    state.RequestClose();
  } catch (...) {
  }
}

bool CBootwireDlg::OnDownloadFailed(bool canRetry) {
  const DownloadDialogState::Failure failure = state.DownloadFailed(canRetry);
  if (failure.next != DownloadDialogState::AfterFailure::kGiveUp)
    return failure.next == DownloadDialogState::AfterFailure::kRetry;
  const std::wstring boxText = FormatWideString(
      LanguageResources::Get().GetText(IDS_DOWNLOAD_START_FAILED).c_str(), failure.statusText.c_str());
  const std::uint32_t got = failure.counts.received;
  sources.pings.Send(DownloadFailedPage(CurrentRate(got), got, failure.counts.total));
  // The window's timer goes on meanwhile.
  ShowBoxFromWorker(boxText, MB_ICONERROR | MB_OK);
  state.RequestClose();
  return false;
}

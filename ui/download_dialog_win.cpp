#include "ui/download_dialog_win.h"

#include <commctrl.h>

#include <cwchar>

#include "build_settings.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "ui/resource_ids.h"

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

TimeLeftTexts LoadTimeLeftTexts(const LanguageResources& language) {
  TimeLeftTexts t;
  t.amountKb = language.GetText(IDS_AMOUNT_KB);
  t.amountMb = language.GetText(IDS_AMOUNT_MB);
  t.amountGb = language.GetText(IDS_AMOUNT_GB);
  t.decimalPoint = language.GetText(IDS_DECIMAL_POINT);
  t.secondsLeft = language.GetText(IDS_SECONDS_LEFT);
  t.minuteLeft = language.GetText(IDS_MINUTE_LEFT);
  t.minutesLeft = language.GetText(IDS_MINUTES_LEFT);
  t.hourLeft = language.GetText(IDS_HOUR_LEFT);
  t.hoursLeft = language.GetText(IDS_HOURS_LEFT);
  t.joined = language.GetText(IDS_AMOUNT_AND_TIME);
  return t;
}

}  // namespace

DownloadDialogSources DownloadDialogSources::FromSettings(const std::string& edition) {
  return DownloadDialogSources{std::string(settings::kManagementBase) + "/download/installer-160",
                               MakeScreenshotListUrl(edition), DialogPings()};
}

CBootwireDlg::CBootwireDlg(HINSTANCE instance, InstallerProcess* process, bool browsing, bool search, bool repair,
                           DownloadDialogSources from, ICompletionRunner& runner)
    : DialogBase(instance),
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
  HWND window = Window();
  SetWindowTextW(window, title.c_str());
  progressBar = GetDlgItem(window, IDC_PROGRESS);
  statusLine = GetDlgItem(window, IDC_STATUS);
  detailLine = GetDlgItem(window, IDC_DETAIL);
  // The slides and the separator are painted by the dialog itself, double
  // buffered; their controls only give the places.
  pictureArea = ControlRect(window, IDC_PICTURE_AREA);
  separatorArea = ControlRect(window, IDC_SEPARATOR);
  ShowWindow(GetDlgItem(window, IDC_PICTURE_AREA), SW_HIDE);
  ShowWindow(GetDlgItem(window, IDC_SEPARATOR), SW_HIDE);

  const LanguageResources& language = LanguageResources::Get();
  defaultPicture = language.LoadPicture(IDP_DOWNLOAD, L"PNG");
  texts = LoadDownloadTexts(language);
  detailTexts = LoadTimeLeftTexts(language);
  cancelQuestion = language.GetText(IDS_CANCEL_DOWNLOAD_QUESTION);
  {
    std::lock_guard<std::mutex> hold(statusLock);
    progressPos = 0;
    statusText = texts.initializing;
  }
  // Shown at once rather than at the first tick, by which time the download
  // has usually announced itself.
  SetWindowTextW(statusLine, texts.initializing.c_str());
  tickState.shownText = texts.initializing;
  timer.Start(window, kTimerId, kTimerPeriodMs);
  boxOwner = window;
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
  std::uint32_t got, size;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    in.closeRequested = closeRequested;
    in.launching = launching;
    in.statusText = statusText;
    in.progressPosition = progressPos;
    got = showingPackage ? packageReceived : received;
    size = showingPackage ? packageTotal : total;
  }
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
  ShowDetail(got, size);
}

void CBootwireDlg::ShowDetail(std::uint32_t got, std::uint32_t size) {
  rate.Sample(got, GetTickCount());
  std::wstring line = DetailLine(got, size, rate, detailTexts);
  if (line == shownDetail) return;
  shownDetail = std::move(line);
  SetWindowTextW(detailLine, shownDetail.c_str());
}

// The question is asked while a cancel can still stop the installation.
// Its answer counts only if, when it is given, the installer is not being
// launched and the window is not closing after a failure: a Yes then makes
// the window close, and the completion launches nothing.
void CBootwireDlg::OnCancel() {
  if (questionOpen) return;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    if (launching || closeRequested) return;
  }
  questionOpen = true;
  const int answer = Ask(cancelQuestion, title, MB_ICONINFORMATION | MB_YESNO);
  questionOpen = false;
  if (answer != IDYES) return;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    if (launching || closeRequested) return;
    stopping = true;
  }
  const DownloadFigures figures = CurrentFigures();
  sources.pings.Send(DownloadCancelPage(figures.averageRate, figures.received, figures.total));
  Close();
}

// The question's box: a dialog of this thread owned by the window.
static BOOL CALLBACK EndOwnedBox(HWND box, LPARAM owner) {
  wchar_t name[16] = {};
  GetClassNameW(box, name, 16);
  if (wcscmp(name, L"#32770") == 0 && GetWindow(box, GW_OWNER) == reinterpret_cast<HWND>(owner))
    EndDialog(box, IDNO);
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
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (wcscmp(name, L"#32770") == 0) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

void CBootwireDlg::StopWorkers() {
  DWORD boxUp;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    stopping = true;
    boxUp = boxThread;
  }
  if (boxUp != 0) EnumThreadWindows(boxUp, &CloseMessageBox, 0);
  // Never with a lock held: the workers take statusLock and slidesLock in
  // their callbacks, and Stop waits for them to return.
  slideshow.Stop();
  downloader.Stop();
}

int CBootwireDlg::ShowBoxFromWorker(const std::wstring& text, UINT type) {
  {
    std::lock_guard<std::mutex> hold(statusLock);
    if (stopping) return 0;
    boxThread = GetCurrentThreadId();
  }
  const int answer = MessageBoxW(boxOwner, text.c_str(), title.c_str(), type);
  std::lock_guard<std::mutex> hold(statusLock);
  boxThread = 0;
  return answer;
}

double CBootwireDlg::CurrentRate(std::uint32_t got) const { return AverageRate(got, GetTickCount() - startTick); }

DownloadFigures CBootwireDlg::CurrentFigures() const {
  DownloadFigures figures;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    figures.received = received;
    figures.total = total;
  }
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
  FillWithSystemColour(dc, pictureArea, COLOR_BTNFACE);
  if (slide != nullptr) DrawPictureAt(dc, slide, pictureArea.left, pictureArea.top, PictureScale());
  else DrawPictureScaled(dc, defaultPicture.get(), pictureArea);
}

void CBootwireDlg::OnPaint(HDC dc, const RECT& update) {
  RECT overlap;
  if (IntersectRect(&overlap, &update, &pictureArea))
    DrawBuffered(dc, pictureArea, [this](HDC target) { PaintPictureArea(target); });
  DrawDoubleLine(dc, separatorArea, kSeparatorColour);
}

// ---------------------------------------------------------------- download thread

void CBootwireDlg::OnStatus(int status) {
  std::lock_guard<std::mutex> hold(statusLock);
  if (stopping) return;
  statusText = StatusTextAfter(status, received, total, texts, statusText);
}

void CBootwireDlg::OnProgress(std::uint32_t got, std::uint32_t size) {
  std::lock_guard<std::mutex> hold(statusLock);
  if (stopping) return;
  received = got;
  total = size;
  progressPos = ProgressPosition(got, size);
}

void CBootwireDlg::OnDownloadComplete(const std::wstring& path) { CompleteDownload(path); }

// The dialog's side of the completion, on the download thread.
class CBootwireDlg::CompletionHost : public ICompletionHost {
 public:
  explicit CompletionHost(CBootwireDlg& owner) : dialog(owner) {}

  void SetStatusText(const std::wstring& text) override { dialog.SetStatusFromWorker(text); }
  void RequestClose() override { dialog.RequestClose(); }
  void ShowPackageProgress(std::uint32_t got, std::uint32_t size) override { dialog.ShowPackageProgress(got, size); }
  void ShowError(int textId) override { dialog.ShowBoxFromWorker(GetText(textId), MB_ICONERROR | MB_OK); }
  std::wstring GetText(int textId) override { return LanguageResources::Get().GetText(textId); }
  DownloadFigures Figures() override { return dialog.CurrentFigures(); }
  InstallOptions Options() override {
    return InstallOptions{dialog.browsingOption, dialog.searchOption, dialog.repairMode};
  }
  InstallerProcess* Record() override { return dialog.installerProcess; }
  bool BeginLaunch() override { return dialog.BeginLaunch(); }
  void LaunchFailed() override { dialog.LaunchFailed(); }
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
  DeleteFileW(path.c_str());
  try {
    ShowBoxFromWorker(LanguageResources::Get().GetText(IDS_SIGNATURE_FAILED), MB_ICONERROR | MB_OK);
  } catch (...) {
  }
  try {
    RequestClose();
  } catch (...) {
  }
}

void CBootwireDlg::SetStatusFromWorker(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(statusLock);
  if (!stopping) statusText = text;
}

// The installer's own figures stay as they are: the pings carry them.
void CBootwireDlg::ShowPackageProgress(std::uint32_t got, std::uint32_t size) {
  std::lock_guard<std::mutex> hold(statusLock);
  if (stopping) return;
  statusText = StatusTextAfter(DownloadStatus::Receiving, got, size, texts, statusText);
  progressPos = ProgressPosition(got, size);
  showingPackage = true;
  packageReceived = got;
  packageTotal = size;
}

void CBootwireDlg::RequestClose() {
  std::lock_guard<std::mutex> hold(statusLock);
  closeRequested = true;
}

bool CBootwireDlg::BeginLaunch() {
  std::lock_guard<std::mutex> hold(statusLock);
  if (stopping) return false;
  launching = true;
  return true;
}

// The window stays open after box 185; the user closes it through the question.
void CBootwireDlg::LaunchFailed() {
  std::lock_guard<std::mutex> hold(statusLock);
  launching = false;
}

bool CBootwireDlg::OnDownloadFailed(bool canRetry) {
  std::uint32_t got, size;
  std::wstring boxText;
  {
    std::lock_guard<std::mutex> hold(statusLock);
    if (stopping) return false;
    statusText = canRetry ? texts.retrying : texts.failed;
    if (canRetry) return true;
    got = received;
    size = total;
    boxText = FormatWideString(LanguageResources::Get().GetText(IDS_DOWNLOAD_START_FAILED).c_str(), statusText.c_str());
  }
  sources.pings.Send(DownloadFailedPage(CurrentRate(got), got, size));
  // The window's timer goes on meanwhile.
  ShowBoxFromWorker(boxText, MB_ICONERROR | MB_OK);
  RequestClose();
  return false;
}

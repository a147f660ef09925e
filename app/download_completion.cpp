#include "app/download_completion.h"

#include <utility>

#include "install/installer_command.h"
#include "platform/caught.h"
#include "platform/text.h"
#include "ui/resource_ids.h"

namespace {

const char kPackageEvent[] = "B9R3W3RX8I";
const char kPackageMessage[] = "Downloader: Unable to download MPK";
const char kSignatureEvent[] = "A14574V9MX";
const char kSignaturePrefix[] = "Downloader: Signature verification failed for ";

// "%ld" as the Windows build prints it, where long has 32 bits.
long AsLong(std::uint32_t value) { return static_cast<long>(static_cast<std::int32_t>(value)); }

}  // namespace

unsigned LanguageNumberOf(const std::wstring& text) {
  unsigned number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9' || number > 100000u) break;
    number = number * 10 + static_cast<unsigned>(c - L'0');
  }
  return number;
}

std::string SignatureFailureMessage(bool valid, const std::wstring& signer) {
  if (!valid) return std::string(kSignaturePrefix) + "unverified";
  std::string narrow;
  ToNarrow(signer, narrow);  // a character above U+00FF leaves it empty
  return std::string(kSignaturePrefix) + "verified:" + narrow;
}

CompletionEnd DownloadCompletion::Run(const std::wstring& path) noexcept {
  CompletionEnd end = CompletionEnd::kFailed;
  stage = Stage::kChecking;
  held = false;
  launched = false;
  try {
    end = Complete(path);
  } catch (...) {
    TraceSwallowed("DownloadCompletion::Run");
    end = CompletionEnd::kFailed;
    ShowEndingOfException();
  }
  ReleaseHold();
  DeleteUnlaunched(path);
  return end;
}

// The user is told of every ending before a launch; the dialog then stays
// open, or closes after a rejected file, as after the box of that step.
void DownloadCompletion::ShowEnding(int textId, bool close) noexcept {
  stage = Stage::kEnded;
  CallSwallowing("DownloadCompletion::ShowEnding", [&] { host.ShowError(textId); });
  if (close) host.RequestClose();
}

void DownloadCompletion::ShowEndingOfException() noexcept {
  switch (stage) {
    case Stage::kChecking:
      return ShowEnding(IDS_SIGNATURE_FAILED, true);
    case Stage::kPackage:
      return ShowEnding(IDS_DOWNLOAD_FAILED, false);
    case Stage::kLaunching:
      // The window stays open: the cancel question counts again.
      host.LaunchFailed();
      return ShowEnding(IDS_LAUNCH_FAILED, false);
    case Stage::kEnded: return;
  }
}

// A download that was not launched (rejected, without its package, not
// started, or stopped before) is of no use and is not left in the
// temporary folder; the next run downloads it again.
void DownloadCompletion::DeleteUnlaunched(const std::wstring& path) noexcept {
  if (launched) return;
  CallSwallowing("DownloadCompletion::DeleteUnlaunched", [&] { machine.RemoveFile(path); });
}

void DownloadCompletion::ReleaseHold() noexcept {
  if (!held) return;
  held = false;
  machine.ReleaseHeldFiles();
}

CompletionEnd DownloadCompletion::Complete(const std::wstring& path) {
  host.SetStatusText(host.GetText(IDS_VERIFYING));

  std::wstring signer;
  bool valid = false;
  if (CheckSignature(path, signer, valid)) return CompletionEnd::kStopped;
  const bool accepted = valid && machine.IsAcceptedSigner(signer);

  // The package is tested first: without it nothing is launched, whatever
  // the signature. It is waited for only for an installer that will be
  // launched; a rejected one is reported at once unless the package is
  // already known not to come.
  stage = Stage::kPackage;
  std::wstring packagePath;
  bool missing = false;
  if (accepted) {
    if (WaitForPackage(packagePath)) return CompletionEnd::kStopped;
    missing = packagePath.empty();
  } else {
    missing = PackageKnownMissing();
  }
  if (missing) return PackageMissing();
  if (!accepted) {
    ReleaseHold();
    ReportSignatureRejected(valid, signer);
    ShowEnding(IDS_SIGNATURE_FAILED, true);
    return CompletionEnd::kSignatureRejected;
  }
  stage = Stage::kLaunching;
  return Launch(path, packagePath);
}

// Until the package has come or cannot come; its path, or empty. True when
// the worker was stopped meanwhile.
bool DownloadCompletion::WaitForPackage(std::wstring& packagePath) {
  PackageState state = machine.Package();
  std::uint32_t quietSince = machine.TickCount();
  std::uint32_t blocks = state.blocks;
  while (!state.finished) {
    if (CannotCome(state, quietSince)) return false;
    host.ShowPackageProgress(state.received, state.total);
    if (machine.Pause(kPackageStepMs)) return true;
    state = machine.Package();
    if (state.blocks != blocks) {
      blocks = state.blocks;
      quietSince = machine.TickCount();
    }
  }
  packagePath = state.path;
  return false;
}

// Without waiting: the download ended without a file, or cannot bring one.
bool DownloadCompletion::PackageKnownMissing() {
  const PackageState state = machine.Package();
  return state.finished ? state.path.empty() : Refused(state);
}

bool DownloadCompletion::CannotCome(const PackageState& state, std::uint32_t quietSince) {
  return Refused(state) || machine.TickCount() - quietSince > packageQuietMs;
}

bool DownloadCompletion::Refused(const PackageState& state) {
  return state.refusals >= kPackageRefusals && state.refusedMs >= kPackageRefusalSpanMs;
}

// The first check, then up to three more, each followed by a pause of one
// second, while no valid signature was found. True when the worker was
// stopped during a pause.
bool DownloadCompletion::CheckSignature(const std::wstring& path, std::wstring& signer,
                                        bool& valid) {
  valid = VerifyHeld(path, signer);
  for (int retries = 0; !valid && retries < kSignatureRetries; ++retries) {
    valid = VerifyHeld(path, signer);
    if (machine.Pause(kRetryPauseMs)) return true;
  }
  return false;
}

// The file is held from before its first check until the installer has ended
// (the record keeps the hold), so that the file checked is the file launched
// and stays so. One that cannot be held counts as a check without a valid
// signature.
bool DownloadCompletion::VerifyHeld(const std::wstring& path, std::wstring& signer) {
  signer.clear();
  if (!held) held = machine.HoldInstaller(path);
  if (!held) return false;
  return Succeeded(machine.VerifySignature(path, signer)) && !signer.empty();
}

std::string DownloadCompletion::FailurePage(const char* format) {
  const DownloadFigures figures = host.Figures();
  return FormatString(format, figures.averageRate, AsLong(figures.received >> 10),
                      AsLong(figures.total >> 10));
}

void DownloadCompletion::ReportPackageMissing() {
  machine.LogProblemEvent(kPackageEvent, kPackageMessage);
  host.SendPing(FailurePage("/download-failed-mpk/%.2f/%ld/%ld"));
}

// Also for a package that cannot be held, which counts as one not there: the
// installer gets no file that another program could still change.
CompletionEnd DownloadCompletion::PackageMissing() {
  ReleaseHold();
  ReportPackageMissing();
  ShowEnding(IDS_DOWNLOAD_FAILED, false);
  return CompletionEnd::kPackageMissing;
}

void DownloadCompletion::ReportSignatureRejected(bool valid, const std::wstring& signer) {
  machine.LogProblemEvent(kSignatureEvent, SignatureFailureMessage(valid, signer));
  host.SendPing(FailurePage("/download-failed-signature/%.2f/%ld/%ld"));
}

CompletionEnd DownloadCompletion::Launch(const std::wstring& path, const std::wstring& packagePath) {
  // A stop asked by now comes from a dialog that is closing: nothing is
  // started that the flow would then have to wait for.
  if (machine.Pause(0)) return CompletionEnd::kStopped;
  if (!machine.HoldPackage(packagePath)) return PackageMissing();
  // A cancel confirmed by now is the user's last word: nothing is launched.
  if (!host.BeginLaunch()) return CompletionEnd::kStopped;

  std::wstring logPath;
  if (Failed(machine.MakeTempFileName(L"log", logPath))) logPath.clear();
  const InstallOptions& options = order.options;
  const std::wstring commandLine =
      BuildInstallerCommandLine(path, LanguageNumberOf(host.GetText(IDS_LANGUAGE_NUMBER)), logPath, packagePath,
                                options.repair, options.browsing, options.searches, machine.Campaign());

  const DownloadFigures figures = host.Figures();
  host.SendPing(FormatString("/download-finish/%.2f/%ld/%ld", figures.averageRate,
                             AsLong(figures.received), AsLong(figures.total)));

  const int before = CountBeforeLaunch();
  InstallerProcess started;
  if (!machine.LaunchInstaller(path, commandLine, started)) {
    host.LaunchFailed();
    ReleaseHold();
    if (!logPath.empty()) machine.RemoveFile(logPath);
    ShowEnding(IDS_LAUNCH_FAILED, false);
    return CompletionEnd::kLaunchFailed;
  }
  launched = true;
  stage = Stage::kEnded;
  // From here on the record is filled whatever happens, so that the flow
  // waits for the installer and reports its outcome. The files stay held:
  // the installer may open its own file again, and reads the package later.
  const std::uint32_t launchTick = machine.TickCount();
  const bool stopped = !WaitForEngine(started, before);
  FillRecord(started, logPath, launchTick);
  if (stopped) return CompletionEnd::kStopped;
  host.RequestClose();
  return CompletionEnd::kLaunched;
}

// Counted before the process exists: an engine that the installer starts
// and ends at once is not taken for one that ran before.
int DownloadCompletion::CountBeforeLaunch() noexcept {
  try {
    return machine.CountMsiexecProcesses();
  } catch (...) {
    TraceSwallowed("DownloadCompletion::CountBeforeLaunch");
    return 0;
  }
}

// Until a new msiexec process runs beside those of before the launch (or two
// run), or the installer has ended, at most 20 s. False when the worker was
// stopped during a pause.
bool DownloadCompletion::WaitForEngine(const InstallerProcess& started, int before) noexcept {
  try {
    host.SetStatusText(host.GetText(IDS_EXTRACTING));
    const std::uint32_t start = machine.TickCount();
    for (;;) {
      if (machine.TickCount() - start > kEngineWaitMs) return true;
      if (machine.HasEnded(started)) return true;
      const int now = machine.CountMsiexecProcesses();
      if (now > before || now >= 2) return true;
      if (machine.Pause(kEngineStepMs)) return false;
    }
  } catch (...) {
    TraceSwallowed("DownloadCompletion::WaitForEngine");
    return true;
  }
}

// launched is written last, when every other field holds its value. The
// holds go with the record.
void DownloadCompletion::FillRecord(InstallerProcess& started, std::wstring& logPath,
                                    std::uint32_t launchTick) noexcept {
  InstallerProcess& record = order.record;
  record.processId = started.processId;
  record.processHandle = std::move(started.processHandle);
  record.logPath.swap(logPath);
  record.launchTick = launchTick;
  machine.HandOverHeldFiles(record);
  held = false;
  record.launched = true;
}

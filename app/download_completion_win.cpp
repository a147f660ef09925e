#include "app/download_completion_win.h"

#include "platform/windows_win.h"

#include <string>
#include <utility>

#include "download/package_download.h"
#include "download/run_files.h"
#include "download/temp_files.h"
#include "install/held_file.h"
#include "install/installer_launch.h"
#include "install/processes.h"
#include "install/signature.h"
#include "telemetry/ping/campaign.h"
#include "telemetry/problem_log/problem_log.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"

namespace {

bool Hold(const char* what, const std::wstring& path, UniqueHandle& held) {
  std::uint32_t systemError = 0;
  if (Succeeded(HoldFileAgainstChanges(path, held, systemError))) return true;
  DebugTrace(std::string(what) + ": CreateFileW failed, system error " +
             std::to_string(static_cast<unsigned long>(systemError)));
  return false;
}

}  // namespace

bool WindowsCompletionMachine::HoldInstaller(const std::wstring& path) {
  installerPath = path;
  return Hold("HoldInstaller", path, heldInstaller);
}

bool WindowsCompletionMachine::HoldPackage(const std::wstring& path) {
  packagePath = path;
  return Hold("HoldPackage", path, heldPackage);
}

void WindowsCompletionMachine::ReleaseHeldFiles() noexcept {
  heldInstaller.reset();
  heldPackage.reset();
}

void WindowsCompletionMachine::HandOverHeldFiles(InstallerProcess& record) noexcept {
  record.heldInstaller = std::move(heldInstaller);
  record.heldPackage = std::move(heldPackage);
  record.installerPath = std::move(installerPath);
  record.packagePath = std::move(packagePath);
}

void WindowsCompletionMachine::RemoveFile(const std::wstring& path) { RunFiles::Remove(path); }

Result WindowsCompletionMachine::VerifySignature(const std::wstring& path, std::wstring& signer) {
  // Through the held handle: what is checked is what the hold keeps until
  // the launch.
  return ::VerifySignature(path, heldInstaller.get(), signer);
}

bool WindowsCompletionMachine::IsAcceptedSigner(const std::wstring& signer) {
  return ::IsAcceptedSigner(signer);
}

PackageState WindowsCompletionMachine::Package() {
  const BackgroundDownload* package = PackageDownload();
  if (package != nullptr) return package->State();
  PackageState none;
  none.finished = true;  // nothing will ever bring it
  return none;
}

Result WindowsCompletionMachine::MakeTempFileName(const std::wstring& extension, std::wstring& path) {
  return ::MakeTempFileName(extension, path);
}

bool WindowsCompletionMachine::LaunchInstaller(const std::wstring& path,
                                               const std::wstring& commandLine,
                                               InstallerProcess& started) {
  // The installer's temporary files go where the run's folder is made (the
  // Windows folder's Temp), not to the user's TMP.
  std::wstring tempFolder;
  if (Failed(GetRunFolderRoot(tempFolder))) tempFolder.clear();
  return static_cast<bool>(::LaunchInstaller(path, commandLine, started, tempFolder));
}

int WindowsCompletionMachine::CountMsiexecProcesses() { return ::CountMsiexecProcesses(); }

// A wait that fails counts as one on a process still running, so the wait
// for the engine ends by its other ways; the trace keeps the reason, once.
bool WindowsCompletionMachine::HasEnded(const InstallerProcess& started) noexcept {
  if (!started.processHandle) return false;
  const DWORD waited = WaitForSingleObject(started.processHandle.get(), 0);
  if (waited == WAIT_FAILED && !waitFailureTraced) {
    const unsigned long systemError = GetLastError();
    waitFailureTraced = true;
    CallSwallowing("WindowsCompletionMachine::HasEnded", [systemError] {
      DebugTrace("HasEnded: WaitForSingleObject failed, system error " + std::to_string(systemError));
    });
  }
  return waited == WAIT_OBJECT_0;
}

std::uint32_t WindowsCompletionMachine::TickCount() noexcept { return GetTickCount(); }

std::string WindowsCompletionMachine::Campaign() { return ChosenCampaign(); }

void WindowsCompletionMachine::LogProblemEvent(const std::string& eventCode,
                                               const std::string& message) {
  ::LogProblemEvent(eventCode, message);
}

bool WindowsCompletionMachine::Pause(std::uint32_t milliseconds) {
  if (pause) return pause(milliseconds);
  Sleep(milliseconds);  // no worker to be stopped
  return false;
}

void WindowsCompletionRunner::Run(const std::wstring& path, ICompletionHost& host, PauseFunction pause) {
  WindowsCompletionMachine machine(std::move(pause));
  DownloadCompletion(host, machine, order).Run(path);
}

// The system's side of the download completion: the trust check, the held
// installer and package files, the package download, temporary names, the launch, the
// msiexec count, the tick count, the chosen campaign and the problem log.
//
// WindowsCompletionRunner is what the program hands the download dialog,
// with the flow's options and record bound in; on the download thread it runs
//   WindowsCompletionMachine machine(<that thread's stop-aware sleep>);
//   DownloadCompletion(host, machine, order).Run(path);
// where the sleep returns true as soon as the dialog has asked the download
// thread to stop, so that the pauses and the wait for msiexec end at once.
#pragma once

#include <functional>
#include <utility>

#include "app/download_completion.h"
#include "platform/unique_handle.h"

class WindowsCompletionMachine : public ICompletionMachine {
 public:
  // Sleeps up to the milliseconds given on the worker the completion runs
  // on; true, at once, when that worker's stop has been asked. The download
  // dialog passes its download thread's stop-aware sleep.
  using PauseFunction = std::function<bool(std::uint32_t milliseconds)>;

  explicit WindowsCompletionMachine(PauseFunction workerPause) : pause(std::move(workerPause)) {}

  bool HoldInstaller(const std::wstring& path) override;
  bool HoldPackage(const std::wstring& path) override;
  void ReleaseHeldFiles() noexcept override;
  void HandOverHeldFiles(InstallerProcess& record) noexcept override;
  void RemoveFile(const std::wstring& path) override;
  Result VerifySignature(const std::wstring& path, std::wstring& signer) override;
  bool IsAcceptedSigner(const std::wstring& signer) override;
  PackageState Package() override;
  Result MakeTempFileName(const std::wstring& extension, std::wstring& path) override;
  bool LaunchInstaller(const std::wstring& path, const std::wstring& commandLine,
                       InstallerProcess& started) override;
  int CountMsiexecProcesses() override;
  bool HasEnded(const InstallerProcess& started) noexcept override;
  std::uint32_t TickCount() noexcept override;
  std::string Campaign() override;
  void LogProblemEvent(const std::string& eventCode, const std::string& message) override;
  bool Pause(std::uint32_t milliseconds) override;

 private:
  PauseFunction pause;
  UniqueHandle heldInstaller;
  UniqueHandle heldPackage;
  std::wstring installerPath;
  std::wstring packagePath;
  bool waitFailureTraced = false;
};

class WindowsCompletionRunner : public ICompletionRunner {
 public:
  // record: the flow's, not owned; it outlives the runner.
  WindowsCompletionRunner(InstallerProcess& record, InstallOptions options) : order{options, record} {}

  void Run(const std::wstring& path, ICompletionHost& host, PauseFunction pause) override;

 private:
  const CompletionOrder order;
};

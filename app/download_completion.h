// What happens when the product installer's download has completed: the
// signature check, the package test, the launch of the installer and the wait
// for the Windows Installer engine. It runs on the installer download's
// worker thread, which the download dialog's OnDownloadComplete hands to the
// ICompletionRunner it was given (WindowsCompletionRunner).
//
// The dialog's side (status line, close request, message boxes, texts,
// download figures, pings) is ICompletionHost (ui/completion_host.h); the
// system's side (signatures, files, processes, the campaign, the problem log,
// the worker's pauses) is ICompletionMachine. Both are called on the worker
// only. The flow's side, its options and its record of the launched
// installer, is a CompletionOrder that the program binds into the runner.
#pragma once

#include <cstdint>
#include <string>

#include "download/package_download.h"
#include "install/installer_process.h"
#include "platform/result.h"
#include "ui/completion_host.h"

// The install options the flow chose before the download.
struct InstallOptions {
  bool browsing = false;
  bool searches = false;
  bool repair = false;
};

// What the flow gives the completion: its options for the installer's
// command line, and its record of the launched installer (not owned), which
// the completion fills once the installer runs and the flow then waits on.
struct CompletionOrder {
  InstallOptions options;
  InstallerProcess& record;
};

class ICompletionMachine {
 public:
  virtual ~ICompletionMachine() = default;
  // Opens the installer file so that no other process can write, rename or
  // delete it until ReleaseHeldFiles or HandOverHeldFiles; reading and running
  // it stay possible. False when it cannot be held (then it is not checked
  // either).
  virtual bool HoldInstaller(const std::wstring& path) = 0;
  // The same for the package file, before its path goes to the installer.
  virtual bool HoldPackage(const std::wstring& path) = 0;
  // Ends the holds of both files.
  virtual void ReleaseHeldFiles() noexcept = 0;
  // Moves both holds into the record of the launched installer, whose owner
  // ends them once the installer has ended.
  virtual void HandOverHeldFiles(InstallerProcess& record) noexcept = 0;
  // Removes a file of the completion's: the downloaded installer (after
  // ReleaseHeldFiles only) or a log file that no installer will write.
  virtual void RemoveFile(const std::wstring& path) = 0;
  virtual Result VerifySignature(const std::wstring& path, std::wstring& signer) = 0;
  virtual bool IsAcceptedSigner(const std::wstring& signer) = 0;
  // The package download as it stands; no wait. Finished without a path
  // when there is none.
  virtual PackageState Package() = 0;
  virtual Result MakeTempFileName(const std::wstring& extension, std::wstring& path) = 0;
  // On success started holds the new process's id and handle.
  virtual bool LaunchInstaller(const std::wstring& path, const std::wstring& commandLine,
                               InstallerProcess& started) = 0;
  virtual int CountMsiexecProcesses() = 0;
  // True once the process LaunchInstaller started has ended (its handle is
  // signalled), however briefly it ran.
  virtual bool HasEnded(const InstallerProcess& started) noexcept = 0;
  virtual std::uint32_t TickCount() noexcept = 0;
  // The campaign code of this run, which the installer's command line carries.
  virtual std::string Campaign() = 0;
  virtual void LogProblemEvent(const std::string& eventCode, const std::string& message) = 0;
  // Sleeps up to milliseconds on the worker; true, at once, when the
  // worker's stop has been asked. Pause(0) only tells whether it has.
  virtual bool Pause(std::uint32_t milliseconds) = 0;
};

// How a run ended.
enum class CompletionEnd {
  kPackageMissing,     // box 188; the dialog stays open
  kSignatureRejected,  // box 186; the dialog closes
  kLaunchFailed,       // box 185; the dialog stays open
  kLaunched,           // record filled; the dialog closes
  kStopped,            // the worker was stopped; the record is filled if the
                       // installer had been launched
  kFailed,             // an unexpected exception before the launch: the box
                       // of the step it ended (186 while checking, 188 while
                       // waiting for the package, 185 while launching), and
                       // the dialog as after that box
};

// The package that the installer needs is waited for while its download goes
// on, with the status line showing it. It cannot come once the server has
// answered 404 or 410 kPackageRefusals times in a row over at least
// kPackageRefusalSpanMs (a release that has not yet reached every server
// answers so for a moment), or once no byte of it has arrived for the quiet
// limit (from the start of the wait at the earliest): only then is it
// reported missing.
class DownloadCompletion {
 public:
  static constexpr int kSignatureRetries = 3;
  static constexpr std::uint32_t kRetryPauseMs = 1000;
  static constexpr std::uint32_t kEngineWaitMs = 20000;
  static constexpr std::uint32_t kEngineStepMs = 200;
  static constexpr int kPackageRefusals = 3;
  static constexpr std::uint32_t kPackageRefusalSpanMs = 30 * 1000;
  static constexpr std::uint32_t kPackageQuietMs = 5 * 60 * 1000;
  static constexpr std::uint32_t kPackageStepMs = 100;

  // quietLimitMs: the quiet limit; a test may shorten it.
  DownloadCompletion(ICompletionHost& dialogSide, ICompletionMachine& systemSide, CompletionOrder flowSide,
                     std::uint32_t quietLimitMs = kPackageQuietMs)
      : host(dialogSide), machine(systemSide), order(flowSide), packageQuietMs(quietLimitMs) {}

  // Every step for the downloaded installer at path. Throws nothing.
  CompletionEnd Run(const std::wstring& path) noexcept;

 private:
  // Where a run is, for the box that an exception gets.
  enum class Stage { kChecking, kPackage, kLaunching, kEnded };

  CompletionEnd Complete(const std::wstring& path);
  bool CheckSignature(const std::wstring& path, std::wstring& signer, bool& valid);
  bool WaitForPackage(std::wstring& packagePath);
  bool PackageKnownMissing();
  bool CannotCome(const PackageState& state, std::uint32_t quietSince);
  static bool Refused(const PackageState& state);
  void ShowEnding(int textId, bool close) noexcept;
  void ShowEndingOfException() noexcept;
  bool VerifyHeld(const std::wstring& path, std::wstring& signer);
  void ReleaseHold() noexcept;
  void DeleteUnlaunched(const std::wstring& path) noexcept;
  void ReportPackageMissing();
  void ReportSignatureRejected(bool valid, const std::wstring& signer);
  CompletionEnd PackageMissing();
  CompletionEnd Launch(const std::wstring& path, const std::wstring& packagePath);
  int CountBeforeLaunch() noexcept;
  bool WaitForEngine(const InstallerProcess& started, int before) noexcept;
  void FillRecord(InstallerProcess& started, std::wstring& logPath, std::uint32_t launchTick) noexcept;
  std::string FailurePage(const char* format);

  ICompletionHost& host;
  ICompletionMachine& machine;
  const CompletionOrder order;
  const std::uint32_t packageQuietMs;
  Stage stage = Stage::kChecking;
  bool held = false;      // a hold succeeded and ReleaseHeldFiles is owed
  bool launched = false;  // the installer's process was created
};

// The language number of IDS_LANGUAGE_NUMBER ("1033", "3082"); 0 when it
// holds no digit.
unsigned LanguageNumberOf(const std::wstring& text);

// The problem-log message of a rejected signature: "... failed for " and
// "verified:" with the signer, or "unverified".
std::string SignatureFailureMessage(bool valid, const std::wstring& signer);

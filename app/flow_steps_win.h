// The flow's steps on Windows: each forwards to the subsystem that owns it.
#pragma once

#include "platform/windows_win.h"

#include <optional>

#include "app/check_steps_win.h"
#include "app/download_completion_win.h"
#include "app/installer_flow.h"
#include "app/single_instance_win.h"
#include "download/run_files.h"
#include "telemetry/ping/ping_steps.h"
#include "telemetry/report/report_steps.h"
#include "ui/dialog_steps_win.h"

class WinFlowSteps : public IFlowSteps {
 public:
  explicit WinFlowSteps(HINSTANCE module) : dialogs(module) {}

  void InitCommonControls() override { dialogs.InitCommonControls(); }
  bool ClaimSingleInstance() override { return instance.Claim(); }
  void MarkInstallerRunning() override { instance.MarkInstallerRunning(); }
  void ReleaseSingleInstance() override { instance.Release(); }
  void ShowOutdatedBox() override { dialogs.ShowOutdatedBox(); }
  void StartPackageDownload(const std::string& edition) override;
  void DiscardPackageDownload() override;
  void SetCampaign(const std::string& campaign) override { pings.SetCampaign(campaign); }
  void StartGraphics() override { dialogs.StartGraphics(); }
  void ShutdownGraphics() override { dialogs.ShutdownGraphics(); }
  bool FindConflictingProduct(std::wstring& product, std::wstring& system) override {
    return checks.FindConflictingProduct(product, system);
  }
  void ShowConflictDialog(const std::wstring& product, const std::wstring& system) override {
    dialogs.ShowConflictDialog(product, system);
  }
  bool IsProductInstalled() override { return checks.IsProductInstalled(); }
  bool ReadKomodiaService(std::wstring& serviceName) override { return checks.ReadKomodiaService(serviceName); }
  void SendPing(const std::string& page) override { pings.SendPing(page); }
  void WaitForPings(std::uint32_t milliseconds) override { pings.WaitForPings(milliseconds); }
  void ApplyCommandLineLanguage(const std::string& number) override { dialogs.ApplyCommandLineLanguage(number); }
  Result RunInstalledDialog(bool& repairChosen) override { return dialogs.RunInstalledDialog(repairChosen); }
  Result RunWelcomeDialog(bool& browsingOption, bool& searchOption) override {
    return dialogs.RunWelcomeDialog(browsingOption, searchOption);
  }
  void RunDownloadDialog(InstallerProcess& process, bool browsingOption, bool searchOption,
                         bool repairMode) override;
  void DestroyDownloadDialog() override { dialogs.DestroyDownloadDialog(); }
  Result WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode, std::uint32_t& runTime) override;
  bool IsProductStateInstalled() override;
  void ShowInstallFailedBox() override { dialogs.ShowInstallFailedBox(); }
  void ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                        const std::wstring& logPath) override {
    reports.ReportMsiFailure(waitResult, exitCode, runTime, logPath);
  }
  void RemoveRunFiles(InstallerProcess& process) override;

  // The program's end, after the flow, in WinMain's order.
  void EndPackageDownload();
  void EndPings();
  void EndRunFiles();

 private:
  RunFiles runFiles;  // first: its folder outlasts every other member
  SingleInstance instance;
  CheckSteps checks;
  // Before dialogs: the download dialog uses it until it goes.
  std::optional<WindowsCompletionRunner> completion;
  DialogSteps dialogs;
  PingSteps pings;
  ReportSteps reports;
};

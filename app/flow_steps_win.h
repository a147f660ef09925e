// The flow's steps on Windows. Steps whose subsystem is not in the program yet
// trace what they were asked and answer "nothing found / not accepted".
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>

#include "app/installer_flow.h"

class WinFlowSteps : public IFlowSteps {
 public:
  explicit WinFlowSteps(HINSTANCE instance);
  ~WinFlowSteps() override;

  void InitCommonControls() override;
  void ShowOutdatedBox() override;
  void StartPackageDownload(const std::string& edition) override;
  void SetCampaign(const std::string& campaign) override;
  void StartGraphics() override;
  void ShutdownGraphics() override;
  bool FindConflictingProduct(std::wstring& product, std::wstring& system) override;
  void ShowConflictDialog(const std::wstring& product, const std::wstring& system) override;
  bool IsProductInstalled() override;
  bool ReadKomodiaService(std::wstring& serviceName) override;
  void SendPing(const std::string& page) override;
  void WaitForPings(std::uint32_t milliseconds) override;
  void ApplyCommandLineLanguage(const std::string& number) override;
  Result RunInstalledDialog(bool& repairChosen) override;
  Result RunWelcomeDialog(bool& browsingOption, bool& searchOption) override;
  void RunDownloadDialog(InstallerProcess& process, bool browsingOption, bool searchOption,
                         bool repairMode) override;
  void DestroyDownloadDialog() override;
  Result WaitForInstaller(InstallerProcess& process, std::uint32_t& exitCode,
                          std::uint32_t& runTime) override;
  bool IsProductStateInstalled() override;
  void ShowInstallFailedBox() override;
  void ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                        const std::wstring& logPath) override;

 private:
  HINSTANCE instance;
  ULONG_PTR gdiplusToken = 0;
};

// The campaign text chosen at start; nothing changes it afterwards.
const std::string& ChosenCampaign();

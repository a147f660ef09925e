// The machine's answers to the pre-install checks, read from the registry,
// the version of Windows and the Windows Installer database.
#pragma once

#include <string>
#include <vector>

#include "app/pre_install_checks.h"

class WinMachineFacts : public MachineFacts {
 public:
  // "Publisher" of BullGuard's uninstall entry can be read, in the 64-bit
  // view; the text itself is not looked at.
  bool IsBullGuardInstalled() override;
  bool IsWindows8OrLater() override;
  bool IsInstalled(const std::wstring& productCode) override;
  Result ListProductsByUpgradeCode(const std::wstring& upgradeCode, std::vector<std::wstring>& products) override;
};

// The service name of the Komodia component's COM application entry; false
// when there is none or it cannot be read.
bool ReadKomodiaService(std::wstring& name) noexcept;

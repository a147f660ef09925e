#include "app/machine_facts_win.h"

#include "platform/windows_win.h"

#include "install/windows_installer.h"
#include "platform/caught.h"
#include "platform/registry.h"

bool WinMachineFacts::IsBullGuardInstalled() {
  std::wstring publisher;
  return read_registry_string(registry_root_local_machine,
                              L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BullGuard", L"Publisher",
                              publisher, registry_view_64) == result::kOk;
}

bool WinMachineFacts::IsWindows8OrLater() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
  return IsWindows8Version(version.dwMajorVersion, version.dwMinorVersion);
}

bool WinMachineFacts::IsInstalled(const std::wstring& productCode) {
  int state = kProductStateOther;
  return Succeeded(QueryProductState(productCode, state)) && state == kProductInstalled;
}

Result WinMachineFacts::ListProductsByUpgradeCode(const std::wstring& upgradeCode,
                                                  std::vector<std::wstring>& products) {
  return ::ListProductsByUpgradeCode(upgradeCode, products);
}

bool ReadKomodiaService(std::wstring& name) noexcept {
  try {
    return Succeeded(read_registry_string(registry_root_classes_root,
                                          L"AppID\\{9DC8FA51-B596-4f77-802C-5B295919C205}", L"LocalService", name,
                                          registry_view_default));
  } catch (...) {
    TraceSwallowed("ReadKomodiaService");
    return false;
  }
}

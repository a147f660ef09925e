#include "app/check_steps_win.h"

#include "app/machine_facts_win.h"
#include "app/pre_install_checks.h"
#include "build_settings.h"

bool CheckSteps::FindConflictingProduct(std::wstring& product, std::wstring& system) {
  WinMachineFacts facts;
  return ::FindConflictingProduct(facts, product, system);
}

bool CheckSteps::IsProductInstalled() {
  WinMachineFacts facts;
  return ::IsProductInstalled(facts, settings::kUpgradeCode);
}

bool CheckSteps::ReadKomodiaService(std::wstring& serviceName) { return ::ReadKomodiaService(serviceName); }

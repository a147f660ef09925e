#include "app/pre_install_checks.h"

const wchar_t kPandaProductCode[] = L"{2566F8A0-CDEA-48CE-8AA6-F40728CCC4EE}";

const Windows8Conflict kWindows8Conflicts[] = {
    {L"{2D270A67-B7CD-4281-B2FE-60DF18D19B8E}", L"Kaspersky PURE"},
    {L"{B9D80BD8-C6F4-467C-9717-0ABA9684DA29}", L"AVG"},
    {L"{5D412B61-F3A7-42C6-9C07-29BBD3D442B1}", L"AVG"},
    {nullptr, nullptr},
};

namespace {

bool Found(std::wstring& product, std::wstring& system, const wchar_t* productName, const wchar_t* systemName) {
  product = productName;
  system = systemName;
  return true;
}

}  // namespace

bool FindConflictingProduct(MachineFacts& facts, std::wstring& product, std::wstring& system) {
  if (facts.IsBullGuardInstalled()) return Found(product, system, L"BullGuard", L"Windows");
  if (facts.IsInstalled(kPandaProductCode)) return Found(product, system, L"Panda Security", L"Windows");
  for (const Windows8Conflict* row = kWindows8Conflicts; row->productCode != nullptr; ++row) {
    // Asked again for every row, as cheap as it is.
    if (facts.IsWindows8OrLater() && facts.IsInstalled(row->productCode))
      return Found(product, system, row->productName, L"Windows 8");
  }
  return false;
}

bool IsProductInstalled(MachineFacts& facts, const std::wstring& upgradeCode) {
  std::vector<std::wstring> products;
  if (Failed(facts.ListProductsByUpgradeCode(upgradeCode, products))) return false;
  for (const std::wstring& code : products) {
    if (facts.IsInstalled(code)) return true;
  }
  return false;
}

bool IsWindows8Version(std::uint32_t major, std::uint32_t minor) { return major > 6 || (major == 6 && minor >= 2); }

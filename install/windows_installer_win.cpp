#include "platform/windows_win.h"
#include <msi.h>

#include "install/dynamic_library_win.h"
#include "install/windows_installer.h"

namespace {

constexpr DWORD kProductCodeChars = 39;

}  // namespace

Result QueryProductState(const std::wstring& productCode, int& state) {
  state = kProductStateOther;
  return GuardedResult([&]() -> Result {
    DynamicLibrary msi;
    msi.Load(L"msi.dll");
    auto query = msi.Symbol<decltype(&::MsiQueryProductStateW)>("MsiQueryProductStateW");
    if (query == nullptr) return result::kMissingFunction;
    state = ProductStateOf(query(productCode.c_str()));
    return result::kOk;
  });
}

Result ListProductsByUpgradeCode(const std::wstring& upgradeCode,
                                 std::vector<std::wstring>& products) {
  return GuardedResult([&]() -> Result {
    OutputDebugStringW(L"ListProductsByUpgradeCode -- Begin\n");
    DynamicLibrary msi;
    msi.Load(L"msi.dll");
    auto enumerate = msi.Symbol<decltype(&::MsiEnumRelatedProductsW)>("MsiEnumRelatedProductsW");
    if (enumerate == nullptr) return result::kMissingFunction;
    for (DWORD index = 0;; ++index) {
      wchar_t code[kProductCodeChars] = {};
      const UINT answer = enumerate(upgradeCode.c_str(), 0, index, code);
      if (answer != ERROR_SUCCESS) {
        const EnumEnd end = EnumEndOf(answer);
        OutputDebugStringW(end.trace);
        return end.result;
      }
      OutputDebugStringW(L"ListProductsByUpgradeCode -- Found:\n");
      OutputDebugStringW(code);
      OutputDebugStringW(L"\n");
      products.push_back(code);
    }
  });
}

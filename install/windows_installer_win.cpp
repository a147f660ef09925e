#include <windows.h>

#include "install/dynamic_library_win.h"
#include "install/windows_installer.h"

namespace {

using QueryProductStateFn = int(WINAPI*)(const wchar_t*);
using EnumRelatedProductsFn = UINT(WINAPI*)(const wchar_t*, DWORD, DWORD, wchar_t*);

constexpr DWORD kProductCodeChars = 39;

template <class Fn>
Fn Symbol(const DynamicLibrary& library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(library.GetSymbol(name)));
}

}  // namespace

Result QueryProductState(const std::wstring& productCode, int& state) {
  state = kProductStateOther;
  return GuardedResult([&]() -> Result {
    DynamicLibrary msi;
    msi.Load(L"msi.dll");
    auto query = Symbol<QueryProductStateFn>(msi, "MsiQueryProductStateW");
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
    auto enumerate = Symbol<EnumRelatedProductsFn>(msi, "MsiEnumRelatedProductsW");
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

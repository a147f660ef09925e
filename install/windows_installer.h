// Queries of the Windows Installer database, through msi.dll loaded from the
// system folder for each query and freed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// Product state as the installer reports it.
enum ProductState : int {
  kProductNotInstalled = 0,
  kProductInstalled = 1,
  kProductStateOther = 2,  // any other state, or not known
};

// The product state for an INSTALLSTATE value of MsiQueryProductStateW.
int ProductStateOf(int installState);

// The result, and the trace line, for a return value of
// MsiEnumRelatedProductsW that ends the listing (anything but 0).
struct EnumEnd {
  Result result;
  const wchar_t* trace;
};
EnumEnd EnumEndOf(std::uint32_t code);

// state receives a ProductState (kProductStateOther unless the query ran).
// 0, kMissingFunction (msi.dll or its export missing), kUnexpectedException.
Result QueryProductState(const std::wstring& productCode, int& state);

// Appends the product codes related to the upgrade code; codes found before
// an error stay. 0, kFailed (corrupt database), kOutOfMemory,
// kInvalidDbParameter, kInstallerDbError, kMissingFunction,
// kUnexpectedException.
Result ListProductsByUpgradeCode(const std::wstring& upgradeCode,
                                 std::vector<std::wstring>& products);

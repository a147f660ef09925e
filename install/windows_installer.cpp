#include "install/windows_installer.h"

namespace {
// INSTALLSTATE values of the Windows Installer.
constexpr int kStateUnknown = -1;
constexpr int kStateAdvertised = 1;
constexpr int kStateAbsent = 2;
constexpr int kStateDefault = 5;
}  // namespace

int ProductStateOf(int installState) {
  switch (installState) {
    case kStateDefault:
      return kProductInstalled;
    case kStateAdvertised:
    case kStateAbsent:
    case kStateUnknown:
      return kProductNotInstalled;
    default:
      return kProductStateOther;
  }
}

EnumEnd EnumEndOf(std::uint32_t code) {
  switch (code) {
    case 259:  // ERROR_NO_MORE_ITEMS
      return {result::kOk, L"ListProductsByUpgradeCode -- End\n"};
    case 8:  // ERROR_NOT_ENOUGH_MEMORY
      return {result::kOutOfMemory, L"ListProductsByUpgradeCode -- Not enough memory\n"};
    case 87:  // ERROR_INVALID_PARAMETER
      return {result::kInvalidDbParameter, L"ListProductsByUpgradeCode -- Invalid parameter\n"};
    case 1610:  // ERROR_BAD_CONFIGURATION
      return {result::kFailed, L"ListProductsByUpgradeCode -- MSI database corrupted!\n"};
    default:
      return {result::kInstallerDbError, L"ListProductsByUpgradeCode -- Unknown error\n"};
  }
}

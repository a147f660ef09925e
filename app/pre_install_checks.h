// The questions asked about the machine before anything is shown: is a
// security product installed that the product is known not to work with, and
// is the product itself installed already. The decisions are here; the
// machine's answers come through MachineFacts, so that every order and rule
// can be checked on its own. Every failure inside an answer counts as "not
// present".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

class MachineFacts {
 public:
  virtual ~MachineFacts() = default;
  virtual bool IsBullGuardInstalled() = 0;
  virtual bool IsWindows8OrLater() = 0;
  // The installer reported the product installed (INSTALLSTATE_DEFAULT).
  virtual bool IsInstalled(const std::wstring& productCode) = 0;
  virtual Result ListProductsByUpgradeCode(const std::wstring& upgradeCode,
                                           std::vector<std::wstring>& products) = 0;
};

// A product that conflicts on Windows 8 or later only. The table ends with a
// row whose product code is null; a new such product is a new row.
struct Windows8Conflict {
  const wchar_t* productCode;
  const wchar_t* productName;
};
extern const Windows8Conflict kWindows8Conflicts[];
extern const wchar_t kPandaProductCode[];

// True when a conflicting product was found; product and system then hold the
// names the conflict dialog shows. The first match wins: BullGuard, Panda,
// then the rows of kWindows8Conflicts.
bool FindConflictingProduct(MachineFacts& facts, std::wstring& product, std::wstring& system);
// A product related to the upgrade code is installed.
bool IsProductInstalled(MachineFacts& facts, const std::wstring& upgradeCode);
// Windows 8 reports 6.2; later versions more.
bool IsWindows8Version(std::uint32_t major, std::uint32_t minor);

// The pre-install checks against the real registry, the reported Windows
// version and products really installed by Wine's msiexec. tests/wine/checks.sh
// installs the products and switches the version between runs of the stages:
//   Stage.*       one per state of the machine, chosen with --gtest_filter
//   Registry.*    make and remove their own keys
//   MORVINTA_RELATED_UPGRADE  upgrade code of an installed test product
#include <gtest/gtest.h>
#include "platform/windows_win.h"

#include <string>

#include "app/machine_facts_win.h"
#include "app/pre_install_checks.h"
#include "tests/support/test_registry_key.h"

namespace {

const wchar_t kBullGuardKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BullGuard";
const wchar_t kKomodiaKey[] = L"AppID\\{9DC8FA51-B596-4f77-802C-5B295919C205}";

std::wstring Env(const wchar_t* name) {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(name, value, 256);
  return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

struct Conflict {
  bool found = false;
  std::wstring product, system;
};

Conflict FindConflict() {
  WinMachineFacts facts;
  Conflict conflict;
  conflict.found = FindConflictingProduct(facts, conflict.product, conflict.system);
  return conflict;
}

// Removes the BullGuard entry from both views before and after each case.
class BullGuardEntry {
 public:
  BullGuardEntry() { Remove(); }
  ~BullGuardEntry() { Remove(); }
  static void Remove() {
    DeleteTree(HKEY_LOCAL_MACHINE, kBullGuardKey, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, kBullGuardKey, KEY_WOW64_32KEY);
  }
};

TEST(Registry, BullGuardCountsWithAReadablePublisherInThe64BitView) {
  const struct {
    const char* label;
    REGSAM view;
    bool withPublisher;
    std::size_t publisherLength;
    bool conflict;
  } cases[] = {
      {"an empty Publisher", KEY_WOW64_64KEY, true, 0, true},
      {"a Publisher of 127 characters", KEY_WOW64_64KEY, true, 127, true},
      {"a Publisher of 128 characters cannot be read", KEY_WOW64_64KEY, true, 128, false},
      {"the key without Publisher", KEY_WOW64_64KEY, false, 0, false},
      {"the entry in the 32-bit view only", KEY_WOW64_32KEY, true, 5, false},
  };
  for (const auto& c : cases) {
    BullGuardEntry clean;
    RawKey key(HKEY_LOCAL_MACHINE, kBullGuardKey, c.view);
    ASSERT_TRUE(key.ok()) << c.label;
    if (c.withPublisher) {
      ASSERT_TRUE(key.SetText(L"Publisher", std::wstring(c.publisherLength, L'p'))) << c.label;
    }
    WinMachineFacts facts;
    EXPECT_EQ(c.conflict, facts.IsBullGuardInstalled()) << c.label;
    const Conflict conflict = FindConflict();
    EXPECT_EQ(c.conflict, conflict.found) << c.label;
    if (c.conflict) {
      EXPECT_EQ(L"BullGuard", conflict.product);
      EXPECT_EQ(L"Windows", conflict.system);
    }
  }
}

TEST(Registry, KomodiaServiceNameFromItsApplicationEntry) {
  DeleteTree(HKEY_CLASSES_ROOT, kKomodiaKey);
  std::wstring name = L"untouched";
  EXPECT_FALSE(ReadKomodiaService(name));
  {
    RawKey key(HKEY_CLASSES_ROOT, kKomodiaKey);
    ASSERT_TRUE(key.ok());
    EXPECT_FALSE(ReadKomodiaService(name)) << "the entry without LocalService";
    ASSERT_TRUE(key.SetText(L"LocalService", L"KomodiaRedirector"));
  }
  EXPECT_TRUE(ReadKomodiaService(name));
  EXPECT_EQ(L"KomodiaRedirector", name);
  DeleteTree(HKEY_CLASSES_ROOT, kKomodiaKey);
}

TEST(Stage, NothingConflictsAndAnUnknownUpgradeCodeIsNotInstalled) {
  EXPECT_FALSE(FindConflict().found);
  WinMachineFacts facts;
  EXPECT_FALSE(IsProductInstalled(facts, L"{0D3A41C2-6E8B-4F17-9C25-3B7E1A90D4F6}"));
}

TEST(Stage, KasperskyBeforeWindows8IsNoConflict) {
  WinMachineFacts facts;
  EXPECT_FALSE(facts.IsWindows8OrLater());
  EXPECT_TRUE(facts.IsInstalled(L"{2D270A67-B7CD-4281-B2FE-60DF18D19B8E}"));
  EXPECT_FALSE(FindConflict().found);
  EXPECT_TRUE(IsProductInstalled(facts, Env(L"MORVINTA_RELATED_UPGRADE"))) << "found by its upgrade code";
}

TEST(Stage, KasperskyOnWindows8Conflicts) {
  WinMachineFacts facts;
  EXPECT_TRUE(facts.IsWindows8OrLater());
  const Conflict conflict = FindConflict();
  EXPECT_TRUE(conflict.found);
  EXPECT_EQ(L"Kaspersky PURE", conflict.product);
  EXPECT_EQ(L"Windows 8", conflict.system);
}

TEST(Stage, PandaConflictsOnAnyWindows) {
  const Conflict conflict = FindConflict();
  EXPECT_TRUE(conflict.found);
  EXPECT_EQ(L"Panda Security", conflict.product);
  EXPECT_EQ(L"Windows", conflict.system);
}

}  // namespace

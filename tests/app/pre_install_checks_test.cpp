#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/pre_install_checks.h"

namespace {

const std::wstring kKaspersky = L"{2D270A67-B7CD-4281-B2FE-60DF18D19B8E}";
const std::wstring kAvgFirst = L"{B9D80BD8-C6F4-467C-9717-0ABA9684DA29}";
const std::wstring kAvgSecond = L"{5D412B61-F3A7-42C6-9C07-29BBD3D442B1}";

struct FakeFacts : MachineFacts {
  bool bullGuard = false;
  bool windows8 = false;
  std::set<std::wstring> installed;
  Result listResult = 0;
  std::vector<std::wstring> related;
  int versionQuestions = 0;
  std::vector<std::wstring> asked;

  bool IsBullGuardInstalled() override { return bullGuard; }
  bool IsWindows8OrLater() override {
    ++versionQuestions;
    return windows8;
  }
  bool IsInstalled(const std::wstring& code) override {
    asked.push_back(code);
    return installed.count(code) > 0;
  }
  Result ListProductsByUpgradeCode(const std::wstring&, std::vector<std::wstring>& products) override {
    products.insert(products.end(), related.begin(), related.end());
    return listResult;
  }
};

TEST(FindConflictingProduct, FirstMatchInOrderWithItsNames) {
  const struct {
    const char* label;
    bool bullGuard, windows8;
    std::set<std::wstring> installed;
    bool found;
    std::wstring product, system;
  } cases[] = {
      {"nothing installed", false, true, {}, false, L"", L""},
      {"BullGuard before Panda", true, false, {kPandaProductCode}, true, L"BullGuard", L"Windows"},
      {"Panda on any Windows", false, false, {kPandaProductCode}, true, L"Panda Security", L"Windows"},
      {"Panda before the Windows 8 rows", false, true, {kPandaProductCode, kKaspersky}, true, L"Panda Security",
       L"Windows"},
      {"Kaspersky PURE on Windows 7 is no conflict", false, false, {kKaspersky}, false, L"", L""},
      {"Kaspersky PURE on Windows 8", false, true, {kKaspersky}, true, L"Kaspersky PURE", L"Windows 8"},
      {"Kaspersky before AVG", false, true, {kAvgFirst, kKaspersky}, true, L"Kaspersky PURE", L"Windows 8"},
      {"AVG by its first code", false, true, {kAvgFirst}, true, L"AVG", L"Windows 8"},
      {"AVG by its second code", false, true, {kAvgSecond}, true, L"AVG", L"Windows 8"},
      {"AVG on Windows 7 is no conflict", false, false, {kAvgSecond}, false, L"", L""},
  };
  for (const auto& c : cases) {
    FakeFacts facts;
    facts.bullGuard = c.bullGuard;
    facts.windows8 = c.windows8;
    facts.installed = c.installed;
    std::wstring product, system;
    EXPECT_EQ(c.found, FindConflictingProduct(facts, product, system)) << c.label;
    EXPECT_EQ(c.product, product) << c.label;
    EXPECT_EQ(c.system, system) << c.label;
  }
}

TEST(FindConflictingProduct, AsksTheVersionForEveryRowUntilTheClosingRow) {
  FakeFacts facts;
  facts.windows8 = true;
  std::wstring product, system;
  EXPECT_FALSE(FindConflictingProduct(facts, product, system));
  EXPECT_EQ(3, facts.versionQuestions);
  EXPECT_EQ((std::vector<std::wstring>{kPandaProductCode, kKaspersky, kAvgFirst, kAvgSecond}), facts.asked);

  FakeFacts windows7;
  EXPECT_FALSE(FindConflictingProduct(windows7, product, system));
  EXPECT_EQ(3, windows7.versionQuestions);
  EXPECT_EQ(std::vector<std::wstring>{kPandaProductCode}, windows7.asked);  // no Windows 8 row is queried
}

TEST(IsProductInstalled, AnyRelatedProductInstalledInListOrder) {
  const struct {
    const char* label;
    Result listResult;
    std::vector<std::wstring> related;
    std::set<std::wstring> installed;
    bool expected;
    std::size_t asked;
  } cases[] = {
      {"nothing related", 0, {}, {}, false, 0},
      {"only the second of two installed", 0, {L"{A}", L"{B}"}, {L"{B}"}, true, 2},
      {"the first installed: the rest not asked", 0, {L"{A}", L"{B}"}, {L"{A}"}, true, 1},
      {"related but none installed (advertised, broken)", 0, {L"{A}", L"{B}"}, {}, false, 2},
      {"a failed listing counts as not installed", static_cast<Result>(0x80000007u), {L"{A}"}, {L"{A}"}, false, 0},
  };
  for (const auto& c : cases) {
    FakeFacts facts;
    facts.listResult = c.listResult;
    facts.related = c.related;
    facts.installed = c.installed;
    EXPECT_EQ(c.expected, IsProductInstalled(facts, L"{UPGRADE}")) << c.label;
    EXPECT_EQ(c.asked, facts.asked.size()) << c.label;
  }
}

TEST(IsWindows8Version, SixTwoAndLater) {
  const struct {
    std::uint32_t major, minor;
    bool expected;
  } cases[] = {{5, 1, false}, {6, 0, false}, {6, 1, false}, {6, 2, true}, {6, 3, true}, {7, 0, true}, {10, 0, true}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, IsWindows8Version(c.major, c.minor)) << c.major << "." << c.minor;
}

}  // namespace

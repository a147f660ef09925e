// The identity values against the real registry of the Wine prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "telemetry/ping/campaign.h"
#include "telemetry/ping/identity.h"
#include "tests/support/test_registry_key.h"

namespace {

const wchar_t kProductKey[] = L"Software\\Morvinta";
const wchar_t kInstallerKey[] = L"SOFTWARE\\MorvintaInstaller";

// The raw bytes of a value, two per character, with the terminating null only on request: "z"
// gives 4 bytes with it and 2 without. This lets a test store text that lacks its terminator.
std::vector<BYTE> Units(const std::wstring& text, bool terminated) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + (terminated ? 1 : 0)) * 2);
}

// Checks the form 4-4-4-12 in lower-case hexadecimal, 24 digits and 3 dashes. Position 5 must be
// '4' and position 10 one of "89ab"; the other digits are free.
bool HasIdLayout(const std::wstring& id) {
  if (id.size() != 27) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const wchar_t c = id[i];
    if (i == 4 || i == 9 || i == 14) {
      if (c != L'-') return false;
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
      return false;
    }
  }
  return id[5] == L'4' && std::wstring(L"89ab").find(id[10]) != std::wstring::npos;
}

// Reads the value itself, apart from EnsureInstallationId, so that a test can tell an identifier
// that was stored from one that was merely returned.
std::wstring StoredId() {
  std::wstring text;
  read_registry_string(registry_root_local_machine, kProductKey, L"iid", text, registry_view_default);
  return text;
}

std::wstring InstallerValue(const wchar_t* name) {
  std::wstring text;
  read_registry_string(registry_root_local_machine, kInstallerKey, name, text, registry_view_default);
  return text;
}

// Empties both keys before each test, in case an earlier run was cut short, and again after it.
// Whole trees under HKEY_LOCAL_MACHINE are deleted, so run this only where they may be lost. What
// the process itself holds, such as the campaign code and the visitor record, is not reset here.
class IdentityWinTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    DeleteTree(HKEY_LOCAL_MACHINE, kInstallerKey);
  }
};

}  // namespace

TEST_F(IdentityWinTest, AMissingIdentifierIsMadeStoredAndKept) {
  const std::wstring id = EnsureInstallationId();
  EXPECT_TRUE(HasIdLayout(id)) << id;
  EXPECT_EQ(id, StoredId());
  // The second call must find the stored identifier instead of making another.
  EXPECT_EQ(id, EnsureInstallationId());
}

// The limit is 64 bytes with the terminator counted if there is one: 31 characters and a null are
// 62 + 2 = 64, and 32 without a null are 64 too, while 32 with one are 66 and do not fit.
TEST_F(IdentityWinTest, StoredIdentifiersAreUsedWhenTheyFitThe64ByteRead) {
  const std::wstring c31(31, L'q'), c32(32, L'q');
  const struct {
    const char* label;
    std::vector<BYTE> data;
    bool kept;
    std::wstring id;
  } cases[] = {
      {"any form is used", Units(L"not-a-guid", true), true, L"not-a-guid"},
      {"one character", Units(L"z", true), true, L"z"},
      {"31 characters and terminator: 64 bytes", Units(c31, true), true, c31},
      {"32 characters without terminator: 64 bytes", Units(c32, false), true, c32},
      {"32 characters and terminator: too long", Units(c32, true), false, L""},
      {"terminator only", Units(L"", true), false, L""},
      {"without terminator keeps every character", Units(L"abcd", false), true, L"abcd"},
  };
  // The cases share one key without cleaning in between; each overwrites the value left by the one
  // before.
  for (const auto& c : cases) {
    {
      RawKey key(HKEY_LOCAL_MACHINE, kProductKey);
      ASSERT_TRUE(key.Set(L"iid", REG_SZ, c.data)) << c.label;
    }
    const std::wstring id = EnsureInstallationId();
    if (c.kept) {
      EXPECT_EQ(c.id, id) << c.label;
    } else {
      EXPECT_TRUE(HasIdLayout(id)) << c.label << ": " << id;
      // An unusable value is replaced in the registry, not just passed over.
      EXPECT_EQ(id, StoredId()) << c.label << ": overwritten";
    }
  }
}

TEST_F(IdentityWinTest, GeneratedIdentifiersDiffer) {
  std::set<std::wstring> ids;
  for (int i = 0; i < 20; ++i) {
    const std::wstring id = GenerateInstallationId();
    EXPECT_TRUE(HasIdLayout(id)) << id;
    ids.insert(id);
  }
  // Asks only that the twenty are not all alike, so a single repeat does not fail the test.
  EXPECT_GT(ids.size(), 1u);
}

TEST_F(IdentityWinTest, VisitorValuesComeFromTheRegistryOrAreReplacedTogether) {
  // The expected visitor and time count only where replaced is false; new values are checked by
  // range instead.
  const struct {
    const char* label;
    const wchar_t* timestamp;  // null: value missing
    const wchar_t* visitorId;
    bool replaced;
    std::int32_t visitor, time;
  } cases[] = {
      {"both stored", L"1400000000", L"1500000000", false, 1500000000, 1400000000},
      {"digits then letters", L"1400000000", L"12abc", false, 12, 1400000000},
      {"letters only give 0 and stay", L"1400000000", L"abc", false, 0, 1400000000},
      {"Timestamp missing", nullptr, L"1500000000", true, 0, 0},
      {"VisitorId missing", L"1400000000", nullptr, true, 0, 0},
  };
  for (const auto& c : cases) {
    // A null in the table must mean a missing value, so what the previous case stored or wrote has
    // to go first.
    DeleteTree(HKEY_LOCAL_MACHINE, kInstallerKey);
    {
      RawKey key(HKEY_LOCAL_MACHINE, kInstallerKey);
      if (c.timestamp) {
        ASSERT_TRUE(key.SetText(L"Timestamp", c.timestamp));
      }
      if (c.visitorId) {
        ASSERT_TRUE(key.SetText(L"VisitorId", c.visitorId));
      }
    }
    // Taken before the call as the lower bound of a new first visit time; the upper bound allows
    // five seconds for a slow run.
    const std::int32_t before = static_cast<std::int32_t>(time(nullptr));
    const VisitorRecord record = LoadVisitorRecord(MachineVisitorStore());
    EXPECT_EQ(133443086, record.domainHash) << c.label;
    if (!c.replaced) {
      EXPECT_EQ(c.visitor, record.visitorId) << c.label;
      EXPECT_EQ(c.time, record.firstVisitTime) << c.label;
      // The stored text must still be "12abc", not the 12 that was parsed from it.
      EXPECT_EQ(c.visitorId, InstallerValue(L"VisitorId")) << c.label << ": not rewritten";
      continue;
    }
    EXPECT_GE(record.visitorId, 1000000000) << c.label;
    EXPECT_LE(record.visitorId, 2147483646) << c.label;
    EXPECT_GE(record.firstVisitTime, before) << c.label;
    EXPECT_LE(record.firstVisitTime, before + 5) << c.label;
    EXPECT_EQ(std::to_wstring(record.visitorId), InstallerValue(L"VisitorId")) << c.label;
    // Both values are checked in the registry although just one was missing, since they are
    // replaced as a pair.
    EXPECT_EQ(std::to_wstring(record.firstVisitTime), InstallerValue(L"Timestamp")) << c.label;
  }
}

// The one test of this program that makes the process's record.
TEST_F(IdentityWinTest, ConcurrentFirstCallersShareOneRecord) {
  {
    RawKey key(HKEY_LOCAL_MACHINE, kInstallerKey);
    ASSERT_TRUE(key.SetText(L"Timestamp", L"1400000000"));
    ASSERT_TRUE(key.SetText(L"VisitorId", L"1500000000"));
  }
  // Holds the threads back until all eight exist, so that their first calls come close together.
  std::atomic<bool> go{false};
  std::vector<const VisitorRecord*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&go, &slot] {
      while (!go) std::this_thread::yield();
      // slot refers to this thread's own element of seen, which is not resized while the threads
      // run.
      slot = &GetVisitorRecord();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (const VisitorRecord* record : seen) {
    // Compares addresses: the callers must share one object, not hold equal copies.
    ASSERT_EQ(seen[0], record);
    EXPECT_EQ(1500000000, record->visitorId);
    EXPECT_EQ(1400000000, record->firstVisitTime);
  }
  // Never re-read during the run.
  {
    RawKey key(HKEY_LOCAL_MACHINE, kInstallerKey);
    ASSERT_TRUE(key.SetText(L"VisitorId", L"1600000000"));
  }
  // The record keeps 1500000000 although the registry now says 1600000000.
  EXPECT_EQ(1500000000, GetVisitorRecord().visitorId);
}

TEST_F(IdentityWinTest, TheMachineIdIsReadAfreshAndEmptyWhenMissing) {
  EXPECT_EQ("", ReadMachineId());
  {
    // Registry key names ignore case, so this is the key in kProductKey and Clean() removes it.
    RawKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvinta");
    ASSERT_TRUE(key.SetText(L"MID", L"M-42"));
  }
  // The value shows up within the same process, so the empty answer before it was not kept.
  EXPECT_EQ("M-42", ReadMachineId());
}

TEST_F(IdentityWinTest, AnEmptyCampaignIsFilledFromTheStoredOneOnceItReads) {
  // Drops any code that the process still holds from before.
  SetChosenCampaign("");
  EXPECT_EQ("", CampaignCodeForPing());  // nothing stored: nothing kept
  {
    RawKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvinta");
    ASSERT_TRUE(key.SetText(L"CampaignCode", L"STORED7"));
  }
  EXPECT_EQ("STORED7", CampaignCodeForPing());
  {
    RawKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvinta");
    ASSERT_TRUE(key.SetText(L"CampaignCode", L"LATER"));
  }
  // The registry now says LATER, but a filled copy is not read again.
  EXPECT_EQ("STORED7", CampaignCodeForPing());  // kept once filled
  SetChosenCampaign("STAMPED");
  // A code that is set takes the place of the filled copy at once.
  EXPECT_EQ("STAMPED", CampaignCodeForPing());
}

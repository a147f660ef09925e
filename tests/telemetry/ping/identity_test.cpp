// The identity rules with given inputs: number parsing, the 64-byte read's
// answer, the identifier's layout and seed, and the visitor record's choice
// between stored and new values.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "telemetry/ping/identity.h"

// Neither spaces nor a sign are skipped, so " 12" and "-5" give 0. Larger numbers keep their low
// 32 bits: 4294967296 is 2 to the 32nd and gives 0, and 99999999999 gives 1215752191.
TEST(IdentityTest, ParseLeadingDigitsStopsAtTheFirstOtherCharacter) {
  const struct {
    const wchar_t* text;
    std::int32_t value;
  } cases[] = {
      {L"", 0},
      {L"abc", 0},
      {L"12abc", 12},
      {L" 12", 0},
      {L"-5", 0},
      {L"0012", 12},
      {L"1700000000", 1700000000},
      {L"2147483647", 2147483647},
      {L"2147483648", static_cast<std::int32_t>(0x80000000u)},  // wraps
      {L"4294967296", 0},
      {L"99999999999", static_cast<std::int32_t>(99999999999ull & 0xffffffffu)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, ParseLeadingDigits(c.text)) << c.text;
}

// The size counts bytes, two to a character. Two bytes or fewer are not found, even when they hold
// a whole character as in "one character alone". Above that, one null at the end is dropped, and
// an odd last byte adds no character.
TEST(IdentityTest, TheValueReadGivesTheIdentifierOrNotFound) {
  const std::uint16_t abc[] = {'a', 'b', 'c', 0};
  const std::uint16_t z[] = {'z', 0};
  const std::uint16_t nulls[] = {0, 0};
  const struct {
    const char* label;
    const std::uint16_t* units;
    std::uint32_t bytes;
    bool found;
    std::wstring id;
  } cases[] = {
      {"terminated", abc, 8, true, L"abc"},
      {"without terminator", abc, 6, true, L"abc"},
      {"one character and terminator", z, 4, true, L"z"},
      {"one character alone", z, 2, false, L""},
      {"two characters without terminator", abc, 4, true, L"ab"},
      {"terminator only", nulls, 2, false, L""},
      {"empty", nulls, 0, false, L""},
      {"two nulls: only the last one dropped", nulls, 4, true, std::wstring(1, L'\0')},
      {"odd byte count", abc, 7, true, L"abc"},
  };
  for (const auto& c : cases) {
    std::wstring id = L"untouched";
    EXPECT_EQ(c.found, InstallationIdFromValue(c.units, c.bytes, id)) << c.label;
    // The text is compared only when found; what a failed read leaves in id is not laid down here.
    if (c.found) {
      EXPECT_EQ(c.id, id) << c.label;
    }
  }
}

// Each of the 27 positions takes the low four bits of its own draw, and then the fixed characters
// replace some of them: dashes at 4, 9 and 14, '4' at 5 and the choice from "89ab" at 10. So draws
// 4, 5, 9, 10 and 14 do not show, yet they must still be made, or the later digits would shift.
TEST(IdentityTest, TheIdentifierTakesItsLayoutFrom28Draws) {
  int calls = 0;
  auto counting = [&] { return calls++; };
  // Draws 0..26 give the digits 0123456789abcdef0123456789a, draw 27 gives
  // "89ab"[27 & 3] = 'b'.
  EXPECT_EQ(L"0123-4678-bbcd-f0123456789a", InstallationIdFromDraws(counting));
  EXPECT_EQ(28, calls);

  auto high = [] { return 0x7fff; };  // only the low bits count
  EXPECT_EQ(L"ffff-4fff-bfff-ffffffffffff", InstallationIdFromDraws(high));
  auto zero = [] { return 0; };
  // With all draws 0 the '4' and the '8' remain, the latter being the first of "89ab".
  EXPECT_EQ(L"0000-4000-8000-000000000000", InstallationIdFromDraws(zero));
}

TEST(IdentityTest, TheSeedMixesOnWrapping32BitArithmetic) {
  IdSeedInputs in = {};
  in.threadId = 1;
  // The thread id is shifted by 8, 8, 4 and 4 bits in turn, 24 in all.
  EXPECT_EQ(1u << 24, InstallationIdSeed(in));
  in = {};
  in.threadId = 0x12345678;  // shifted out but for its low byte
  in.processId = 0x10;
  in.unixTime100ns = 0x20;
  in.outputAddress = 0x3;
  in.lastError = 0x4;
  in.tickCount = 1;
  in.fileTimeLow = 2;
  in.fileTimeHigh = 3;
  in.localAddress = 4;
  // Of 0x12345678 only the low byte 0x78 survives those 24 bits, so the expected value starts from
  // it.
  const std::uint32_t expected = ((((0x78u << 8) + 0x10u) << 8) + 0x20u);
  // The 10 is 1 + 2 + 3 + 4: tick count, both halves of the file time and the local address are
  // added unshifted.
  EXPECT_EQ(((((expected << 4) + 3u) << 4) + 4u) + 10u, InstallationIdSeed(in));
  in = {};
  in.tickCount = 0xffffffffu;
  in.fileTimeLow = 2;
  // 0xffffffff + 2 wraps round to 1.
  EXPECT_EQ(1u, InstallationIdSeed(in));
}

// The id is the random number modulo 1147483647, plus 1000000000. So 1147483646 gives the largest
// id, 2147483646, and 1147483647 starts again at the smallest. The result fits a signed 32-bit
// value and has ten digits.
TEST(IdentityTest, NewVisitorIdsStayWithinTheirRange) {
  const struct {
    std::uint32_t random;
    std::int32_t id;
  } cases[] = {
      {0u, 1000000000},
      {1147483646u, 2147483646},
      {1147483647u, 1000000000},
      {0xffffffffu, static_cast<std::int32_t>(0xffffffffu % 1147483647u + 1000000000u)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id, VisitorIdFromRandom(c.random)) << c.random;
  EXPECT_LE(VisitorIdFromRandom(0xffffffffu), 2147483646);
}

namespace {

// A registry of two values, with what was written in order.
struct FakeStore {
  std::map<std::wstring, std::wstring> values;
  std::vector<std::wstring> written;
  std::vector<std::wstring> asked;
  // The callbacks keep a pointer to this object, so it must outlive the store it returns.
  VisitorStore Store() {
    VisitorStore store;
    store.read = [this](const std::wstring& name, std::wstring& text) {
      asked.push_back(name);
      auto it = values.find(name);
      if (it == values.end()) return false;
      text = it->second;
      return true;
    };
    store.write = [this](const std::wstring& name, const std::wstring& text) {
      written.push_back(name + L"=" + text);
      values[name] = text;
    };
    // Gives the id 1000001234 whenever a new one is made.
    store.random = [] { return 1234u; };
    store.now = [] { return 1700000000; };
    return store;
  }
};

}  // namespace

// Timestamp is read first, and when it is missing VisitorId is not even asked for. If either is
// missing both are made anew, so an old id is never paired with a new time. Presence decides, not
// content: text without leading digits counts as a stored 0. The written lists also fix the order,
// VisitorId before Timestamp.
TEST(IdentityTest, StoredVisitorValuesAreUsedAndMissingOnesReplacedTogether) {
  const std::vector<std::wstring> none;
  const std::vector<std::wstring> fresh = {L"VisitorId=1000001234", L"Timestamp=1700000000"};
  const struct {
    const char* label;
    std::map<std::wstring, std::wstring> values;
    std::int32_t visitorId, firstVisitTime;
    std::vector<std::wstring> asked, written;
  } cases[] = {
      {"both stored", {{L"Timestamp", L"1400000000"}, {L"VisitorId", L"1500000000"}},
       1500000000, 1400000000, {L"Timestamp", L"VisitorId"}, none},
      {"letters after digits", {{L"Timestamp", L"7x"}, {L"VisitorId", L"12abc"}},
       12, 7, {L"Timestamp", L"VisitorId"}, none},
      {"letters only stay 0", {{L"Timestamp", L"x"}, {L"VisitorId", L"abc"}},
       0, 0, {L"Timestamp", L"VisitorId"}, none},
      {"a stored id out of range is used", {{L"Timestamp", L"1"}, {L"VisitorId", L"5"}},
       5, 1, {L"Timestamp", L"VisitorId"}, none},
      {"no Timestamp: VisitorId not asked, both made", {{L"VisitorId", L"1500000000"}},
       1000001234, 1700000000, {L"Timestamp"}, fresh},
      {"no VisitorId", {{L"Timestamp", L"1400000000"}},
       1000001234, 1700000000, {L"Timestamp", L"VisitorId"}, fresh},
      {"nothing stored", {}, 1000001234, 1700000000, {L"Timestamp"}, fresh},
  };
  for (const auto& c : cases) {
    FakeStore fake;
    fake.values = c.values;
    const VisitorRecord record = LoadVisitorRecord(fake.Store());
    // The same hash is expected in every case, as it does not depend on the store.
    EXPECT_EQ(133443086, record.domainHash) << c.label;
    EXPECT_EQ(c.visitorId, record.visitorId) << c.label;
    EXPECT_EQ(c.firstVisitTime, record.firstVisitTime) << c.label;
    EXPECT_EQ(c.asked, fake.asked) << c.label;
    EXPECT_EQ(c.written, fake.written) << c.label;
  }
}

TEST(IdentityTest, NegativeNewValuesAreWrittenSigned) {
  FakeStore fake;
  VisitorStore store = fake.Store();
  store.now = [] { return -2; };  // a C time past 2038, low 32 bits
  LoadVisitorRecord(store);
  // Element 1 is the Timestamp, since VisitorId is written first.
  EXPECT_EQ(L"Timestamp=-2", fake.written.at(1));
}

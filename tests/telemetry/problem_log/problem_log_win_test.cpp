// The problem log in the real common application-data folder of the Wine
// prefix, with other processes as the second writer or the lock's holder.
#include <gtest/gtest.h>

#include "platform/windows_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/folder_chain.h"
#include "telemetry/problem_log/health_lock.h"
#include "telemetry/problem_log/problem_log.h"
#include "tests/support/debug_output_capture.h"
#include "tests/support/test_child.h"
#include "tests/support/wait_until.h"

namespace {

std::string CommonAppData() {
  char base[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
  return base;
}

const std::string kRoot = CommonAppData() + "\\morvinta";
const std::string kHealth = kRoot + "\\health\\health.dat";
const std::string kLog = kRoot + "\\Logs\\problem.log";
const std::string kOldLog = kLog + ".1";
// A file of someone else's, outside the product's folder.
const std::string kElsewhere = CommonAppData() + "\\morvinta-test-elsewhere.txt";
constexpr size_t kMaxSize = 1048576;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveProductFolder() {
  for (const std::string& file : {kHealth, kLog, kOldLog, kElsewhere, kRoot + "\\Logs", kRoot}) {
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.c_str());
  }
  RemoveDirectoryA((kRoot + "\\health").c_str());
  RemoveDirectoryA((kRoot + "\\Logs").c_str());
  RemoveDirectoryA(kRoot.c_str());
}

bool Traced(const std::vector<std::string>& trace, const std::string& text) {
  for (const std::string& line : trace)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start != text.size()) lines.push_back("UNTERMINATED:" + text.substr(start));
  return lines;
}

// Filler lines of 1000 bytes with their CR LF, count of them.
std::string Filler(size_t bytes) {
  std::string line(998, 'F');
  line += "\r\n";
  std::string text;
  while (text.size() + line.size() <= bytes) text += line;
  text.append(bytes - text.size(), 'F');  // an unterminated rest is not wanted
  return text;
}

std::uint64_t HealthRecord() {
  const std::string bytes = Contents(kHealth);
  if (bytes.size() < 8) return 0;
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::wstring WriterProgram() { return TestProgramFolder() + L"\\morvinta_problem_log_writer.exe"; }

const std::regex kLineForm(R"(\d{4}-\d\d-\d\d_\d\d:\d\d:\d\d\.\d{3} 1 problem \[([0-9A-Z]{10})\] (.*))");

class ProblemLogTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveProductFolder(); }
  void TearDown() override { RemoveProductFolder(); }
};

}  // namespace

TEST_F(ProblemLogTest, TheProductFolderIsBelowTheCommonApplicationData) {
  std::string path;
  ASSERT_EQ(result::kOk, ProductDataPath("health.dat", "health", path));
  EXPECT_EQ(CommonAppData() + "/morvinta/health/health.dat", path);
  EXPECT_TRUE(Exists(kRoot + "\\health"));
  EXPECT_FALSE(Exists(kHealth));  // only the folders are made
}

TEST_F(ProblemLogTest, AFirstLineMakesTheFoldersTheHealthRecordAndTheLog) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const std::uint64_t start = Now();
  LogProblemEvent("B9R3W3RX8I", "Downloader: Unable to download MPK");
  const std::uint64_t end = Now();

  const std::vector<std::string> lines = Lines(Contents(kLog));
  ASSERT_EQ(1u, lines.size());
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0], parts, kLineForm)) << lines[0];
  EXPECT_EQ("B9R3W3RX8I", parts[1].str());
  EXPECT_EQ("Downloader: Unable to download MPK", parts[2].str());
  char year[5];
  snprintf(year, sizeof(year), "%04u", before.wYear);
  EXPECT_EQ(year, lines[0].substr(0, 4));  // local time
  const std::uint64_t record = HealthRecord();
  EXPECT_GE(record, start - start % 10000000);  // some file systems keep whole seconds
  EXPECT_LE(record, end);
}

TEST_F(ProblemLogTest, AZeroHealthRecordIsReplacedAndASetOneKept) {
  std::string path;
  ProductDataPath("health.dat", "health", path);
  const struct {
    const char* label;
    std::string bytes;
    bool replaced;
  } cases[] = {
      {"empty file", "", true},
      {"zero record", std::string(8, '\0'), true},
      {"short record", std::string("\x01\x02\x03", 3), true},
      {"set record", std::string("\x01\x00\x00\x00\x00\x00\x00\x00tail", 12), false},
  };
  for (const auto& c : cases) {
    Put(kHealth, c.bytes);
    const std::uint64_t start = Now();
    LogProblemEvent("B9R3W3RX8I", c.label);
    if (c.replaced) {
      EXPECT_GE(HealthRecord(), start - start % 10000000) << c.label;
    } else {
      EXPECT_EQ(c.bytes, Contents(kHealth)) << c.label;
    }
  }
}

TEST_F(ProblemLogTest, ALineThatReachesTheLimitRotatesTheLog) {
  std::string path;
  ProductDataPath("problem.log", "Logs", path);
  const std::string line = "Downloader: Unable to download MPK";
  const size_t lineBytes = 23 + 24 + line.size() + 2;  // time, " 1 problem [code] ", message, CR LF
  const struct {
    const char* label;
    size_t before;
    bool rotates;
  } cases[] = {
      {"one byte short after the line", kMaxSize - lineBytes - 1, false},
      {"exactly the limit after the line", kMaxSize - lineBytes, true},
      {"already past the limit", kMaxSize + 10, true},
  };
  for (const auto& c : cases) {
    const std::string filler = Filler(c.before);
    Put(kLog, filler);
    Put(kOldLog, "an older log\r\n");
    LogProblemEvent("B9R3W3RX8I", line);
    if (!c.rotates) {
      EXPECT_EQ(c.before + lineBytes, Contents(kLog).size()) << c.label;
      EXPECT_EQ("an older log\r\n", Contents(kOldLog).substr(0, 80)) << c.label;
      continue;
    }
    const std::string rotated = Contents(kOldLog);
    ASSERT_EQ(c.before + lineBytes, rotated.size()) << c.label << ": the line was written whole first";
    EXPECT_TRUE(filler == rotated.substr(0, c.before)) << c.label;
    EXPECT_EQ(0u, Contents(kLog).size()) << c.label << ": a new log was started";
    LogProblemEvent("A14574V9MX", "next");
    const std::vector<std::string> lines = Lines(Contents(kLog));
    ASSERT_EQ(1u, lines.size()) << c.label;
    EXPECT_TRUE(std::regex_match(lines[0], kLineForm)) << c.label << ": " << lines[0];
  }
}

TEST_F(ProblemLogTest, AWriterGivesUpAfterThreeAttemptsWhileAnotherProcessHoldsTheLock) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, L"MorvintaTestHealthHeld");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"MorvintaTestHealthRelease");
  {
    StartedProcess holder(WriterProgram(), L"hold");
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 30000));
    const DWORD start = GetTickCount();
    LogProblemEvent("B9R3W3RX8I", "dropped");
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 2900u);  // three attempts, each followed by a wait of 1 s
    EXPECT_LT(took, 6000u);
    EXPECT_FALSE(Exists(kLog));
    SetEvent(release);
    ASSERT_TRUE(WaitUntil([&] { return !holder.Running(); }, std::chrono::seconds(30)));
  }
  LogProblemEvent("B9R3W3RX8I", "written");
  EXPECT_EQ(1u, Lines(Contents(kLog)).size());
  CloseHandle(held);
  CloseHandle(release);
}

namespace {

// What an access list allows the SID: the masks of its allowing entries.
ACCESS_MASK Allowed(PACL dacl, PSID sid) {
  ACCESS_MASK granted = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    if (EqualSid(reinterpret_cast<PSID>(&ace->SidStart), sid)) granted |= ace->Mask;
  }
  return granted;
}

class WellKnownSid {
 public:
  explicit WellKnownSid(const char* text) { ConvertStringSidToSidA(text, &sid); }
  ~WellKnownSid() { LocalFree(sid); }
  WellKnownSid(const WellKnownSid&) = delete;
  WellKnownSid& operator=(const WellKnownSid&) = delete;
  PSID get() const { return sid; }

 private:
  PSID sid = nullptr;
};

constexpr ACCESS_MASK kOwnersRights = WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_ALL;

}  // namespace

TEST(HealthSecurityTest, EveryoneMayReadAndWriteButNotTakeOverTheFile) {
  UniqueLocalMemory descriptor = HealthSecurityDescriptor();
  ASSERT_TRUE(descriptor);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(nullptr, dacl) << "a null access list grants everything";
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the folder";
  const WellKnownSid everyone("S-1-1-0"), admins("S-1-5-32-544"), system("S-1-5-18");
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_WRITE), Allowed(dacl, everyone.get()));
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), Allowed(dacl, admins.get()));
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), Allowed(dacl, system.get()));
  EXPECT_EQ(3u, dacl->AceCount);
}

// Wine makes a file's access list up from its Unix permissions, so only the
// limits hold here; on Windows the list is the descriptor's above.
TEST_F(ProblemLogTest, TheLockFileGivesEveryoneNoOwnersRights) {
  LogProblemEvent("B9R3W3RX8I", "make health.dat");
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetNamedSecurityInfoA(kHealth.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor));
  UniqueLocalMemory owned(descriptor);
  ASSERT_NE(nullptr, dacl) << "a null access list grants everything";
  const WellKnownSid everyone("S-1-1-0");
  EXPECT_EQ(0u, Allowed(dacl, everyone.get()) & kOwnersRights);
}

// Two processes write at once while the log passes its limit: every line
// whole, one rotation, and each line that is missing belongs to a call that
// took the three failed attempts.
TEST_F(ProblemLogTest, TwoWritersTakeTurnsAcrossARotation) {
  const int kLines = 150;
  const size_t kMessage = 400;
  std::string path;
  ProductDataPath("problem.log", "Logs", path);
  const std::string filler = Filler(kMaxSize - 30000);  // about 70 lines short of the limit
  Put(kLog, filler);

  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"MorvintaTestWritersGo");
  std::map<std::string, std::map<int, DWORD>> calls;  // writer, seq: milliseconds
  {
    ScratchFolder scratch;
    const std::wstring outA = scratch.File(L"a.txt"), outB = scratch.File(L"b.txt");
    auto arguments = [&](const wchar_t* tag, const std::wstring& out) {
      return L"write " + std::wstring(tag) + L" " + std::to_wstring(kLines) + L" " +
             std::to_wstring(kMessage) + L" \"" + out + L"\"";
    };
    StartedProcess a(WriterProgram(), arguments(L"A", outA));
    StartedProcess b(WriterProgram(), arguments(L"B", outB));
    ASSERT_TRUE(a.Started() && b.Started());
    Sleep(500);  // both waiting for the start
    SetEvent(go);
    ASSERT_TRUE(WaitUntil([&] { return !a.Running() && !b.Running(); }, std::chrono::seconds(300)));
    for (const auto& [tag, out] : {std::make_pair(std::string("A"), outA), std::make_pair(std::string("B"), outB)}) {
      std::ifstream in(out.c_str());
      int seq;
      DWORD ms;
      while (in >> seq >> ms) calls[tag][seq] = ms;
      ASSERT_EQ(static_cast<size_t>(kLines), calls[tag].size()) << tag;
    }
  }
  CloseHandle(go);

  const std::string older = Contents(kOldLog), newer = Contents(kLog);
  ASSERT_GE(older.size(), kMaxSize);
  ASSERT_TRUE(filler == older.substr(0, filler.size())) << "rotated once: the filler is in problem.log.1";
  EXPECT_LT(newer.size(), kMaxSize);
  EXPECT_EQ(std::string::npos, newer.find("FFFF"));

  std::map<std::string, std::vector<int>> found;
  const std::regex message(R"(writer ([AB]) (\d+) x+)");
  for (const std::string& text : {older.substr(filler.size()), newer}) {
    for (const std::string& line : Lines(text)) {
      std::smatch parts, words;
      ASSERT_TRUE(std::regex_match(line, parts, kLineForm)) << "torn or mixed: " << line.substr(0, 80);
      const std::string body = parts[2].str();
      ASSERT_TRUE(std::regex_match(body, words, message)) << body.substr(0, 80);
      EXPECT_EQ(kMessage, body.size());
      found[words[1].str()].push_back(std::stoi(words[2].str()));
    }
  }
  for (const std::string tag : {"A", "B"}) {
    const std::vector<int>& seqs = found[tag];
    for (size_t i = 1; i < seqs.size(); ++i) ASSERT_LT(seqs[i - 1], seqs[i]) << tag << ": in order, once each";
    size_t next = 0;
    int dropped = 0;
    for (int seq = 0; seq < kLines; ++seq) {
      if (next < seqs.size() && seqs[next] == seq) {
        ++next;
        continue;
      }
      ++dropped;
      EXPECT_GE(calls[tag][seq], 2900u) << tag << " line " << seq << " is missing, yet its call did not wait three times";
    }
    std::printf("writer %s: %d of %d lines dropped after three attempts\n", tag.c_str(), dropped, kLines);
  }
}

namespace {

// Rights that let a holder put something of its own into a folder, take
// something out, or change who may.
constexpr ACCESS_MASK kFolderWriteRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_ALL |
    GENERIC_WRITE;

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "";
  std::string copy = text;
  LocalFree(text);
  return copy;
}

}  // namespace

TEST(ProductFolderSecurityTest, FoldersAreMadeForAdministratorsWithAProtectedList) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(ProductFolderSecurity(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  UniqueLocalMemory owned(descriptor);
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  ASSERT_NE(nullptr, owner) << "an explicit owner";
  EXPECT_EQ("S-1-5-32-544", SidText(owner));
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the common folder";
  const WellKnownSid admins("S-1-5-32-544"), system("S-1-5-18"), users("S-1-5-32-545");
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), Allowed(dacl, admins.get()));
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), Allowed(dacl, system.get()));
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), Allowed(dacl, users.get()))
      << "users read the log and reach health.dat, and add nothing";
  EXPECT_EQ(3u, dacl->AceCount);
}

// Wine keeps neither the owner nor the protection it is given: it makes both
// up from the Unix owner and permissions. What holds there: the folders pass
// the writer's own owner rule, and nobody but that owner, Administrators and
// SYSTEM may add to them, remove from them or change them.
TEST_F(ProblemLogTest, TheFoldersMadeAreOwnedAndWrittenOnlyByTheTrusted) {
  LogProblemEvent("B9R3W3RX8I", "make the folders");
  ASSERT_TRUE(Exists(kLog));
  PSID baseOwner = nullptr;
  PSECURITY_DESCRIPTOR baseDescriptor = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetNamedSecurityInfoA(CommonAppData().c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &baseOwner,
                                  nullptr, nullptr, nullptr, &baseDescriptor));
  UniqueLocalMemory ownedBase(baseDescriptor);
  const WellKnownSid admins("S-1-5-32-544"), system("S-1-5-18");
  for (const std::string& folder : {kRoot, kRoot + "\\health", kRoot + "\\Logs"}) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                                    nullptr, &descriptor));
    UniqueLocalMemory owned(descriptor);
    std::printf("%s: owner %s\n", folder.c_str(), SidText(owner).c_str());
    EXPECT_TRUE(IsTrustedOwner(SidText(owner), SidText(baseOwner))) << folder << ": " << SidText(owner);
    ASSERT_NE(nullptr, dacl) << folder << ": a null access list grants everything";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER* header = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
      const PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
      if (EqualSid(sid, owner) || EqualSid(sid, admins.get()) || EqualSid(sid, system.get())) continue;
      EXPECT_EQ(0u, ace->Mask & kFolderWriteRights) << folder << ": " << SidText(sid) << " may write";
    }
  }
}

// Wine makes hard links (it cannot make junctions): a name in the product's
// folders that is a second name of another file is not written through.
TEST_F(ProblemLogTest, AFileWithASecondNameElsewhereIsNotWritten) {
  const struct {
    const char* label;
    std::string name;
    std::string expected;
  } cases[] = {
      {"the log", kLog, "problem log: line dropped: file '" + CommonAppData() + "/morvinta/Logs/problem.log' is a file with more than one name"},
      {"the lock", kHealth, "problem log: line dropped: file '" + CommonAppData() + "/morvinta/health/health.dat' is a file with more than one name"},
  };
  const std::string theirs(16, '\0');  // a zero record would be stamped
  for (const auto& c : cases) {
    RemoveProductFolder();
    std::string path;
    ASSERT_EQ(result::kOk, ProductDataPath("x", "health", path));
    ASSERT_EQ(result::kOk, ProductDataPath("x", "Logs", path));
    Put(kElsewhere, theirs);
    ASSERT_TRUE(CreateHardLinkA(c.name.c_str(), kElsewhere.c_str(), nullptr)) << c.label;
    DebugOutputCapture capture;
    ASSERT_TRUE(capture.ok());
    LogProblemEvent("B9R3W3RX8I", "not for their file");
    const std::vector<std::string>& trace = capture.Finish();
    EXPECT_TRUE(theirs == Contents(kElsewhere)) << c.label << ": their file was changed";
    EXPECT_TRUE(Traced(trace, c.expected)) << c.label << (trace.empty() ? "" : ": " + trace.back());
  }
}

TEST_F(ProblemLogTest, AFileInAFolderPlaceDropsTheLineWithATrace) {
  const struct {
    std::string file, expected;
  } cases[] = {
      {kRoot, "problem log: line dropped: folder '" + CommonAppData() + "/morvinta' is not a folder"},
      {kRoot + "\\Logs", "problem log: line dropped: folder '" + CommonAppData() + "/morvinta/Logs' is not a folder"},
  };
  for (const auto& c : cases) {
    RemoveProductFolder();
    if (c.file != kRoot) {
      ASSERT_TRUE(CreateDirectoryA(kRoot.c_str(), nullptr));
    }
    Put(c.file, "a file");
    DebugOutputCapture capture;
    ASSERT_TRUE(capture.ok());
    LogProblemEvent("B9R3W3RX8I", "nowhere to go");
    const std::vector<std::string>& trace = capture.Finish();
    EXPECT_EQ("a file", Contents(c.file));
    EXPECT_TRUE(Traced(trace, c.expected)) << c.file << (trace.empty() ? "" : ": " + trace.back());
  }
}

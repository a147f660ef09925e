// The plain logic of the install subsystem: the installer's command line, the
// signer test, the product-state mapping and the names of processes.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "install/installer_command.h"
#include "install/processes.h"
#include "install/signature.h"
#include "install/windows_installer.h"

namespace {

struct CommandCase {
  const char* label;
  unsigned language;
  std::wstring log;
  bool repair, browsing, searches;
  std::string campaign;
  std::wstring expected;
};

TEST(InstallerCommandLine, PartsInOrder) {
  const std::wstring exe = L"C:\\Users\\a b\\AppData\\Local\\Temp\\Mtmp0000ABCD.tmp";
  const std::wstring pkg = L"C:\\Users\\a b\\AppData\\Local\\Temp\\Mtmp0000BEEF.tmp";
  const std::wstring head = L"\"" + exe + L"\" /exenoui /exelang ";
  const std::wstring mpk = L" EULA_ACCEPTED=1 MPK=\"" + pkg + L"\"";
  const CommandCase cases[] = {
      {"no log path, no /L*vx at all", 1033, L"", false, false, false, "MVWEB0000",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE=MVWEB0000"},
      {"log path quoted after the language", 3082, L"C:\\t\\msi log.txt", false, true, false, "C1",
       head + L"3082 /L*vx \"C:\\t\\msi log.txt\"" + mpk +
           L" INSTALL_TOOLBAR=1 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE=C1"},
      {"repair between package and toolbar", 1033, L"l.txt", true, false, true, "C2",
       head + L"1033 /L*vx \"l.txt\"" + mpk +
           L" REPAIR=ALL REINSTALLMODE=vamus INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=1 CAMPAIGN_CODE=C2"},
      {"repair without log", 3082, L"", true, true, true, "C3",
       head + L"3082" + mpk +
           L" REPAIR=ALL REINSTALLMODE=vamus INSTALL_TOOLBAR=1 INSTALL_SECURE_SEARCH=1 CAMPAIGN_CODE=C3"},
      {"campaign of every allowed character", 1033, L"", false, false, false, "AZaz09._-",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE=AZaz09._-"},
      // Unquoted, these would add properties and switches: the code is left out.
      {"campaign with a blank", 1033, L"", false, false, false, "AB CD",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE="},
      {"campaign adding a property and a log", 1033, L"", false, false, false, "X EVIL=1 /L*vx C:\\evil.log",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE="},
      {"campaign with a quote", 1033, L"", false, false, false, "A\"B",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE="},
      {"campaign with a byte above 0x7F", 1033, L"", false, false, false, "x\xe9y",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE="},
      {"empty campaign", 1033, L"", false, false, false, "",
       head + L"1033" + mpk + L" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE="},
  };
  for (const CommandCase& c : cases) {
    EXPECT_EQ(c.expected, BuildInstallerCommandLine(exe, c.language, c.log, pkg, c.repair, c.browsing,
                                                    c.searches, c.campaign))
        << c.label;
  }
}

TEST(AcceptedSigner, OneOfTheSubjectsAloneOrCounterSigned) {
  const std::wstring first = settings::kAcceptedSigners[0];
  const std::wstring second = settings::kAcceptedSigners[1];
  const struct {
    const char* label;
    std::wstring signer;
    bool accepted;
  } cases[] = {
      {"first subject", first, true},
      {"second subject", second, true},
      {"with a counter-signer", first + L" cs:CN=Some Time Stamping, O=Stamps, C=US", true},
      {"second with a counter-signer", second + L" cs:CN=TSA", true},
      {"after other text", L"CN=X, " + first, false},
      {"in other letter case", L"cn=morvinta test publisher, o=morvinta test, c=us", false},
      {"cut short", first.substr(0, first.size() - 1), false},
      {"one more attribute after the subject", first + L", OU=Elsewhere", false},
      {"more attributes, then a counter-signer", first + L", OU=Elsewhere cs:CN=TSA", false},
      {"longer last value", first + L"X", false},
      {"counter-signer mark without a blank", first + L"cs:CN=TSA", false},
      {"empty counter-signer part", first + L" cs:", true},
      {"another publisher", L"CN=Other Test Publisher, O=Other Test, C=US", false},
      {"empty", L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.accepted, IsAcceptedSigner(c.signer)) << c.label;
}

TEST(AcceptedSigner, EmptySubjectAcceptsNothing) {
  const wchar_t* subjects[] = {L"", L"CN=A"};
  EXPECT_FALSE(IsSubjectOrCounterSigned(L"CN=B", subjects, 2));
  EXPECT_FALSE(IsSubjectOrCounterSigned(L"", subjects, 2));
  EXPECT_TRUE(IsSubjectOrCounterSigned(L"CN=A", subjects, 2));
  EXPECT_FALSE(IsSubjectOrCounterSigned(L"CN=A, O=B", subjects, 2));
}

TEST(SignerText, CounterSignerPartAndTimestampLine) {
  EXPECT_EQ(L"CN=A, C=US", ComposeSignerText(L"CN=A, C=US", false, L"CN=T"));
  EXPECT_EQ(L"CN=A, C=US cs:CN=T", ComposeSignerText(L"CN=A, C=US", true, L"CN=T"));
  EXPECT_EQ("\nTimestamp Date = 05/03/2026 at 07:08:09\n", TimestampLine(5, 3, 2026, 7, 8, 9));
}

TEST(ProductState, InstallStatesMapToThree) {
  const struct {
    int installState;
    int state;
  } cases[] = {
      {5, kProductInstalled},    // default
      {1, kProductNotInstalled}, // advertised
      {2, kProductNotInstalled}, // absent
      {-1, kProductNotInstalled},// unknown
      {0, kProductStateOther},   // broken
      {3, kProductStateOther},   // local
      {4, kProductStateOther},   // source
      {-2, kProductStateOther},  // invalid argument
      {-3, kProductStateOther},  {6, kProductStateOther},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state, ProductStateOf(c.installState)) << c.installState;
}

TEST(ProcessNames, MsiexecInAnyCaseOnlyWhole) {
  const struct {
    std::wstring name;
    bool counts;
  } cases[] = {
      {L"msiexec.exe", true},      {L"MSIEXEC.EXE", true},      {L"MsiExec.Exe", true},
      {L"msiexec.exe2", false},    {L"xmsiexec.exe", false},    {L"msiexec", false},
      {L"msiexec.exe ", false},    {L"<unknown>", false},       {L"", false},
      {L"m\u0130siexec.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.counts, IsMsiexecName(c.name)) << c.counts;
}

TEST(ProcessNames, BaseNameAfterLastSeparator) {
  const struct {
    std::wstring path, base;
  } cases[] = {
      {L"C:\\windows\\system32\\msiexec.exe", L"msiexec.exe"},
      {L"\\Device\\HarddiskVolume1\\x\\a.exe", L"a.exe"},
      {L"/unix/like/b.exe", L"b.exe"},
      {L"plain.exe", L"plain.exe"},
      {L"C:\\dir\\", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.base, BaseNameOfPath(c.path));
}

}  // namespace

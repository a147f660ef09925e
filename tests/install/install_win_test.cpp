// The install subsystem against Wine's real msi.dll, process list and
// process launching. Needs no fixtures beyond the win32 build's own helper
// programs (morvinta_child.exe, and the planted msi.dll beside this program).
#include <gtest/gtest.h>
#include "platform/windows_win.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "install/dynamic_library_win.h"
#include "install/installer_command.h"
#include "install/installer_launch.h"
#include "install/processes.h"
#include "install/processes_win.h"
#include "install/windows_installer.h"
#include "tests/support/debug_output_capture.h"
#include "tests/support/test_child.h"

namespace {

const wchar_t kUnknownProduct[] = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// Wine prefers its own msi.dll even to one found beside the program, which
// hides the planted copy. For the helper, an application default of the
// prefix lets a library found beside it win, as it does on Windows.
class NativeMsiForHelper {
 public:
  NativeMsiForHelper() {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const wchar_t order[] = L"native,builtin";
    if (key != nullptr)
      RegSetValueExW(key, L"msi", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof(order));
  }
  ~NativeMsiForHelper() {
    if (key != nullptr) {
      RegDeleteValueW(key, L"msi");
      RegCloseKey(key);
    }
  }
  NativeMsiForHelper(const NativeMsiForHelper&) = delete;
  NativeMsiForHelper& operator=(const NativeMsiForHelper&) = delete;
  bool ok() const { return key != nullptr; }

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Wine\\AppDefaults\\morvinta_child.exe\\DllOverrides";
  HKEY key = nullptr;
};

DWORD HelperExitCode(const std::wstring& arguments) {
  StartedProcess helper(ChildProgram(), arguments);
  if (!helper.Started() || WaitForSingleObject(helper.Handle(), INFINITE) != WAIT_OBJECT_0) return 99;
  DWORD code = 99;
  GetExitCodeProcess(helper.Handle(), &code);
  return code;
}

// In a fresh process each: the bare-name load takes the planted msi.dll, the
// loader of system libraries, a bare-name load once the program has
// restricted the search, and the product query do not.
TEST(PlantedMsi, OnlyTheBareNameLoadTakesIt) {
  NativeMsiForHelper nativeFirst;
  ASSERT_TRUE(nativeFirst.ok());
  const struct {
    const wchar_t* arguments;
    DWORD code;
  } cases[] = {
      {L"load-msi bare", 1},
      {L"load-msi system", 0},
      {L"load-msi path", 0},
      {L"load-msi restricted", 0},
      {L"query-state {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", kProductNotInstalled},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, HelperExitCode(c.arguments)) << c.arguments;
}

TEST(DynamicLibrary, LoadsTheSystemMsiNotThePlantedOne) {
  DynamicLibrary msi;
  EXPECT_EQ(0, msi.Load(L"msi.dll"));
  ASSERT_NE(nullptr, msi.Handle());
  EXPECT_EQ(nullptr, msi.GetSymbol("MorvintaPlantedLibrary"));
  EXPECT_NE(nullptr, msi.GetSymbol("MsiEnumRelatedProductsW"));
  EXPECT_EQ(nullptr, msi.GetSymbol("NoSuchExport"));
  EXPECT_EQ(0, msi.Free());
  EXPECT_EQ(nullptr, msi.Handle());
  EXPECT_EQ(nullptr, msi.GetSymbol("MsiEnumRelatedProductsW")) << "nothing held";
}

TEST(DynamicLibrary, FailedLoadLeavesNoLibraryAndStillAnswersZero) {
  DynamicLibrary library;
  library.Load(L"msi.dll");
  EXPECT_EQ(0, library.Load(L"morvinta-no-such-library.dll"));
  EXPECT_EQ(nullptr, library.Handle()) << "the first library was freed";
  EXPECT_EQ(nullptr, library.GetSymbol("MsiEnumRelatedProductsW"));
}

TEST(QueryProductState, UnknownAndMalformedCodes) {
  const struct {
    const wchar_t* code;
    int state;
  } cases[] = {
      {kUnknownProduct, kProductNotInstalled},  // INSTALLSTATE_UNKNOWN; the planted copy says 5
      {L"not-a-product-code", kProductStateOther},  // INSTALLSTATE_INVALIDARG
  };
  for (const auto& c : cases) {
    int state = -7;
    EXPECT_EQ(result::kOk, QueryProductState(c.code, state));
    EXPECT_EQ(c.state, state);
  }
}

TEST(ListProductsByUpgradeCode, UnknownCodeAddsNothingAndKeepsTheList) {
  std::vector<std::wstring> products = {L"kept"};
  DebugOutputCapture trace;
  ASSERT_TRUE(trace.ok());
  EXPECT_EQ(result::kOk, ListProductsByUpgradeCode(kUnknownProduct, products));
  EXPECT_EQ(std::vector<std::wstring>{L"kept"}, products);
  const std::vector<std::string> expected = {"ListProductsByUpgradeCode -- Begin\n",
                                             "ListProductsByUpgradeCode -- End\n"};
  EXPECT_EQ(expected, trace.Finish());
}

// Windows answers ERROR_INVALID_PARAMETER for a malformed code; Wine's msi
// answers that only for a null pointer and lists nothing otherwise. The
// mapping of every answer is tested on its own (install_rules_test).
TEST(ListProductsByUpgradeCode, MalformedCodeListsNothing) {
  std::vector<std::wstring> products;
  const Result r = ListProductsByUpgradeCode(L"{bad}", products);
  EXPECT_TRUE(r == result::kOk || r == result::kInvalidDbParameter) << r;
  EXPECT_TRUE(products.empty());
}

TEST(ProcessesInfo, ListHoldsThisProcessAndIsAppended) {
  std::vector<std::uint32_t> ids = {0xFFFFFFFFu};
  ASSERT_EQ(result::kOk, ProcessesInfo::GetProcessesList(ids));
  EXPECT_EQ(0xFFFFFFFFu, ids.front()) << "not cleared first";
  EXPECT_NE(ids.end(), std::find(ids.begin() + 1, ids.end(), GetCurrentProcessId()));
}

TEST(ProcessesInfo, TraceNamesTheOperationAndTheId) {
  DebugOutputCapture trace;
  ASSERT_TRUE(trace.ok());
  std::vector<std::uint32_t> ids;
  ASSERT_EQ(result::kOk, ProcessesInfo::GetProcessesList(ids));
  std::wstring name;
  ProcessesInfo::GetProcessName(ids.front(), name);
  std::vector<std::string> expected;
  for (std::uint32_t id : ids) {
    expected.push_back("ProcessesInfo::GetProcessesList");
    expected.push_back(std::to_string(id));
  }
  expected.push_back("ProcessesInfo::GetProcessName");
  expected.push_back(std::to_string(ids.front()));
  EXPECT_EQ(expected, trace.Finish());
}

TEST(ProcessesInfo, NamesOwnAndUnknownProcesses) {
  std::wstring name;
  ASSERT_EQ(result::kOk, ProcessesInfo::GetProcessName(GetCurrentProcessId(), name));
  EXPECT_EQ(L"morvinta_install_win_tests.exe", name);
  for (std::uint32_t id : {0u, 0xFFFFFFF0u}) {
    name = L"x";
    EXPECT_EQ(result::kOk, ProcessesInfo::GetProcessName(id, name));
    EXPECT_EQ(L"<unknown>", name) << id;
  }
}

// Copies of the helper under names that are and are not msiexec.exe.
TEST(CountMsiexecProcesses, CountsWholeNameInAnyCase) {
  const int before = CountMsiexecProcesses();
  ScratchFolder folder;
  std::vector<std::unique_ptr<StartedProcess>> children;
  for (const wchar_t* name : {L"MSIEXEC.EXE", L"xmsiexec.exe", L"msiexec.exe.exe", L"msiexec2.exe"}) {
    const std::wstring copy = folder.File(name);
    ASSERT_TRUE(CopyFileW(ChildProgram().c_str(), copy.c_str(), FALSE));
    children.emplace_back(new StartedProcess(copy, L"sleep"));
    ASSERT_TRUE(children.back()->Started());
  }
  std::wstring name;
  ProcessesInfo::GetProcessName(children.front()->Id(), name);
  EXPECT_EQ(L"MSIEXEC.EXE", name);
  EXPECT_EQ(L"MSIEXEC.EXE", ModuleBaseNameOf(children.front()->Id())) << "32-bit: both ways name it";
  EXPECT_EQ(before + 1, CountMsiexecProcesses());
  for (auto& child : children) EXPECT_TRUE(child->Running());
}

// Wine's own msiexec is 64-bit in a 64-bit prefix, as msiexec is on 64-bit
// Windows: its module list is closed to this 32-bit process.
TEST(CountMsiexecProcesses, CountsThe64BitMsiexec) {
  const int before = CountMsiexecProcesses();
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // "/?" shows the usage box, which keeps it running until it is ended.
  StartedProcess msiexec(std::wstring(windows) + L"\\sysnative\\msiexec.exe", L"/?");
  ASSERT_TRUE(msiexec.Started());
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(msiexec.Handle(), &wow64));
  ASSERT_FALSE(wow64) << "a 64-bit msiexec";
  WaitForInputIdle(msiexec.Handle(), INFINITE);  // its usage box is up

  EXPECT_EQ(before + 1, CountMsiexecProcesses());
  std::wstring name;
  ProcessesInfo::GetProcessName(msiexec.Id(), name);
  EXPECT_EQ(L"msiexec.exe", name);
  EXPECT_EQ(L"", ModuleBaseNameOf(msiexec.Id())) << "the module way cannot name it";
  EXPECT_TRUE(msiexec.Running()) << "counted while it ran";
}

// A launch that fails keeps the system's reason, and the record as it was.
TEST(LaunchInstaller, FailureKeepsTheSystemErrorAndLeavesTheRecord) {
  ScratchFolder folder;
  const std::wstring notAProgram = folder.File(L"setup.exe");
  std::ofstream(notAProgram.c_str()) << "not a program";
  const struct {
    std::wstring path;
    DWORD error;
  } cases[] = {
      {L"C:\\morvinta-missing\\setup.exe", ERROR_PATH_NOT_FOUND},
      {folder.File(L"missing.exe"), ERROR_FILE_NOT_FOUND},
      {notAProgram, ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    InstallerProcess record;
    const LaunchOutcome outcome = LaunchInstaller(c.path, L"\"setup.exe\"", record);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(c.error, outcome.systemError) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(0u, record.processId);
    EXPECT_FALSE(record.processHandle);
  }
  InstallerProcess record;
  const LaunchOutcome outcome = LaunchInstaller(ChildProgram(), L"child exit 0", record);
  EXPECT_TRUE(outcome);
  EXPECT_EQ(0u, outcome.systemError);
}

std::vector<std::string> Lines(const std::wstring& path) {
  std::ifstream file(path.c_str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The installer sees the command line as its arguments: quotes gone, and a
// campaign code that would add a property and a second log left out, so
// that no argument of it arrives.
TEST(LaunchInstaller, InstallerReceivesTheCommandLineArguments) {
  ScratchFolder folder;
  const std::wstring argsFile = folder.File(L"args.txt");
  const std::wstring program = ChildProgram();
  const std::wstring line =
      BuildInstallerCommandLine(program, 3082, L"C:\\logs\\msi log.txt", L"C:\\pkg dir\\a.mpk", true, true, false,
                                "X EVIL=1 /L*vx C:\\evil.log");
  InstallerProcess record;
  ASSERT_TRUE(SetEnvironmentVariableW(L"MORVINTA_CHILD_ARGS", argsFile.c_str()));
  const LaunchOutcome launched = LaunchInstaller(program, line, record);
  SetEnvironmentVariableW(L"MORVINTA_CHILD_ARGS", nullptr);
  ASSERT_TRUE(launched);
  record.launchTick = GetTickCount();
  record.launched = true;
  std::uint32_t exitCode = 99, runTime = 0, systemError = 0;
  ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  EXPECT_EQ(0u, exitCode);

  std::vector<std::string> args = Lines(argsFile);
  ASSERT_FALSE(args.empty());
  args.erase(args.begin());
  const std::vector<std::string> expected = {"/exenoui",
                                             "/exelang",
                                             "3082",
                                             "/L*vx",
                                             "C:\\logs\\msi log.txt",
                                             "EULA_ACCEPTED=1",
                                             "MPK=C:\\pkg dir\\a.mpk",
                                             "REPAIR=ALL",
                                             "REINSTALLMODE=vamus",
                                             "INSTALL_TOOLBAR=1",
                                             "INSTALL_SECURE_SEARCH=0",
                                             "CAMPAIGN_CODE="};
  EXPECT_EQ(expected, args);
}

// The installer starts in its own folder, not in the one this program was
// started from (the user's Downloads, where anything may lie).
TEST(LaunchInstaller, TheInstallerStartsInItsOwnFolder) {
  ScratchFolder folder;
  const std::wstring folderFile = folder.File(L"folder.txt");
  const std::wstring program = ChildProgram();
  wchar_t before[MAX_PATH] = {}, windows[MAX_PATH] = {};
  ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, before));
  ASSERT_NE(0u, GetSystemWindowsDirectoryW(windows, MAX_PATH));
  ASSERT_TRUE(SetCurrentDirectoryW(windows));
  InstallerProcess record;
  ASSERT_TRUE(SetEnvironmentVariableW(L"MORVINTA_CHILD_FOLDER", folderFile.c_str()));
  const LaunchOutcome launched = LaunchInstaller(program, L"\"" + program + L"\"", record);
  SetEnvironmentVariableW(L"MORVINTA_CHILD_FOLDER", nullptr);
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(launched);
  record.launched = true;
  std::uint32_t exitCode = 99, runTime = 0, systemError = 0;
  ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  const std::vector<std::string> lines = Lines(folderFile);
  ASSERT_EQ(1u, lines.size());
  const std::wstring own = program.substr(0, program.find_last_of(L"\\/"));
  EXPECT_EQ(0, lstrcmpiW(own.c_str(), std::wstring(lines[0].begin(), lines[0].end()).c_str())) << lines[0];
}

// The installer's temporary folder is the one given, whatever this
// program's TMP and TEMP say (the user's, who may point them anywhere); the
// rest of the environment reaches it.
TEST(LaunchInstaller, TheInstallerGetsTheTemporaryFolderGiven) {
  ScratchFolder folder;
  const std::wstring tempFile = folder.File(L"temp.txt");
  const std::wstring given = folder.File(L"given");
  ASSERT_TRUE(CreateDirectoryW(given.c_str(), nullptr));
  wchar_t tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
  const bool hadTmp = GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH) > 0;
  const bool hadTemp = GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH) > 0;
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", folder.File(L"user-tmp").c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"tEmP", folder.File(L"user-temp").c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"MORVINTA_CHILD_TEMP", tempFile.c_str()));
  InstallerProcess record;
  const std::wstring program = ChildProgram();
  const LaunchOutcome launched = LaunchInstaller(program, L"\"" + program + L"\"", record, given);
  SetEnvironmentVariableW(L"MORVINTA_CHILD_TEMP", nullptr);
  SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
  SetEnvironmentVariableW(L"TEMP", hadTemp ? temp : nullptr);
  ASSERT_TRUE(launched);
  record.launched = true;
  std::uint32_t exitCode = 99, runTime = 0, systemError = 0;
  ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  EXPECT_EQ(0u, exitCode);
  const std::vector<std::string> lines = Lines(tempFile);
  ASSERT_EQ(1u, lines.size());
  const std::wstring expected = given + L"\\";
  EXPECT_EQ(0, lstrcmpiW(expected.c_str(), std::wstring(lines[0].begin(), lines[0].end()).c_str())) << lines[0];
}

TEST(WaitForInstaller, GivesExitCodeAndRunTime) {
  InstallerProcess record;
  ASSERT_TRUE(LaunchInstaller(ChildProgram(), L"child exit 7", record));
  EXPECT_NE(0u, record.processId);
  record.launchTick = GetTickCount();
  record.launched = true;
  std::uint32_t exitCode = 0, runTime = 0xFFFFFFFFu, systemError = 99;
  ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  EXPECT_EQ(7u, exitCode);
  EXPECT_EQ(0u, systemError);
  EXPECT_LT(runTime, 0x80000000u) << "measured from launchTick, not wrapped";
}

TEST(WaitForInstaller, EndedProcessAnswersAtOnce) {
  InstallerProcess record;
  ASSERT_TRUE(LaunchInstaller(ChildProgram(), L"child exit 4294967295", record));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(record.processHandle.get(), INFINITE));
  record.launchTick = GetTickCount() - 1500;
  record.launched = true;
  std::uint32_t exitCode = 0, runTime = 0, systemError = 0;
  ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
  EXPECT_EQ(0xFFFFFFFFu, exitCode) << "the user-cancelled code comes through whole";
  EXPECT_GE(runTime, 1500u);
}

TEST(WaitForInstaller, NotLaunchedAndFailedWait) {
  std::uint32_t exitCode = 5, runTime = 6, systemError = 7;
  InstallerProcess notLaunched;
  EXPECT_EQ(result::kNotAvailable, WaitForInstaller(notLaunched, exitCode, runTime, systemError));
  EXPECT_EQ(5u, exitCode);
  EXPECT_EQ(6u, runTime);
  EXPECT_EQ(0u, systemError);

  InstallerProcess noHandle;
  noHandle.launched = true;
  EXPECT_EQ(result::kInvalidArgument, WaitForInstaller(noHandle, exitCode, runTime, systemError));
  EXPECT_EQ(0u, exitCode);
  EXPECT_EQ(6u, runTime) << "not written after a failed wait";
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_INVALID_HANDLE), systemError);
}

// A handle that may be waited on but not asked for the exit code: the wait
// succeeds and the query fails. That failure must not read as exit code 0.
TEST(WaitForInstaller, UnreadableExitCodeIsAFailedWait) {
  InstallerProcess record;
  ASSERT_TRUE(LaunchInstaller(ChildProgram(), L"child exit 0", record));
  HANDLE waitOnly = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), record.processHandle.get(), GetCurrentProcess(),
                              &waitOnly, SYNCHRONIZE, FALSE, 0));
  record.processHandle.reset(waitOnly);
  record.launched = true;
  std::uint32_t exitCode = 5, runTime = 6, systemError = 0;
  EXPECT_EQ(result::kInvalidArgument, WaitForInstaller(record, exitCode, runTime, systemError));
  EXPECT_EQ(0u, exitCode);
  EXPECT_EQ(6u, runTime) << "not written after a failed wait";
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_ACCESS_DENIED), systemError);
}

TEST(InstallerProcess, RecordClosesItsHandleAndARelaunchReplacesIt) {
  HANDLE first = nullptr;
  {
    InstallerProcess record;
    ASSERT_TRUE(LaunchInstaller(ChildProgram(), L"child exit 1", record));
    first = record.processHandle.get();
    ASSERT_TRUE(LaunchInstaller(ChildProgram(), L"child exit 2", record));
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(first, &flags)) << "the first handle was closed";
    record.launched = true;
    std::uint32_t exitCode = 0, runTime = 0, systemError = 0;
    ASSERT_EQ(result::kOk, WaitForInstaller(record, exitCode, runTime, systemError));
    EXPECT_EQ(2u, exitCode);
    first = record.processHandle.get();
  }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(first, &flags)) << "closed with the record";
}

}  // namespace

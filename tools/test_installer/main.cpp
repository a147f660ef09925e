// A stand-in for the downloaded product installer, for the tests and the demo.
// It takes the command line the web installer builds:
//   "<self>" /exenoui /exelang <n> [/L*vx "<log>"] EULA_ACCEPTED=1 MPK="<file>"
//   [REPAIR=ALL REINSTALLMODE=vamus] INSTALL_TOOLBAR=0|1
//   INSTALL_SECURE_SEARCH=0|1 CAMPAIGN_CODE=<code>
// checks it and that the MPK file exists, then installs the test product MSI
// with the system's msiexec, passing every NAME=value argument on as a
// property and the log option as it came, and ends with msiexec's exit code.
// A property with an empty value is left out: an unset property is empty all
// the same, and Wine's msiexec drops every property after a NAME="".
//
// When MORVINTA_TEST_INSTALLER_TEMP names a file, the installer's temporary
// folder (GetTempPath) is written there, one line.
// The MSI is the file named by the environment variable MORVINTA_TEST_MSI
// (the environment is inherited from the web installer). When
// MORVINTA_TEST_INSTALLER_RECORD names a file, the command line as received
// is appended to it as a line of UTF-8 first, for the test to read; when
// MORVINTA_TEST_ENGINE_TICK_FILE names one, the tick count right after msiexec
// was created is written to it (the install benchmark's start); when
// MORVINTA_TEST_PACKAGE_COPY names one, the MPK file is copied there, so that
// the test can compare the package the installer got with the one served.
// When MORVINTA_TEST_INSTALLER_DELAY_MS is set, it waits that long before
// starting msiexec, as a self-extracting installer does while it unpacks (the
// demo's pace). When MORVINTA_TEST_INSTALLER_GATE names a file, the installer
// waits, after recording its command line, for as long as that file exists
// (at most two minutes), so that a test can look at the files while the
// installer runs.
//
// Its behaviour is stamped into the file itself, so that the test chooses it
// by the file its server serves: tools/fixtures/make-signed-files.sh rewrites
// the mode field below before it signs each copy.
//   normal      installs the product; msiexec's exit code
//   refuse      msiexec runs and refuses the product (its launch condition on
//               MORVINTA_TEST_REFUSE): nothing installed, exit code 1603
//               (Wine's msiexec itself ends such a run with 67)
//   cancel      as refuse, but ends with 0xFFFFFFFF, as a user's cancel does
//   no-msiexec  never starts msiexec; ends with 0 after 25 s, so that it
//               outlives the web installer's 20-s wait for the engine
//   quick       never starts msiexec; ends with 0 at once, as an installer
//               whose engine came and went between two looks does
// Exit codes of its own: 87 a command line it does not understand, 2 no MPK
// file, 3 no MSI named, 4 msiexec did not start or its exit code is unknown.
#include "platform/windows_win.h"
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

// The mode field: this prefix, the mode, and NULs up to its size.
const volatile char kModeField[48] = "MORVINTA-TEST-INSTALLER-MODE:normal";
constexpr std::size_t kModePrefix = sizeof("MORVINTA-TEST-INSTALLER-MODE:") - 1;

namespace {

constexpr int kBadCommandLine = 87;
constexpr int kNoPackage = 2;
constexpr int kNoMsi = 3;
constexpr int kNoMsiexec = 4;

std::string Mode() {
  std::string mode;
  for (std::size_t i = kModePrefix; i < sizeof(kModeField) && kModeField[i] != '\0'; ++i)
    mode += kModeField[i];
  return mode;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, lstrlenW(prefix), prefix) == 0;
}

bool AllDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// What the command line asks for.
struct Request {
  std::wstring logPath;
  std::wstring packagePath;
  std::vector<std::wstring> properties;  // NAME=value, as given
};

bool Parse(int argc, wchar_t** argv, Request& request) {
  if (argc < 4 || lstrcmpW(argv[1], L"/exenoui") != 0 || lstrcmpW(argv[2], L"/exelang") != 0 ||
      !AllDigits(argv[3]))
    return false;
  bool eula = false;
  for (int i = 4; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"/L*vx") {
      if (++i == argc) return false;
      request.logPath = argv[i];
    } else if (argument.find(L'=') != std::wstring::npos) {
      if (argument == L"EULA_ACCEPTED=1") eula = true;
      if (StartsWith(argument, L"MPK=")) request.packagePath = argument.substr(4);
      if (argument.back() != L'=') request.properties.push_back(argument);
    }
    // Anything else is the rest of a campaign code that held a blank.
  }
  return eula && !request.packagePath.empty();
}

std::wstring PropertyText(const std::wstring& property) {
  const std::size_t equals = property.find(L'=');
  return property.substr(0, equals + 1) + Quoted(property.substr(equals + 1));
}

std::wstring MsiexecPath() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"msiexec.exe";
  return std::wstring(folder, length) + L"\\msiexec.exe";
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

void WriteText(const std::wstring& path, const std::string& text, DWORD disposition) {
  const UniqueHandle file(CreateFileW(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void WriteEngineTick() {
  const std::wstring path = Environment(L"MORVINTA_TEST_ENGINE_TICK_FILE");
  if (!path.empty()) WriteText(path, std::to_string(GetTickCount()) + "\n", CREATE_ALWAYS);
}

int RunMsiexec(const std::wstring& msi, const Request& request, bool refuse) {
  const std::wstring program = MsiexecPath();
  std::wstring line = Quoted(program) + L" /i " + Quoted(msi) + L" /qn";
  if (!request.logPath.empty()) line += L" /L*vx " + Quoted(request.logPath);
  for (const std::wstring& property : request.properties) line += L" " + PropertyText(property);
  if (refuse) line += L" MORVINTA_TEST_REFUSE=1";

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created = {};
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &created))
    return kNoMsiexec;
  WriteEngineTick();
  const UniqueHandle thread(created.hThread);
  const UniqueHandle process(created.hProcess);
  DWORD code = 0;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &code))
    return kNoMsiexec;
  return static_cast<int>(code);
}


void RecordCommandLine() {
  const std::wstring record = Environment(L"MORVINTA_TEST_INSTALLER_RECORD");
  if (record.empty()) return;
  const std::wstring line = std::wstring(GetCommandLineW()) + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return;
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &text[0], size, nullptr, nullptr);
  WriteText(record, text, OPEN_ALWAYS);
}

void RecordTempFolder() {
  const std::wstring record = Environment(L"MORVINTA_TEST_INSTALLER_TEMP");
  if (record.empty()) return;
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring line = std::wstring(folder) + L"\n";
  std::string text;
  for (wchar_t c : line) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  WriteText(record, text, CREATE_ALWAYS);
}

void WaitAtTheGate() {
  const std::wstring gate = Environment(L"MORVINTA_TEST_INSTALLER_GATE");
  if (gate.empty()) return;
  for (int i = 0; i < 2400 && GetFileAttributesW(gate.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

void CopyPackage(const std::wstring& package) {
  const std::wstring copy = Environment(L"MORVINTA_TEST_PACKAGE_COPY");
  if (!copy.empty()) CopyFileW(package.c_str(), copy.c_str(), FALSE);
}

int Install(int argc, wchar_t** argv) {
  RecordCommandLine();
  RecordTempFolder();
  WaitAtTheGate();
  Request request;
  if (!Parse(argc, argv, request)) return kBadCommandLine;
  if (GetFileAttributesW(request.packagePath.c_str()) == INVALID_FILE_ATTRIBUTES) return kNoPackage;
  CopyPackage(request.packagePath);
  const std::string mode = Mode();
  if (mode == "no-msiexec") {
    Sleep(25000);
    return 0;
  }
  if (mode == "quick") return 0;
  const std::wstring msi = Environment(L"MORVINTA_TEST_MSI");
  if (msi.empty()) return kNoMsi;
  const std::wstring delay = Environment(L"MORVINTA_TEST_INSTALLER_DELAY_MS");
  if (!delay.empty()) Sleep(static_cast<DWORD>(std::wcstoul(delay.c_str(), nullptr, 10)));
  const int code = RunMsiexec(msi, request, mode == "refuse" || mode == "cancel");
  if (code == kNoMsiexec) return code;
  if (mode == "refuse") return 1603;
  if (mode == "cancel") return static_cast<int>(0xFFFFFFFFu);
  return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return kBadCommandLine;
  const int code = Install(argc, argv);
  LocalFree(argv);
  return code;
}

// A stand-in for the product installer and for msiexec in the process tests.
//   child sleep        runs until it is ended
//   child exit N       ends at once with exit code N
//   child load-msi bare|system|path|restricted
//                      loads msi.dll by its bare name, with LoadSystemLibrary,
//                      with LoadSystemLibraryByPath, or by its bare name after
//                      RestrictLibrarySearch: exit code 1 for the
//                      planted copy beside it, 0 for another, 2 for none
//   child query-state CODE
//                      QueryProductState of CODE: exit code the state, or 9
// With MORVINTA_CHILD_ARGS set to a file path, it writes its arguments there,
// one a line (UTF-8), and ends with 0; with MORVINTA_CHILD_FOLDER, the same
// with its current folder; with MORVINTA_CHILD_TEMP, with its temporary
// folder (GetTempPath).
#include "platform/windows_win.h"
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "install/windows_installer.h"
#include "platform/system_library_win.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  return out;
}

int WriteArguments(const wchar_t* path, wchar_t** argv, int argc) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 90;
  for (int i = 0; i < argc; ++i) {
    const std::string line = Utf8(argv[i]) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int LoadMsi(const wchar_t* way) {
  UniqueModule msi;
  if (lstrcmpW(way, L"bare") == 0) msi.reset(LoadLibraryW(L"msi.dll"));
  if (lstrcmpW(way, L"system") == 0) msi = LoadSystemLibrary(L"msi.dll");
  if (lstrcmpW(way, L"path") == 0) msi = LoadSystemLibraryByPath(L"msi.dll");
  if (lstrcmpW(way, L"restricted") == 0) {
    RestrictLibrarySearch();
    msi.reset(LoadLibraryW(L"msi.dll"));
  }
  if (!msi) return 2;
  return GetProcAddress(msi.get(), "MorvintaPlantedLibrary") != nullptr ? 1 : 0;
}

int QueryState(const wchar_t* code) {
  int state = 9;
  return Succeeded(QueryProductState(code, state)) ? state : 9;
}

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 91;
  int code = 92;
  wchar_t out[MAX_PATH];
  wchar_t current[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"MORVINTA_CHILD_ARGS", out, MAX_PATH) > 0) {
    code = WriteArguments(out, argv, argc);
  } else if (GetEnvironmentVariableW(L"MORVINTA_CHILD_FOLDER", out, MAX_PATH) > 0) {
    wchar_t* lines[] = {current};
    code = GetCurrentDirectoryW(MAX_PATH, current) > 0 ? WriteArguments(out, lines, 1) : 93;
  } else if (GetEnvironmentVariableW(L"MORVINTA_CHILD_TEMP", out, MAX_PATH) > 0) {
    wchar_t* lines[] = {current};
    code = GetTempPathW(MAX_PATH, current) > 0 ? WriteArguments(out, lines, 1) : 94;
  } else if (argc >= 2 && lstrcmpW(argv[1], L"sleep") == 0) {
    Sleep(INFINITE);
  } else if (argc >= 3 && lstrcmpW(argv[1], L"load-msi") == 0) {
    code = LoadMsi(argv[2]);
  } else if (argc >= 3 && lstrcmpW(argv[1], L"query-state") == 0) {
    code = QueryState(argv[2]);
  } else if (argc >= 3 && lstrcmpW(argv[1], L"exit") == 0) {
    code = static_cast<int>(wcstoul(argv[2], nullptr, 10));
  }
  LocalFree(argv);
  return code;
}

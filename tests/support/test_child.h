// Helper processes of the install tests, each ended when its owner ends.
#pragma once

#include "platform/windows_win.h"

#include <string>
#include <vector>

#include "platform/unique_handle.h"

inline std::wstring TestProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L'\\'));
}

inline std::wstring ChildProgram() { return TestProgramFolder() + L"\\morvinta_child.exe"; }

// A process this test started; ended (if still running) and released at the end.
class StartedProcess {
 public:
  StartedProcess(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created = {};
    if (CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &created)) {
      const UniqueHandle thread(created.hThread);
      process.reset(created.hProcess);
      id = created.dwProcessId;
    }
  }
  ~StartedProcess() {
    if (process && Running()) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), INFINITE);
    }
  }
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  bool Started() const { return static_cast<bool>(process); }
  bool Running() const { return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; }
  HANDLE Handle() const { return process.get(); }
  DWORD Id() const { return id; }

 private:
  UniqueHandle process;
  DWORD id = 0;
};

// A folder of this test's own under the temporary folder, removed with its
// files at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path = std::wstring(temp) + L"morvinta-install-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~ScratchFolder() {
    for (const std::wstring& file : files) DeleteFileW(file.c_str());
    RemoveDirectoryW(path.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The path of a file in the folder, deleted at the end.
  std::wstring File(const std::wstring& name) {
    files.push_back(path + L"\\" + name);
    return files.back();
  }

 private:
  std::wstring path;
  std::vector<std::wstring> files;
};

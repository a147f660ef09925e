// The problem log's writer. It stands below everything else of the program:
// it logs, pings and shows nothing, and lets no exception out. A line it
// cannot write is dropped, with a line in the debugger trace.
//
// The writer runs elevated in a folder where every user may make folders, so
// the product's folders are opened as a held chain (platform/folder_chain.h)
// for the whole of a write, and made, when missing, with the security below.
#include "platform/windows_win.h"

#include <shlobj.h>

#include <cstdio>

#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "platform/folder_chain_win.h"
#include "telemetry/problem_log/health_lock.h"
#include "telemetry/problem_log/problem_log.h"
#include "telemetry/problem_log/problem_log_format.h"
#include "telemetry/problem_log/rotating_log_file.h"

namespace {

constexpr int kLockAttempts = 3;
constexpr unsigned kLockWaitMilliseconds = 1000;
const char kProductFolder[] = "morvinta";
const char kHealthFolder[] = "health";
const char kLogsFolder[] = "Logs";
const char kLoggerName[] = "problem";
void TraceDropped(const std::string& why) { DebugTrace("problem log: line dropped: " + why); }

HRESULT CommonAppDataFolder(std::string& base) {
  char path[MAX_PATH] = {};
  const HRESULT answer = SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  if (SUCCEEDED(answer)) base = path;
  return answer;
}

// morvinta/health and morvinta/Logs below the common application-data
// folder, made when missing; every folder on the way stays held while the
// object lives.
class ProductFolders {
 public:
  bool Open(std::string& why) {
    std::string base;
    const HRESULT answer = CommonAppDataFolder(base);
    if (FAILED(answer)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(answer));
      why = std::string("no common application-data folder (error ") + code + ")";
      return false;
    }
    return HoldFolderChains(held, base, {{kProductFolder, kHealthFolder}, {kProductFolder, kLogsFolder}}, folders,
                            why);
  }
  std::string LockPath() const { return folders[0] + "/health.dat"; }
  std::string LogPath() const { return folders[1] + "/problem.log"; }

 private:
  HeldFolders held{kAdministratorsFolderSecurity};
  std::vector<std::string> folders;
};

// False when the local time cannot be worked out.
bool CurrentLocalTime(LocalTime& out) {
  FILETIME utc = {}, local = {};
  SYSTEMTIME t = {};
  GetSystemTimeAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return false;
  out.year = t.wYear;
  out.month = t.wMonth;
  out.day = t.wDay;
  out.hour = t.wHour;
  out.minute = t.wMinute;
  out.second = t.wSecond;
  out.millisecond = t.wMilliseconds;
  return true;
}

// The record holds the time health.dat was first written; a set one stays.
void StampHealthRecord(HANDLE file) {
  unsigned char record[8] = {};
  DWORD read = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return;
  if (!ReadFile(file, record, sizeof(record), &read, nullptr)) read = 0;
  if (!HealthRecordIsEmpty(record, read)) return;
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  for (int i = 0; i < 4; ++i) {
    record[i] = static_cast<unsigned char>(now.dwLowDateTime >> (8 * i));
    record[4 + i] = static_cast<unsigned char>(now.dwHighDateTime >> (8 * i));
  }
  DWORD written = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return;
  WriteFile(file, record, sizeof(record), &written, nullptr);
}

}  // namespace

const char* ProductFolderSecurity() { return kAdministratorsFolderSecurity; }

Result ProductDataPath(const std::string& fileName, const std::string& subFolder, std::string& path) noexcept {
  return GuardedResult([&] {
    std::string base, folder, why;
    HeldFolders held(kAdministratorsFolderSecurity);
    if (FAILED(CommonAppDataFolder(base))) return result::kFailed;
    if (!HoldFolderChain(held, base, {kProductFolder, subFolder}, folder, why)) {
      DebugTrace("product folder refused: " + why);
      return result::kFailed;
    }
    path = folder + "/" + fileName;
    return result::kOk;
  });
}

// Both folders are had before the lock, so that writers take turns only for
// the lock's file and the log.
void LogProblemEvent(const std::string& eventCode, const std::string& message) noexcept {
  try {
    std::string why;
    ProductFolders folders;
    if (!folders.Open(why)) return TraceDropped(why);
    HealthLock lock;
    if (!lock.OpenWithin(folders.LockPath(), kLockAttempts, kLockWaitMilliseconds))
      return TraceDropped(lock.Why());
    StampHealthRecord(lock.Handle());

    RotatingLogFile log(kLoggerName, folders.LogPath());
    if (!log.Open()) return TraceDropped(log.Why());
    LocalTime now;
    const bool known = CurrentLocalTime(now);
    if (!log.Write(ProblemLogLine(known ? &now : nullptr, log.LoggerName(), eventCode, message)))
      TraceDropped(log.Why());
    log.Close();
  } catch (...) {
    TraceSwallowed("LogProblemEvent, the line dropped");
  }
}

// The problem log's writer. It stands below everything else of the program:
// it logs, pings and shows nothing, and lets no exception out. A line it
// cannot write is dropped.
#include <windows.h>

#include <shlobj.h>

#include "telemetry/health_lock.h"
#include "telemetry/problem_log.h"
#include "telemetry/problem_log_format.h"
#include "telemetry/rotating_log_file.h"

namespace {

constexpr int kLockAttempts = 3;
constexpr unsigned kLockWaitMilliseconds = 1000;
const char kProductFolder[] = "morvinta";
const char kLoggerName[] = "problem";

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

Result ProductDataPath(const std::string& fileName, const std::string& subFolder, std::string& path) {
  return GuardedResult([&] {
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)))
      return result::kFailed;
    std::string folder = std::string(base) + "/" + kProductFolder;
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "/" + subFolder;
    CreateDirectoryA(folder.c_str(), nullptr);
    path = folder + "/" + fileName;
    return result::kOk;
  });
}

void LogProblemEvent(const std::string& eventCode, const std::string& message) {
  try {
    std::string healthPath;
    ProductDataPath("health.dat", "health", healthPath);
    HealthLock lock;
    if (!lock.OpenWithin(healthPath, kLockAttempts, kLockWaitMilliseconds)) return;
    StampHealthRecord(lock.Handle());

    std::string logPath;
    ProductDataPath("problem.log", "Logs", logPath);
    RotatingLogFile log(kLoggerName, logPath);
    if (!log.Open()) return;
    LocalTime now;
    const bool known = CurrentLocalTime(now);
    log.Write(ProblemLogLine(known ? &now : nullptr, log.LoggerName(), eventCode, message));
    log.Close();
  } catch (...) {
    // Dropped, as every line the log cannot take.
  }
}

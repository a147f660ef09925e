#include "telemetry/report/report_steps.h"

#include "build_settings.h"
#include "download/temp_files.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "telemetry/report/problem_report.h"

void ReportSteps::ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                                   const std::wstring& logPath) {
  const std::wstring address = ToWide(std::string(settings::kReportBase) + "/mrs/rp");
  // Only a log in the run's own folder, where no other program of the user
  // could have put a file of its choosing for an administrator to send.
  std::wstring runLog;
  if (IsRunFolderFile(logPath))
    runLog = logPath;
  else if (!logPath.empty())
    DebugTrace("problem report: the log is not a file of the run's folder, not sent");
  // The exit code goes into the report as the signed number Windows Installer
  // means by it.
  ::ReportMsiFailure(address, waitResult, static_cast<std::int32_t>(exitCode), runTime, runLog);
}

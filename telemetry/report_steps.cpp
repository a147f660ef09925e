#include "telemetry/report_steps.h"

#include "build_settings.h"
#include "platform/text.h"
#include "telemetry/problem_report.h"

void ReportSteps::ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                                   const std::wstring& logPath) {
  const std::wstring address = ToWide(std::string(settings::kReportBase) + "/mrs/rp");
  // The exit code goes into the report as the signed number Windows Installer
  // means by it.
  ::ReportMsiFailure(address, waitResult, static_cast<std::int32_t>(exitCode), runTime, logPath);
}

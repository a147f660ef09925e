#include "telemetry/ping/identity.h"
#include "telemetry/report/problem_report.h"
#include "telemetry/report/system_description.h"

ReportSources MachineReportSources() { return {&DescribeWindowsNarrow, &EnsureInstallationId}; }

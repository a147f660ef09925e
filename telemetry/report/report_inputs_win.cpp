#include "telemetry/identity.h"
#include "telemetry/problem_report.h"
#include "telemetry/system_description.h"

ReportSources MachineReportSources() { return {&DescribeWindowsNarrow, &EnsureInstallationId}; }

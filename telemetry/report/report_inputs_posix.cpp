// The native build describes no Windows and keeps no identity: a report
// carries an empty system description and "<null>" as its identifier.
#include "telemetry/report/problem_report.h"

namespace {

std::string NoDescription() { return std::string(); }
std::wstring NoInstallationId() { return std::wstring(); }

}  // namespace

ReportSources MachineReportSources() { return {&NoDescription, &NoInstallationId}; }

#include "telemetry/report_steps.h"

// No report leaves the program yet.
void ReportSteps::ReportMsiFailure(Result, std::uint32_t, std::uint32_t, const std::wstring&) {}

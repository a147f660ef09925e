// The flow's problem report after a failed installation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

class ReportSteps {
 public:
  void ReportMsiFailure(Result waitResult, std::uint32_t exitCode, std::uint32_t runTime,
                        const std::wstring& logPath);
};

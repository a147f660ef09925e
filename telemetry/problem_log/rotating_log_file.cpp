#include "telemetry/problem_log/rotating_log_file.h"

#include "telemetry/problem_log/problem_log_format.h"

std::string RotatedLogName(const std::string& path, unsigned index, unsigned suffixDigits) {
  if (index == 0) return path;
  return path + "." + FixedWidth(index, suffixDigits);
}

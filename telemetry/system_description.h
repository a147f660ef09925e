// A short description of the running Windows (name, edition, service pack,
// build, architecture) for problem reports.
#pragma once

#include <string>

// Empty when it cannot be made.
std::wstring DescribeWindows();
// The same as narrow text; empty on any failure.
std::string DescribeWindowsNarrow();

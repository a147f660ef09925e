// A short description of the running Windows for problem reports, such as
// "Microsoft Windows 7 Professional Service Pack 1 (build 7601), 64-bit".
#pragma once

#include <string>

// Empty when it cannot be made.
std::wstring DescribeWindows();
// The same as narrow text; empty on any failure.
std::string DescribeWindowsNarrow();

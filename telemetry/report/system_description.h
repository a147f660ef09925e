// A short description of the running Windows (name, edition, service pack,
// build, architecture) for problem reports, e.g.
//   Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit
// The wording is decided by DescribeWindowsFrom, a pure function of what the
// system reports; system_description_win.cpp only reads those facts.
#pragma once

#include <cstdint>
#include <string>

// What the description is made from, as the system reports it.
struct WindowsFacts {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platformId = 0;  // 2: an NT system
  std::uint32_t productType = 0;  // 1: a workstation, anything else a server
  std::uint32_t suiteMask = 0;
  std::uint32_t architecture = 0;  // 0 x86, 6 Itanium, 9 x64
  std::uint32_t productNumber = 0;  // GetProductInfo, version 6 only
  bool serverR2 = false;            // SM_SERVERR2, version 5.2 only
  std::wstring servicePack;
};

// The description for these facts, at most 255 characters; empty for a
// system older than Windows 2000 or outside the NT line.
std::wstring DescribeWindowsFrom(const WindowsFacts& facts);

// The running system's facts; false when its version cannot be read.
bool ReadWindowsFacts(WindowsFacts& facts);

// Empty when it cannot be made.
std::wstring DescribeWindows() noexcept;
// The same as narrow text; empty on any failure.
std::string DescribeWindowsNarrow() noexcept;

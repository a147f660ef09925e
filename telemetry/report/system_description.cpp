#include "telemetry/report/system_description.h"

namespace {

constexpr std::size_t kMaxLength = 255;  // what a 256-character buffer holds

constexpr std::uint32_t kEnterprise = 0x2;
constexpr std::uint32_t kDatacenter = 0x80;
constexpr std::uint32_t kPersonal = 0x200;
constexpr std::uint32_t kBlade = 0x400;
constexpr std::uint32_t kStorageServer = 0x2000;
constexpr std::uint32_t kComputeCluster = 0x4000;
constexpr std::uint32_t kHomeServer = 0x8000;

constexpr std::uint32_t kX86 = 0;
constexpr std::uint32_t kItanium = 6;
constexpr std::uint32_t kX64 = 9;

// Appends as much of piece as still fits.
class Line {
 public:
  Line& operator<<(const std::wstring& piece) {
    text.append(piece, 0, kMaxLength - text.size());
    return *this;
  }
  Line& operator<<(const wchar_t* piece) { return *this << std::wstring(piece); }
  std::wstring str() const { return text; }

 private:
  std::wstring text;
};

const wchar_t* EditionName(std::uint32_t productNumber) {
  switch (productNumber) {
    case 1: return L"Ultimate Edition";
    case 2: return L"Home Basic Edition";
    case 3: return L"Home Premium Edition";
    case 4: return L"Enterprise Edition";
    case 6: return L"Business Edition";
    case 7: return L"Standard Edition";
    case 8: return L"Datacenter Edition";
    case 9: return L"Small Business Server";
    case 10: return L"Enterprise Edition";
    case 11: return L"Starter Edition";
    case 12: return L"Datacenter Edition (core installation)";
    case 13: return L"Standard Edition (core installation)";
    case 14: return L"Enterprise Edition (core installation)";
    case 15: return L"Enterprise Edition for Itanium-based Systems";
    case 17: return L"Web Server Edition";
    case 18: return L"Cluster Server Edition";
    case 25: return L"Small Business Server Premium Edition";
    case 48: return L"Professional";
    default: return L"";
  }
}

void DescribeVersion6(const WindowsFacts& f, Line& line) {
  const bool workstation = f.productType == 1;
  switch (f.minor) {
    case 0: line << (workstation ? L"Windows Vista " : L"Windows Server 2008 "); break;
    case 1: line << (workstation ? L"Windows 7 " : L"Windows Server 2008 R2 "); break;
    case 2: line << (workstation ? L"Windows 8 " : L"Windows Server 2008 R2 "); break;
    default: break;
  }
  line << EditionName(f.productNumber);
}

const wchar_t* Server2003Edition(const WindowsFacts& f) {
  const std::uint32_t s = f.suiteMask;
  if (f.architecture == kItanium) {
    if (s & kDatacenter) return L"Datacenter Edition for Itanium-based Systems";
    if (s & kEnterprise) return L"Enterprise Edition for Itanium-based Systems";
    return L"";
  }
  if (f.architecture == kX64) {
    if (s & kDatacenter) return L"Datacenter x64 Edition";
    if (s & kEnterprise) return L"Enterprise x64 Edition";
    return L"Standard x64 Edition";
  }
  if (s & kComputeCluster) return L"Compute Cluster Edition";
  if (s & kDatacenter) return L"Datacenter Edition";
  if (s & kEnterprise) return L"Enterprise Edition";
  if (s & kBlade) return L"Web Edition";
  return L"Standard Edition";
}

void DescribeVersion52(const WindowsFacts& f, Line& line) {
  const bool workstation = f.productType == 1;
  if (f.serverR2)
    line << L"Windows Server 2003 R2, ";
  else if (f.suiteMask & kStorageServer)
    line << L"Windows Storage Server 2003";
  else if (f.suiteMask & kHomeServer)
    line << L"Windows Home Server";
  else if (workstation && f.architecture == kX64)
    line << L"Windows XP Professional x64 Edition";
  else
    line << L"Windows Server 2003, ";
  if (!workstation) line << Server2003Edition(f);
}

}  // namespace

std::wstring DescribeWindowsFrom(const WindowsFacts& f) {
  if (f.platformId != 2 || f.major < 5) return std::wstring();
  const bool workstation = f.productType == 1;
  Line line;
  line << L"Microsoft ";
  if (f.major == 6) {
    DescribeVersion6(f, line);
  } else if (f.major == 5 && f.minor == 2) {
    DescribeVersion52(f, line);
  } else if (f.major == 5 && f.minor == 1) {
    line << L"Windows XP " << ((f.suiteMask & kPersonal) ? L"Home Edition" : L"Professional");
  } else if (f.major == 5 && f.minor == 0) {
    line << L"Windows 2000 ";
    if (workstation)
      line << L"Professional";
    else if (f.suiteMask & kDatacenter)
      line << L"Datacenter Server";
    else if (f.suiteMask & kEnterprise)
      line << L"Advanced Server";
    else
      line << L"Server";
  }
  if (!f.servicePack.empty()) line << L" " << f.servicePack;
  line << L" (build " << std::to_wstring(static_cast<std::int32_t>(f.build)) << L")";
  if (f.major >= 6) {
    if (f.architecture == kX64) line << L", 64-bit";
    if (f.architecture == kX86) line << L", 32-bit";
  }
  return line.str();
}

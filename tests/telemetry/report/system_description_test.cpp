// The wording of the system description for given facts.
#include <gtest/gtest.h>

#include "telemetry/report/system_description.h"

namespace {

// Checks the exact wording DescribeWindowsFrom gives for made-up system facts, so no test depends
// on the Windows it runs on. Facts builds a WindowsFacts from the few values that matter to a
// case, and the result is compared as a whole string. Besides the table of systems, the tests
// cover systems that get no description, the length limit and the sign of the build number.
constexpr std::uint32_t kWorkstation = 1, kServer = 3;
// The processor architecture numbers of the Windows API. They choose the ending: ", 32-bit", ",
// 64-bit" or, for Itanium, none.
constexpr std::uint32_t kX86 = 0, kItanium = 6, kX64 = 9;

// The optional values are positional, so a case that sets the suite mask must also pass a product
// number, usually 0.
WindowsFacts Facts(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                   std::uint32_t type, std::uint32_t arch, std::uint32_t product = 0,
                   std::uint32_t suite = 0, const wchar_t* sp = L"", bool r2 = false) {
  WindowsFacts f;
  f.major = major;
  f.minor = minor;
  f.build = build;
  // The NT platform. A test for another platform has to change the field after this call.
  f.platformId = 2;
  f.productType = type;
  f.architecture = arch;
  f.productNumber = product;
  f.suiteMask = suite;
  f.servicePack = sp;
  f.serverR2 = r2;
  return f;
}

}  // namespace

// From version 6 the product number picks the edition: 6.1 with product 1 is "Windows 7 Ultimate
// Edition". The 5.x systems go by product type and suite mask instead: 5.1 with 0x200 is XP Home
// Edition, without it XP Professional.
TEST(SystemDescriptionTest, NamesTheSystemAsTheDecisionTableSays) {
  // Some Server 2003 rows set two suite bits to pin which one wins: 0x4000 goes before 0x80, 0x80
  // before 0x2, and 0x2 before 0x400. Blanks count as well: a part with no text leaves its place
  // empty, as in "Windows 8  (build 9200)".
  const struct {
    WindowsFacts facts;
    const wchar_t* text;
  } cases[] = {
      {Facts(6, 1, 7601, kWorkstation, kX64, 1, 0, L"Service Pack 1"),
       L"Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit"},
      {Facts(6, 1, 7600, kWorkstation, kX86, 3),
       L"Microsoft Windows 7 Home Premium Edition (build 7600), 32-bit"},
      {Facts(6, 2, 9200, kServer, kX64, 7),
       L"Microsoft Windows Server 2008 R2 Standard Edition (build 9200), 64-bit"},
      {Facts(6, 2, 9200, kWorkstation, kX64, 101), L"Microsoft Windows 8  (build 9200), 64-bit"},
      {Facts(6, 3, 9600, kWorkstation, kX64, 48), L"Microsoft Professional (build 9600), 64-bit"},
      {Facts(6, 3, 9600, kWorkstation, kX86, 0), L"Microsoft  (build 9600), 32-bit"},
      {Facts(6, 0, 6002, kWorkstation, kX86, 6, 0, L"Service Pack 2"),
       L"Microsoft Windows Vista Business Edition Service Pack 2 (build 6002), 32-bit"},
      {Facts(6, 0, 6001, kServer, kItanium, 15),
       L"Microsoft Windows Server 2008 Enterprise Edition for Itanium-based Systems (build 6001)"},
      {Facts(6, 1, 7601, kServer, kX64, 12),
       L"Microsoft Windows Server 2008 R2 Datacenter Edition (core installation) (build 7601), "
       L"64-bit"},
      {Facts(6, 1, 7601, kWorkstation, kX64, 25),
       L"Microsoft Windows 7 Small Business Server Premium Edition (build 7601), 64-bit"},
      {Facts(10, 0, 19045, kWorkstation, kX64, 48), L"Microsoft  (build 19045), 64-bit"},
      // Windows XP and 2000: no bitness.
      {Facts(5, 1, 2600, kWorkstation, kX86, 0, 0, L"Service Pack 3"),
       L"Microsoft Windows XP Professional Service Pack 3 (build 2600)"},
      {Facts(5, 1, 2600, kWorkstation, kX86, 0, 0x200), L"Microsoft Windows XP Home Edition (build 2600)"},
      {Facts(5, 2, 3790, kWorkstation, kX64, 0, 0, L"Service Pack 2"),
       L"Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)"},
      {Facts(5, 0, 2195, kWorkstation, kX86, 0, 0, L"Service Pack 4"),
       L"Microsoft Windows 2000 Professional Service Pack 4 (build 2195)"},
      {Facts(5, 0, 2195, kServer, kX86, 0, 0x80), L"Microsoft Windows 2000 Datacenter Server (build 2195)"},
      {Facts(5, 0, 2195, kServer, kX86, 0, 0x2), L"Microsoft Windows 2000 Advanced Server (build 2195)"},
      {Facts(5, 0, 2195, kServer, kX86), L"Microsoft Windows 2000 Server (build 2195)"},
      // Windows Server 2003 and its relatives.
      {Facts(5, 2, 3790, kServer, kX86), L"Microsoft Windows Server 2003, Standard Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX86, 0, 0x4000 | 0x80),
       L"Microsoft Windows Server 2003, Compute Cluster Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX86, 0, 0x80 | 0x2),
       L"Microsoft Windows Server 2003, Datacenter Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX86, 0, 0x2 | 0x400),
       L"Microsoft Windows Server 2003, Enterprise Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX86, 0, 0x400), L"Microsoft Windows Server 2003, Web Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX64, 0, 0x2, L"Service Pack 2", true),
       L"Microsoft Windows Server 2003 R2, Enterprise x64 Edition Service Pack 2 (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX64, 0, 0x80), L"Microsoft Windows Server 2003, Datacenter x64 Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX64), L"Microsoft Windows Server 2003, Standard x64 Edition (build 3790)"},
      {Facts(5, 2, 3790, kServer, kItanium, 0, 0x80),
       L"Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790)"},
      {Facts(5, 2, 3790, kServer, kItanium, 0, 0x2),
       L"Microsoft Windows Server 2003, Enterprise Edition for Itanium-based Systems (build 3790)"},
      {Facts(5, 2, 3790, kServer, kItanium), L"Microsoft Windows Server 2003,  (build 3790)"},
      {Facts(5, 2, 3790, kServer, kX86, 0, 0x2000),
       L"Microsoft Windows Storage Server 2003Standard Edition (build 3790)"},
      {Facts(5, 2, 4500, kWorkstation, kX86, 0, 0x8000), L"Microsoft Windows Home Server (build 4500)"},
  };
  // EXPECT and not ASSERT, so one wrong row does not hide the others; a failure prints both texts,
  // which identify the row.
  for (const auto& c : cases) EXPECT_EQ(std::wstring(c.text), DescribeWindowsFrom(c.facts));
}

// The answer in these cases is an empty string, which callers can test for.
TEST(SystemDescriptionTest, SystemsBeforeWindows2000OrOutsideNtHaveNone) {
  WindowsFacts nt4 = Facts(4, 0, 1381, kWorkstation, kX86);
  EXPECT_EQ(L"", DescribeWindowsFrom(nt4));
  WindowsFacts win9x = Facts(5, 1, 2600, kWorkstation, kX86);
  // Everything else describes XP Professional, so the platform alone empties the result.
  win9x.platformId = 1;
  EXPECT_EQ(L"", DescribeWindowsFrom(win9x));
}

// The limit applies to the whole description, not to the service pack alone. The build number and
// the bitness come after the service pack and are lost entirely here.
TEST(SystemDescriptionTest, ALongServicePackTextIsCutAt255Characters) {
  const std::wstring sp(300, L'x');
  const std::wstring text = DescribeWindowsFrom(Facts(6, 1, 7601, kWorkstation, kX64, 1, 0, sp.c_str()));
  EXPECT_EQ(255u, text.size());
  // The words before the service pack take 37 characters with their last blank, which leaves room
  // for 218 of the 300 x's.
  EXPECT_EQ(L"Microsoft Windows 7 Ultimate Edition " + std::wstring(255 - 37, L'x'), text);
}

// The field is unsigned but printed as a signed 32-bit number, so 0xffffffff reads -1. Builds
// below 0x80000000 look the same either way.
TEST(SystemDescriptionTest, TheBuildNumberIsSigned) {
  EXPECT_EQ(L"Microsoft Windows XP Professional (build -1)",
            DescribeWindowsFrom(Facts(5, 1, 0xffffffffu, kWorkstation, kX86)));
}

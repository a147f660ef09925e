// The registry layer against the real registry of the Wine prefix (a 64-bit
// prefix, so both registry views exist).
#include <gtest/gtest.h>

#include "platform/registry_key_win.h"
#include "tests/support/test_registry_key.h"

namespace {

const wchar_t kTestKey[] = L"SOFTWARE\\MorvintaRegistryTest";
const wchar_t kInstallerKey[] = L"SOFTWARE\\MorvintaInstaller";

std::vector<BYTE> Units(const std::wstring& text, bool terminated) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + (terminated ? 1 : 0)) * 2);
}

std::vector<BYTE> Dword(DWORD value) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
  return std::vector<BYTE>(bytes, bytes + 4);
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteTree(HKEY_LOCAL_MACHINE, kTestKey); }
  void TearDown() override { DeleteTree(HKEY_LOCAL_MACHINE, kTestKey); }
};

struct ValueCase {
  const char* label;
  DWORD type;
  std::vector<BYTE> data;
  Result result;
  std::wstring text;  // expected out; "untouched" stays in out on failure
};

TEST_F(RegistryTest, ReadsValuesAsText) {
  const std::wstring fill(L"untouched");
  const ValueCase cases[] = {
      {"plain text", REG_SZ, Units(L"hello", true), result::kOk, L"hello"},
      {"empty text is the terminator only", REG_SZ, Units(L"", true), result::kOk, L""},
      {"127 characters read whole", REG_SZ, Units(std::wstring(127, L'x'), true), result::kOk,
       std::wstring(127, L'x')},
      {"128 characters do not fit", REG_SZ, Units(std::wstring(128, L'x'), true),
       result::kRegistryFailure, fill},
      {"no terminator loses the last character", REG_SZ, Units(L"abc", false), result::kOk, L"ab"},
      {"dword zero", REG_DWORD, Dword(0), result::kOk, L"0"},
      {"dword twelve", REG_DWORD, Dword(12), result::kOk, L"12"},
      {"largest dword", REG_DWORD, Dword(0xFFFFFFFFu), result::kOk, L"4294967295"},
      {"expandable text is not expanded", REG_EXPAND_SZ, Units(L"%TEMP%\\x", true), result::kOk,
       L"%TEMP%\\x"},
      {"other data taken as text", REG_BINARY, Units(L"hi", true), result::kOk, L"hi"},
      {"no data at all", REG_SZ, {}, result::kUnexpectedException, fill},
      {"one byte", REG_SZ, {0x41}, result::kUnexpectedException, fill},
  };
  RawKey key(HKEY_LOCAL_MACHINE, kTestKey);
  ASSERT_TRUE(key.ok());
  for (const ValueCase& c : cases) {
    ASSERT_TRUE(key.Set(L"v", c.type, c.data)) << c.label;
    std::wstring out = fill;
    EXPECT_EQ(c.result, read_registry_string(registry_root_local_machine, kTestKey, L"v", out,
                                             registry_view_default))
        << c.label;
    EXPECT_EQ(c.text, out) << c.label;
  }
}

TEST_F(RegistryTest, MissingValueIsRegistryFailure) {
  RawKey key(HKEY_LOCAL_MACHINE, kTestKey);
  ASSERT_TRUE(key.ok());
  std::wstring out = L"untouched";
  EXPECT_EQ(result::kRegistryFailure,
            read_registry_string(registry_root_local_machine, kTestKey, L"absent", out, 0));
  EXPECT_EQ(L"untouched", out);
}

TEST_F(RegistryTest, ReadOfMissingKeyFailsWithCodeTwoAndCreatesNothing) {
  try {
    registry_key key(HKEY_LOCAL_MACHINE, kTestKey, key_read);
    FAIL() << "opened a missing key";
  } catch (const error_opening_key& e) {
    EXPECT_EQ("cannot open registry key (" + describe_system_error(2) + ")", e.what());
  }
  std::wstring out;
  EXPECT_EQ(result::kRegistryFailure,
            read_registry_string(registry_root_local_machine, kTestKey, L"v", out, 0));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey));
}

TEST_F(RegistryTest, TooLongValueThrowsWithCode234) {
  RawKey raw(HKEY_LOCAL_MACHINE, kTestKey);
  ASSERT_TRUE(raw.SetText(L"long", std::wstring(128, L'y')));
  registry_key key(HKEY_LOCAL_MACHINE, kTestKey, key_read);
  try {
    key.read_value(L"long");
    FAIL() << "read a value of 128 characters";
  } catch (const error_reading_key& e) {
    EXPECT_EQ("cannot read registry key (" + describe_system_error(234) + ")", e.what());
  }
}

TEST_F(RegistryTest, WriteThroughReadOnlyKeyThrowsAccessDenied) {
  RawKey raw(HKEY_LOCAL_MACHINE, kTestKey);
  ASSERT_TRUE(raw.ok());
  registry_key key(HKEY_LOCAL_MACHINE, kTestKey, key_read);
  try {
    key.write_value(L"v", L"text");
    FAIL() << "wrote through a key opened for reading";
  } catch (const error_writing_key& e) {
    EXPECT_EQ("cannot write registry key (" + describe_system_error(5) + ")", e.what());
  }
}

TEST_F(RegistryTest, ReadWriteKeyCreatesMissingKeyAndRoundTrips) {
  {
    registry_key key(HKEY_LOCAL_MACHINE, kTestKey + std::wstring(L"\\Sub"), key_read | key_write);
    key.write_value(L"name", L"value with blanks");
    EXPECT_EQ(L"value with blanks", key.read_value(L"name"));
  }
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + std::wstring(L"\\Sub")));
}

TEST(RegistryRoots, SelectorPicksTheRoot) {
  const struct {
    int root;
    HKEY key;
    const wchar_t* path;
  } cases[] = {
      {registry_root_local_machine, HKEY_LOCAL_MACHINE, L"SOFTWARE\\MorvintaRootTest"},
      {registry_root_current_user, HKEY_CURRENT_USER, L"Software\\MorvintaRootTest"},
      {registry_root_classes_root, HKEY_CLASSES_ROOT, L"MorvintaRootTest"},
  };
  for (const auto& c : cases) {
    {
      RawKey raw(c.key, c.path);
      ASSERT_TRUE(raw.SetText(L"which", std::to_wstring(c.root)));
    }
    std::wstring out;
    EXPECT_EQ(result::kOk, read_registry_string(c.root, c.path, L"which", out, 0)) << c.root;
    EXPECT_EQ(std::to_wstring(c.root), out);
    DeleteTree(c.key, c.path);
  }
}

TEST(RegistryRoots, UnknownSelectorIsInvalidArgument) {
  for (int root : {3, -1, 100}) {
    std::wstring out = L"untouched";
    EXPECT_EQ(result::kInvalidArgument, read_registry_string(root, L"SOFTWARE", L"v", out, 0));
    EXPECT_EQ(L"untouched", out);
  }
}

// The same key holds "32" in the 32-bit view and "64" in the 64-bit view.
class RegistryViewTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kPath = L"SOFTWARE\\MorvintaViewTest";
  void SetUp() override {
    ASSERT_TRUE(is_64bit_windows()) << "the bench is a 64-bit prefix";
    RawKey view32(HKEY_LOCAL_MACHINE, kPath, KEY_WOW64_32KEY);
    RawKey view64(HKEY_LOCAL_MACHINE, kPath, KEY_WOW64_64KEY);
    ASSERT_TRUE(view32.SetText(L"which", L"32"));
    ASSERT_TRUE(view64.SetText(L"which", L"64"));
  }
  void TearDown() override {
    DeleteTree(HKEY_LOCAL_MACHINE, kPath, KEY_WOW64_32KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, kPath, KEY_WOW64_64KEY);
  }
};

TEST_F(RegistryViewTest, ViewSelectorChoosesTheView) {
  const struct {
    int view;
    const wchar_t* which;
  } cases[] = {{registry_view_default, L"32"}, {registry_view_32, L"32"}, {registry_view_64, L"64"},
               {5, L"32"}};
  for (const auto& c : cases) {
    std::wstring out;
    EXPECT_EQ(result::kOk, read_registry_string(registry_root_local_machine, kPath, L"which", out,
                                                c.view))
        << c.view;
    EXPECT_EQ(c.which, out) << c.view;
  }
}

TEST_F(RegistryViewTest, BothViewFlagsOpenTheDefaultView) {
  registry_key key(HKEY_LOCAL_MACHINE, kPath, key_read | key_view_32 | key_view_64);
  EXPECT_EQ(L"32", key.read_value(L"which"));
}

TEST(RegistryViewKeys, KeyOnlyInTheOtherViewIsMissing) {
  const wchar_t* path = L"SOFTWARE\\MorvintaView64Only";
  {
    RawKey view64(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY);
    ASSERT_TRUE(view64.SetText(L"v", L"only here"));
  }
  std::wstring out;
  EXPECT_EQ(result::kRegistryFailure,
            read_registry_string(registry_root_local_machine, path, L"v", out, registry_view_32));
  EXPECT_EQ(result::kRegistryFailure, read_registry_string(registry_root_local_machine, path, L"v",
                                                           out, registry_view_default));
  EXPECT_EQ(result::kOk,
            read_registry_string(registry_root_local_machine, path, L"v", out, registry_view_64));
  EXPECT_EQ(L"only here", out);
  DeleteTree(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY);
}

TEST(Is64BitWindows, AgreesWithThisProcessRunningUnderWow64) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(wow64 != FALSE, is_64bit_windows());
}

TEST(InstallerValue, CreatesTheKeyAndWritesText) {
  DeleteTree(HKEY_LOCAL_MACHINE, kInstallerKey);
  ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstallerKey));
  EXPECT_EQ(result::kOk, write_installer_value(L"MorvintaTestValue", L"first"));
  EXPECT_EQ(result::kOk, write_installer_value(L"MorvintaTestValue", L"second"));

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_READ, &key));
  wchar_t data[32] = {};
  DWORD type = 0, bytes = sizeof(data);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"MorvintaTestValue", nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &bytes));
  RegCloseKey(key);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(14u, bytes) << "six characters and the terminator";
  EXPECT_STREQ(L"second", data);
  DeleteTree(HKEY_LOCAL_MACHINE, kInstallerKey);
}

TEST(SystemErrorText, FramesTheSystemMessage) {
  const std::string denied = describe_system_error(5);
  EXPECT_EQ(0u, denied.find("fault nr=5 msg=")) << denied;
  EXPECT_GT(denied.size(), std::string("fault nr=5 msg=\r\n").size()) << "the system has a text";
  EXPECT_EQ("\r\n", denied.substr(denied.size() - 2)) << "kept as the system gives it";
  EXPECT_EQ("fault nr=536870911 msg=", describe_system_error(0x1FFFFFFF)) << "no text";
  EXPECT_EQ(0u, describe_system_error(static_cast<long>(0x80070005u)).find("fault nr=-2147024891 msg="));
}

}  // namespace

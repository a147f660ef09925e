// System libraries come from the system folder, never from beside the
// program: the win32 build puts a stand-in msi.dll beside every test program.
// (That a bare-name load does take it is shown by the install tests, in a
// fresh process of their helper.)
#include <gtest/gtest.h>
#include "platform/windows_win.h"
#include <delayimp.h>

#include <string>

#include "platform/system_library_win.h"

namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L'\\'));
}

std::wstring LowerCase(std::wstring text) {
  CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring FolderOf(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring text(path, length);
  return LowerCase(text.substr(0, text.find_last_of(L'\\')));
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return LowerCase(std::wstring(path, length));
}

bool IsPlanted(HMODULE module) { return GetProcAddress(module, "MorvintaPlantedLibrary") != nullptr; }

TEST(SystemLibrary, BothWaysLoadTheSystemCopyNotThePlantedOne) {
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((ProgramFolder() + L"\\msi.dll").c_str()))
      << "the planted copy is beside this program";
  const struct {
    const char* label;
    UniqueModule (*load)(const wchar_t*);
  } loaders[] = {{"LoadSystemLibrary", &LoadSystemLibrary},
                 {"LoadSystemLibraryByPath", &LoadSystemLibraryByPath}};
  for (const auto& loader : loaders) {
    const UniqueModule msi = loader.load(L"msi.dll");
    ASSERT_NE(nullptr, msi.get()) << loader.label;
    EXPECT_FALSE(IsPlanted(msi.get())) << loader.label;
    EXPECT_NE(nullptr, GetProcAddress(msi.get(), "MsiQueryProductStateW")) << loader.label;
    EXPECT_EQ(SystemFolder(), FolderOf(msi.get())) << loader.label;
  }
}

// This program has not restricted its library search: a load by bare name
// here would take the planted copy.
TEST(SystemLibrary, DelayLoadHookLoadsTheSystemCopy) {
  DelayLoadInfo info = {};
  info.cb = sizeof(info);
  info.szDll = "msi.dll";
  const UniqueModule msi(reinterpret_cast<HMODULE>(LoadDelayedLibrary(dliNotePreLoadLibrary, &info)));
  ASSERT_NE(nullptr, msi.get());
  EXPECT_FALSE(IsPlanted(msi.get()));
  EXPECT_EQ(SystemFolder(), FolderOf(msi.get()));
  // The other notices leave the helper to its own work.
  for (unsigned notice : {dliStartProcessing, dliNotePreGetProcAddress, dliNoteEndProcessing})
    EXPECT_EQ(nullptr, LoadDelayedLibrary(notice, &info)) << notice;
}

TEST(SystemLibrary, SearchFlagIsKnownToThisSystem) {
  // Wine has AddDllDirectory, so LoadSystemLibrary takes the flag; the path
  // way is the one of older systems, tested above on its own.
  EXPECT_TRUE(SystemSearchFlagSupported());
}

TEST(SystemLibrary, NamesWithAPathAreRefused) {
  const std::wstring planted = ProgramFolder() + L"\\msi.dll";
  for (const wchar_t* name : {planted.c_str(), L".\\msi.dll", L"..\\tests\\msi.dll", L"sub/msi.dll",
                              L"C:msi.dll", L"", L"..", static_cast<const wchar_t*>(nullptr)}) {
    EXPECT_FALSE(LoadSystemLibrary(name)) << (name ? "path" : "null");
    EXPECT_FALSE(LoadSystemLibraryByPath(name)) << (name ? "path" : "null");
  }
}

TEST(SystemLibrary, MissingLibraryGivesNull) {
  EXPECT_FALSE(LoadSystemLibrary(L"morvinta-no-such-library.dll"));
  EXPECT_FALSE(LoadSystemLibraryByPath(L"morvinta-no-such-library.dll"));
}

// The typed lookup answers null for what is not there, and what it finds is
// called with the declaration's own convention and arguments.
TEST(SystemLibrary, TypedSymbolLookup) {
  EXPECT_EQ(nullptr, SymbolOf<decltype(&::GetTickCount)>(nullptr, "GetTickCount"));
  EXPECT_EQ(nullptr, Kernel32Symbol<decltype(&::GetTickCount)>("MorvintaNoSuchExport"));
  auto processId = Kernel32Symbol<decltype(&::GetCurrentProcessId)>("GetCurrentProcessId");
  ASSERT_NE(nullptr, processId);
  EXPECT_EQ(GetCurrentProcessId(), processId());
  auto native = Kernel32Symbol<decltype(&::GetNativeSystemInfo)>("GetNativeSystemInfo");
  ASSERT_NE(nullptr, native);
  SYSTEM_INFO info = {};
  native(&info);
  EXPECT_NE(0u, info.dwPageSize);
}

}  // namespace

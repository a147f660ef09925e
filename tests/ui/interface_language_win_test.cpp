// The language the installer starts in, under the interface language that
// tests/wine/ui-resources.sh gives Wine (LANG): MORVINTA_EXPECTED_CODE names
// the code the program must choose for it.
#include "platform/windows_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "ui/language_resources_win.h"
#include "ui/resource_ids.h"

namespace {

std::wstring Expected() {
  const char* code = std::getenv("MORVINTA_EXPECTED_CODE");
  return code ? ToWide(std::string(code)) : L"en";
}

// First, so that the threads race to create the object.
TEST(InterfaceLanguage, ThreadsThatAskAtOnceShareOneObject) {
  std::vector<LanguageResources*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &LanguageResources::Get(); });
  for (std::thread& t : threads) t.join();
  for (LanguageResources* one : seen) EXPECT_EQ(&LanguageResources::Get(), one);
}

TEST(InterfaceLanguage, TheProgramStartsInTheInterfaceLanguageWhereItHasTexts) {
  LanguageResources& resources = LanguageResources::Get();
  const bool spanish = Expected() == L"es";
  EXPECT_EQ(Expected(), resources.CurrentCode());
  EXPECT_EQ(spanish ? 10 : 9, resources.LanguageId());
  EXPECT_EQ(spanish ? 1 : 0, resources.DefaultLanguageIndex());  // the language box's first choice
  EXPECT_EQ(spanish ? L"Instalador de Morvinta" : L"Morvinta Installer", resources.GetText(IDS_TITLE));
  EXPECT_EQ(spanish ? L"3082" : L"1033", resources.GetText(IDS_LANGUAGE_NUMBER));
  EXPECT_EQ(L"", resources.GetText(165));

  ModuleResources source(GetModuleHandleW(nullptr));
  EXPECT_EQ(source.Find(NamedType(L"PNG"), IDP_ACCEPT, spanish ? 10 : 9).data,
            resources.Lookup(NamedType(L"PNG"), IDP_ACCEPT).data);
  EXPECT_EQ(source.Find(NamedType(L"PNG"), IDP_HEADER, 9).data, resources.Lookup(NamedType(L"PNG"), IDP_HEADER).data);
  EXPECT_EQ(source.Find(NamedType(L"RTF"), IDR_LICENCE, spanish ? 10 : 9).size - 1,
            resources.LoadDocument(L"RTF").size());
}

TEST(InterfaceLanguage, ACommandLineNumberAndABoxChoiceChangeIt) {
  LanguageResources& resources = LanguageResources::Get();
  const std::wstring start = resources.CurrentCode();
  ApplyCommandLineLanguage("1036");  // no such table: the default language
  EXPECT_EQ(start, resources.CurrentCode());
  ApplyCommandLineLanguage("3082");
  EXPECT_EQ(L"es", resources.CurrentCode());
  ASSERT_TRUE(resources.SelectLanguage(0));
  std::string change;
  ASSERT_EQ(result::kOk, resources.LanguageChangeNarrow(change));
  EXPECT_EQ("es-en", change);
  resources.SelectLanguageCode(start);
}

}  // namespace

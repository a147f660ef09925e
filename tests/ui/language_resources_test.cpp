// The language rules over a resource set of the same shape as the program's:
// string-table blocks in English and Spanish, a picture in English only, an
// Accept picture per language, and a platform default lookup that follows
// the interface language where the resource has it, else English.
#include "ui/language_resources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint16_t kEnglish = 9;
constexpr std::uint16_t kSpanish = 10;

// Encodes texts into one 16-entry block in the Windows layout.
std::vector<unsigned char> EncodeBlock(const std::map<unsigned, std::wstring>& entries) {
  std::vector<unsigned char> bytes;
  auto unit = [&bytes](unsigned value) {
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
  };
  for (unsigned i = 0; i < 16; ++i) {
    auto found = entries.find(i);
    std::wstring text = found != entries.end() ? found->second : std::wstring();
    unit(static_cast<unsigned>(text.size()));
    for (wchar_t c : text) unit(static_cast<unsigned>(c));
  }
  return bytes;
}

class TableSource : public IResourceSource {
 public:
  using Key = std::tuple<std::uint16_t, std::wstring, unsigned, std::uint16_t>;  // number, name, id, language

  explicit TableSource(std::uint16_t platformLanguage) : interfaceLanguage(platformLanguage) {}

  void AddTexts(std::uint16_t language, const std::map<unsigned, std::wstring>& texts) {
    std::map<unsigned, std::map<unsigned, std::wstring>> blocks;
    for (const auto& [id, text] : texts) blocks[id / 16 + 1][id % 16] = text;
    for (const auto& [block, entries] : blocks) Add(kStringTableType, block, language, EncodeBlock(entries));
  }
  void Add(ResourceType type, unsigned id, std::uint16_t language, std::vector<unsigned char> bytes) {
    resources[Key(type.number, type.name ? type.name : L"", id, language)] = std::move(bytes);
  }

  ResourceBytes Find(ResourceType type, unsigned id, std::uint16_t language) override {
    auto found = resources.find(Key(type.number, type.name ? type.name : L"", id, language));
    if (found == resources.end()) return ResourceBytes();
    return ResourceBytes{found->second.data(), found->second.size()};
  }
  ResourceBytes FindDefault(ResourceType type, unsigned id) override {
    ResourceBytes bytes = Find(type, id, interfaceLanguage);
    return bytes.Empty() ? Find(type, id, kEnglish) : bytes;
  }
  std::wstring DefaultText(unsigned id) override {
    ResourceBytes block = FindDefault(kStringTableType, id / 16 + 1);
    return StringFromBlock(block, id % 16);
  }

 private:
  std::uint16_t interfaceLanguage;
  std::map<Key, std::vector<unsigned char>> resources;
};

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// English and Spanish share every block of texts 171-211; text 165 is an
// empty entry of the first one. Text 230 exists in English only, in a block
// of its own.
std::unique_ptr<TableSource> ProgramLikeSource(std::uint16_t interfaceLanguage) {
  auto source = std::make_unique<TableSource>(interfaceLanguage);
  source->AddTexts(kEnglish, {{171, L"Congratulations"}, {178, L"Installer"}, {199, L"en"}, {200, L"1033"},
                              {209, L"replace %s"}, {211, L"Repair"}, {230, L"English only"}});
  source->AddTexts(kSpanish, {{171, L"Felicidades"}, {178, L"Instalador"}, {199, L"es"}, {200, L"3082"},
                              {209, L"reemplace %s "}, {211, L"Reparar"}});
  source->Add(NamedType(L"PNG"), 161, kEnglish, Bytes("header"));
  for (auto [language, name] : std::vector<std::pair<std::uint16_t, std::string>>{
           {kEnglish, "accept-en"}, {kSpanish, "accept-es"}, {12, "accept-fr"}, {16, "accept-it"}, {22, "accept-pt"}})
    source->Add(NamedType(L"PNG"), 167, language, Bytes(name));
  source->Add(NamedType(L"RTF"), 165, kEnglish, Bytes(std::string("{\\rtf1 en}\0trailing", 19)));
  source->Add(NamedType(L"RTF"), 165, kSpanish, Bytes("{\\rtf1 es}"));  // no closing NUL
  return source;
}

std::string PictureBytes(const LanguageResources& resources, unsigned id) {
  ResourceBytes bytes = resources.Lookup(NamedType(L"PNG"), id);
  return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

TEST(StringFromBlock, ReadsEachEntryAndRefusesBlocksThatEndTooSoon) {
  std::vector<unsigned char> block = EncodeBlock({{0, L"first"}, {2, L"third"}, {15, L"last"}});
  ResourceBytes whole{block.data(), block.size()};
  EXPECT_EQ(L"first", StringFromBlock(whole, 0));
  EXPECT_EQ(L"", StringFromBlock(whole, 1));
  EXPECT_EQ(L"third", StringFromBlock(whole, 2));
  EXPECT_EQ(L"last", StringFromBlock(whole, 15));
  EXPECT_EQ(L"", StringFromBlock(whole, 16));
  // Cut inside the last text, and inside a length.
  for (std::size_t size : {block.size() - 1, std::size_t{1}}) {
    ResourceBytes cut{block.data(), size};
    EXPECT_EQ(L"", StringFromBlock(cut, 15)) << size;
  }
}

TEST(LanguageResources, StartsInTheInterfaceLanguageWhenItHasTexts) {
  struct Case {
    std::uint16_t interfaceLanguage;
    const wchar_t* code;
    std::uint16_t id;
    int defaultIndex;
  };
  for (const Case& c : {Case{kEnglish, L"en", 9, 0}, Case{kSpanish, L"es", 10, 1}, Case{12, L"en", 9, 0},
                        Case{16, L"en", 9, 0}, Case{1046, L"en", 9, 0}}) {
    auto source = ProgramLikeSource(c.interfaceLanguage);
    LanguageResources resources(*source);
    EXPECT_EQ(c.code, resources.CurrentCode()) << c.interfaceLanguage;
    EXPECT_EQ(L"", resources.PreviousCode()) << c.interfaceLanguage;
    EXPECT_EQ(c.id, resources.LanguageId()) << c.interfaceLanguage;
    EXPECT_EQ(c.defaultIndex, resources.DefaultLanguageIndex()) << c.interfaceLanguage;
  }
}

TEST(LanguageResources, TextsFallBackPerBlockNotPerText) {
  struct Case {
    int language;
    unsigned id;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, 171, L"Congratulations"}, {1, 171, L"Felicidades"},
      {1, 209, L"reemplace %s "},   // trailing blank kept
      {0, 165, L""},  {1, 165, L""},  // empty entries of existing blocks
      {1, 230, L"English only"},    // a block Spanish lacks
      {2, 178, L"Installer"},  {3, 211, L"Repair"}, {4, 200, L"1033"},  // no table of their own
      {0, 5000, L""},                // no block at all
  };
  auto source = ProgramLikeSource(kEnglish);
  LanguageResources resources(*source);
  for (const Case& c : cases) {
    ASSERT_TRUE(resources.SelectLanguage(c.language));
    EXPECT_EQ(c.text, resources.GetText(c.id)) << c.language << " " << c.id;
  }
}

TEST(LanguageResources, PicturesAndDocumentsFollowTheChosenLanguage) {
  struct Case {
    int language;
    std::string header, accept, document;
  };
  const Case cases[] = {
      {0, "header", "accept-en", "{\\rtf1 en}"},
      {1, "header", "accept-es", "{\\rtf1 es}"},
      {2, "header", "accept-fr", "{\\rtf1 en}"},
      {3, "header", "accept-it", "{\\rtf1 en}"},
      {4, "header", "accept-en", "{\\rtf1 en}"},  // nothing under 1046: the default lookup
  };
  auto source = ProgramLikeSource(kEnglish);
  LanguageResources resources(*source);
  for (const Case& c : cases) {
    ASSERT_TRUE(resources.SelectLanguage(c.language));
    EXPECT_EQ(c.header, PictureBytes(resources, 161)) << c.language;
    EXPECT_EQ(c.accept, PictureBytes(resources, 167)) << c.language;
    EXPECT_EQ(c.document, resources.LoadDocument(L"RTF")) << c.language;
  }
  EXPECT_TRUE(resources.Lookup(NamedType(L"PNG"), 999).Empty());
  EXPECT_EQ("", resources.LoadDocument(L"TXT"));
}

TEST(LanguageResources, ChoosingRowsMovesTheCurrentCodeIntoThePreviousOne) {
  auto source = ProgramLikeSource(kEnglish);
  LanguageResources resources(*source);
  std::wstring change;
  EXPECT_EQ(result::kFailed, resources.LanguageChange(change));  // one choice only so far
  EXPECT_EQ(L"", change);

  struct Step {
    bool byIndex;
    int index;
    const wchar_t* code;
    bool accepted;
    const char* changeText;
  };
  const Step steps[] = {
      {true, 1, nullptr, true, "en-es"},      {true, 0, nullptr, true, "es-en"},
      {true, 0, nullptr, true, "en-en"},      {true, 5, nullptr, false, "en-en"},
      {true, -1, nullptr, false, "en-en"},    {false, 0, L"fr", true, "en-fr"},
      {false, 0, L"it", true, "fr-it"},       {false, 0, L"pt-br", false, "fr-it"},
      {false, 0, L"ES", false, "fr-it"},      {true, 4, nullptr, true, "it-pt-br"},
  };
  for (const Step& s : steps) {
    bool accepted = s.byIndex ? resources.SelectLanguage(s.index) : resources.SelectLanguageCode(s.code);
    EXPECT_EQ(s.accepted, accepted) << s.index;
    std::string narrow;
    EXPECT_EQ(result::kOk, resources.LanguageChangeNarrow(narrow));
    EXPECT_EQ(s.changeText, narrow) << s.index;
  }
  EXPECT_EQ(1046, resources.LanguageId());
}

TEST(LanguageResources, CommandLineNumberChoosesOnlyAnExactMatch) {
  struct Case {
    std::uint16_t interfaceLanguage;
    const char* number;
    const wchar_t* current;
    const wchar_t* previous;
  };
  const Case cases[] = {
      {kEnglish, "1033", L"en", L"en"},  // matched at the first row
      {kEnglish, "3082", L"es", L"en"},
      {kSpanish, "1033", L"en", L"es"},
      {kEnglish, "1036", L"en", L"pt-br"},  // no match: every row tried, then the default
      {kSpanish, "1036", L"es", L"pt-br"},
      {kEnglish, "01033", L"en", L"pt-br"},
      {kEnglish, "9", L"en", L"pt-br"},
      {kEnglish, "", L"en", L"pt-br"},
  };
  for (const Case& c : cases) {
    auto source = ProgramLikeSource(c.interfaceLanguage);
    LanguageResources resources(*source);
    resources.ApplyLanguageNumber(c.number);
    EXPECT_EQ(c.current, resources.CurrentCode()) << c.number;
    EXPECT_EQ(c.previous, resources.PreviousCode()) << c.number;
  }
}

TEST(LanguageResources, WithoutALanguageCodeNothingIsChosen) {
  TableSource empty(kEnglish);
  LanguageResources resources(empty);
  EXPECT_EQ(L"", resources.CurrentCode());
  EXPECT_EQ(LanguageResources::kUserDefault, resources.LanguageId());
  EXPECT_EQ(0, resources.DefaultLanguageIndex());
  std::string change = "stale";
  EXPECT_EQ(result::kFailed, resources.LanguageChangeNarrow(change));
  EXPECT_EQ("", change);
}

}  // namespace

// The installer's language and every lookup of its texts, pictures and
// licence in that language. One object per process (LanguageResources::Get);
// where the chosen language lacks a resource, the lookup takes the platform's
// own choice, which for this resource set ends in English.
//
// The decisions live here and are portable; where the bytes come from is an
// IResourceSource (the program's resource section on Windows,
// language_resources_win.cpp).
//
// Threads: languages are chosen on the main thread only, before the download
// dialog starts its workers; from then on other threads only read, so the
// object has no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"
#ifdef _WIN32
#include "ui/picture_win.h"
#endif

// A resource type: one of the platform's numbered types, or a custom type
// named by a string ("PNG", "RTF").
struct ResourceType {
  std::uint16_t number = 0;
  const wchar_t* name = nullptr;
};
constexpr ResourceType kStringTableType{6, nullptr};  // RT_STRING
inline ResourceType NamedType(const wchar_t* name) { return ResourceType{0, name}; }

// Bytes of a resource as the source holds them; they stay valid as long as
// the source does. Empty when there is no such resource.
struct ResourceBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  bool Empty() const { return data == nullptr || size == 0; }
};

class IResourceSource {
 public:
  virtual ~IResourceSource() = default;
  // The resource stored under exactly this language identifier.
  virtual ResourceBytes Find(ResourceType type, unsigned id, std::uint16_t language) = 0;
  // The platform's default lookup: the user's interface language where the
  // resource has it, otherwise English.
  virtual ResourceBytes FindDefault(ResourceType type, unsigned id) = 0;
  // Text id by the platform's default string lookup, at most 1023 characters.
  virtual std::wstring DefaultText(unsigned id) = 0;
};

#ifdef _WIN32
struct HWND__;
#endif

class LanguageResources {
 public:
  struct Language {
    const wchar_t* code;
    std::uint16_t id;  // Windows language identifier of the lookups
  };
  // The rows the language box and SelectLanguage use, by index. Only English
  // and Spanish have a string table; French, Italian and Portuguese (Brazil)
  // have Accept button pictures only.
  static constexpr int kLanguageCount = 5;
  static const Language kLanguages[kLanguageCount];
  static constexpr std::uint16_t kUserDefault = 0x0400;

  // The process's object over the program's own resources, created by the
  // first call from whichever thread. Windows only.
  static LanguageResources& Get();

  // Starts in the language whose code the default lookup gives for text 199
  // (English unless the interface language is Spanish).
  explicit LanguageResources(IResourceSource& resourceSource);
  LanguageResources(const LanguageResources&) = delete;
  LanguageResources& operator=(const LanguageResources&) = delete;

  // Text id in the chosen language; empty when there is none. The fallback
  // to the default lookup is per block of 16 texts: a block of the chosen
  // language with an empty entry gives an empty text.
  std::wstring GetText(unsigned id) const;
  void GetText(unsigned id, std::wstring& text) const { text = GetText(id); }

  // Resource (type, id) in the chosen language, else by the default lookup.
  ResourceBytes Lookup(ResourceType type, unsigned id) const;
  // The licence (resource 165 of the type) up to its closing NUL byte: an
  // 8-bit RTF document. Empty when there is none.
  std::string LoadDocument(const wchar_t* type) const;
  void LoadDocument(const wchar_t* type, std::string& text) const { text = LoadDocument(type); }

#ifdef _WIN32
  // Picture (type, id) in the chosen language, else by the default lookup;
  // none when missing, empty or undecodable.
  Picture LoadPicture(unsigned id, const wchar_t* type) const;
  // Sets a dialog control's text to GetText(textId).
  void SetItemText(HWND__* dialog, int control, unsigned textId) const;
#endif

  // Chooses row index of the language table; false (nothing changes) outside 0-4.
  bool SelectLanguage(int index);
  // Chooses the row of "en", "es", "fr" or "it"; false (nothing changes) for
  // any other code, "pt-br" included.
  bool SelectLanguageCode(const std::wstring& code);
  // Index 0-4 of the language that the default lookup of text 199 names; 0
  // when it names none.
  int DefaultLanguageIndex() const;

  // "previous-current", for instance "en-es"; kFailed and empty while either
  // code is empty.
  Result LanguageChange(std::wstring& text) const;
  Result LanguageChangeNarrow(std::string& text) const;

  // The command line's language number (its digits as text): the first row
  // whose text 200 is exactly that number is chosen, else the default
  // language. "1033" gives English, "3082" Spanish; "01033", "9" or the
  // number of a language without a string table give the default.
  void ApplyLanguageNumber(const std::string& number);

  const std::wstring& CurrentCode() const { return currentCode; }
  const std::wstring& PreviousCode() const { return previousCode; }
  std::uint16_t LanguageId() const { return languageId; }

 private:
  void Choose(const Language& row);

  IResourceSource& source;
  std::uint16_t languageId = kUserDefault;
  std::wstring currentCode;
  std::wstring previousCode;
};

// The text of entry (0-15) of a string-table block in the Windows layout:
// each entry a 16-bit length followed by that many UTF-16 units. Empty for
// an empty entry and for a block too short to hold it.
std::wstring StringFromBlock(const ResourceBytes& block, unsigned entry);

// The flow's /exelang: LanguageResources::Get().ApplyLanguageNumber. Windows only.
void ApplyCommandLineLanguage(const std::string& number);

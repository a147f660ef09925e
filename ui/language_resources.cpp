#include "ui/language_resources.h"

#include <cstring>

#include "platform/text.h"
#include "ui/resource_ids.h"

const LanguageResources::Language LanguageResources::kLanguages[kLanguageCount] = {
    {L"en", 9}, {L"es", 10}, {L"fr", 12}, {L"it", 16}, {L"pt-br", 1046}};

namespace {

constexpr unsigned kTextsPerBlock = 16;
constexpr int kCodeLanguages = 4;  // rows that SelectLanguageCode may choose

std::uint16_t ReadUnit(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

std::wstring StringFromBlock(const ResourceBytes& block, unsigned entry) {
  if (block.Empty() || entry >= kTextsPerBlock) return std::wstring();
  std::size_t offset = 0;
  for (unsigned i = 0;; ++i) {
    if (block.size - offset < 2) return std::wstring();
    std::size_t length = ReadUnit(block.data + offset);
    offset += 2;
    if (block.size - offset < 2 * length) return std::wstring();
    if (i == entry) {
      std::wstring text(length, L'\0');
      for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<wchar_t>(ReadUnit(block.data + offset + 2 * k));
      return text;
    }
    offset += 2 * length;
  }
}

LanguageResources::LanguageResources(IResourceSource& resourceSource) : source(resourceSource) {
  std::wstring code = source.DefaultText(IDS_LANGUAGE_CODE);
  if (!code.empty()) SelectLanguageCode(code);
}

std::wstring LanguageResources::GetText(unsigned id) const {
  unsigned block = id / kTextsPerBlock + 1;
  ResourceBytes bytes = source.Find(kStringTableType, block, languageId);
  if (bytes.Empty()) bytes = source.FindDefault(kStringTableType, block);
  return StringFromBlock(bytes, id % kTextsPerBlock);
}

ResourceBytes LanguageResources::Lookup(ResourceType type, unsigned id) const {
  ResourceBytes bytes = source.Find(type, id, languageId);
  if (bytes.Empty()) bytes = source.FindDefault(type, id);
  return bytes.Empty() ? ResourceBytes() : bytes;
}

std::string LanguageResources::LoadDocument(const wchar_t* type) const {
  ResourceBytes bytes = Lookup(NamedType(type), IDR_LICENCE);
  if (bytes.Empty()) return std::string();
  // A document without its NUL byte ends where the resource ends.
  const void* end = std::memchr(bytes.data, 0, bytes.size);
  std::size_t length = end ? static_cast<const unsigned char*>(end) - bytes.data : bytes.size;
  return std::string(reinterpret_cast<const char*>(bytes.data), length);
}

void LanguageResources::Choose(const Language& row) {
  previousCode = currentCode;
  currentCode = row.code;
  languageId = row.id;
}

bool LanguageResources::SelectLanguage(int index) {
  if (index < 0 || index >= kLanguageCount) return false;
  Choose(kLanguages[index]);
  return true;
}

bool LanguageResources::SelectLanguageCode(const std::wstring& code) {
  for (int i = 0; i < kCodeLanguages; ++i) {
    if (code == kLanguages[i].code) {
      Choose(kLanguages[i]);
      return true;
    }
  }
  return false;
}

int LanguageResources::DefaultLanguageIndex() const {
  std::wstring code = source.DefaultText(IDS_LANGUAGE_CODE);
  for (int i = 0; i < kLanguageCount; ++i) {
    if (code == kLanguages[i].code) return i;
  }
  return 0;
}

Result LanguageResources::LanguageChange(std::wstring& text) const {
  text.clear();
  if (currentCode.empty() || previousCode.empty()) return result::kFailed;
  text = FormatWideString(L"%s-%s", previousCode.c_str(), currentCode.c_str());
  return result::kOk;
}

Result LanguageResources::LanguageChangeNarrow(std::string& text) const {
  text.clear();
  std::wstring wide;
  Result r = LanguageChange(wide);
  if (Failed(r)) return r;
  return ToNarrow(wide, text);
}

void LanguageResources::ApplyLanguageNumber(const std::string& number) {
  int fallback = DefaultLanguageIndex();
  std::wstring wanted = ToWide(number);
  for (int i = 0; i < kLanguageCount; ++i) {
    SelectLanguage(i);
    if (GetText(IDS_LANGUAGE_NUMBER) == wanted) return;
  }
  SelectLanguage(fallback);
}

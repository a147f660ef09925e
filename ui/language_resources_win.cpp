#include "ui/language_resources_win.h"

#include <boost/thread/once.hpp>
#include <memory>

namespace {

const wchar_t* TypeName(ResourceType type) {
  return type.name != nullptr ? type.name : MAKEINTRESOURCEW(type.number);
}

// The process's object, destroyed at exit after everything that used it.
std::unique_ptr<ModuleResources> sharedSource;
std::unique_ptr<LanguageResources> sharedResources;
boost::once_flag createOnce = BOOST_ONCE_INIT;

void Create() {
  sharedSource = std::make_unique<ModuleResources>(GetModuleHandleW(nullptr));
  sharedResources = std::make_unique<LanguageResources>(*sharedSource);
}

}  // namespace

ResourceBytes ModuleResources::Load(HRSRC resource) const {
  if (resource == nullptr) return ResourceBytes();
  DWORD size = SizeofResource(module, resource);
  HGLOBAL loaded = LoadResource(module, resource);  // part of the module: nothing to free
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return ResourceBytes();
  return ResourceBytes{static_cast<const unsigned char*>(data), size};
}

ResourceBytes ModuleResources::Find(ResourceType type, unsigned id, std::uint16_t language) {
  return Load(FindResourceExW(module, TypeName(type), MAKEINTRESOURCEW(id), language));
}

ResourceBytes ModuleResources::FindDefault(ResourceType type, unsigned id) {
  return Load(FindResourceW(module, MAKEINTRESOURCEW(id), TypeName(type)));
}

std::wstring ModuleResources::DefaultText(unsigned id) {
  wchar_t buffer[1024];
  int length = LoadStringW(module, id, buffer, 1024);
  return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

LanguageResources& LanguageResources::Get() {
  boost::call_once(createOnce, &Create);
  return *sharedResources;
}

void ApplyCommandLineLanguage(const std::string& number) { LanguageResources::Get().ApplyLanguageNumber(number); }

Picture LanguageResources::LoadPicture(unsigned id, const wchar_t* type) const {
  ResourceBytes bytes = Lookup(NamedType(type), id);
  if (bytes.Empty()) return Picture();
  return DecodePicture(bytes.data, bytes.size);
}

void LanguageResources::SetItemText(HWND dialog, int control, unsigned textId) const {
  SetDlgItemTextW(dialog, control, GetText(textId).c_str());
}

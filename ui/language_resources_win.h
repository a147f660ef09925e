// The Windows source of the installer's resources: a module's resource
// section, through FindResourceExW, FindResourceW and LoadStringW.
#pragma once

#include "platform/windows_win.h"

#include "ui/language_resources.h"

class ModuleResources : public IResourceSource {
 public:
  explicit ModuleResources(HMODULE resourceModule) : module(resourceModule) {}

  ResourceBytes Find(ResourceType type, unsigned id, std::uint16_t language) override;
  ResourceBytes FindDefault(ResourceType type, unsigned id) override;
  std::wstring DefaultText(unsigned id) override;

 private:
  ResourceBytes Load(HRSRC resource) const;
  HMODULE module;
};

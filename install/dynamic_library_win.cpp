#include "install/dynamic_library_win.h"

#include "platform/system_library_win.h"

int DynamicLibrary::Load(const wchar_t* name) {
  Free();
  module = LoadSystemLibrary(name);
  return 0;
}

int DynamicLibrary::Free() {
  if (module != nullptr) FreeLibrary(module);
  module = nullptr;
  return 0;
}

FARPROC DynamicLibrary::GetSymbol(const char* name) const {
  return module != nullptr ? GetProcAddress(module, name) : nullptr;
}

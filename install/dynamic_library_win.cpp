#include "install/dynamic_library_win.h"

int DynamicLibrary::Load(const wchar_t* name) {
  Free();
  module = LoadSystemLibrary(name);
  return 0;
}

int DynamicLibrary::Free() {
  module.reset();
  return 0;
}

FARPROC DynamicLibrary::GetSymbol(const char* name) const {
  return module ? GetProcAddress(module.get(), name) : nullptr;
}

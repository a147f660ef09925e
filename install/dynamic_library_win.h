// A library loaded at run time and freed when its owner ends.
#pragma once

#include "platform/windows_win.h"

#include "platform/system_library_win.h"

class DynamicLibrary {
 public:
  // Frees a library already held, then loads the named system library from
  // the system folder (never from the program's folder). Always 0; the handle
  // stays null when loading fails.
  int Load(const wchar_t* name);
  // Frees the library if one is held. Always 0.
  int Free();
  // The export's address, or null (also when no library is held).
  FARPROC GetSymbol(const char* name) const;
  // The same, typed: Symbol<decltype(&::MsiQueryProductStateW)>("MsiQueryProductStateW").
  template <class Fn>
  Fn Symbol(const char* name) const {
    return SymbolOf<Fn>(module.get(), name);
  }

  HMODULE Handle() const { return module.get(); }

 private:
  UniqueModule module;
};

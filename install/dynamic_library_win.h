// A library loaded at run time and freed when its owner ends.
#pragma once

#include <windows.h>

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Free(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Frees a library already held, then loads the named system library from
  // the system folder (never from the program's folder). Always 0; the handle
  // stays null when loading fails.
  int Load(const wchar_t* name);
  // Frees the library if one is held. Always 0.
  int Free();
  // The export's address, or null (also when no library is held).
  FARPROC GetSymbol(const char* name) const;

  HMODULE Handle() const { return module; }

 private:
  HMODULE module = nullptr;
};

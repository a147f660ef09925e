// Raw access to the real registry for the tests: keys made and removed with
// the plain API, values stored byte for byte.
#pragma once

#include "platform/windows_win.h"

#include <string>
#include <vector>

#include "platform/system_library_win.h"
#include "platform/unique_resource.h"

using TestKey = UniqueResource<HKEY, &RegCloseKey>;

class RawKey {
 public:
  RawKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
      key.reset();
  }

  bool ok() const { return static_cast<bool>(key); }
  bool Set(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key.get(), name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }
  bool SetText(const std::wstring& name, const std::wstring& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return Set(name, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2));
  }

 private:
  TestKey key;
};

// Removes path and everything under it in the given view.
inline void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  {
    TestKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS)
      return;
    wchar_t name[256];
    for (;;) {
      DWORD length = 256;
      if (RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      DeleteTree(key.get(), name, view);
    }
  }
  // Looked up: Windows XP has no RegDeleteKeyExW.
  auto deleteEx =
      SymbolOf<decltype(&::RegDeleteKeyExW)>(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW");
  if (deleteEx != nullptr)
    deleteEx(root, path.c_str(), view, 0);
  else
    RegDeleteKeyW(root, path.c_str());
}

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
  TestKey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

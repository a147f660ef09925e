// Raw access to the real registry for the tests: keys made and removed with
// the plain API, values stored byte for byte.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RawKey {
 public:
  RawKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      key = nullptr;
  }
  ~RawKey() {
    if (key != nullptr) RegCloseKey(key);
  }
  RawKey(const RawKey&) = delete;
  RawKey& operator=(const RawKey&) = delete;

  bool ok() const { return key != nullptr; }
  bool Set(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }
  bool SetText(const std::wstring& name, const std::wstring& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return Set(name, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2));
  }

 private:
  HKEY key = nullptr;
};

// Removes path and everything under it in the given view.
inline void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  wchar_t name[256];
  for (;;) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    DeleteTree(key, name, view);
  }
  RegCloseKey(key);
  using DeleteKeyExFn = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);
  auto deleteEx = reinterpret_cast<DeleteKeyExFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteEx != nullptr)
    deleteEx(root, path.c_str(), view, 0);
  else
    RegDeleteKeyW(root, path.c_str());
}

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The open registry key of the registry layer (Windows only).
#pragma once

#include "platform/windows_win.h"

#include <boost/scoped_ptr.hpp>
#include <string>

#include "platform/registry.h"
#include "platform/unique_resource.h"

// An open registry key, closed when its owner ends.
using unique_key = UniqueResource<HKEY, &RegCloseKey>;

class registry_key {
 public:
  // Opens root\subKey with the access flags (key_read, key_write, key_view_32,
  // key_view_64); with key_write a missing key is created. Throws
  // error_opening_key.
  registry_key(HKEY root, const std::wstring& subKey, unsigned flags);
  ~registry_key();
  registry_key(const registry_key&) = delete;
  registry_key& operator=(const registry_key&) = delete;

  // The value as text: REG_DWORD as unsigned decimal, anything else as UTF-16
  // units less the terminator. At most 127 characters. Throws
  // error_reading_key.
  std::wstring read_value(const std::wstring& name) const;
  // Writes a REG_SZ value. Throws error_writing_key.
  void write_value(const std::wstring& name, const std::wstring& text);

 private:
  struct record;
  boost::scoped_ptr<record> key;
};

// Registry access: one open key with a chosen access and view, values read as
// wide text and written as REG_SZ. Failures of the registry are typed
// exceptions; the two boundary functions at the end turn them into result
// codes, so that no registry exception leaves this layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/result.h"

class registry_exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class error_opening_key : public registry_exception {
 public:
  using registry_exception::registry_exception;
};
class error_reading_key : public registry_exception {
 public:
  using registry_exception::registry_exception;
};
class error_writing_key : public registry_exception {
 public:
  using registry_exception::registry_exception;
};

// Access flags of registry_key.
enum : unsigned {
  key_read = 1,     // read access
  key_write = 2,    // write access; a missing key is created
  key_view_32 = 4,  // the 32-bit registry view
  key_view_64 = 8,  // the 64-bit registry view
};

// Root selector of read_registry_string.
enum registry_root : int {
  registry_root_local_machine = 0,
  registry_root_current_user = 1,
  registry_root_classes_root = 2,
};

// View selector of read_registry_string; any other value is the default view.
enum registry_view : int {
  registry_view_default = 0,
  registry_view_32 = 1,
  registry_view_64 = 2,
};

// The access mask that opening a key with these flags asks for. A view flag
// is added only for exactly one view on 64-bit Windows.
std::uint32_t registry_access_mask(unsigned flags, bool is64bitWindows);

// The access flags read_registry_string opens with for a view selector.
unsigned registry_read_flags(int view);

// "fault nr=<code> msg=<systemText>", the frame of every registry message.
std::string frame_system_error(long code, const std::string& systemText);

// The frame with the system's own message text for the code.
std::string describe_system_error(long code);

// True on x64 and Itanium Windows, whatever this process's own bitness.
bool is_64bit_windows();

// Reads one value as text. out is assigned only on success.
// 0, kInvalidArgument (root selector not 0-2), kRegistryFailure,
// kUnexpectedException.
Result read_registry_string(int root, const std::wstring& subKey, const std::wstring& valueName,
                            std::wstring& out, int view) noexcept;

// Writes one REG_SZ value of HKEY_LOCAL_MACHINE\SOFTWARE\MorvintaInstaller,
// creating the key if needed. 0, kRegistryFailure, kUnexpectedException.
Result write_installer_value(const std::wstring& valueName, const std::wstring& text) noexcept;

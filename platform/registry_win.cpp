#include "platform/windows_win.h"

#include "platform/registry_key_win.h"
#include "platform/system_library_win.h"
#include "platform/unique_resource.h"

namespace {

// The text FormatMessageA allocates.
using local_text = UniqueResource<char*, &LocalFree>;

}  // namespace

struct registry_key::record {
  unique_key handle;
  std::wstring subKey;
  HKEY root;
};

namespace {

constexpr DWORD kReadBufferBytes = 256;
const wchar_t kInstallerKey[] = L"SOFTWARE\\MorvintaInstaller";

std::string system_message(DWORD code) {
  local_text text;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is where the
  // system puts the address of the text it allocates.
  FormatMessageA(flags, nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<char*>(text.put()), 0,
                 nullptr);
  return text ? std::string(text.get()) : std::string();
}

std::string framed(const char* what, LONG code) {
  return std::string(what) + " (" + describe_system_error(code) + ")";
}

unique_key open_or_create(HKEY root, const std::wstring& subKey, unsigned flags) {
  const REGSAM mask = registry_access_mask(flags, is_64bit_windows());
  unique_key handle;
  LONG code = RegOpenKeyExW(root, subKey.c_str(), 0, mask, handle.put());
  if (code == ERROR_FILE_NOT_FOUND && (flags & key_write)) {
    code = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, mask, nullptr,
                           handle.put(), nullptr);
  }
  if (code != ERROR_SUCCESS) throw error_opening_key(framed("cannot open registry key", code));
  return handle;
}

// The stored string less its terminator: byte count / 2 - 1 units. Fewer than
// two bytes give a negative length, which the string refuses.
std::wstring text_of(const BYTE* data, DWORD bytes) {
  const long units = static_cast<long>(bytes / 2) - 1;
  if (units < 0) throw std::length_error("registry value shorter than its terminator");
  return std::wstring(reinterpret_cast<const wchar_t*>(data), static_cast<size_t>(units));
}

HKEY root_of(int selector) {
  switch (selector) {
    case registry_root_local_machine:
      return HKEY_LOCAL_MACHINE;
    case registry_root_current_user:
      return HKEY_CURRENT_USER;
    case registry_root_classes_root:
      return HKEY_CLASSES_ROOT;
    default:
      return nullptr;
  }
}

template <class Body>
Result registry_boundary(Body&& body) noexcept {
  try {
    body();
    return result::kOk;
  } catch (const registry_exception&) {
    return result::kRegistryFailure;
  } catch (...) {
    return result::kUnexpectedException;
  }
}

}  // namespace

std::string describe_system_error(long code) {
  return frame_system_error(code, system_message(static_cast<DWORD>(code)));
}

bool is_64bit_windows() {
  // Looked up: Windows 2000 has no GetNativeSystemInfo (and is 32-bit).
  auto getNative = Kernel32Symbol<decltype(&::GetNativeSystemInfo)>("GetNativeSystemInfo");
  if (getNative == nullptr) return false;
  SYSTEM_INFO info = {};
  getNative(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

// The handle stays with its owner until the record holds it, so a failed
// allocation closes it too.
registry_key::registry_key(HKEY root, const std::wstring& subKey, unsigned flags) {
  unique_key handle = open_or_create(root, subKey, flags);
  key.reset(new record{std::move(handle), subKey, root});
}

registry_key::~registry_key() = default;

std::wstring registry_key::read_value(const std::wstring& name) const {
  BYTE buffer[kReadBufferBytes];
  DWORD type = 0;
  DWORD bytes = sizeof(buffer);
  LONG code = RegQueryValueExW(key->handle.get(), name.c_str(), nullptr, &type, buffer, &bytes);
  if (code != ERROR_SUCCESS) throw error_reading_key(framed("cannot read registry key", code));
  if (type != REG_DWORD) return text_of(buffer, bytes);

  DWORD number = 0;
  bytes = sizeof(number);
  code = RegQueryValueExW(key->handle.get(), name.c_str(), nullptr, &type,
                          reinterpret_cast<BYTE*>(&number), &bytes);
  if (code != ERROR_SUCCESS) throw error_reading_key(framed("cannot read registry key", code));
  return std::to_wstring(static_cast<unsigned long>(number));
}

void registry_key::write_value(const std::wstring& name, const std::wstring& text) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  LONG code = RegSetValueExW(key->handle.get(), name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  if (code != ERROR_SUCCESS) throw error_writing_key(framed("cannot write registry key", code));
}

Result read_registry_string(int root, const std::wstring& subKey, const std::wstring& valueName,
                            std::wstring& out, int view) noexcept {
  HKEY rootKey = root_of(root);
  if (rootKey == nullptr) return result::kInvalidArgument;
  return registry_boundary([&] {
    registry_key key(rootKey, subKey, registry_read_flags(view));
    std::wstring text = key.read_value(valueName);
    out.swap(text);
  });
}

Result write_installer_value(const std::wstring& valueName, const std::wstring& text) noexcept {
  return registry_boundary([&] {
    registry_key key(HKEY_LOCAL_MACHINE, kInstallerKey, key_write);
    key.write_value(valueName, text);
  });
}

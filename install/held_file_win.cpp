#include "platform/windows_win.h"

#include "install/held_file.h"
#include "platform/folder_chain_win.h"

Result HoldFileAgainstChanges(const std::wstring& path, UniqueHandle& handle,
                              std::uint32_t& systemError) noexcept {
  systemError = 0;
  handle.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle) return result::kOk;
  systemError = GetLastError();
  handle.reset();
  return result::kFailed;
}

Result RemoveHeldFile(const std::wstring& path, UniqueHandle& handle, int attempts, std::uint32_t pauseMs,
                      std::uint32_t& systemError) {
  systemError = 0;
  FileIdentity identity;
  const bool known = handle && IdentityOf(handle.get(), identity);
  handle.reset();
  if (!known || path.empty()) return result::kFailed;
  for (int attempt = 1;; ++attempt) {
    unsigned long error = 0;
    if (DeleteIfSame(path, identity, error)) return result::kOk;
    systemError = static_cast<std::uint32_t>(error);
    if (attempt >= attempts || error == ERROR_FILE_NOT_FOUND) return result::kFailed;
    Sleep(pauseMs);
  }
}

#include "platform/windows_win.h"

#include "download/run_files.h"
#include "platform/folder_chain_win.h"

Result RunFiles::RemoveHeld(const std::wstring& path, UniqueHandle& handle, int attempts, std::uint32_t pauseMs,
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

#include "platform/windows_win.h"

#include "install/held_file.h"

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

#include "download/run_files.h"

#include "download/file_system.h"
#include "download/temp_files.h"
#include "platform/text.h"

void RunFiles::Prepare() {
  std::wstring folder;
  if (Failed(GetRunFolder(folder))) download_platform::DebugTrace(L"run files: no folder at the start");
}

void RunFiles::End() { RemoveRunFolder(); }

Result RunFiles::Remove(const std::wstring& path, std::uint32_t& systemError) noexcept {
  return GuardedResult([&]() -> Result {
    systemError = 0;
    if (download_platform::IsDirectory(path)) return result::kOk;
    return download_platform::RemoveFile(path, systemError) ? result::kOk : result::kFailed;
  });
}

Result RunFiles::Remove(const std::wstring& path) noexcept {
  std::uint32_t systemError = 0;
  return Remove(path, systemError);
}

Result RunFiles::Remove(download_platform::InputFile& opened) {
  return opened.DeleteAndClose() ? result::kOk : result::kFailed;
}

Result RunFiles::Remove(const std::string& path) noexcept {
  return GuardedResult([&]() -> Result { return Remove(ToWide(path)); });
}

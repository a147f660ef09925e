#include "download/temp_files.h"

#include <atomic>

#include "download/file_system.h"
#include "platform/text.h"

namespace {

constexpr std::uint32_t kCandidates = 100;

// Process-wide; two threads that draw the same number only cost each other a
// retry in the name step.
std::atomic<std::uint32_t> counter{0};

std::uint32_t DrawSeed() {
  std::uint32_t seed = download_platform::TickCount() * 256u;
  seed += download_platform::CurrentThreadId();
  seed += download_platform::CurrentProcessId();
  seed += counter.fetch_add(1);
  return seed;
}

}  // namespace

Result GetTempDirectory(std::wstring& directory) {
  return GuardedResult([&]() -> Result {
    directory = download_platform::TempDirectory();
    if (directory.empty()) directory = L".";
    return result::kOk;
  });
}

Result MakeTempFileNameFrom(std::uint32_t seed, const std::wstring& extension, std::wstring& path) {
  return GuardedResult([&]() -> Result {
    path.clear();
    std::wstring directory;
    Result found = GetTempDirectory(directory);
    if (Failed(found)) return found;
    for (std::uint32_t i = 0; i < kCandidates; ++i) {
      const unsigned int candidate = seed + i;
      path = FormatWideString(L"%s%cMtmp%08x.%s", directory.c_str(), download_platform::kPathSeparator,
                              candidate, extension.c_str());
      auto outcome = path.empty() ? download_platform::CreateOutcome::kFailed
                                  : download_platform::CreateNewFile(path);
      if (outcome == download_platform::CreateOutcome::kCreated) return result::kOk;
      path.clear();
      if (outcome != download_platform::CreateOutcome::kExists) break;
    }
    return result::kFailed;
  });
}

Result MakeTempFileName(const std::wstring& extension, std::wstring& path) {
  path.clear();
  return GuardedResult([&]() -> Result { return MakeTempFileNameFrom(DrawSeed(), extension, path); });
}

Result DeleteFileIfNotDirectory(const std::wstring& path) {
  return GuardedResult([&]() -> Result {
    if (download_platform::IsDirectory(path)) return result::kOk;
    return download_platform::RemoveFile(path) ? result::kOk : result::kFailed;
  });
}

Result DeleteFileIfNotDirectory(const std::string& path) {
  return GuardedResult([&]() -> Result { return DeleteFileIfNotDirectory(ToWide(path)); });
}

#include "download/temp_files.h"

#include <atomic>
#include <mutex>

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

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The run's folder and its hold. Never destroyed: the run's end is
// RunFiles::End (run_files.h), in the order WinMain writes, not an exit.
struct RunFolder {
  std::mutex lock;
  std::wstring path;          // empty until made
  std::wstring rootOverride;  // SetRunFolderRoot's, for tests
  download_platform::RootHold root;
  download_platform::FolderHold hold;

  void Remove() {
    if (!path.empty()) hold.RemoveIfEmpty(path);
    hold.Release();
    root.Release();
    path.clear();
  }
};

RunFolder& TheRunFolder() {
  static RunFolder& folder = *new RunFolder();
  return folder;
}

// Tries the 100 names from seed in folder ("Mtmp", eight digits, suffix) with
// create, which makes one and tells how that went.
template <class Create>
Result FirstFreeName(std::uint32_t seed, const std::wstring& folder, const std::wstring& suffix, Create create,
                     std::wstring& path) {
  for (std::uint32_t i = 0; i < kCandidates; ++i) {
    const unsigned int candidate = seed + i;
    path = FormatWideString(L"%s%cMtmp%08x%s", folder.c_str(), download_platform::kPathSeparator, candidate,
                            suffix.c_str());
    const auto outcome = path.empty() ? download_platform::CreateOutcome::kFailed : create(path);
    if (outcome == download_platform::CreateOutcome::kCreated) return result::kOk;
    path.clear();
    if (outcome != download_platform::CreateOutcome::kExists) break;
  }
  return result::kFailed;
}

// The root stays held with the folder.
Result HoldRoot(RunFolder& run, std::wstring& directory) {
  directory = run.rootOverride;
  if (!directory.empty()) return result::kOk;
  std::string why;
  if (download_platform::HoldRunFolderRoot(directory, run.root, why)) return result::kOk;
  download_platform::DebugTrace(L"run folder: no root: " + ToWide(why));
  return result::kFailed;
}

Result MakeRunFolder(RunFolder& run) {
  std::wstring directory;
  const Result found = HoldRoot(run, directory);
  if (Failed(found)) return found;
  while (directory.size() > 1 && IsSeparator(directory.back())) directory.pop_back();
  std::wstring made;
  const Result outcome = FirstFreeName(
      DrawSeed(), directory, std::wstring(),
      [&run](const std::wstring& candidate) {
        return download_platform::CreatePrivateFolder(candidate, run.hold);
      },
      made);
  if (Succeeded(outcome))
    run.path = made;
  else
    run.root.Release();
  return outcome;
}

}  // namespace

void SetRunFolderRoot(const std::wstring& root) {
  RunFolder& run = TheRunFolder();
  std::lock_guard<std::mutex> guard(run.lock);
  run.rootOverride = root;
}

Result GetRunFolderRoot(std::wstring& root) {
  return GuardedResult([&]() -> Result {
    RunFolder& run = TheRunFolder();
    std::lock_guard<std::mutex> guard(run.lock);
    if (!run.rootOverride.empty()) {
      root = run.rootOverride;
      return result::kOk;
    }
    download_platform::RootHold hold;
    std::string why;
    return download_platform::HoldRunFolderRoot(root, hold, why) ? result::kOk : result::kFailed;
  });
}

Result GetTempDirectory(std::wstring& directory) {
  return GuardedResult([&]() -> Result {
    directory = download_platform::TempDirectory();
    if (directory.empty()) directory = L".";
    return result::kOk;
  });
}

Result GetRunFolder(std::wstring& folder) {
  return GuardedResult([&]() -> Result {
    folder.clear();
    RunFolder& run = TheRunFolder();
    std::lock_guard<std::mutex> guard(run.lock);
    if (run.path.empty()) {
      const Result made = MakeRunFolder(run);
      if (Failed(made)) return made;
    }
    folder = run.path;
    return result::kOk;
  });
}

Result MakeTempFileNameFrom(std::uint32_t seed, const std::wstring& extension, std::wstring& path) {
  return GuardedResult([&]() -> Result {
    path.clear();
    std::wstring folder;
    const Result found = GetRunFolder(folder);
    if (Failed(found)) return found;
    return FirstFreeName(seed, folder, L"." + extension, &download_platform::CreateNewFile, path);
  });
}

Result MakeTempFileName(const std::wstring& extension, std::wstring& path) {
  path.clear();
  return GuardedResult([&]() -> Result { return MakeTempFileNameFrom(DrawSeed(), extension, path); });
}

Result CreateTempFile(const std::wstring& extension, std::wstring& path, download_platform::OutputFile& file) {
  return GuardedResult([&]() -> Result {
    path.clear();
    std::wstring folder;
    const Result found = GetRunFolder(folder);
    if (Failed(found)) return found;
    return FirstFreeName(
        DrawSeed(), folder, L"." + extension, [&](const std::wstring& candidate) { return file.Create(candidate); },
        path);
  });
}

bool IsRunFolderFile(const std::wstring& path) {
  RunFolder& run = TheRunFolder();
  std::lock_guard<std::mutex> guard(run.lock);
  const std::wstring& folder = run.path;
  if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != download_platform::kPathSeparator)
    return false;
  const std::wstring name = path.substr(folder.size() + 1);
  // A colon would name a stream of a file rather than a file.
  return name.compare(0, 4, L"Mtmp") == 0 && name.find_first_of(L"\\/:") == std::wstring::npos;
}

void RemoveRunFolder() {
  RunFolder& run = TheRunFolder();
  std::lock_guard<std::mutex> guard(run.lock);
  run.Remove();
}

// package_exit_probe EDITION: starts the process-wide package download, waits
// until its temporary file has data, and ends the process as WinMain does
// (the package download's end, then the run's files') while the download is
// still under way. The test that runs it checks that the process ends and
// leaves no temporary file behind.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/package_download.h"
#include "download/run_files.h"
#include "tests/support/wait_until.h"

namespace fs = std::filesystem;

namespace {

bool PartialFileExists(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.path().filename().string().compare(0, 4, "Mtmp") == 0 && entry.is_regular_file(error) &&
        entry.file_size(error) > 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("TMPDIR");
  if (argc != 2 || folder == nullptr) return 2;
  RunFiles runFiles;
  if (StartPackageDownload(argv[1]) != result::kOk) return 3;
  const bool partial = WaitUntil([&] { return PartialFileExists(folder); }, std::chrono::seconds(60));
  EndPackageDownload();
  runFiles.End();
  return partial ? 0 : 4;
}

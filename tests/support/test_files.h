// Folders and files of the download tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A new empty folder under the system's temporary folder.
std::string MakeScratchFolder(const std::string& label);
void RemoveFolder(const std::string& folder);
std::string JoinPath(const std::string& folder, const std::string& name);

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The folder that downloads use for their temporary files in this test
// program: made on first use and set as the process's temporary folder
// (TMPDIR natively, TMP on Windows). First use must come before any thread.
const std::filesystem::path& DownloadFolder();
// Names of the "Mtmp" files in it, those in the run's folder included.
std::vector<std::string> MtmpFiles();
// The same files by their full paths.
std::vector<std::filesystem::path> MtmpFilePaths();
// The run's folders in it ("Mtmp" folders).
std::vector<std::filesystem::path> RunFolders();
// Removes everything in it, and ends this process's run folder, so that the
// next file makes a new one.
void ClearDownloadFolder();

// Sets the process's temporary folder for a scope, and puts it back.
class TempFolderOverride {
 public:
  explicit TempFolderOverride(const std::string& folder);
  ~TempFolderOverride();
  TempFolderOverride(const TempFolderOverride&) = delete;
  TempFolderOverride& operator=(const TempFolderOverride&) = delete;

 private:
  std::string previous;
};

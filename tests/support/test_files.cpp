#include "tests/support/test_files.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "download/temp_files.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kTempVariable = "TMP";
#else
const char* const kTempVariable = "TMPDIR";
#endif

void SetTempVariable(const std::string& value) {
#ifdef _WIN32
  // _putenv also sets the environment block that GetTempPathW reads. The
  // program makes its run folders in the system's Temp whatever TMP says;
  // these tests make them in the folder given.
  _putenv((std::string(kTempVariable) + "=" + value).c_str());
  SetRunFolderRoot(std::wstring(value.begin(), value.end()));
#else
  setenv(kTempVariable, value.c_str(), 1);
#endif
}

std::string GetTempVariable() {
  const char* value = std::getenv(kTempVariable);
  return value != nullptr ? value : "";
}

struct DownloadFolderHolder {
  fs::path path;
  DownloadFolderHolder() : path(MakeScratchFolder("downloads")) { SetTempVariable(path.string()); }
  // The run's folder is never let go of by an exit: it is released first.
  ~DownloadFolderHolder() {
    RemoveRunFolder();
    RemoveFolder(path.string());
  }
};

// The system's temporary folder as it was before this program changed it.
const fs::path& SystemTemp() {
  static const fs::path folder = fs::temp_directory_path();
  return folder;
}

}  // namespace

std::string MakeScratchFolder(const std::string& label) {
  std::random_device random;
  for (int i = 0; i < 100; ++i) {
    fs::path candidate = SystemTemp() / ("morvinta-" + label + "-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate.string();
  }
  throw std::runtime_error("no scratch folder");
}

void RemoveFolder(const std::string& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

void WriteWholeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path& DownloadFolder() {
  static DownloadFolderHolder holder;
  return holder.path;
}

std::vector<fs::path> MtmpFilePaths() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(DownloadFolder(), error))
    if (entry.path().filename().string().compare(0, 4, "Mtmp") == 0 && !entry.is_directory(error))
      files.push_back(entry.path());
  return files;
}

std::vector<std::string> MtmpFiles() {
  std::vector<std::string> names;
  for (const fs::path& file : MtmpFilePaths()) names.push_back(file.filename().string());
  return names;
}

std::vector<fs::path> RunFolders() {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(DownloadFolder(), error))
    if (entry.is_directory(error) && entry.path().filename().string().compare(0, 4, "Mtmp") == 0)
      folders.push_back(entry.path());
  return folders;
}

void ClearDownloadFolder() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(DownloadFolder(), error)) fs::remove_all(entry.path(), error);
  RemoveRunFolder();
}

TempFolderOverride::TempFolderOverride(const std::string& folder) : previous(GetTempVariable()) {
  SetTempVariable(folder);
}

TempFolderOverride::~TempFolderOverride() { SetTempVariable(previous); }

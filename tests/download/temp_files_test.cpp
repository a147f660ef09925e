#include "download/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>
#ifdef _WIN32
#include "platform/windows_win.h"
#else
#include <sys/stat.h>
#endif

#include "download/file_system.h"
#include "download/run_files.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override { ClearDownloadFolder(); }
  void TearDown() override { ClearDownloadFolder(); }

  static fs::path Folder() {
    std::wstring folder;
    EXPECT_EQ(result::kOk, GetRunFolder(folder));
    return fs::path(folder);
  }
  static fs::path Candidate(std::uint32_t number, const std::string& extension) {
    char name[32];
    std::snprintf(name, sizeof name, "Mtmp%08x.", number);
    return Folder() / (name + extension);
  }
};

TEST_F(TempFiles, TempDirectoryIsThePlatformsOne) {
  std::wstring directory;
  ASSERT_EQ(result::kOk, GetTempDirectory(directory));
#ifdef _WIN32
  EXPECT_EQ(L'\\', directory.back()) << "Windows gives it with a separator at the end";
#endif
  while (directory.size() > 1 && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
  EXPECT_TRUE(fs::equivalent(DownloadFolder(), fs::path(directory))) << fs::path(directory).string();
}

// Every file of the run, whichever way it is made, in the one folder of the
// run inside the temporary folder.
TEST_F(TempFiles, MakesAnEmptyUniquelyNamedFileInTheRunsFolder) {
  std::wstring first, second, written;
  ASSERT_EQ(result::kOk, MakeTempFileName(L"exe", first));
  ASSERT_EQ(result::kOk, MakeTempFileName(L"exe", second));
  download_platform::OutputFile file;
  ASSERT_EQ(result::kOk, CreateTempFile(L"mpk", written, file));
  ASSERT_TRUE(file.Write("abc", 3));
  ASSERT_TRUE(file.Close());
  EXPECT_NE(first, second);
  ASSERT_EQ(1u, RunFolders().size());
  const fs::path folder = RunFolders()[0];
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("Mtmp[0-9a-f]{8}"))) << folder;
  for (const std::wstring& path : {first, second, written}) {
    fs::path made(path);
    EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex("Mtmp[0-9a-f]{8}\\.(exe|mpk)"))) << made;
    EXPECT_TRUE(fs::equivalent(folder, made.parent_path()));
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_TRUE(IsRunFolderFile(path));
  }
  EXPECT_EQ(0u, fs::file_size(first));
  EXPECT_EQ("abc", ReadWholeFile(written));
  EXPECT_EQ(3u, MtmpFiles().size());
}

// The installer's and the package's downloads ask for their first file at
// the same time: one folder all the same.
TEST_F(TempFiles, FirstUseFromTwoThreadsMakesOneFolder) {
  std::wstring a, b;
  std::thread first([&] { MakeTempFileName(L"exe", a); });
  std::thread second([&] { MakeTempFileName(L"mpk", b); });
  first.join();
  second.join();
  EXPECT_EQ(1u, RunFolders().size());
  EXPECT_EQ(fs::path(a).parent_path(), fs::path(b).parent_path());
}

TEST_F(TempFiles, TheFolderIsOnlyTheRunsAndIsHeld) {
  const fs::path folder = Folder();
#ifdef _WIN32
  std::error_code error;
  fs::rename(folder, folder.string() + ".moved", error);
  EXPECT_TRUE(error) << "renamed while held";
#else
  struct stat info {};
  ASSERT_EQ(0, stat(folder.c_str(), &info));
  EXPECT_EQ(0u, info.st_mode & 077u) << std::oct << info.st_mode;
#endif
}

#ifdef _WIN32
// The program's own root (no test root set): the Windows folder's Temp,
// whatever TMP and TEMP say (this program points them at its download
// folder, as a user can), held with the folder so that it cannot be renamed
// away and replaced by a link of the user's.
TEST_F(TempFiles, WithoutATestRootTheRunFolderIsInTheSystemsTemp) {
  SetRunFolderRoot(L"");
  RemoveRunFolder();
  wchar_t windows[MAX_PATH] = {};
  ASSERT_NE(0u, GetSystemWindowsDirectoryW(windows, MAX_PATH));
  const fs::path root = fs::path(windows) / "Temp";
  std::wstring made, rootText;
  ASSERT_EQ(result::kOk, GetRunFolderRoot(rootText));
  EXPECT_TRUE(fs::equivalent(root, fs::path(rootText))) << fs::path(rootText).string();
  ASSERT_EQ(result::kOk, MakeTempFileName(L"log", made));
  const fs::path folder = fs::path(made).parent_path();
  EXPECT_TRUE(fs::equivalent(root, folder.parent_path())) << folder.string();
  EXPECT_FALSE(fs::equivalent(DownloadFolder(), folder.parent_path()));
  std::error_code error;
  fs::rename(root, root.string() + ".moved", error);
  const bool renamed = !error;
  if (renamed) fs::rename(root.string() + ".moved", root, error);
  EXPECT_FALSE(renamed) << "the root was renamed while the run's folder was in it";
  EXPECT_TRUE(download_platform::RemoveFile(made));
  RemoveRunFolder();
  EXPECT_FALSE(fs::exists(folder)) << "the empty folder goes";
  SetRunFolderRoot(DownloadFolder().wstring());
}
#endif

// An empty folder goes; one that still holds a file stays, with the file;
// either way the next file makes a new folder.
TEST_F(TempFiles, RemoveRunFolderRemovesItOnlyWhenEmpty) {
  const fs::path empty = Folder();
  RemoveRunFolder();
  EXPECT_FALSE(fs::exists(empty));
  std::wstring kept;
  ASSERT_EQ(result::kOk, MakeTempFileName(L"exe", kept));
  const fs::path second = fs::path(kept).parent_path();
  EXPECT_FALSE(fs::equivalent(DownloadFolder(), second));
  RemoveRunFolder();
  EXPECT_TRUE(fs::is_regular_file(kept));
  EXPECT_FALSE(IsRunFolderFile(kept)) << "a folder no longer the run's";
  EXPECT_NE(second, Folder());
}

// A name the folder would take that is there already, as anything, is
// passed over: the next name is made new.
TEST_F(TempFiles, AFolderNameTakenIsNeverUsed) {
  const fs::path taken = DownloadFolder() / "Mtmp-taken";
  download_platform::FolderHold hold;
  WriteWholeFile(taken, "file");
  EXPECT_EQ(download_platform::CreateOutcome::kExists, download_platform::CreatePrivateFolder(taken.wstring(), hold));
  fs::remove(taken);
  fs::create_directory(taken);
  EXPECT_EQ(download_platform::CreateOutcome::kExists, download_platform::CreatePrivateFolder(taken.wstring(), hold));
#ifndef _WIN32
  fs::remove(taken);
  fs::create_directory_symlink(DownloadFolder(), taken);
  EXPECT_EQ(download_platform::CreateOutcome::kExists, download_platform::CreatePrivateFolder(taken.wstring(), hold));
#endif
  EXPECT_FALSE(hold.IsHeld());
  EXPECT_EQ(download_platform::CreateOutcome::kFailed,
            download_platform::CreatePrivateFolder((DownloadFolder() / "no" / "such").wstring(), hold));
}

TEST_F(TempFiles, AFileOfTheRunsFolderByItsExactName) {
  const std::wstring folder = Folder().wstring();
  const wchar_t s = download_platform::kPathSeparator;
  const struct {
    std::wstring path;
    bool ofTheRun;
  } cases[] = {
      {folder + s + L"Mtmp0000c0de.log", true},
      {folder + L"Mtmp0000c0de.log", false},                 // beside it, by a longer name
      {folder + s + L"other.log", false},                    // not a name of ours
      {folder + s + L"x" + s + L"Mtmp0000c0de.log", false},  // deeper
      {folder + s + L"Mtmp0000c0de.log:stream", false},
      {folder + s + L"Mtmp", true},
      {folder + s, false},
      {folder, false},
      {DownloadFolder().wstring() + s + L"Mtmp0000c0de.log", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ofTheRun, IsRunFolderFile(c.path)) << fs::path(c.path).string();
}

TEST_F(TempFiles, CandidatesCountUpFromTheSeedAndWrap) {
  struct Case {
    std::uint32_t seed;
    int taken;  // candidates that exist already
    std::uint32_t expected;
  };
  const Case cases[] = {{0xabcu, 0, 0xabcu}, {0xabcu, 3, 0xabfu}, {0xffffffffu, 1, 0u}, {0x10u, 99, 0x73u}};
  for (const Case& c : cases) {
    ClearDownloadFolder();
    for (int i = 0; i < c.taken; ++i) WriteWholeFile(Candidate(c.seed + i, "mpk"), "taken");
    std::wstring path;
    ASSERT_EQ(result::kOk, MakeTempFileNameFrom(c.seed, L"mpk", path)) << c.seed;
    EXPECT_TRUE(fs::equivalent(Candidate(c.expected, "mpk"), fs::path(path))) << c.seed;
    for (int i = 0; i < c.taken; ++i) EXPECT_EQ("taken", ReadWholeFile(Candidate(c.seed + i, "mpk")));
  }
}

TEST_F(TempFiles, FailsWhenAllHundredCandidatesExist) {
  const std::uint32_t seed = 0x1000;
  for (int i = 0; i < 100; ++i) WriteWholeFile(Candidate(seed + i, "exe"), "");
  WriteWholeFile(Candidate(seed + 100, "exe"), "");  // the 101st is never tried
  std::wstring path = L"stale";
  EXPECT_EQ(result::kFailed, MakeTempFileNameFrom(seed, L"exe", path));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(101u, MtmpFiles().size());
}

TEST_F(TempFiles, AnyOtherCreationErrorEndsTheSearch) {
  TempFolderOverride missing((DownloadFolder() / "no-such-folder").string());
  std::wstring path = L"stale";
  EXPECT_EQ(result::kFailed, MakeTempFileName(L"exe", path));
  EXPECT_TRUE(path.empty());
  download_platform::OutputFile file;
  EXPECT_EQ(result::kFailed, CreateTempFile(L"exe", path, file));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(TempFiles, RunFilesRemoveLeavesAFolder) {
  const fs::path folder = DownloadFolder() / "Mtmp-folder";
  fs::create_directory(folder);
  const fs::path file = DownloadFolder() / "Mtmp-file.exe";
  const fs::path wideFile = DownloadFolder() / "Mtmp-wide.exe";
  WriteWholeFile(file, "x");
  WriteWholeFile(wideFile, "x");

  EXPECT_EQ(result::kOk, RunFiles::Remove(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(result::kOk, RunFiles::Remove(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(result::kFailed, RunFiles::Remove(file.string()));
  EXPECT_EQ(result::kOk, RunFiles::Remove(wideFile.wstring()));
  EXPECT_FALSE(fs::exists(wideFile));
  EXPECT_EQ(result::kFailed, RunFiles::Remove(wideFile.wstring()));
}

// A refused removal says why: the platform's code for a missing file
// (ERROR_FILE_NOT_FOUND and ENOENT are both 2), and none for a success.
TEST_F(TempFiles, RunFilesRemoveGivesTheSystemsReason) {
  const fs::path file = DownloadFolder() / "Mtmp-reason.exe";
  WriteWholeFile(file, "x");
  std::uint32_t systemError = 99;
  EXPECT_EQ(result::kOk, RunFiles::Remove(file.wstring(), systemError));
  EXPECT_EQ(0u, systemError);
  EXPECT_EQ(result::kFailed, RunFiles::Remove(file.wstring(), systemError));
  EXPECT_EQ(2u, systemError);
}

}  // namespace

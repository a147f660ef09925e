#include "download/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "download/file_system.h"
#include "tests/download/support/test_files.h"

namespace fs = std::filesystem;

namespace {

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override { ClearDownloadFolder(); }
  void TearDown() override { ClearDownloadFolder(); }

  static fs::path Candidate(std::uint32_t number, const std::string& extension) {
    char name[32];
    std::snprintf(name, sizeof name, "Mtmp%08x.", number);
    return DownloadFolder() / (name + extension);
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

TEST_F(TempFiles, MakesAnEmptyUniquelyNamedFile) {
  std::wstring first, second;
  ASSERT_EQ(result::kOk, MakeTempFileName(L"exe", first));
  ASSERT_EQ(result::kOk, MakeTempFileName(L"exe", second));
  EXPECT_NE(first, second);
  for (const std::wstring& path : {first, second}) {
    fs::path file(path);
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("Mtmp[0-9a-f]{8}\\.exe"))) << file;
    EXPECT_TRUE(fs::equivalent(DownloadFolder(), file.parent_path()));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(0u, fs::file_size(file));
  }
  EXPECT_EQ(2u, MtmpFiles().size());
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
}

TEST_F(TempFiles, DeleteFileIfNotDirectory) {
  const fs::path folder = DownloadFolder() / "Mtmp-folder";
  fs::create_directory(folder);
  const fs::path file = DownloadFolder() / "Mtmp-file.exe";
  const fs::path wideFile = DownloadFolder() / "Mtmp-wide.exe";
  WriteWholeFile(file, "x");
  WriteWholeFile(wideFile, "x");

  EXPECT_EQ(result::kOk, DeleteFileIfNotDirectory(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(result::kOk, DeleteFileIfNotDirectory(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(result::kFailed, DeleteFileIfNotDirectory(file.string()));
  EXPECT_EQ(result::kOk, DeleteFileIfNotDirectory(wideFile.wstring()));
  EXPECT_FALSE(fs::exists(wideFile));
  EXPECT_EQ(result::kFailed, DeleteFileIfNotDirectory(wideFile.wstring()));
}

}  // namespace

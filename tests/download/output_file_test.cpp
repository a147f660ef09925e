// The download's file: opened from its start, emptied only when asked, and in
// error after a failed open until it opens again (the rewind after a failed
// reopen relies on that).
#include <gtest/gtest.h>

#include <filesystem>

#include "download/file_system.h"
#include "tests/download/support/test_files.h"

namespace fs = std::filesystem;
using download_platform::OutputFile;

namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearDownloadFolder(); }
  void TearDown() override { ClearDownloadFolder(); }
  const fs::path path = DownloadFolder() / "Mtmp0000f11e.bin";
};

TEST_F(OutputFileTest, WritesFromTheStartOfAnExistingFileWithoutEmptyingIt) {
  WriteWholeFile(path, "abcdef");
  OutputFile file;
  ASSERT_TRUE(file.Open(path.wstring(), false));
  EXPECT_TRUE(file.Good());
  EXPECT_TRUE(file.Write("XY", 2));
  EXPECT_TRUE(file.Write("Z", 1));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ("XYZdef", ReadWholeFile(path));
}

TEST_F(OutputFileTest, TruncateEmptiesTheFileOrMakesIt) {
  WriteWholeFile(path, "abcdef");
  OutputFile file;
  ASSERT_TRUE(file.Open(path.wstring(), true));
  EXPECT_TRUE(file.Write("Z", 1));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ("Z", ReadWholeFile(path));

  fs::remove(path);
  ASSERT_TRUE(file.Open(path.wstring(), true));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(0u, fs::file_size(path));
}

TEST_F(OutputFileTest, AFailedOpenLeavesItInErrorUntilAnOpenSucceeds) {
  OutputFile file;
  EXPECT_FALSE(file.Open(path.wstring(), false)) << "no such file, and no truncate to make it";
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Good());
  EXPECT_FALSE(file.Write("a", 1));
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(fs::exists(path));

  WriteWholeFile(path, "abc");
  ASSERT_TRUE(file.Open(path.wstring(), false));
  EXPECT_TRUE(file.Good());
  EXPECT_TRUE(file.Close());
}

}  // namespace

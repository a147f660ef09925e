// The download's file: made new by the handle that then writes it, emptied
// through that handle, and never opened again by its name, so that whatever
// another program puts at the name is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "download/file_system.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using download_platform::CreateOutcome;
using download_platform::OutputFile;

namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearDownloadFolder(); }
  void TearDown() override { ClearDownloadFolder(); }
  const fs::path path = DownloadFolder() / "Mtmp0000f11e.bin";
  const fs::path moved = DownloadFolder() / "moved.bin";
};

TEST_F(OutputFileTest, CreatesANewFileAndWritesItThroughThatHandle) {
  OutputFile file;
  ASSERT_EQ(CreateOutcome::kCreated, file.Create(path.wstring()));
  EXPECT_TRUE(file.Good());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_TRUE(file.Write("XY", 2));
  EXPECT_TRUE(file.Write("Z", 1));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ("XYZ", ReadWholeFile(path));
}

TEST_F(OutputFileTest, ANameTakenIsLeftAsItIs) {
  WriteWholeFile(path, "abc");
  OutputFile file;
  EXPECT_EQ(CreateOutcome::kExists, file.Create(path.wstring()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Write("a", 1));
  EXPECT_EQ("abc", ReadWholeFile(path));
#ifndef _WIN32
  const fs::path target = DownloadFolder() / "target.bin";
  WriteWholeFile(target, "target");
  fs::remove(path);
  fs::create_symlink(target, path);
  EXPECT_EQ(CreateOutcome::kExists, file.Create(path.wstring())) << "a link is a name taken";
  EXPECT_EQ("target", ReadWholeFile(target));
#endif
  EXPECT_EQ(CreateOutcome::kFailed, file.Create((DownloadFolder() / "no-such-folder" / "f").wstring()));
}

TEST_F(OutputFileTest, RewindEmptiesTheFileAndClearsItsError) {
  OutputFile file;
  ASSERT_EQ(CreateOutcome::kCreated, file.Create(path.wstring()));
  ASSERT_TRUE(file.Write("abcdef", 6));
  ASSERT_TRUE(file.Rewind());
  EXPECT_TRUE(file.Write("Z", 1));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ("Z", ReadWholeFile(path));
  EXPECT_FALSE(file.Rewind()) << "nothing open";
  EXPECT_FALSE(file.Good());
}

// Another program that renames the file away and puts its own at the name:
// Windows refuses the rename while the file is open; elsewhere the rename
// works, and the rewind and the writes still reach the file made.
TEST_F(OutputFileTest, WritesOnlyTheFileItMadeWhateverIsPutAtItsName) {
  OutputFile file;
  ASSERT_EQ(CreateOutcome::kCreated, file.Create(path.wstring()));
  ASSERT_TRUE(file.Write("first body", 10));
  std::error_code error;
  fs::rename(path, moved, error);
#ifdef _WIN32
  EXPECT_TRUE(error) << "renamed while open";
#else
  ASSERT_FALSE(error) << error.message();
  WriteWholeFile(path, "planted");
#endif
  ASSERT_TRUE(file.Rewind());
  ASSERT_TRUE(file.Write("second", 6));
  ASSERT_TRUE(file.Close());
#ifdef _WIN32
  EXPECT_EQ("second", ReadWholeFile(path));
#else
  EXPECT_EQ("planted", ReadWholeFile(path));
  EXPECT_EQ("second", ReadWholeFile(moved));
#endif
}

#ifdef _WIN32
// Reading is shared; writing and deleting are not, while the file is open.
TEST_F(OutputFileTest, OthersMayReadButNotWriteOrDeleteWhileItIsOpen) {
  OutputFile file;
  ASSERT_EQ(CreateOutcome::kCreated, file.Create(path.wstring()));
  ASSERT_TRUE(file.Write("abc", 3));
  EXPECT_EQ("abc", ReadWholeFile(path));
  std::error_code error;
  EXPECT_FALSE(fs::remove(path, error));
  EXPECT_TRUE(error);
  EXPECT_THROW(WriteWholeFile(path, "overwritten"), std::runtime_error);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ("abc", ReadWholeFile(path));
}
#endif

}  // namespace

// A disk that fills up during a download: a size-limited tmpfs, mounted by
// the test (root only; skipped with the reason otherwise).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "download/package_download.h"
#include "download/temp_files.h"
#include "tests/download/support/download_fixture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr std::size_t kDiskBytes = 256 * 1024;

class SmallDisk {
 public:
  SmallDisk() : folder(MakeScratchFolder("disk")) {
    std::string options = "size=" + std::to_string(kDiskBytes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted = true;
    } else {
      error = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
    RemoveFolder(folder);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted = false;
  std::string error;
  std::string folder;

  std::size_t FileCount() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }
};

#define SKIP_WITHOUT_SMALL_DISK(disk)                                                    \
  if (geteuid() != 0) GTEST_SKIP() << "mounting a size-limited tmpfs needs root";       \
  if (!(disk).mounted) GTEST_SKIP() << "a size-limited tmpfs did not mount: " << (disk).error

using DiskFullTest = DownloadTest;

TEST_F(DiskFullTest, AFullDiskEndsTheRunWithoutRetryAndLeavesNothing) {
  // Bodies that overflow the disk in the middle, and ones of which only the
  // last few bytes do not fit, so the failure shows at the last write.
  const std::size_t sizes[] = {1 << 20, kDiskBytes + 500, kDiskBytes + 20000, kDiskBytes + 1};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    TempFolderOverride onDisk(disk.folder);
    RemoveRunFolder();  // the next file makes the run's folder on this disk
    server().Reset();
    Serve("big.bin", size);
    RecordingUI ui;
    {
      DownloadManager manager(server().Url("/big.bin"), L"exe", &ui);
      ASSERT_EQ(result::kOk, manager.Start());
      ASSERT_TRUE(ui.WaitForEnd());
      manager.Stop();
      EXPECT_EQ(1u, disk.FileCount()) << "the partial file stays until the manager goes";
    }
    EXPECT_EQ("start recv status4 fail-", ui.Trace());
    EXPECT_EQ(0u, disk.FileCount());
    EXPECT_EQ(1u, server().Requests().size()) << "no further attempt";
  }
}

TEST_F(DiskFullTest, APackageThatDoesNotFitFinishesWithoutPath) {
  SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  TempFolderOverride onDisk(disk.folder);
  Serve("package.mpk", 1 << 20);
  {
    BackgroundDownload download(server().Url("/package.mpk"), "mpk");
    ASSERT_TRUE(WaitUntil([&] { return download.IsFinished(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(download.PackagePath().empty());
  }
  EXPECT_EQ(0u, disk.FileCount());
}

}  // namespace

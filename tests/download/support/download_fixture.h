// What the download tests against the server share: a clean server and
// download folder per test, and helpers to run one manager to its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "download/download_manager.h"
#include "tests/download/support/recording_ui.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DownloadFolder();
    ClearDownloadFolder();
    server().Reset();
  }
  void TearDown() override { ClearDownloadFolder(); }

  static TestServer& server() { return TestServer::Shared(); }

  // Serves bytes as name and returns them.
  static std::string Serve(const std::string& name, std::size_t size, unsigned seed = 1) {
    std::string bytes = PatternBytes(size, seed);
    server().Serve(name, bytes);
    return bytes;
  }

  // Runs a manager for path to its end; the manager is destroyed on return.
  static void RunToEnd(RecordingUI& ui, const std::string& path, const std::wstring& extension = L"exe") {
    DownloadManager manager(server().Url(path), extension, &ui);
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(ui.WaitForEnd()) << ui.Trace();
    manager.Stop();
  }

  // The bytes of the completed download, which the test then removes.
  static std::string TakeCompletedFile(RecordingUI& ui) {
    std::filesystem::path path(ui.CompletedPath());
    std::string bytes = ReadWholeFile(path);
    std::error_code error;
    std::filesystem::remove(path, error);
    return bytes;
  }

  static std::uint64_t BytesSent(const std::vector<nlohmann::json>& requests) {
    std::uint64_t sum = 0;
    for (const auto& request : requests) sum += request.value("bytes_sent", 0ull);
    return sum;
  }
};

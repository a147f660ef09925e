// The slideshow source against the loopback test server: slide lists of the
// test edition in both languages, pictures answered, missing, redirected,
// stalled or undecodable. The pictures served are the installer's own, of
// different sizes, so that their order can be read back.
#include <winsock2.h>
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "../download/support/test_server.h"
#include "../support/wait_until.h"
#include "ui/dialog_steps_win.h"
#include "ui/language_resources_win.h"
#include "ui/resource_ids.h"
#include "ui/screenshot_manager_win.h"
#include "ui/slide_list.h"

namespace {

using nlohmann::json;

struct Size {
  UINT width, height;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << "x" << s.height; }

const Size kHeader{621, 90}, kDownload{621, 388}, kAccept{182, 38}, kAcceptPt{181, 38};

std::string ResourceText(unsigned id, std::uint16_t language) {
  ModuleResources source(GetModuleHandleW(nullptr));
  ResourceBytes bytes = source.Find(NamedType(L"PNG"), id, language);
  return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

class Slideshow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(graphics.Start());
    server.Reset();
    server.Serve("slide-header.png", ResourceText(IDP_HEADER, 9));
    server.Serve("slide-download.png", ResourceText(IDP_DOWNLOAD, 9));
    server.Serve("slide-accept.png", ResourceText(IDP_ACCEPT, 9));
    server.Serve("slide-accept-pt.png", ResourceText(IDP_ACCEPT, 22));
    server.Serve("slide-broken.png", "\x89PNG\r\n\x1a\n but nothing after");
  }
  void TearDown() override {
    std::lock_guard<std::mutex> hold(slidesLock);
    slides.clear();  // while the graphics library is still started
  }

  std::string Picture(const char* name) { return server.Url(std::string("/") + name); }
  std::string ListUrl(const std::wstring& code) {
    return MakeScreenshotListUrl(server.Url("/marketing/3/"), "test", code);
  }
  // Serves a list file at the address of the test edition in that language.
  void ServeList(const std::wstring& code, const std::string& text) {
    std::string name = "wf-" + std::string(code.begin(), code.end()) + ".ini";
    server.Serve(name, text);
    lists.push_back({{"path", ListUrl(code).substr(server.Url("").size())}, {"file", name}});
  }
  std::string List(const std::vector<std::string>& urls, const char* extra = "") {
    std::string text = "[SCREENSHOTS]\nNumScreenshots=" + std::to_string(urls.size()) + "\n" + extra;
    for (std::size_t i = 0; i < urls.size(); ++i) text += "Screenshot" + std::to_string(i) + "=" + urls[i] + "\n";
    return text;
  }
  void Rules(json more = json::array()) {
    json all = lists;
    for (auto& rule : more) all.push_back(rule);
    server.SetRules(json{{"rules", all}});
  }

  // Runs a manager on its own thread to its end.
  void RunToEnd(ScreenshotManager& manager) {
    ASSERT_EQ(result::kOk, manager.Start());
    ASSERT_TRUE(WaitUntil([&] { return !manager.IsRunning(); }, std::chrono::seconds(60)));
    manager.Stop();
  }
  std::vector<Size> Sizes() {
    std::lock_guard<std::mutex> hold(slidesLock);
    std::vector<Size> sizes;
    for (const auto& picture : slides) sizes.push_back({picture.get()->GetWidth(), picture.get()->GetHeight()});
    return sizes;
  }
  std::vector<std::string> PathsRequested() {
    std::vector<std::string> paths;
    for (const json& request : server.Requests()) paths.push_back(request["path"]);
    return paths;
  }

  TestServer& server = TestServer::Shared();
  GraphicsSession graphics;
  SlidePictures slides;
  std::mutex slidesLock;
  std::uint32_t slideInterval = 25;
  json lists = json::array();
};

TEST_F(Slideshow, EachLanguageGetsTheSlidesOfItsListInOrder) {
  ServeList(L"en", List({Picture("slide-header.png"), Picture("slide-download.png"), Picture("slide-accept.png")},
                        "ScreenshotInterval=5\n"));
  ServeList(L"es", List({Picture("slide-accept-pt.png"), Picture("slide-header.png")}, "ScreenshotInterval=1\n"));
  Rules();
  struct Case {
    const wchar_t* code;
    std::vector<Size> sizes;
    std::uint32_t interval;
  };
  for (const Case& c : {Case{L"en", {kHeader, kDownload, kAccept}, 33}, Case{L"es", {kAcceptPt, kHeader}, 7}}) {
    {
      std::lock_guard<std::mutex> hold(slidesLock);
      slides.clear();
      slideInterval = 25;
    }
    ScreenshotManager manager(ListUrl(c.code), &slides, &slidesLock, &slideInterval);
    RunToEnd(manager);
    EXPECT_EQ(c.sizes, Sizes()) << ListUrl(c.code);
    EXPECT_EQ(c.interval, slideInterval) << ListUrl(c.code);
  }
  EXPECT_NE(std::string::npos, ListUrl(L"es").find("/marketing/3/test/es/wf.ini"));
}

TEST_F(Slideshow, APictureThatFailsLeavesNoGap) {
  ServeList(L"en", List({Picture("slide-header.png"), Picture("slide-missing.png"), Picture("slide-broken.png"),
                         Picture("slide-moved.png"), Picture("slide-accept.png")}));
  Rules({{{"path", "/slide-moved.png"}, {"status", 302}, {"location", "{base}/slide-download.png"}}});
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  RunToEnd(manager);
  EXPECT_EQ((std::vector<Size>{kHeader, kAccept}), Sizes());
  EXPECT_EQ(25u, slideInterval);  // no interval in the list: the dialog's stays
}

TEST_F(Slideshow, WithoutAListThereAreNoSlides) {
  struct Case {
    const char* name;
    json rule;
  };
  const Case cases[] = {
      {"missing", json::object()},
      {"redirected", {{"prefix", "/marketing/"}, {"status", 301}, {"location", "{base}/wf-en.ini"}}},
      {"error status", {{"prefix", "/marketing/"}, {"status", 500}, {"body", "no"}}},
  };
  server.Serve("wf-en.ini", List({Picture("slide-header.png")}, "ScreenshotInterval=1\n"));
  for (const Case& c : cases) {
    server.Reset();
    server.SetRules(json{{"rules", c.rule.empty() ? json::array() : json::array({c.rule})}});
    ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
    EXPECT_EQ(result::kFailed, manager.FetchList()) << c.name;
    RunToEnd(manager);
    EXPECT_TRUE(Sizes().empty()) << c.name;
    EXPECT_EQ(25u, slideInterval) << c.name;
    for (const std::string& path : PathsRequested()) EXPECT_NE(0u, path.find("/slide")) << c.name;  // no picture asked
  }
}

TEST_F(Slideshow, ACountOfZeroAsksForNoPicture) {
  ServeList(L"en", "[SCREENSHOTS]\nNumScreenshots=0\nScreenshot0=" + Picture("slide-header.png") + "\n");
  Rules();
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  RunToEnd(manager);
  EXPECT_TRUE(Sizes().empty());
  EXPECT_EQ(std::vector<std::string>{"/marketing/3/test/en/wf.ini"}, PathsRequested());
}

TEST_F(Slideshow, ACountFarBeyondTheKeysStopsAtTheFirstMissingOne) {
  ServeList(L"en", "[SCREENSHOTS]\nNumScreenshots=2147483647\nScreenshot0=" + Picture("slide-header.png") +
                       "\nScreenshot1=" + Picture("slide-accept.png") + "\n");
  Rules();
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(result::kOk, manager.FetchList());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(2u, manager.PictureUrls().size());
  EXPECT_EQ(result::kOk, manager.FetchPictures());
  EXPECT_EQ((std::vector<Size>{kHeader, kAccept}), Sizes());
}

TEST_F(Slideshow, AnAddressOutsideTheNarrowRangeEndsTheLoop) {
  ServeList(L"en", List({Picture("slide-header.png"), server.Url("/slide-\xE2\x82\xAC.png"), Picture("slide-accept.png")}));
  Rules();
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  ASSERT_EQ(result::kOk, manager.FetchList());
  EXPECT_EQ(result::kFailed, manager.FetchPictures());
  EXPECT_EQ(std::vector<Size>{kHeader}, Sizes());
}

TEST_F(Slideshow, AStopEndsAStalledTransferAndNothingIsAppendedAfterIt) {
  ServeList(L"en", List({Picture("slide-header.png"), Picture("slide-download.png"), Picture("slide-accept.png")}));
  Rules({{{"path", "/slide-download.png"}, {"header_delay_ms", 25000}}});
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  ASSERT_EQ(result::kOk, manager.Start());
  ASSERT_TRUE(WaitUntil([&] { return Sizes().size() == 1; }, std::chrono::seconds(30)));
  // Inside the stalled request once the server has it.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& request : server.Requests())
          if (request["path"] == "/slide-download.png") return true;
        return false;
      },
      std::chrono::seconds(30)));
  auto start = std::chrono::steady_clock::now();
  manager.Stop();
  // Well before the answer's 25 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  EXPECT_FALSE(manager.IsRunning());
  EXPECT_EQ(std::vector<Size>{kHeader}, Sizes());
}

}  // namespace

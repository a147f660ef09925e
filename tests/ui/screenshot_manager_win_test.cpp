// The slideshow source against the loopback test server: slide lists of the
// test edition in both languages, pictures answered, missing, redirected,
// stalled or undecodable. The pictures served are the installer's own, of
// different sizes, so that their order can be read back.
#include "platform/windows_win.h"
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "download/slide_list.h"
#include "tests/support/debug_output_capture.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"
#include "ui/dialog_steps_win.h"
#include "ui/language_resources_win.h"
#include "ui/resource_ids.h"
#include "ui/screenshot_manager_win.h"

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

// A picture made by the graphics library's own encoder for a format (its
// MIME type), so that what the header reader sees is what an encoder writes.
std::string Encoded(const wchar_t* mimeType, UINT width, UINT height) {
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return "";
  std::vector<unsigned char> buffer(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return "";
  const Gdiplus::ImageCodecInfo* encoder = nullptr;
  for (UINT i = 0; i < count; ++i)
    if (std::wstring(encoders[i].MimeType) == mimeType) encoder = &encoders[i];
  if (encoder == nullptr) return "";
  Gdiplus::Bitmap bitmap(width, height, PixelFormat24bppRGB);
  {
    Gdiplus::Graphics graphics(&bitmap);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 200, 40, 40));
    graphics.FillRectangle(&brush, 0, 0, width, height);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return "";
  std::string bytes;
  if (bitmap.Save(stream, &encoder->Clsid, nullptr) == Gdiplus::Ok) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const void* data = GlobalLock(memory);
    bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
  }
  stream->Release();
  return bytes;
}

// An enhanced metafile of one rectangle, as GDI writes it.
std::string Metafile() {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(dc, 0, 0, 100, 60);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  std::string bytes(GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
  GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0]));
  DeleteEnhMetaFile(metafile);
  return bytes;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header (with its checksum) declares other sides than its pixels.
std::string WithSides(std::string png, std::uint32_t width, std::uint32_t height) {
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(16, width);
  put32(20, height);
  put32(29, Crc32(png.substr(12, 17)));
  return png;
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

// Only whole PNG and JPEG pictures of at most 2048x2048 pixels reach the
// decoder, and only bodies of at most 2 MiB are read: a metafile, a TIFF and
// a BMP (all of which the decoder would take), a PNG cut short, one
// whose header declares 30000x30000, a JPEG one pixel too wide, and bodies
// above 2 MiB with and without a length are each skipped with a trace line,
// and the slideshow goes on with the rest.
TEST_F(Slideshow, OnlyWholePngAndJpegOfBoundedSizeAreShown) {
  const std::string header = ResourceText(IDP_HEADER, 9);
  const std::string jpeg = Encoded(L"image/jpeg", 2048, 16), tiff = Encoded(L"image/tiff", 64, 48);
  const std::string bmp = Encoded(L"image/bmp", 64, 48);
  const std::string wideJpeg = Encoded(L"image/jpeg", 2049, 16), emf = Metafile();
  for (const std::string* made : {&jpeg, &tiff, &bmp, &wideJpeg}) ASSERT_FALSE(made->empty());
  ASSERT_GT(emf.size(), 100u);
  constexpr std::size_t kLarge = 16u << 20;
  server.Serve("slide.emf", emf);
  server.Serve("slide.tif", tiff);
  server.Serve("slide.bmp", bmp);
  server.Serve("slide-cut.png", header.substr(0, header.size() / 2));
  server.Serve("slide-huge.png", WithSides(header, 30000, 30000));
  server.Serve("slide-wide.jpg", wideJpeg);
  server.Serve("slide.jpg", jpeg);
  server.Serve("slide-large.png", header + std::string(kLarge, '\0'));
  const char* skipped[] = {"slide.emf",      "slide.tif",       "slide.bmp",        "slide-cut.png",
                           "slide-huge.png", "slide-wide.jpg", "slide-large.png", "slide-endless.png"};
  std::vector<std::string> urls = {Picture("slide-header.png")};
  for (const char* name : skipped) urls.push_back(Picture(name));
  urls.push_back(Picture("slide.jpg"));
  ServeList(L"en", List(urls));
  Rules({{{"path", "/slide-endless.png"}, {"file", "slide-large.png"}, {"chunked", true}}});
  // The decoder itself takes these formats: only the header check keeps them out.
  for (const std::string* other : {&emf, &tiff, &bmp})
    EXPECT_TRUE(DecodePicture(other->data(), other->size())) << other->substr(0, 4);

  DebugOutputCapture trace;
  ASSERT_TRUE(trace.ok());
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  RunToEnd(manager);
  const std::vector<std::string>& lines = trace.Finish();
  EXPECT_EQ((std::vector<Size>{kHeader, {2048, 16}}), Sizes());
  {
    // Decoded on the slideshow's thread into bitmaps of their own: the
    // dialog's paint decodes nothing.
    std::lock_guard<std::mutex> hold(slidesLock);
    for (const auto& picture : slides) EXPECT_EQ(PixelFormat32bppPARGB, picture.get()->GetPixelFormat());
  }
  for (const char* name : skipped) {
    const std::string url = Picture(name);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(url) != std::string::npos && line.find("skipped") != std::string::npos;
    })) << name;
  }
  for (const json& request : server.Requests()) {
    const std::string path = request["path"];
    if (path == "/slide-large.png" || path == "/slide-endless.png") {
      EXPECT_FALSE(request.value("complete", true)) << path;
      EXPECT_LT(request.value("bytes_sent", 0ull), kLarge) << path;
    }
  }
}

TEST_F(Slideshow, NoMoreThanTwentyPicturesAreFetched) {
  std::vector<std::string> urls;
  for (int i = 0; i < 25; ++i) urls.push_back(Picture("slide-accept.png") + "?" + std::to_string(i));
  ServeList(L"en", List(urls));
  Rules();
  ScreenshotManager manager(ListUrl(L"en"), &slides, &slidesLock, &slideInterval);
  RunToEnd(manager);
  EXPECT_EQ(std::vector<Size>(20, kAccept), Sizes());
  const std::vector<std::string> paths = PathsRequested();
  EXPECT_EQ(20, std::count(paths.begin(), paths.end(), "/slide-accept.png"));
}

}  // namespace

#include "ui/screenshot_manager_win.h"

#include <functional>
#include <utility>

#include "build_settings.h"
#include "download/http_request.h"
#include "download/transport_options.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "ui/gdi_owners_win.h"
#include "ui/resource_ids.h"
#include "ui/slide_list.h"

namespace {

constexpr std::int32_t kTransferSeconds = 30;

// Keeps the body, and no block that arrives after a stop request. The
// transfer itself is ended by the manager's waker.
class StoppableBody : public HTTPResponseContainer<std::string> {
 public:
  explicit StoppableBody(std::function<bool()> stopAsked) : stopRequested(std::move(stopAsked)) {}
  bool OnData(const char* data, std::size_t length) override {
    return !stopRequested() && HTTPResponseContainer<std::string>::OnData(data, length);
  }

 private:
  std::function<bool()> stopRequested;
};

}  // namespace

ScreenshotManager::ScreenshotManager(std::string url, SlidePictures* pictures, std::mutex* picturesLock,
                                     std::uint32_t* interval)
    : listUrl(std::move(url)), slides(pictures), slidesLock(picturesLock), slideInterval(interval) {}

ScreenshotManager::~ScreenshotManager() { Stop(); }

std::int32_t ScreenshotManager::Run() {
  GuardedResult([this]() -> Result {
    if (FetchList() == result::kOk) FetchPictures();
    return result::kOk;
  });
  return 0;
}

bool ScreenshotManager::Fetch(const std::string& url, std::string& body) {
  StoppableBody handler([this] { return StopRequested(); });
  HTTPRequest request;
  request.maxRedirects = 0;
  request.handlerFlags = HTTPRequest::kHandleBody;
  request.handler = &handler;
  request.waker = &waker;
  request.timeout = kTransferSeconds;
  request.maxBodySize = kMaxSlideBytes;
  bool ok = request.Perform(url) && request.responseCode == 200 && !StopRequested();
  if (request.bodyTooLarge)
    DebugTrace("'" + url + "' skipped: larger than " + std::to_string(kMaxSlideBytes) + " bytes");
  body = ok ? std::move(handler.body) : std::string();
  return ok;
}

Result ScreenshotManager::FetchList() {
  return GuardedResult([this]() -> Result {
    std::string body;
    if (!Fetch(listUrl, body)) return result::kFailed;
    SlideList list;
    if (Failed(ReadSlideList(body, list))) return result::kOk;  // an unreadable list: no pictures
    pictureCount = list.pictureCount;
    if (list.hasInterval) {
      std::lock_guard<std::mutex> hold(*slidesLock);
      *slideInterval = list.intervalTicks;
    }
    pictureUrls = std::move(list.pictureUrls);
    return result::kOk;
  });
}

Result ScreenshotManager::FetchPictures() {
  return GuardedResult([this]() -> Result {
    for (const std::wstring& wideUrl : pictureUrls) {
      if (StopRequested()) return result::kOk;
      std::string url;
      Result r = ToNarrow(wideUrl, url);
      if (Failed(r)) return r;
      if (!MayFetchNamedAddress(listUrl, url)) {
        DebugTrace("Slide '" + url + "' not fetched: the slide list came over https");
        continue;
      }
      std::string body;
      if (!Fetch(url, body)) continue;
      const std::string problem = SlidePictureProblem(body);
      if (!problem.empty()) {
        DebugTrace("Slide '" + url + "' skipped: " + problem);
        continue;
      }
      // Decoded here in full, so that painting it on the dialog's thread
      // decodes nothing.
      Picture picture = DecodedCopy(DecodePicture(body.data(), body.size()).get());
      body = std::string();
      if (!picture) {
        DebugTrace("Slide '" + url + "' skipped: it does not decode");
        continue;
      }
      std::lock_guard<std::mutex> hold(*slidesLock);
      if (StopRequested()) return result::kOk;
      slides->push_back(std::move(picture));
    }
    return result::kOk;
  });
}

std::string MakeScreenshotListUrl(const std::string& edition) {
  return MakeScreenshotListUrl(settings::kMarketingBase, edition,
                               LanguageResources::Get().GetText(IDS_LANGUAGE_CODE));
}

#include "download/slideshow_source.h"

#include <utility>

#include "download/slide_list.h"
#include "platform/debug_trace.h"
#include "platform/text.h"

namespace {

constexpr std::int32_t kTransferSeconds = 30;

// Keeps the body, and no block that arrives after a stop request. The
// transfer itself is ended by the source's waker.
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

SlideshowSource::SlideshowSource(std::string url, SlidePictureSink* sink)
    : listUrl(std::move(url)), pictureSink(sink) {}

SlideshowSource::~SlideshowSource() { Stop(); }

std::int32_t SlideshowSource::Run() {
  GuardedResult([this]() -> Result {
    if (FetchList() == result::kOk) FetchPictures();
    return result::kOk;
  });
  return 0;
}

bool SlideshowSource::Fetch(const std::string& url, std::string& body) {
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
    DebugTrace("Slide '" + url + "' skipped: larger than " + std::to_string(kMaxSlideBytes) + " bytes (" +
               std::to_string(request.bodyBytesRead) + " read)");
  body = ok ? std::move(handler.body) : std::string();
  return ok;
}

Result SlideshowSource::FetchList() {
  return GuardedResult([this]() -> Result {
    std::string body;
    if (!Fetch(listUrl, body)) return result::kFailed;
    SlideList list;
    if (Failed(ReadSlideList(body, list))) return result::kOk;  // an unreadable list: no pictures
    if (list.hasInterval) pictureSink->TakeInterval(list.intervalTicks);
    pictureUrls = std::move(list.pictureUrls);
    return result::kOk;
  });
}

Result SlideshowSource::FetchPictures() {
  return GuardedResult([this]() -> Result {
    const std::function<bool()> stopAsked = [this] { return StopRequested(); };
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
      if (Fetch(url, body)) pictureSink->TakePicture(url, std::move(body), stopAsked);
    }
    return result::kOk;
  });
}

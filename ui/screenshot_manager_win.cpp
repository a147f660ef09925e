#include "ui/screenshot_manager_win.h"

#include <utility>

#include "build_settings.h"
#include "download/slide_list.h"
#include "platform/debug_trace.h"
#include "ui/gdi_owners_win.h"
#include "ui/language_resources.h"
#include "ui/resource_ids.h"
#include "ui/slide_picture.h"

ScreenshotManager::ScreenshotManager(std::string url, SlidePictures* pictures, std::mutex* picturesLock,
                                     std::uint32_t* interval)
    : SlideshowSource(std::move(url), this),
      slides(pictures),
      slidesLock(picturesLock),
      slideInterval(interval) {}

// The source's worker calls this object: it ends before the members go.
ScreenshotManager::~ScreenshotManager() { Stop(); }

void ScreenshotManager::TakeInterval(std::uint32_t ticks) {
  std::lock_guard<std::mutex> hold(*slidesLock);
  *slideInterval = ticks;
}

void ScreenshotManager::TakePicture(const std::string& url, std::string body,
                                    const std::function<bool()>& stopAsked) {
  const std::string problem = SlidePictureProblem(body);
  if (!problem.empty()) {
    DebugTrace("Slide '" + url + "' skipped: " + problem);
    return;
  }
  Picture picture = DecodedCopy(DecodePicture(body.data(), body.size()).get());
  body = std::string();
  if (!picture) {
    DebugTrace("Slide '" + url + "' skipped: it does not decode");
    return;
  }
  std::lock_guard<std::mutex> hold(*slidesLock);
  if (stopAsked()) return;
  slides->push_back(std::move(picture));
}

std::string MakeScreenshotListUrl(const std::string& edition) {
  return MakeScreenshotListUrl(settings::kMarketingBase, edition,
                               LanguageResources::Get().GetText(IDS_LANGUAGE_CODE));
}

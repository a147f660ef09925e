// The slideshow source of the download dialog: a worker that fetches the
// slide list of this edition and language, then each picture in list order,
// and hands every decoded picture to the dialog as soon as it is ready.
// Whatever fails is skipped; the dialog keeps its own picture and timing
// until pictures arrive, and for ever if none do.
//
// The dialog owns the manager (as a member), the pictures, their lock and the
// interval; the manager holds the lock only for one append or one change of
// the interval, never during a transfer or a decode. Readers of the interval
// take the lock too.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download/curl_transfer.h"
#include "platform/thread.h"
#include "ui/language_resources.h"

using SlidePictures = std::vector<Picture>;

class ScreenshotManager : public Thread {
 public:
  ScreenshotManager(std::string listUrl, SlidePictures* slides, std::mutex* slidesLock, std::uint32_t* slideInterval);
  ~ScreenshotManager() override;

  // The list: its interval goes to the dialog at once, its URLs are kept for
  // FetchPictures. kFailed when the request fails or its status is not 200;
  // 0 otherwise, also for a list the reader rejects (no URLs then).
  Result FetchList();
  // Each URL in order: fetched, decoded and appended. A picture that fails is
  // skipped; a URL outside the narrow range ends the loop with kFailed. Ends
  // early with 0 on a stop request; nothing is appended after one.
  Result FetchPictures();

  const std::string& ListUrl() const { return listUrl; }
  const std::vector<std::wstring>& PictureUrls() const { return pictureUrls; }

 protected:
  // FetchList, then FetchPictures when the list was fetched. Always 0.
  std::int32_t Run() override;
  // Ends a transfer under way at once, also one that waits on the network.
  void OnStopRequested() override { waker.Wake(); }

 private:
  // One GET into body as both fetches make it: no redirects, 30 s for the
  // whole transfer, ended by a stop request. True for a 200 answer.
  bool Fetch(const std::string& url, std::string& body);

  const std::string listUrl;
  SlidePictures* const slides;
  std::mutex* const slidesLock;
  std::uint32_t* const slideInterval;
  std::vector<std::wstring> pictureUrls;
  std::uint32_t pictureCount = 0;
  TransferWaker waker;
};

// The list's address for this installer: the marketing base of the build
// settings, the edition (the executable's stamp) and the code (text 199) of
// the chosen language.
std::string MakeScreenshotListUrl(const std::string& edition);

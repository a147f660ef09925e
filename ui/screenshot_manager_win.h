// The download dialog's slideshow: the source (download/slideshow_source.h)
// fetches the slide list and the pictures on its worker, and this sink checks
// each picture, decodes it and hands it to the dialog as soon as it is ready.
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

#include "download/slideshow_source.h"
#include "ui/picture_win.h"

using SlidePictures = std::vector<Picture>;

// Base order: the sink is there before the source is given it.
class ScreenshotManager : private SlidePictureSink, public SlideshowSource {
 public:
  ScreenshotManager(std::string url, SlidePictures* pictures, std::mutex* picturesLock, std::uint32_t* interval);
  ~ScreenshotManager() override;

 private:
  void TakeInterval(std::uint32_t ticks) override;
  // Decoded here in full, so that painting it on the dialog's thread decodes
  // nothing; nothing is appended after a stop request.
  void TakePicture(const std::string& url, std::string body, const std::function<bool()>& stopAsked) override;

  SlidePictures* const slides;
  std::mutex* const slidesLock;
  std::uint32_t* const slideInterval;
};

// The list's address for this installer: the marketing base of the build
// settings, the edition (the executable's stamp) and the code (text 199) of
// the chosen language.
std::string MakeScreenshotListUrl(const std::string& edition);

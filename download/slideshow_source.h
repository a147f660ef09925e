// The slideshow's source: a worker that fetches the slide list of this
// edition and language, then each picture in list order, and hands what it
// fetched to a sink above it, which checks, decodes and keeps the pictures.
// Whatever fails is skipped: the sink hears only of a list's interval and of
// the pictures that arrived, and shows its own until then, or for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "download/transport/transport.h"
#include "platform/thread.h"

// Where the slideshow goes. Called on the source's worker only, and never
// during a transfer.
class SlidePictureSink {
 public:
  virtual ~SlidePictureSink() = default;
  // The list's interval in ticks (SecondsToTicks); only when the list has one.
  virtual void TakeInterval(std::uint32_t ticks) = 0;
  // One picture's body as its address answered it (status 200, at most
  // kMaxSlideBytes), in list order. The sink checks and decodes it, or skips
  // it with a trace line naming url; once stopAsked gives true it keeps
  // nothing more.
  virtual void TakePicture(const std::string& url, std::string body, const std::function<bool()>& stopAsked) = 0;
};

class SlideshowSource : public Thread {
 public:
  // sink is not owned and must outlive the worker.
  SlideshowSource(std::string url, SlidePictureSink* sink);
  ~SlideshowSource() override;

  // The list: its interval goes to the sink at once, its URLs are kept for
  // FetchPictures. kFailed when the request fails or its status is not 200;
  // 0 otherwise, also for a list the reader rejects (no URLs then).
  Result FetchList();
  // Each URL in order: fetched and handed to the sink. A picture that fails
  // is skipped; a URL outside the narrow range ends the loop with kFailed.
  // Ends early with 0 on a stop request.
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
  SlidePictureSink* const pictureSink;
  std::vector<std::wstring> pictureUrls;
  TransferWaker waker;
};

// The slideshow's list file ("wf.ini") and its address. Portable: the reader
// and the arithmetic are tested natively, the fetching is SlideshowSource's
// (download/slideshow_source.h).
//
// The list is INI text in UTF-8 (a byte-order mark is skipped). In section
// "SCREENSHOTS" (names in any case): "NumScreenshots", the count of pictures;
// "ScreenshotInterval", optional, seconds per picture; "Screenshot0",
// "Screenshot1", ... their absolute URLs.
//
// The list and the pictures come from the network, often over plain HTTP,
// into an elevated process; the limits below bound what is fetched, and the
// picture check above (ui/slide_picture.h) what reaches the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// The leading decimal digits of text (no sign, no leading blank) as an
// unsigned 32-bit value that wraps on overflow; 0 when text is null or does
// not begin with a digit.
std::uint32_t ParseDigits(const wchar_t* text);

// Seconds per slide as ticks of the dialog's 150 ms timer, rounded to the
// nearest: 3 gives 20, 5 gives 33, 1 gives 7.
std::uint32_t SecondsToTicks(std::uint32_t seconds);

// At most this many picture addresses are taken from a list.
constexpr std::size_t kMaxSlides = 20;
// A picture's body is cut off beyond this many bytes, and the picture skipped.
constexpr std::uint32_t kMaxSlideBytes = 2u * 1024u * 1024u;

struct SlideList {
  std::uint32_t pictureCount = 0;         // as the list says
  bool hasInterval = false;               // "ScreenshotInterval" present
  std::uint32_t intervalTicks = 0;        // its value in ticks
  std::vector<std::wstring> pictureUrls;  // in list order
};

// Reads a list file's bytes. kFailed when the INI reader rejects them (the
// list is then empty); otherwise 0. The URLs are those of "Screenshot0" up to
// the count, taken as a signed number (2147483648 or more gives none), and
// end at the first number that has no key: a count beyond the keys present
// adds no empty addresses. No more than kMaxSlides are taken; the rest are
// left out with a trace line.
Result ReadSlideList(const std::string& body, SlideList& list);

// The list's address: marketing base (ending in "/marketing/3/"), the
// edition up to its first NUL, "/", the language code, "/wf.ini". A code that
// cannot be narrowed leaves its part empty.
std::string MakeScreenshotListUrl(const std::string& marketingBase, const std::string& edition,
                                  const std::wstring& languageCode);

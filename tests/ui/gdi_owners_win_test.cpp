// The dialogs' drawing helpers against real GDI under Wine: each draws into
// a memory device context on a 32-bit bitmap whose pixels are then read
// back one by one.
#include "platform/windows_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/gdi_owners_win.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr COLORREF kMarker = RGB(0x12, 0x34, 0x56);

// A memory device context with a top-down 32-bit bitmap of kWidth x kHeight,
// filled with kMarker.
class Canvas {
 public:
  Canvas() : memory(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap.reset(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels = static_cast<const std::uint32_t*>(bits);
    if (bitmap) selected.emplace(memory.get(), bitmap.get());
    Fill(kMarker);
  }

  bool Ready() const { return selected.has_value() && pixels != nullptr; }
  HDC Dc() const { return memory.get(); }
  void Fill(COLORREF colour) {
    const RECT all = {0, 0, kWidth, kHeight};
    UniqueBrush brush(CreateSolidBrush(colour));
    FillRect(memory.get(), &all, brush.get());
    GdiFlush();
  }
  COLORREF At(int x, int y) const {
    GdiFlush();
    const std::uint32_t p = pixels[y * kWidth + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  UniqueMemoryDc memory;
  UniqueBitmap bitmap;
  std::optional<SelectedObject> selected;
  const std::uint32_t* pixels = nullptr;
};

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(EraseExcept, FillsTheClientAreaWithTheFaceColourAroundTheAreas) {
  struct Case {
    const char* what;
    RECT client;
    std::vector<RECT> areas;
  };
  const std::vector<Case> cases = {
      {"no areas", {0, 0, kWidth, kHeight}, {}},
      {"two areas, one at an edge", {0, 0, kWidth, kHeight}, {{5, 5, 15, 10}, {20, 0, kWidth, 3}}},
      {"overlapping areas", {0, 0, kWidth, kHeight}, {{5, 5, 15, 15}, {10, 10, 20, 20}}},
      {"an area beyond the client area", {0, 0, 30, 20}, {{25, 15, 60, 60}}},
      {"an empty area excludes nothing", {0, 0, kWidth, kHeight}, {{8, 8, 8, 20}, {0, 0, 0, 0}}},
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  ASSERT_NE(kMarker, face);
  for (const Case& c : cases) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Ready());
    EraseExcept(canvas.Dc(), c.client, c.areas);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool painted = false;
        for (const RECT& area : c.areas) painted = painted || Inside(area, x, y);
        const COLORREF wanted = Inside(c.client, x, y) && !painted ? face : kMarker;
        if (canvas.At(x, y) != wanted && wrong++ < 3) ADD_FAILURE() << c.what << ": pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(0, wrong) << c.what;
  }
}

// The areas are left out of that erase only: what is drawn next reaches them.
TEST(EraseExcept, LeavesTheClippingAsItWas) {
  Canvas canvas;
  ASSERT_TRUE(canvas.Ready());
  EraseExcept(canvas.Dc(), {0, 0, kWidth, kHeight}, {{5, 5, 15, 10}});
  const RECT all = {0, 0, kWidth, kHeight};
  FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), canvas.At(10, 7));
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), canvas.At(30, 20));
}

// What the drawing does beyond the area stays in the buffer; an area the
// buffer cannot be made for is drawn straight.
TEST(DrawBuffered, ReachesTheTargetWithinTheAreaOrStraightWithoutABuffer) {
  struct Case {
    const char* what;
    RECT area;
    bool buffered;
  };
  for (const Case& c : {Case{"buffered", {10, 5, 20, 15}, true}, Case{"empty area", {10, 5, 10, 15}, false}}) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Ready());
    HDC drawnOn = nullptr;
    DrawBuffered(canvas.Dc(), c.area, [&drawnOn](HDC dc) {
      drawnOn = dc;
      const RECT all = {0, 0, kWidth, kHeight};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    });
    EXPECT_EQ(c.buffered, drawnOn != canvas.Dc()) << c.what;
    const COLORREF white = RGB(0xFF, 0xFF, 0xFF);
    EXPECT_EQ(c.buffered ? kMarker : white, canvas.At(0, 0)) << c.what;
    EXPECT_EQ(c.buffered ? kMarker : white, canvas.At(25, 10)) << c.what;
    if (c.buffered) {
      EXPECT_EQ(white, canvas.At(10, 5)) << c.what;
      EXPECT_EQ(white, canvas.At(19, 14)) << c.what;
      EXPECT_EQ(kMarker, canvas.At(20, 14)) << c.what;
    }
  }
}

}  // namespace

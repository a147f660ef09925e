#include "ui/dialog_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogLayout, TheTemplateIsScaledToWhereItIsAt96DpiTimesTheResolution) {
  struct Case {
    int pixelsFor400, pixelsFor800, dpi;
    LayoutRect picture;  // the download dialog's picture area, 414 x 239 units, as the font made it
    LayoutRect wanted;
    bool identity;
  };
  for (const Case& c : {
           // Tahoma at 96 dpi: nothing moves.
           Case{600, 1300, 96, {0, 0, 621, 388}, {0, 0, 621, 388}, true},
           // Tahoma at 120 dpi (7 x 16): 725 x 478 becomes 776 x 485, 1.25 times the 96-dpi area.
           Case{700, 1600, 120, {0, 0, 725, 478}, {0, 0, 776, 485}, false},
           // Tahoma at 144 dpi (9 x 20): across already right, down 19.5 of 20.
           Case{900, 2000, 144, {0, 0, 932, 598}, {0, 0, 932, 583}, false},
           // A wider fallback font at 96 dpi (7 x 13) is brought back to Windows' width.
           Case{700, 1300, 96, {10, 20, 725, 388}, {9, 20, 621, 388}, false},
           // No measurement: nothing moves.
           Case{0, 1300, 96, {5, 5, 50, 50}, {5, 5, 50, 50}, true},
           Case{600, 1300, 0, {5, 5, 50, 50}, {5, 5, 50, 50}, true},
       }) {
    const LayoutScale scale = ScaleForResolution(c.pixelsFor400, c.pixelsFor800, c.dpi);
    EXPECT_EQ(c.identity, scale.Identity()) << c.dpi << " " << c.pixelsFor400;
    const LayoutRect got = Scaled(c.picture, scale);
    EXPECT_EQ(c.wanted.left, got.left) << c.dpi << " " << c.pixelsFor400;
    EXPECT_EQ(c.wanted.top, got.top) << c.dpi << " " << c.pixelsFor400;
    EXPECT_EQ(c.wanted.right, got.right) << c.dpi << " " << c.pixelsFor400;
    EXPECT_EQ(c.wanted.bottom, got.bottom) << c.dpi << " " << c.pixelsFor400;
  }
}

TEST(DialogLayout, ControlsThatTouchStillTouch) {
  const LayoutScale scale = ScaleForResolution(700, 1600, 120);
  // The status line, the amount line and the bar of the download dialog at 120 dpi.
  const LayoutRect status = Scaled({9, 490, 709, 508}, scale), detail = Scaled({9, 508, 709, 526}, scale);
  EXPECT_EQ(status.bottom, detail.top);
  EXPECT_EQ(status.right, detail.right);
}

TEST(DialogLayout, PicturesScaleWithTheResolution) {
  EXPECT_DOUBLE_EQ(1.0, PictureScale(96));
  EXPECT_DOUBLE_EQ(1.25, PictureScale(120));
  EXPECT_DOUBLE_EQ(1.5, PictureScale(144));
  EXPECT_DOUBLE_EQ(2.0, PictureScale(192));
  EXPECT_DOUBLE_EQ(1.0, PictureScale(0));
}

TEST(DialogLayout, AWindowIsPlacedCentredAcrossAndByItsFractionDown) {
  struct Case {
    const char* what;
    LayoutRect work;
    int width, height;
    LayoutFraction down;
    LayoutPoint wanted;
  };
  for (const Case& c : {
           Case{"centred", {0, 0, 1024, 768}, 621, 480, {1, 2}, {201, 144}},
           Case{"centred, odd free space rounded down", {0, 0, 1024, 738}, 621, 451, {1, 2}, {201, 143}},
           Case{"three fifths down", {0, 0, 1024, 768}, 600, 400, {3, 5}, {212, 220}},
           // 7 * 3 / 5, not 7 / 5 * 3.
           Case{"three fifths of a small free height", {0, 0, 100, 107}, 100, 100, {3, 5}, {0, 4}},
           Case{"work area beside a taskbar", {60, 30, 1084, 798}, 621, 480, {1, 2}, {261, 174}},
           Case{"work area offset, three fifths", {60, 30, 1084, 798}, 600, 400, {3, 5}, {272, 250}},
           // Overhanging: rounded toward zero (-101 / 2 = -50, -303 / 5 = -60).
           Case{"larger than the work area", {0, 0, 800, 600}, 901, 701, {1, 2}, {-50, -50}},
           Case{"larger than the work area, three fifths", {0, 0, 800, 600}, 901, 701, {3, 5}, {-50, -60}},
       }) {
    const LayoutPoint got = PlaceInWorkArea(c.work, c.width, c.height, c.down);
    EXPECT_EQ(c.wanted.x, got.x) << c.what;
    EXPECT_EQ(c.wanted.y, got.y) << c.what;
  }
}

}  // namespace

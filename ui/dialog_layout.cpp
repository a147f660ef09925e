#include "ui/dialog_layout.h"

#include <cmath>

namespace {
constexpr double kReferenceDpi = 96.0;
// Tahoma 8 at 96 dpi: 6 x 13 pixels of dialog base units.
constexpr double kReferencePixelsFor400Units = 600.0;
constexpr double kReferencePixelsFor800Units = 1300.0;

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }
}  // namespace

bool LayoutScale::Identity() const {
  return std::fabs(fontX - wantedX) < 0.0005 && std::fabs(fontY - wantedY) < 0.0005;
}

LayoutScale ScaleForResolution(int pixelsFor400Units, int pixelsFor800Units, int dpi) {
  LayoutScale scale;
  if (pixelsFor400Units <= 0 || pixelsFor800Units <= 0 || dpi <= 0) return scale;
  scale.fontX = pixelsFor400Units / 400.0;
  scale.fontY = pixelsFor800Units / 800.0;
  scale.wantedX = kReferencePixelsFor400Units / 400.0 * dpi / kReferenceDpi;
  scale.wantedY = kReferencePixelsFor800Units / 800.0 * dpi / kReferenceDpi;
  return scale;
}

double PictureScale(int dpi) { return dpi > 0 ? dpi / kReferenceDpi : 1.0; }

LayoutRect Scaled(const LayoutRect& rect, const LayoutScale& scale) {
  auto x = [&scale](int pixels) { return Round(Round(pixels / scale.fontX) * scale.wantedX); };
  auto y = [&scale](int pixels) { return Round(Round(pixels / scale.fontY) * scale.wantedY); };
  return LayoutRect{x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
}

LayoutPoint PlaceInWorkArea(const LayoutRect& work, int width, int height, LayoutFraction down) {
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) * down.numerator / down.denominator;
  return LayoutPoint{x, y};
}

#include "ui/gdi_owners_win.h"

#include <objidl.h>
#include <gdiplus.h>

BufferedArea::BufferedArea(HDC targetDc, const RECT& targetArea)
    : target(targetDc),
      area(targetArea),
      width(targetArea.right - targetArea.left),
      height(targetArea.bottom - targetArea.top) {
  if (width <= 0 || height <= 0) return;
  memory.reset(CreateCompatibleDC(target));
  if (!memory) return;
  bitmap.reset(CreateCompatibleBitmap(target, width, height));
  if (!bitmap) return;
  selected.emplace(memory.get(), bitmap.get());
  // Drawing in the buffer uses the target's coordinates.
  SetViewportOrgEx(memory.get(), -area.left, -area.top, nullptr);
}

BufferedArea::~BufferedArea() { selected.reset(); }

void BufferedArea::Present() {
  if (!selected) return;
  BitBlt(target, area.left, area.top, width, height, memory.get(), area.left, area.top, SRCCOPY);
}

bool WindowTimer::Start(HWND owner, UINT_PTR timerId, UINT periodMs) {
  Stop();
  if (SetTimer(owner, timerId, periodMs, nullptr) == 0) return false;
  window = owner;
  id = timerId;
  return true;
}

void WindowTimer::Stop() {
  if (window != nullptr) KillTimer(window, id);
  window = nullptr;
  id = 0;
}

void FillWithSystemColour(HDC dc, const RECT& area, int colourIndex) {
  // System colour brushes belong to the system and are not deleted.
  FillRect(dc, &area, GetSysColorBrush(colourIndex));
}

void EraseExcept(HDC dc, const RECT& client, const std::vector<RECT>& areas) {
  const int saved = SaveDC(dc);
  for (const RECT& area : areas) ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
  FillWithSystemColour(dc, client, COLOR_BTNFACE);
  RestoreDC(dc, saved);
}

void DrawPictureAt(HDC dc, Gdiplus::Image* picture, int x, int y, double scale) {
  if (picture == nullptr) return;
  Gdiplus::Graphics graphics(dc);
  const INT width = static_cast<INT>(picture->GetWidth() * scale + 0.5);
  const INT height = static_cast<INT>(picture->GetHeight() * scale + 0.5);
  if (scale != 1.0) {
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  }
  graphics.DrawImage(picture, x, y, width, height);
}

void DrawPictureOnFace(HDC dc, Gdiplus::Image* picture, const RECT& area, double scale) {
  FillWithSystemColour(dc, area, COLOR_BTNFACE);
  DrawPictureAt(dc, picture, area.left, area.top, scale);
}

Picture DecodedCopy(Gdiplus::Image* picture) {
  if (picture == nullptr) return Picture();
  const UINT width = picture->GetWidth(), height = picture->GetHeight();
  if (width == 0 || height == 0) return Picture();
  Picture copy(new Gdiplus::Bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppPARGB));
  if (!copy || copy.get()->GetLastStatus() != Gdiplus::Ok) return Picture();
  Gdiplus::Graphics graphics(copy.get());
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  if (graphics.GetLastStatus() != Gdiplus::Ok ||
      graphics.DrawImage(picture, 0, 0, static_cast<INT>(width), static_cast<INT>(height)) != Gdiplus::Ok)
    return Picture();
  return copy;
}

void DrawPictureScaled(HDC dc, Gdiplus::Image* picture, const RECT& area) {
  if (picture == nullptr) return;
  Gdiplus::Graphics graphics(dc);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.DrawImage(picture, static_cast<INT>(area.left), static_cast<INT>(area.top),
                     static_cast<INT>(area.right - area.left), static_cast<INT>(area.bottom - area.top));
}

void DrawDoubleLine(HDC dc, const RECT& area, COLORREF first) {
  RECT line = {area.left, area.top, area.right, area.top + 1};
  UniqueBrush firstBrush(CreateSolidBrush(first));
  if (firstBrush) FillRect(dc, &line, firstBrush.get());
  OffsetRect(&line, 0, 1);
  if (line.bottom <= area.bottom) FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

RECT ControlRect(HWND dialog, int control) {
  RECT r = {};
  HWND item = GetDlgItem(dialog, control);
  if (item == nullptr) return r;
  GetWindowRect(item, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

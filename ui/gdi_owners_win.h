// Owners of what the dialogs create to draw: fonts, brushes, bitmaps, device
// contexts, the objects selected into them, a paint pass, a window timer.
// Each releases what it holds on every path, in the order GDI asks for
// (an object is deselected before its device context or the object itself
// goes).
#pragma once

#include "platform/windows_win.h"

#include <optional>
#include <vector>

#include "platform/unique_resource.h"
#include "ui/language_resources.h"
#include "ui/picture_win.h"

namespace Gdiplus {
class Image;
}

using UniqueFont = UniqueResource<HFONT, &DeleteObject>;
using UniqueBrush = UniqueResource<HBRUSH, &DeleteObject>;
using UniqueBitmap = UniqueResource<HBITMAP, &DeleteObject>;
using UniqueMemoryDc = UniqueResource<HDC, &DeleteDC>;

// An object selected into a device context, put back on destruction.
class SelectedObject {
 public:
  SelectedObject(HDC context, HGDIOBJ object) : dc(context), previous(SelectObject(context, object)) {}
  ~SelectedObject() {
    if (previous != nullptr && previous != HGDI_ERROR) SelectObject(dc, previous);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc;
  HGDIOBJ previous;
};

// One WM_PAINT pass: BeginPaint at construction, EndPaint at the end.
class PaintScope {
 public:
  explicit PaintScope(HWND paintedWindow) : window(paintedWindow) { dc = BeginPaint(paintedWindow, &paint); }
  ~PaintScope() { EndPaint(window, &paint); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  HDC Dc() const { return dc; }
  const RECT& Area() const { return paint.rcPaint; }

 private:
  HWND window;
  PAINTSTRUCT paint = {};
  HDC dc = nullptr;
};

// A window's client device context from GetDC, released with ReleaseDC.
class ClientDc {
 public:
  explicit ClientDc(HWND clientWindow) : window(clientWindow), dc(GetDC(clientWindow)) {}
  ~ClientDc() {
    if (dc != nullptr) ReleaseDC(window, dc);
  }
  ClientDc(const ClientDc&) = delete;
  ClientDc& operator=(const ClientDc&) = delete;
  HDC Dc() const { return dc; }

 private:
  HWND window;
  HDC dc;
};

// Drawing off screen: a memory device context holding a bitmap of the size
// of targetArea; Present copies it there in one step, so that a painted area
// never shows half drawn (no flicker).
class BufferedArea {
 public:
  BufferedArea(HDC targetDc, const RECT& targetArea);
  ~BufferedArea();
  BufferedArea(const BufferedArea&) = delete;
  BufferedArea& operator=(const BufferedArea&) = delete;

  // Null when the buffer could not be made: then draw straight on targetDc.
  HDC Dc() const { return selected ? memory.get() : nullptr; }
  int Width() const { return width; }
  int Height() const { return height; }
  // Copies the buffer to targetArea of targetDc.
  void Present();

 private:
  HDC target;
  RECT area;
  int width;
  int height;
  UniqueMemoryDc memory;
  UniqueBitmap bitmap;
  std::optional<SelectedObject> selected;
};

// Draws with draw(HDC) into a buffer of area of dc, then presents it; draws
// straight on dc when the buffer cannot be made.
template <typename Draw>
void DrawBuffered(HDC dc, const RECT& area, Draw draw) {
  BufferedArea buffer(dc, area);
  draw(buffer.Dc() != nullptr ? buffer.Dc() : dc);
  buffer.Present();
}

// A timer of a window, killed when its owner ends (or by Stop).
class WindowTimer {
 public:
  WindowTimer() = default;
  ~WindowTimer() { Stop(); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  bool Start(HWND window, UINT_PTR id, UINT periodMs);
  void Stop();
  bool Running() const { return window != nullptr; }
  UINT_PTR Id() const { return id; }

 private:
  HWND window = nullptr;
  UINT_PTR id = 0;
};

// Fills area of dc with a solid brush of a system colour.
void FillWithSystemColour(HDC dc, const RECT& area, int colourIndex);
// Erases client of dc with the dialog face colour except areas (which the
// dialog paints itself, so that they are not cleared first and never
// flicker). The clipping of dc is as it was afterwards.
void EraseExcept(HDC dc, const RECT& client, const std::vector<RECT>& areas);
// Draws picture with its top left at (x, y), in its own pixel size times
// scale (GDI+ would otherwise scale it by its stored resolution); smoothly
// when scaled. Nothing for no picture.
void DrawPictureAt(HDC dc, Gdiplus::Image* picture, int x, int y, double scale = 1.0);
// Fills area with the dialog face colour and draws picture on it, from its
// top left, as DrawPictureAt does.
void DrawPictureOnFace(HDC dc, Gdiplus::Image* picture, const RECT& area, double scale);
// picture decoded in full, on the calling thread, into a bitmap of its own
// pixel size (32 bits a pixel, premultiplied: what GDI+ draws fastest). GDI+
// may put a picture's decoding off until it is first drawn, which would be
// on the dialog's thread; the copy needs nothing more when it is painted,
// and none of the encoded bytes. None when no bitmap can be made or the
// picture does not draw.
Picture DecodedCopy(Gdiplus::Image* picture);
// Draws picture scaled into area. Nothing for no picture.
void DrawPictureScaled(HDC dc, Gdiplus::Image* picture, const RECT& area);
// Two one-pixel lines across area's width: the first in colour at area's
// top, a white one under it.
void DrawDoubleLine(HDC dc, const RECT& area, COLORREF first);
// The rectangle of a dialog's control in the dialog's client coordinates.
RECT ControlRect(HWND dialog, int control);

// How the dialogs are laid out at any screen resolution.
//
// The templates are in dialog units, which Windows turns into pixels by the
// dialog font's measurements; the pictures are in pixels, drawn for 96 dots
// per inch, where the dialog font (8-point Tahoma) makes 1.5 pixels of a
// horizontal and 1.625 of a vertical dialog unit (a 414-unit template is
// 621 pixels wide, as wide as its pictures). The font does not grow in step
// with the resolution (at 120 dpi Tahoma's units are 7 x 16 pixels, not
// 7.5 x 16.25), so a template alone would leave the pictures too small for
// their areas, and by different amounts across and down.
//
// So the program declares itself aware of the system's resolution (Windows
// then does not stretch its windows into a blur) and lays every dialog out
// in proportion to the resolution instead: each control's edges, and the
// dialog's client area, are moved to where they are at 96 dpi times
// dpi / 96. The pictures are drawn scaled by the same factor, so that they
// fill their areas exactly; the font, sized in points, grows with the
// resolution as the areas do. At 96 dpi with Tahoma nothing moves.
#pragma once

// Pixels per dialog unit, as the dialog's font makes them and as the
// proportional layout wants them, across and down.
struct LayoutScale {
  double fontX = 1.5, fontY = 1.625;
  double wantedX = 1.5, wantedY = 1.625;
  // Close enough that no edge would move.
  bool Identity() const;
};

// From what the dialog's font makes of 400 horizontal and 800 vertical
// dialog units (MapDialogRect), at dpi dots per inch. A measurement of 0 or
// less, or a dpi of 0 or less, gives the identity.
LayoutScale ScaleForResolution(int pixelsFor400Units, int pixelsFor800Units, int dpi);

// The factor for pictures drawn for 96 dpi (1 for a dpi of 0 or less).
double PictureScale(int dpi);

struct LayoutRect {
  int left, top, right, bottom;
};

// rect with each edge taken back to its dialog unit (the nearest: the
// template's edges are whole units) and on to the wanted pixel, so that
// controls that touch in the template still touch.
LayoutRect Scaled(const LayoutRect& rect, const LayoutScale& scale);

// A part of a length as a whole numerator and denominator, so that what it
// gives is integer arithmetic's (rounded toward zero), the same on every
// build.
struct LayoutFraction {
  int numerator, denominator;
};

struct LayoutPoint {
  int x, y;
};

// The top left corner of a window of width x height in the work area:
// centred across, and down by the fraction of the height the window leaves
// free ({1, 2}: centred). A window larger than the work area overhangs its
// top by that fraction of the excess.
LayoutPoint PlaceInWorkArea(const LayoutRect& work, int width, int height, LayoutFraction down);

/*
 * Reads pixels back for window tests, by two routes that both end in a wxImage. gui_Capture
 * repaints a window, lets events settle and copies its client area; gui_CaptureScreen takes what
 * the X server holds for a screen rectangle. The pixel helpers then compare colours in either
 * result.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "tests/guisupport/gui.h"

namespace {

// One byte of a pixel under the visual's mask, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  // Without a set bit in the mask, the search below would never stop properly.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  // For mask 0xF800, shift is 11 and top 31, so a field of 16 gives 131 and a full one 255.
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

wxImage gui_CaptureScreen(const wxRect& area) {
  // A connection of our own, read with XGetImage each time: the toolkit's
  // screen DC keeps the first picture it read of the root window.
  static Display* display = XOpenDisplay(nullptr);
  // A failed open stays null in the static, so later calls return an empty image too.
  if (!display || area.width < 1 || area.height < 1) return wxImage();
  XSync(display, False);
  XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                           static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!shot) return wxImage();
  wxImage image(area.width, area.height);
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      image.SetRGB(x, y, Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                   Channel(pixel, shot->blue_mask));
    }
  XDestroyImage(shot);
  return image;
}

wxImage gui_Capture(wxWindow* window, int settleMs) {
  window->Refresh();
  window->Update();
  gui_Pump(settleMs);
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size.GetWidth(), size.GetHeight());
  {
    // The scope ends the DCs first, deselecting the bitmap before it is converted.
    wxMemoryDC memory(shot);
    wxClientDC client(window);
    memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &client, 0, 0);
  }
  return shot.ConvertToImage();
}

COLORREF gui_PixelAt(const wxImage& image, int x, int y) {
  return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

int gui_CountPixels(const wxImage& image, const wxRect& area, COLORREF colour) {
  int count = 0;
  // GetBottom is inclusive: y -2 with height 5 visits rows 0 to 2.
  for (int y = std::max(area.y, 0); y <= area.GetBottom() && y < image.GetHeight(); ++y)
    for (int x = std::max(area.x, 0); x <= area.GetRight() && x < image.GetWidth(); ++x)
      if (gui_PixelAt(image, x, y) == colour) ++count;
  return count;
}

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "tests/guisupport/gui.h"

wxImage gui_Capture(wxWindow* window, int settleMs) {
  window->Refresh();
  window->Update();
  gui_Pump(settleMs);
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size.GetWidth(), size.GetHeight());
  {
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
  for (int y = std::max(area.y, 0); y <= area.GetBottom() && y < image.GetHeight(); ++y)
    for (int x = std::max(area.x, 0); x <= area.GetRight() && x < image.GetWidth(); ++x)
      if (gui_PixelAt(image, x, y) == colour) ++count;
  return count;
}

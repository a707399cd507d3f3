/*
 * Finds a resource's image file by kind and id, decodes it and converts it to a bitmap, icon or
 * cursor. All three loaders go through LoadImageFile and test its result with IsOk, since failure
 * is told only by an invalid image.
 */
#include "platform/wx/resources.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <mutex>

#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

wxImage LoadImageFile(ResourceKind kind, int id) {
  const std::string path = res_Path(kind, id);
  if (path.empty()) return wxImage();
  const wxString file = wx_FromBytes(path);
  if (!wxFileName::FileExists(file)) return wxImage();
  // Once: a second call adds every reader again (and says so in the log).
  static std::once_flag handlers;
  // The readers must be installed before LoadFile, which picks one by the file's content.
  std::call_once(handlers, [] { wxInitAllImageHandlers(); });
  wxLogNull quiet;  // a broken file is reported by the invalid result
  wxImage image;
  image.LoadFile(file);
  return image;
}

}  // namespace

wxBitmap res_LoadBitmap(int id) {
  wxImage image = LoadImageFile(ResourceKind::kBitmap, id);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

HICON res_LoadIcon(int id, int cx, int cy) {
  wxImage image = LoadImageFile(ResourceKind::kIcon, id);
  if (!image.IsOk()) return nullptr;
  // Scales only when both sides are given; if either is 0 or less, the icon keeps its own size.
  if (cx > 0 && cy > 0 && (image.GetWidth() != cx || image.GetHeight() != cy)) {
    image.Rescale(cx, cy, wxIMAGE_QUALITY_HIGH);
  }
  return wx_IconFromBitmap(wxBitmap(image));
}

wxCursor res_LoadCursor(int id) {
  wxImage image = LoadImageFile(ResourceKind::kCursor, id);
  if (image.IsOk()) {
    // An image without a hotspot of its own gets its centre: 32 by 32 gives (16, 16).
    if (!image.HasOption(wxIMAGE_OPTION_CUR_HOTSPOT_X)) {
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, image.GetWidth() / 2);
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, image.GetHeight() / 2);
    }
    return wxCursor(image);
  }
  if (id == IDC_NODROP) return wxCursor(wxCURSOR_NO_ENTRY);
  return wxCursor();
}

/*
 * Turns picture files into icons and fills g_gameIconList. ICO files are read through wxImage and
 * packed by IconFromImage, while the BMP strip is read by imlib, cut by tree_SliceStrip and added
 * to the list as bitmaps. The catalogues reach the ICO path through CWxIconLoader once
 * gfx_InstallIconLoader has run.
 */
#include "shell/gameicons_wx.h"

#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/modcatalog.h"
#include "platform/icon.h"
#include "platform/paths.h"
#include "platform/wx/imaging.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "shell/treestartup.h"

wxImageList* g_gameIconList = nullptr;

namespace {

constexpr const char* kImageStrip = "Graphics\\Game Icons\\Game Icons-Small.bmp";
// RGB(0, 255, 255) as COLORREF.
constexpr COLORREF kStripMask = 0x00FFFF00;
constexpr int kGrowBy = 256;

HICON IconFromImage(const wxImage& image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // An alpha channel wins over a mask colour; with neither, the pixel stays opaque.
      uint32_t alpha = 255;
      if (image.HasAlpha()) alpha = image.GetAlpha(x, y);
      else if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() &&
               image.GetGreen(x, y) == image.GetMaskGreen() && image.GetBlue(x, y) == image.GetMaskBlue())
        alpha = 0;
      // Opaque red packs to 0xFFFF0000.
      argb[static_cast<size_t>(y) * width + x] = (alpha << 24) | (uint32_t(image.GetRed(x, y)) << 16) |
                                                  (uint32_t(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
    }
  }
  return icon_Create(width, height, argb.data());
}

class CWxIconLoader : public IGameIconLoader {
 public:
  HICON LoadIcon(const std::string& nativePath, int size) override { return gfx_LoadIcoFile(nativePath, size, size); }
  void DestroyIcon(HICON icon) override { ::DestroyIcon(icon); }
};

}  // namespace

// An ICO file holds several pictures: the one nearest the asked size is
// taken (the larger of two as near), scaled when it is not that size.
HICON gfx_LoadIcoFile(const std::string& nativePath, int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  gfx_GetIconLoader();  // registers the reader
  // Keeps wx from reporting unreadable files until the function returns; the caller sees only the
  // null result.
  wxLogNull quiet;
  const wxString path = wxString::FromUTF8(nativePath.c_str());
  const int count = wxImage::GetImageCount(path, wxBITMAP_TYPE_ICO);
  wxImage best;
  int bestDistance = 0;
  for (int index = 0; index < count; ++index) {
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_ICO, index) || !image.IsOk()) continue;
    // Sums the differences of both sides. For a wanted 32 x 32, pictures of 16 x 16 and 48 x 48
    // both score 32, and the width test then takes the 48.
    const int distance = std::abs(image.GetWidth() - width) + std::abs(image.GetHeight() - height);
    const bool nearer = !best.IsOk() || distance < bestDistance ||
                        (distance == bestDistance && image.GetWidth() > best.GetWidth());
    if (!nearer) continue;
    best = image;
    bestDistance = distance;
  }
  if (!best.IsOk()) return nullptr;
  if (best.GetWidth() != width || best.GetHeight() != height) best = best.Scale(width, height, wxIMAGE_QUALITY_HIGH);
  return IconFromImage(best);
}

IGameIconLoader* gfx_GetIconLoader() {
  static CWxIconLoader loader;
  static std::once_flag handlers;
  // Threads may arrive here together: one registers the reader and the others wait until it is
  // done. wxImage takes ownership of the handler.
  std::call_once(handlers, [] {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  });
  return &loader;
}

void gfx_InstallIconLoader() {
  IGameIconLoader* loader = gfx_GetIconLoader();
  game_SetIconLoader(loader);
  modcat_SetIconLoader(loader);
}

int gfx_LoadGameIconList(const std::string& appFolder) {
  // Drops an earlier list first, so loading again neither leaks it nor appends to it.
  gfx_FreeGameIconList();
  g_gameIconList = new wxImageList(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, true, kGrowBy);
  HIMAGE strip = imlib_LoadFile(path_ToNative(path_Join(appFolder, kImageStrip)).c_str());
  const IMAGEINFO* info = imlib_GetInfo(strip);
  std::vector<HICON> cells;
  if (info && imlib_GetPixels(strip))
    cells = tree_SliceStrip(imlib_GetPixels(strip), info->biWidth, info->biHeight, kStripMask);
  imlib_Release(strip);
  for (HICON cell : cells) {
    g_gameIconList->Add(wx_IconBitmap(cell));
    // The icon is needed only for the conversion to a bitmap, and this loop owns it.
    DestroyIcon(cell);
  }
  return g_gameIconList->GetImageCount();
}

void gfx_FreeGameIconList() {
  if (!g_gameIconList) return;
  g_gameIconList->RemoveAll();
  delete g_gameIconList;
  // Null makes a repeated call return early.
  g_gameIconList = nullptr;
}

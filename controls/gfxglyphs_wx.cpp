/*
 * Fills the glyph table from bitmap resources or, for a set that names an install file, from a PNG
 * in the application folder. gfx_LoadGlyphSets first registers a file name for each resource id,
 * then loads set by set. Both sources end as a wxImage that is turned into ARGB pixels and cut
 * into icons, which gfx_InstallGlyphSet then owns.
 */
#include "controls/gfxglyphs_wx.h"

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include <cstdint>
#include <vector>

#include "controls/gfxglyphs.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr int kGlyphs = 256;

std::vector<uint32_t> ArgbPixels(const wxImage& image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
  const unsigned char* rgb = image.GetData();
  // wxImage keeps alpha in a separate plane that may be absent; such an image counts as fully
  // opaque. Colour bytes 0x10, 0x20, 0x30 then give 0xFF102030.
  const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint32_t a = alpha ? alpha[i] : 255u;
    argb[i] = (a << 24) | (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
  }
  return argb;
}

std::vector<HICON> Slice(const wxImage& image, const GlyphSetInfo& info) {
  // A missing or unreadable file arrives here as an invalid image and becomes an empty set.
  if (!image.IsOk()) return {};
  const std::vector<uint32_t> argb = ArgbPixels(image);
  return gfx_SliceGlyphStrip(argb.data(), image.GetWidth(), image.GetHeight(), info.cellWidth, info.cellHeight,
                             info.masked);
}

wxImage LoadInstallFile(const std::string& appFolder, const char* file) {
  const wxString path = wx_FromBytes(path_ToNative(path_Join(appFolder, file)));
  if (!wxFileExists(path)) return wxImage();
  // Added only when absent, so loading several files does not pile up handlers; wxImage owns the
  // handler and deletes it.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxLogNull quiet;  // an unreadable file leaves its set empty
  wxImage image;
  image.LoadFile(path, wxBITMAP_TYPE_PNG);
  return image;
}

// Each resource is one strip; a missing one leaves the whole set empty, so
// a set never shows some of its characters and not others.
std::vector<HICON> LoadSet(const GlyphSetInfo& info, const std::string& appFolder) {
  if (info.installFile) return Slice(LoadInstallFile(appFolder, info.installFile), info);
  std::vector<HICON> glyphs;
  for (int i = 0; i < info.resourceCount; ++i) {
    wxBitmap bitmap = res_LoadBitmap(info.firstResource + i);
    std::vector<HICON> strip = bitmap.IsOk() ? Slice(bitmap.ConvertToImage(), info) : std::vector<HICON>();
    if (strip.empty()) {
      // These icons have not been handed to the table yet, so they would leak if not freed here.
      for (HICON glyph : glyphs) DestroyIcon(glyph);
      return {};
    }
    // Position is the character code, so strips must load in id order: after a first strip of 128
    // cells, the second one starts at character 128.
    glyphs.insert(glyphs.end(), strip.begin(), strip.end());
  }
  return glyphs;
}

}  // namespace

void gfx_RegisterGlyphResources() {
  for (int set = GAME_GLYPHS_A; set <= GAME_GLYPHS_J; ++set) {
    const GlyphSetInfo* info = gfx_GlyphSetInfo(static_cast<GameGlyphSet>(set));
    for (int i = 0; info && i < info->resourceCount; ++i) {
      const int id = info->firstResource + i;
      res_Register(ResourceKind::kBitmap, id, ("glyphs/" + std::to_string(id) + ".png").c_str());
    }
  }
}

int gfx_LoadGlyphSets(const std::string& appFolder) {
  gfx_RegisterGlyphResources();
  int complete = 0;
  for (int set = GAME_GLYPHS_A; set <= GAME_GLYPHS_J; ++set) {
    const auto glyphSet = static_cast<GameGlyphSet>(set);
    const GlyphSetInfo* info = gfx_GlyphSetInfo(glyphSet);
    if (!info) continue;
    gfx_InstallGlyphSet(glyphSet, LoadSet(*info, appFolder));
    // Longer sets were already trimmed to 256 by the install, so they count as complete. A shorter
    // set stays installed but is not counted.
    if (gfx_GlyphCount(glyphSet) == kGlyphs) ++complete;
  }
  return complete;
}

// Laying the glyph cells out as the program loads them: each bitmap
// resource is a strip of cells side by side, and so is each install file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "glyphgen.h"
#include "png.h"

namespace {

constexpr int kGlyphs = 256;

// Creates every folder along the path: "a/b/c" makes a, a/b and a/b/c. The search starts at 1 so
// that the leading slash of an absolute path does not ask for an empty name. Folders that exist
// already are accepted, so a second run works.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    // In the last round slash is npos, and substr then takes the whole path.
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Cells first .. first + count - 1 of the set as one strip.
std::vector<uint32_t> Strip(const GlyphSetInfo& set, const GlyphFace& face, const std::vector<GlyphStrokes>& skeletons,
                            int first, int count) {
  const int width = set.cellWidth * count;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * set.cellHeight);
  for (int i = 0; i < count; ++i) {
    const std::vector<uint32_t> cell = glyphgen_RenderGlyph(set, face, skeletons, first + i);
    for (int y = 0; y < set.cellHeight; ++y) {
      // Row y of cell i goes into row y of the strip, i cell widths from the left: with 12-pixel
      // cells, cell 2 starts at column 24.
      std::copy_n(cell.begin() + static_cast<long>(y) * set.cellWidth, set.cellWidth,
                  pixels.begin() + static_cast<long>(y) * width + static_cast<long>(i) * set.cellWidth);
    }
  }
  return pixels;
}

std::string InstallPath(const std::string& folder, const char* file) {
  std::string relative = file;
  // WriteSet looks for the last '/' to find the folder, so backslashes have to go first.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return folder + "/" + relative;
}

bool WriteSet(const GlyphSetInfo& set, const GlyphFace& face, const std::vector<GlyphStrokes>& skeletons,
              const std::string& resourceFolder, const std::string& installFolder, std::string* error) {
  // An install file holds all 256 characters in one strip. Otherwise they are split evenly over
  // the resources: with four, each holds 64 and the second starts at character 64. The count must
  // divide 256, or the last characters would be left out.
  const int strips = set.installFile ? 1 : set.resourceCount;
  const int perStrip = kGlyphs / strips;
  for (int i = 0; i < strips; ++i) {
    const std::string resource = resourceFolder + "/glyphs/" + std::to_string(set.firstResource + i) + ".png";
    const std::string path = set.installFile ? InstallPath(installFolder, set.installFile) : resource;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::vector<uint32_t> pixels = Strip(set, face, skeletons, i * perStrip, perStrip);
    // Folders come first, as opening a file does not create them. Masked sets are written as RGB
    // because their background is the blue itself, not an alpha of 0.
    if (!MakeFolders(folder) || !png_Write(path, set.cellWidth * perStrip, set.cellHeight, pixels, !set.masked)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace

bool glyphgen_WriteAll(const std::vector<GlyphStrokes>& skeletons, const std::string& resourceFolder,
                       const std::string& installFolder, std::string* error) {
  for (int s = GAME_GLYPHS_A; s <= GAME_GLYPHS_J; ++s) {
    const GlyphSetInfo* set = gfx_GlyphSetInfo(static_cast<GameGlyphSet>(s));
    // The set is tested before its letter is read. A set without a face stops the run, and files
    // already written stay.
    const GlyphFace* face = set ? glyphgen_Face(set->letter) : nullptr;
    if (!set || !face) {
      *error = "no face for glyph set " + std::to_string(s);
      return false;
    }
    if (!WriteSet(*set, *face, skeletons, resourceFolder, installFolder, error)) return false;
  }
  return true;
}

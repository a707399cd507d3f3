// glyphgen SKELETONS RESOURCE_FOLDER INSTALL_FOLDER
//
// Draws the ten glyph sets from the skeleton designs and writes the bitmap
// resources below RESOURCE_FOLDER ("glyphs/<id>.png") and the install
// folder's PNG files below INSTALL_FOLDER ("Graphics/Game Icons/...").  The
// same designs always give the same bytes.
#include <cstdio>

#include "glyphgen.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SKELETONS RESOURCE_FOLDER INSTALL_FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<GlyphStrokes> skeletons;
  std::string error;
  if (!glyphgen_ReadSkeletons(argv[1], &skeletons, &error) || !glyphgen_WriteAll(skeletons, argv[2], argv[3], &error)) {
    std::fprintf(stderr, "glyphgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

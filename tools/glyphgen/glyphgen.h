#pragma once
// The glyph generator's parts: the skeleton designs (resources/glyphs),
// the faces each set is drawn in, and the rasteriser.  Everything is plain
// arithmetic on the designs, so the same designs give the same pixels on
// every run.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/glyphsets.h"

struct GlyphPoint {
  double x;
  double y;
};
using GlyphStroke = std::vector<GlyphPoint>;
using GlyphStrokes = std::vector<GlyphStroke>;

// The skeletons by character (0..127); characters the file does not name
// have none.  False, with the reason in *error, for a file that cannot be
// read or a line that does not parse.
bool glyphgen_ReadSkeletons(const std::string& path, std::vector<GlyphStrokes>* skeletons, std::string* error);
// The strokes of the symbols that stand for the control characters 0-31
// and 127: eight shapes, each in four variants.
GlyphStrokes glyphgen_SymbolStrokes(int c);

// How one set draws its glyphs.  Colours are ARGB; an alpha of 0 means the
// layer is not drawn.
struct GlyphFace {
  char letter;
  double pen;         // pen radius in pixels
  double slant;       // pixels the top leans to the right per pixel of height
  int inkLeft;        // first column of the ink box
  int inkWidth;       // columns of the ink box; proportional sets use their advance
  int gap;            // proportional sets: columns kept free after the ink
  int top;            // first row of the grid's y 0
  int height;         // rows from y 0 to y 8
  uint32_t fillTop, fillBottom;  // gradient of the strokes
  uint32_t altTop, altBottom;    // the same for 0x80-0xFF
  uint32_t outline;   // ring around the strokes
  double outlineWidth;
  uint32_t shadow;
  int shadowX, shadowY;
  bool hollow;        // the strokes are drawn as their ring only
};

const GlyphFace* glyphgen_Face(char letter);

// One glyph cell of the set as ARGB pixels (alpha 0 is transparent; masked
// sets get pure blue there and opaque pixels elsewhere).
std::vector<uint32_t> glyphgen_RenderGlyph(const GlyphSetInfo& set, const GlyphFace& face,
                                           const std::vector<GlyphStrokes>& skeletons, int c);

// Writes every resource strip and install file of all ten sets below the
// two folders (resources: "glyphs/<id>.png"; install: the set's file with
// "\" as "/").  False, with the reason in *error, on the first failure.
bool glyphgen_WriteAll(const std::vector<GlyphStrokes>& skeletons, const std::string& resourceFolder,
                       const std::string& installFolder, std::string* error);

// The faces of the ten glyph sets: one pen, slant, ink box and colouring
// each, so every set has a look of its own.  The tinted sets (D, E, I) are
// white silhouettes: drawing gives them the character's colour.
#include "glyphgen.h"

namespace {

constexpr uint32_t kNone = 0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

const GlyphFace kFaces[] = {
    // letter pen slant  ink  w gap top h   fill top    fill bottom  alt top      alt bottom   outline      ow   shadow       sx sy hollow
    {'A', 0.75, 0.0, 1, 10, 0, 1, 11, 0xFFF0C860u, 0xFF9A5A1Eu, 0xFFF07050u, 0xFF8A1E10u, 0xFF281400u, 0.8, kNone, 0, 0, false},
    {'B', 0.62, 0.0, 0, 11, 1, 1, 11, 0xFFE6E6F0u, 0xFF8C8CA8u, 0xFFF0D890u, 0xFFA08040u, kNone, 0.0, 0xFF141446u, 1, 1, false},
    {'C', 0.70, 0.22, 1, 9, 0, 1, 11, 0xFFA0FF8Cu, 0xFF1E8C28u, 0xFFFFE08Cu, 0xFFC04010u, 0xFF002800u, 0.7, kNone, 0, 0, false},
    {'D', 0.95, 0.0, 0, 11, 1, 1, 11, kWhite, kWhite, kWhite, kWhite, kNone, 0.0, kNone, 0, 0, false},
    {'E', 0.65, 0.0, 0, 8, 0, 2, 15, kWhite, kWhite, kWhite, kWhite, kNone, 0.0, kNone, 0, 0, false},
    {'F', 1.10, 0.0, 0, 15, 2, 1, 15, 0xFFFFD080u, 0xFFFF9020u, 0xFFFFF0C0u, 0xFFC0C0C0u, 0xFF782800u, 1.0, kNone, 0, 0, true},
    {'G', 1.00, 0.30, 0, 15, 2, 1, 14, 0xFF78DCFFu, 0xFF143CC8u, 0xFFFFA0E0u, 0xFF8C1478u, kNone, 0.0, 0xFF000000u, 2, 1, false},
    {'H', 1.20, 0.0, 0, 15, 2, 1, 15, 0xFFC8C88Cu, 0xFF6E783Cu, 0xFFE0B080u, 0xFF784020u, 0xFF101008u, 0.9, kNone, 0, 0, false},
    {'I', 0.70, 0.12, 1, 9, 0, 2, 15, kWhite, kWhite, kWhite, kWhite, kNone, 0.0, kNone, 0, 0, false},
    // Set J keeps to the left 9 columns (ink and shadow), so a 9-pixel advance never overlaps.
    {'J', 0.50, 0.0, 0, 8, 0, 1, 10, 0xFFEBEBEBu, 0xFFB4B4C8u, 0xFFD2A064u, 0xFF8C5A28u, kNone, 0.0, 0xFF3C3C3Cu, 1, 1, false},
};

}  // namespace

const GlyphFace* glyphgen_Face(char letter) {
  for (const GlyphFace& face : kFaces) {
    if (face.letter == letter) return &face;
  }
  return nullptr;
}

// Reading the skeletons and drawing one glyph cell from them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "glyphgen.h"

namespace {

// The size of the skeleton table: rendering indexes it with the low seven bits of a character.
constexpr int kAscii = 128;
constexpr int kSamples = 4;  // per pixel and axis
constexpr double kGridWidth = 4.0;
constexpr double kGridHeight = 8.0;
constexpr double kBaseline = 6.0;
// Small letters stand on y 3..6 of the grid; the cell raises their top to
// 2.4, so they stay legible in 12-pixel cells.
constexpr double kXHeight = 3.0;
constexpr double kPlacedXHeight = 2.4;
constexpr uint32_t kMaskBlue = 0xFF0000FFu;

// Reads points written as x,y with white space between them. Blank text succeeds and leaves the
// stroke empty, which ParseLine then drops.
bool ParseStroke(const std::string& text, GlyphStroke* stroke) {
  std::istringstream points(text);
  std::string point;
  while (points >> point) {
    GlyphPoint p{};
    char comma = 0;
    std::istringstream coordinates(point);
    if (!(coordinates >> p.x >> comma >> p.y) || comma != ',') return false;
    stroke->push_back(p);
  }
  return true;
}

// A line is a hexadecimal character code followed by strokes separated by bars: "41 0,6 2,0|1,3
// 3,3" gives character 0x41 two strokes. A code alone gives a character without strokes, and a
// later line for the same code replaces the earlier one.
bool ParseLine(const std::string& line, std::vector<GlyphStrokes>* skeletons) {
  std::istringstream in(line);
  std::string code;
  in >> code;
  unsigned value = 0;
  // Refusing codes from 128 up keeps the write into the table within its bounds.
  if (std::sscanf(code.c_str(), "%x", &value) != 1 || value >= kAscii) return false;
  std::string rest;
  std::getline(in, rest);
  GlyphStrokes strokes;
  std::istringstream parts(rest);
  std::string part;
  while (std::getline(parts, part, '|')) {
    GlyphStroke stroke;
    if (!ParseStroke(part, &stroke)) return false;
    if (!stroke.empty()) strokes.push_back(stroke);
  }
  (*skeletons)[value] = strokes;
  return true;
}

// The distance from p to the nearest point of the segment a-b. Clamping t to the ends gives
// strokes round caps. When a equals b the length is 0 and t stays 0, so the result is the distance
// to that one point, which Inside relies on for dots.
double SegmentDistance(GlyphPoint p, GlyphPoint a, GlyphPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x;
  const double ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Two linear pieces that meet at y 3, which moves to 2.4: 1.5 becomes 1.2 and 4.5 becomes 4.2. The
// baseline at 6 and everything below it stay where they are.
double PlacedY(double y) {
  if (y <= kXHeight) return y * kPlacedXHeight / kXHeight;
  if (y >= kBaseline) return y;
  return kPlacedXHeight + (y - kXHeight) * (kBaseline - kPlacedXHeight) / (kBaseline - kXHeight);
}

// The strokes placed in pixels: the grid fills the ink box less the pen, and
// the slant leans everything about the baseline.
GlyphStrokes Place(const GlyphStrokes& strokes, const GlyphFace& face, int inkWidth) {
  // The baseline's pixel row, from the same formula as the points below. With top 1, pen 0.75 and
  // height 11 it is 1.75 + 0.75 * 9.5 = 8.875.
  const double baselineY = face.top + face.pen + kBaseline / kGridHeight * (face.height - 2 * face.pen);
  GlyphStrokes placed;
  for (const GlyphStroke& stroke : strokes) {
    GlyphStroke out;
    for (const GlyphPoint& g : stroke) {
      GlyphPoint p{};
      p.y = face.top + face.pen + PlacedY(g.y) / kGridHeight * (face.height - 2 * face.pen);
      // The pen radius is kept free on both sides so that round caps stay in the ink box: with
      // inkLeft 1, pen 0.75 and width 10, x 0..4 lands on 1.75..9.25. In a box narrower than the
      // pen the span would turn negative and mirror the glyph; the maximum makes it a single
      // column instead.
      p.x = face.inkLeft + face.pen + g.x / kGridWidth * std::max(0.0, inkWidth - 1 - 2 * face.pen);
      // Points above the baseline move right and points below it left. The last term pulls a
      // leaning glyph back by two rows' worth of lean, 0.6 pixels at slant 0.30.
      p.x += face.slant * (baselineY - p.y) - (face.slant > 0 ? face.slant * 2 : 0.0);
      out.push_back(p);
    }
    placed.push_back(out);
  }
  return placed;
}

bool Inside(const GlyphStrokes& strokes, GlyphPoint p, double radius) {
  for (const GlyphStroke& stroke : strokes) {
    // A single point forms no segment for the loop below, so dots need a test of their own.
    if (stroke.size() == 1 && SegmentDistance(p, stroke[0], stroke[0]) <= radius) return true;
    for (size_t i = 1; i < stroke.size(); ++i) {
      if (SegmentDistance(p, stroke[i - 1], stroke[i]) <= radius) return true;
    }
  }
  return false;
}

// Share of the pixel's samples within radius of a stroke, 0..1.
double Coverage(const GlyphStrokes& strokes, double px, double py, double radius) {
  int hits = 0;
  for (int j = 0; j < kSamples; ++j) {
    for (int i = 0; i < kSamples; ++i) {
      // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875 of the pixel,
      // so coverage moves in steps of 1/16.
      const GlyphPoint p{px + (i + 0.5) / kSamples, py + (j + 0.5) / kSamples};
      if (Inside(strokes, p, radius)) ++hits;
    }
  }
  return static_cast<double>(hits) / (kSamples * kSamples);
}

struct Colour {
  double a, r, g, b;  // straight, 0..1
};

// Coverage scales the alpha alone. The colour stays whole, which keeps the edges of white
// silhouettes white.
Colour FromArgb(uint32_t argb, double coverage) {
  return {((argb >> 24) & 0xFF) / 255.0 * coverage, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
          (argb & 0xFF) / 255.0};
}

// Puts one straight-alpha colour over another. The weighted sum is divided by the resulting alpha,
// so white at alpha 0.5 over nothing stays white at 0.5. The early return avoids dividing by zero
// where both are clear.
Colour Over(Colour top, Colour under) {
  const double a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {a, mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b)};
}

// Blends each channel on its own, t 0 giving the top colour and 1 the bottom one: halfway between
// 0xF0 and 0x9A is 0xC5. The result is opaque whatever the alphas given.
uint32_t Gradient(uint32_t topColour, uint32_t bottomColour, double t) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = (topColour >> shift) & 0xFF;
    const double b = (bottomColour >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

uint32_t ToArgb(Colour c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// A masked set has no partial transparency: a pixel is the glyph's or blue.
uint32_t Masked(Colour c) {
  // Half coverage decides. Pixels at or above it become opaque in their own colour, with no blue
  // mixed into the edge.
  if (c.a < 0.5) return kMaskBlue;
  uint32_t argb = ToArgb({1, c.r, c.g, c.b});
  if (argb == kMaskBlue) argb = 0xFF0000FEu;  // pure blue would read as transparent
  return argb;
}

// Sets without an advance table use the face's fixed width. Otherwise the width is the character's
// advance less the gap, at least 1 and never past the cell's right edge: with gap 2, an advance of
// 12 gives 10 and an advance of 1 gives 1.
int InkWidth(const GlyphSetInfo& set, const GlyphFace& face, int c) {
  if (!set.advances) return face.inkWidth;
  return std::clamp(static_cast<int>(set.advances[c]) - face.gap, 1, set.cellWidth - face.inkLeft);
}

}  // namespace

bool glyphgen_ReadSkeletons(const std::string& path, std::vector<GlyphStrokes>* skeletons, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  // Drops what the vector held and makes every index 0..127 valid, even for an empty file.
  skeletons->assign(kAscii, {});
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Counted before the skip, so blank and comment lines keep the number in an error equal to the
    // line in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (!ParseLine(line, skeletons)) {
      *error = path + ":" + std::to_string(number) + ": not a glyph line";
      return false;
    }
  }
  return true;
}

GlyphStrokes glyphgen_SymbolStrokes(int c) {
  static const GlyphStrokes kShapes[] = {
      {{{2, 3}}},                                            // dot
      {{{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}}},            // box
      {{{2, 1}, {3.5, 3}, {2, 5}, {0.5, 3}, {2, 1}}},        // diamond
      {{{0, 3}, {4, 3}}},                                    // bar
      {{{2, 0.5}, {2, 5.5}}},                                // post
      {{{0, 3}, {4, 3}}, {{2, 1}, {4, 3}, {2, 5}}},          // arrow right
      {{{4, 3}, {0, 3}}, {{2, 1}, {0, 3}, {2, 5}}},          // arrow left
      {{{0.5, 1}, {3.5, 5}}, {{3.5, 1}, {0.5, 5}}},          // cross
  };
  if (c == 127) return {{{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}}};
  // The low three bits pick the shape and the next two the variant: 13 is shape 5, the right
  // arrow, in variant 1, with a bar below it.
  GlyphStrokes strokes = kShapes[c % 8];
  const int variant = (c / 8) % 4;
  if (variant == 1) strokes.push_back({{0, 6.5}, {4, 6.5}});
  if (variant == 2) strokes.push_back({{0, -0.5}, {4, -0.5}});
  if (variant == 3) strokes.push_back({{0, 7}});
  return strokes;
}

std::vector<uint32_t> glyphgen_RenderGlyph(const GlyphSetInfo& set, const GlyphFace& face,
                                           const std::vector<GlyphStrokes>& skeletons, int c) {
  // Codes from 0x80 up reuse the design of their low seven bits in the alternate colours: 0xC1 is
  // drawn as 0x41. The ink width still goes by the full code.
  const int low = c & 0x7F;
  const bool alternate = c >= 0x80;
  // One branch yields a temporary, so the expression is a copy in either case, and binding it to
  // the const reference keeps it alive to the end of the function. The skeletons must have 128
  // entries, as glyphgen_ReadSkeletons leaves them.
  const GlyphStrokes& design =
      (low < 32 || low == 127) ? glyphgen_SymbolStrokes(low) : skeletons[static_cast<size_t>(low)];
  const GlyphStrokes strokes = Place(design, face, InkWidth(set, face, c));
  std::vector<uint32_t> cell(static_cast<size_t>(set.cellWidth) * set.cellHeight);
  for (int y = 0; y < set.cellHeight; ++y) {
    // The gradient runs over the face's height; rows above and below it take the end colours.
    const double t = std::clamp((y - face.top) / static_cast<double>(face.height), 0.0, 1.0);
    const uint32_t fill =
        alternate ? Gradient(face.altTop, face.altBottom, t) : Gradient(face.fillTop, face.fillBottom, t);
    for (int x = 0; x < set.cellWidth; ++x) {
      Colour pixel{0, 0, 0, 0};
      // Layers go from back to front: shadow, ring, body. Sampling at x - shadowX moves the shadow
      // right by shadowX, and likewise down by shadowY.
      if (face.shadow) pixel = FromArgb(face.shadow, Coverage(strokes, x - face.shadowX, y - face.shadowY, face.pen));
      const double body = Coverage(strokes, x, y, face.pen);
      if (face.outline || face.hollow) {
        // The ring is drawn as a wider stroke, and the body then covers its middle. The minimum of
        // 0.8 keeps it visible when the face gives no outline width.
        const double ring = Coverage(strokes, x, y, face.pen + std::max(face.outlineWidth, 0.8));
        pixel = Over(FromArgb(face.hollow ? fill : face.outline, ring), pixel);
      }
      // A hollow face swaps the two colours: its ring takes the gradient and its inside the
      // outline colour.
      pixel = Over(FromArgb(face.hollow ? face.outline : fill, body), pixel);
      cell[static_cast<size_t>(y) * set.cellWidth + x] = set.masked ? Masked(pixel) : ToArgb(pixel);
    }
  }
  return cell;
}

// Draws the program's own icons and writes them as ICO files:
//   <out>/Graphics/Game Icons/<game key>.ico       16 and 32 pixels, every game id
//   <out>/Graphics/Game Icons/Game Icons-Small.bmp the tree's default images:
//       17 x 16 cells masked by cyan, cell g + 4 the icon of game g
//   <out>/Graphics/Icons/Application/<n>.ico      16 and 32 pixels, the numbered icons
//   <out>/resources/icons/<id>.ico                the built-in icon resources
//   <out>/Graphics/Icons/Glyphs/<n>.ico           the check box glyphs
// Most pictures are badges in a colour of their own with a short label in
// a small pixel font; the filter panes' folders, filter, tabs and check
// boxes are drawn as small pictures of what they stand for.  Nothing depends on the time, the machine or the order
// of a folder listing, so every run writes the same bytes.
//
// usage: sv_icongen <output folder>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/icofile.h"

namespace {

// A 5 x 7 pixel font: each glyph is seven rows of five columns.
struct Glyph {
  char c;
  const char* rows[7];
};
// '#' marks a set pixel. There are capitals, digits and some signs but no small letters, so labels
// have to be in capitals.
const Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'>', {"#....", ".#...", "..#..", "...#.", "..#..", ".#...", "#...."}},
    {'<', {"....#", "...#.", "..#..", ".#...", "..#..", "...#.", "....#"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

// Null for a character the font lacks. Both callers then skip it but still leave its six columns
// free.
const Glyph* FindGlyph(char c) {
  for (const Glyph& glyph : kFont)
    if (glyph.c == c) return &glyph;
  return nullptr;
}

// FNV-1a, which relies on unsigned overflow wrapping round. It is spelled out here because
// std::hash may differ between libraries, and the hash of a game's key sets the hue of its icon.
uint32_t Hash(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A saturated colour from a hue in 0..359 (opaque ARGB).
uint32_t HueColour(uint32_t hue, int light) {
  const int h = static_cast<int>(hue % 360);
  // The channel that ramps within a 60-degree sector: it rises to 255 at 60 and falls back to 0 at
  // 120. Hues 30 and 90 both give 127.
  const int x = 255 * (60 - std::abs(h % 120 - 60)) / 60;
  int r = 0, g = 0, b = 0;
  // In each sector one channel is full, one ramps and one stays 0.
  if (h < 60) r = 255, g = x;
  else if (h < 120) r = x, g = 255;
  else if (h < 180) g = 255, b = x;
  else if (h < 240) g = x, b = 255;
  else if (h < 300) r = x, b = 255;
  else r = 255, b = x;
  auto mix = [light](int v) { return (v * (100 - light) + (light > 0 ? 255 : 0) * std::abs(light)) / 100; };
  // light is a percentage from -100 to 100: below 0 it darkens towards black, above 0 it lightens
  // towards white. At -25 a channel of 255 becomes 191; at 40 a channel of 0 becomes 102.
  if (light < 0) {
    r = r * (100 + light) / 100, g = g * (100 + light) / 100, b = b * (100 + light) / 100;
  } else {
    r = mix(r), g = mix(g), b = mix(b);
  }
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// A rounded badge of the size in the colour of the hue, its label centred in
// white (scaled up on the large picture).
CIconImage Badge(int size, uint32_t hue, const std::string& label) {
  CIconImage picture;
  picture.width = size;
  picture.height = size;
  // All pixels start transparent; those outside the rounded corners are never written and stay so.
  picture.argb.assign(static_cast<size_t>(size) * size, 0);
  const uint32_t fill = HueColour(hue, -25);
  const uint32_t edge = HueColour(hue, -60);
  // The corner radius: 3 at size 16 and 6 at size 32.
  const int corner = size / 5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // How far the pixel lies beyond the straight part of the side, 0 within it. At size 16 that
      // is 3 for x 0 and 15, and 0 for x 3..12, so dx and dy are both above 0 only in the corner
      // squares.
      const int dx = std::max(std::max(corner - x, x - (size - 1 - corner)), 0);
      const int dy = std::max(std::max(corner - y, y - (size - 1 - corner)), 0);
      const int distance = dx * dx + dy * dy;
      // Squared distances avoid a square root. At size 16 the pixel (0,0) gives 18, above 9, and
      // is left out; (1,1) gives 8 and is drawn.
      if (distance > corner * corner) continue;
      // The edge colour follows the outer rows and columns and, in the corners, the outermost band
      // of the radius, so the rounded outline has no break.
      const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1 || distance > (corner - 1) * (corner - 1);
      picture.argb[static_cast<size_t>(y) * size + x] = border ? edge : fill;
    }
  }
  const int scale = size >= 32 ? 2 : 1;
  const int glyphs = static_cast<int>(label.size());
  // Each character takes five columns and one of space, with no space after the last. Two
  // characters are 11 wide at size 16 and start at (2,4); at size 32 they are 22 wide and start at
  // (5,9).
  const int width = (glyphs * 6 - 1) * scale;
  const int left = (size - width) / 2;
  const int top = (size - 7 * scale) / 2;
  for (int i = 0; i < glyphs; ++i) {
    const Glyph* glyph = FindGlyph(label[i]);
    if (!glyph) continue;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (glyph->rows[row][column] != '#') continue;
        // Each font pixel becomes a block of scale x scale pixels.
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) {
            const int x = left + (i * 6 + column) * scale + sx;
            const int y = top + row * scale + sy;
            // A label wider than the picture is clipped instead of written outside the buffer:
            // four characters are 23 wide, so at size 16 they start at -3.
            if (x >= 0 && y >= 0 && x < size && y < size) picture.argb[static_cast<size_t>(y) * size + x] = 0xFFFFFFFFu;
          }
        }
      }
    }
  }
  return picture;
}

// Two characters that stand for a game: the first letter of its key and the
// next capital or digit ("Quake3" -> "Q3", "OpenArena" -> "OA").
std::string GameLabel(const std::string& key) {
  std::string label;
  for (char c : key) {
    const bool capital = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    // The first character may be any letter or digit, the second only a capital or digit. Spaces
    // and signs are passed over.
    if (label.empty() ? (capital || digit || (c >= 'a' && c <= 'z')) : (capital || digit)) {
      label.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      if (label.size() == 2) break;
    }
  }
  // With no second capital or digit the key's second character fills in, so "Quake" becomes "QU".
  // A key of one letter keeps a label of one.
  if (label.size() < 2 && key.size() > 1) {
    const char c = key[1];
    // Turned into a capital because the font has no small letters.
    label.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return label;
}

// What the numbered application icons stand for, as short labels.
struct AppIcon {
  // Names the file and also sets the hue, as number * 47, so a new number means a new colour: 1
  // has hue 47, and 8 has 376, which wraps to 16.
  unsigned number;
  const char* label;
};
const AppIcon kAppIcons[] = {
    {1, "+G"}, {2, "X"},  {3, "?"},  {4, "I"},  {5, ">"},  {7, "F-"}, {8, "F+"}, {9, "F-"}, {10, "FP"},
    {11, "F"}, {12, "GF"}, {13, "W"}, {15, "FR"}, {16, "H"}, {17, "M"}, {18, "P"}, {19, "R"}, {20, "MU"},
    {21, "*"}, {22, "RA"}, {23, "PW"}, {24, "GF"}, {25, "+F"}, {26, "-F"}, {27, "EF"}, {28, "SF"}, {29, "DL"},
    {30, "O"}, {32, ">"}, {33, "||"}, {34, "X"}, {35, "RA"}, {36, "RF"}, {37, "+I"}, {38, "B"}, {39, "T"},
    {40, "L"}, {41, "P"}, {42, "PW"}, {43, "C"}, {44, "+S"}, {45, "SP"}, {46, "SW"}, {47, "RS"}, {48, "E"},
    {52, "?"}, {53, "<>"}, {54, "IG"}, {55, "FP"}, {56, "RF"}, {57, "RG"}, {58, "W"}, {59, "-W"}, {60, "C"},
    {61, "TB"}, {62, "SP"}, {63, "K"}, {64, "+"}, {65, "-"}, {66, "CU"}, {67, "CO"}, {68, "PA"}, {69, "RN"},
    {70, "S"}, {72, "TH"}, {74, "ST"}, {75, "1"}, {76, "SC"}, {82, "FO"}, {83, "TR"}, {88, "A"}, {90, "2"},
    {91, "QC"}, {92, "AR"}, {94, "RL"}, {96, "L"},
};

// The built-in icon resources: the menu bar's, the filter menu's and the
// hide commands'.
const AppIcon kResourceIcons[] = {{128, "SV"}, {764, "F"}, {777, "-"}, {828, "SV"}};

// ---- drawn pictures ---------------------------------------------------------------

// Coordinates are on a 16 x 16 grid, scaled up on the large picture.
class Canvas {
 public:
  // The scale is a whole number, 1 for size 16 and 2 for 32, so sizes should be multiples of 16;
  // at 24 the drawing would fill only the upper left 16 pixels.
  explicit Canvas(int size) : m_scale(size / 16) {
    m_image.width = size;
    m_image.height = size;
    m_image.argb.assign(static_cast<size_t>(size) * size, 0);
  }
  // The right and bottom bounds are exclusive: 7 to 9 covers units 7 and 8, which are pixels 14 to
  // 17 on the large picture. What falls outside is clipped by Put.
  void Fill(int left, int top, int right, int bottom, uint32_t colour) {
    for (int y = top * m_scale; y < bottom * m_scale; ++y)
      for (int x = left * m_scale; x < right * m_scale; ++x) Put(x, y, colour);
  }
  // A one-unit frame inside the rectangle.
  void Frame(int left, int top, int right, int bottom, uint32_t colour) {
    // The strips share their corner units, which does no harm as the same colour is simply written
    // twice.
    Fill(left, top, right, top + 1, colour);
    Fill(left, bottom - 1, right, bottom, colour);
    Fill(left, top, left + 1, bottom, colour);
    Fill(right - 1, top, right, bottom, colour);
  }
  // Goes through Fill, so the text scales with the picture. Characters are six units apart, and
  // one missing from the font leaves a gap.
  void Text(int left, int top, const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      const Glyph* glyph = FindGlyph(text[i]);
      if (!glyph) continue;
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
          if (glyph->rows[row][column] == '#') Fill(left + static_cast<int>(i) * 6 + column, top + row,
                                                   left + static_cast<int>(i) * 6 + column + 1, top + row + 1, colour);
    }
  }
  // A reference into the canvas, valid only while the canvas lives.
  const CIconImage& Image() const { return m_image; }

 private:
  // Replaces the pixel without blending, so the order of drawing decides what is on top.
  void Put(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < m_image.width && y < m_image.height)
      m_image.argb[static_cast<size_t>(y) * m_image.width + x] = colour;
  }
  int m_scale;
  CIconImage m_image;
};

constexpr uint32_t kInk = 0xFF202020u;
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kFolderFace = 0xFFF2C75Cu;
constexpr uint32_t kFolderEdge = 0xFF9A7420u;
constexpr uint32_t kTick = 0xFF1E9E3Au;

// The tab and the body are filled in the edge colour first; the face, one unit smaller on each
// side of the body, then leaves that colour showing as a frame.
void DrawFolder(Canvas& c) {
  c.Fill(1, 3, 7, 5, kFolderEdge);
  c.Fill(1, 4, 15, 14, kFolderEdge);
  c.Fill(2, 5, 14, 13, kFolderFace);
}

// A tick from the lower left up to the right.
void DrawTick(Canvas& c, int left, int top, uint32_t colour) {
  // Each step is a block of 2 x 2 units and the next is one unit away, so the blocks overlap into
  // an unbroken line. The tick takes nine columns and seven rows from left and top.
  const int rows[][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}};
  for (const auto& step : rows) c.Fill(left + step[0], top + step[1], left + step[0] + 2, top + step[1] + 2, colour);
}

void DrawFolderIcon(Canvas& c) { DrawFolder(c); }

void DrawActiveFolderIcon(Canvas& c) {
  DrawFolder(c);
  // Drawn after the folder so that it lies on top. From (6,7) it reaches column 14 and row 13, the
  // folder's last ones.
  DrawTick(c, 6, 7, kTick);
}

// A funnel: servers poured in at the top, few come out below.
void DrawFilterIcon(Canvas& c) {
  const uint32_t edge = 0xFF1D4F91u;
  const uint32_t face = 0xFF5B9BE0u;
  // Each row loses one unit on both sides: from 14 units at the top to 4 in the sixth row, the
  // width of the stem below.
  for (int row = 0; row < 6; ++row) c.Fill(1 + row, 2 + row, 15 - row, 3 + row, row == 0 ? edge : face);
  c.Fill(7, 8, 9, 14, face);
  c.Frame(6, 8, 10, 15, edge);
}

// A sheet with name and value columns.
void DrawPropertiesIcon(Canvas& c) {
  c.Fill(2, 1, 14, 15, kPaper);
  c.Frame(2, 1, 14, 15, kInk);
  // Three lines, at y 4, 7 and 10, each with a short bar for the name and a longer one for the
  // value.
  for (int y = 4; y < 13; y += 3) {
    c.Fill(4, y, 7, y + 1, 0xFF6A6A6Au);
    c.Fill(8, y, 12, y + 1, 0xFF2F6FC0u);
  }
}

// A sheet with a rule: "if" and a line below.
void DrawLogicIcon(Canvas& c) {
  c.Fill(2, 1, 14, 15, kPaper);
  c.Frame(2, 1, 14, 15, kInk);
  c.Text(4, 3, "IF", 0xFF2F6FC0u);
  c.Fill(4, 11, 12, 12, 0xFF6A6A6Au);
}

void DrawCheckBox(Canvas& c, bool checked) {
  c.Fill(2, 2, 15, 15, kPaper);
  c.Frame(2, 2, 15, 15, 0xFF5A5A5Au);
  // The tick covers columns 4..12 and rows 5..11, clear of the frame.
  if (checked) DrawTick(c, 4, 5, kInk);
}

struct DrawnIcon {
  unsigned number;
  // A plain function pointer, so one table can hold named functions and lambdas without captures.
  void (*draw)(Canvas&);
};
// These go to the same folder as kResourceIcons under the same naming, so a number may stand in
// only one of the two tables, or the later picture would replace the earlier.
const DrawnIcon kDrawnResources[] = {
    {7, DrawFolderIcon}, {24, DrawFilterIcon}, {78, DrawPropertiesIcon}, {79, DrawLogicIcon}, {95, DrawActiveFolderIcon},
};
const DrawnIcon kDrawnGlyphs[] = {
    {486, [](Canvas& c) { DrawCheckBox(c, true); }},
    {487, [](Canvas& c) { DrawCheckBox(c, false); }},
};

// Returns 0 or -1. An existing file is overwritten, and a short write or a failed close counts as
// failure.
int WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands before the test of written, so the file is closed either way and an error in the
  // final flush is seen.
  return std::fclose(file) == 0 && written ? 0 : -1;
}

// One routine draws both sizes, as the canvas does the scaling. Both canvases must outlive the
// ico_Encode call, which is handed pointers to their images.
int WriteDrawnIcon(const std::string& path, void (*draw)(Canvas&)) {
  Canvas small(16);
  Canvas large(32);
  draw(small);
  draw(large);
  return WriteBytes(path, ico_Encode({&small.Image(), &large.Image()}));
}

int MakeFolders(const std::string& path) {
  // Runs up to and including path.size(), so the last folder is made although no slash follows it.
  // Starting at 1 passes over the leading slash of an absolute path.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    // A folder that exists already is no error, since the output folders share parents and a
    // second run finds them all.
    if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// The badge is drawn anew for each size, not enlarged, so corners and label fit both.
int WriteIcon(const std::string& path, uint32_t hue, const std::string& label) {
  const CIconImage small = Badge(16, hue, label);
  const CIconImage large = Badge(32, hue, label);
  const std::string bytes = ico_Encode({&small, &large});
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : -1;
}

// The tree's strip: cells 0-4 folder, LAN, All Servers, folder not
// queried and branch, then one cell per game id; transparent pixels and
// each cell's 17th column are the mask colour.
constexpr int kStripCell = 17;
// One row of 16-pixel pictures; the cell's one extra column lies to their right.
constexpr int kStripHeight = 16;
// Plain RGB without an alpha, like everything in the strip's buffer.
constexpr uint32_t kStripMask = 0x00FFFF;  // RGB(0, 255, 255)
struct StripCell {
  // The position in the strip, not the game's id: game g has index g + 4.
  int index;
  uint32_t hue;
  std::string label;
};

// Copies only pixels that are not transparent, so the mask colour set beforehand stays visible
// around the badge. The picture is 16 wide and cells are 17 apart, which leaves the last column
// untouched. Game 1, in cell 5, starts at column 85.
void PutCell(std::vector<uint32_t>* rgb, int width, int index, const CIconImage& picture) {
  for (int y = 0; y < kStripHeight; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t pixel = picture.argb[static_cast<size_t>(y) * picture.width + x];
      if (pixel >> 24) (*rgb)[static_cast<size_t>(y) * width + index * kStripCell + x] = pixel & 0xFFFFFF;
    }
  }
}

// A bottom-up 24-bit BMP, rows padded to four bytes.
std::string EncodeBmp(const std::vector<uint32_t>& rgb, int width, int height) {
  // Rounds the row up to a multiple of four: 17 pixels are 51 bytes and take 52.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * height;
  std::string bytes;
  // Writes the low byte first, as BMP requires. For a pixel 0xRRGGBB this also gives the blue,
  // green, red order of 24-bit rows.
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  bytes += "BM";
  // The file header takes 14 bytes and the information header 40, so the pixels begin at byte 54.
  put(54 + imageSize, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  // A positive height tells readers that the bottom row comes first, which the row loop below has
  // to match.
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(imageSize, 4);
  // The resolution in pixels per metre across and down, about 72 per inch.
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = height - 1; y >= 0; --y) {
    const size_t start = bytes.size();
    for (int x = 0; x < width; ++x) put(rgb[static_cast<size_t>(y) * width + x], 3);
    // Pads by what this row still lacks to the stride, which is 0 to 3 bytes.
    bytes.append(stride - (bytes.size() - start), '\0');
  }
  return bytes;
}

int WriteStrip(const std::string& path) {
  // The fixed cells use the hue rule of the numbered icons: cell 0 has the colour and label of
  // application icon 11, cell 1 those of icon 40.
  std::vector<StripCell> cells = {{0, 11 * 47, "F"}, {1, 40 * 47, "L"}, {2, 21 * 47, "*"},
                                  {3, 7 * 47, "F-"}, {4, 53 * 47, "+"}};
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    std::string key;
    game_GetCompactName(id, &key);
    // The same test as in main, so a game has a cell here exactly when it gets an icon file. A
    // skipped id keeps its place as a cell of mask colour, and the later games do not shift.
    if (!key.empty() && game_IdFromCompactName(key.c_str()) == id)
      cells.push_back({static_cast<int>(id) + 4, Hash(key), GameLabel(key)});
  }
  // The highest index is GAME_MAX_ID + 4, so with cell 0 the strip needs GAME_MAX_ID + 5 cells.
  const int width = (static_cast<int>(GAME_MAX_ID) + 5) * kStripCell;
  // Starts in the mask colour throughout, because PutCell never writes background.
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * kStripHeight, kStripMask);
  for (const StripCell& cell : cells) PutCell(&rgb, width, cell.index, Badge(16, cell.hue, cell.label));
  const std::string bytes = EncodeBmp(rgb, width, kStripHeight);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string games = out + "/Graphics/Game Icons";
  const std::string application = out + "/Graphics/Icons/Application";
  const std::string resources = out + "/resources/icons";
  const std::string glyphs = out + "/Graphics/Icons/Glyphs";
  // Every folder is made before the first file, as opening a file does not create folders. A
  // failure here ends the run at once.
  for (const std::string& folder : {games, application, resources, glyphs}) {
    if (MakeFolders(folder) != 0) {
      std::fprintf(stderr, "cannot make %s\n", folder.c_str());
      return 1;
    }
  }
  // A file that fails is counted and the run goes on, so one bad path does not hold back the rest.
  // Any failure still gives exit status 1.
  int failed = 0;
  for (DWORD id = 1; id <= GAME_MAX_ID; ++id) {
    std::string key;
    game_GetCompactName(id, &key);
    // A key that does not name its game (7) would give a file nobody reads.
    if (key.empty() || game_IdFromCompactName(key.c_str()) != id) continue;
    // The comparison turns -1 into 1, so failures add up and do not lower the count.
    failed += WriteIcon(games + "/" + key + ".ico", Hash(key), GameLabel(key)) != 0;
  }
  failed += WriteStrip(games + "/Game Icons-Small.bmp") != 0;
  for (const AppIcon& icon : kAppIcons)
    failed += WriteIcon(application + "/" + std::to_string(icon.number) + ".ico", icon.number * 47, icon.label) != 0;
  for (const AppIcon& icon : kResourceIcons)
    failed += WriteIcon(resources + "/" + std::to_string(icon.number) + ".ico", icon.number * 47, icon.label) != 0;
  // The numbers 7 and 24 also occur among the application badges, but those lie in another folder,
  // so neither file replaces the other.
  for (const DrawnIcon& icon : kDrawnResources)
    failed += WriteDrawnIcon(resources + "/" + std::to_string(icon.number) + ".ico", icon.draw) != 0;
  for (const DrawnIcon& icon : kDrawnGlyphs)
    failed += WriteDrawnIcon(glyphs + "/" + std::to_string(icon.number) + ".ico", icon.draw) != 0;
  if (failed) std::fprintf(stderr, "%d icon files could not be written\n", failed);
  return failed ? 1 : 0;
}

/*
 * Supplies the constant facts of each glyph set and looks them up by set. The advance tables are
 * built at compile time from strings of base-36 digits, and rows of kSets point into them, so a
 * pointer from gfx_GlyphSetInfo stays valid for the whole run. gfx_GlyphTableAdvance goes through
 * that lookup and then indexes the table by character.
 */
#include "controls/glyphsets.h"

#include <array>

namespace {

constexpr int kGlyphs = 256;
using AdvanceTable = std::array<BYTE, kGlyphs>;

// Takes digits and lower-case letters only: '7' is 7 and 'c' is 12.
constexpr int Base36(char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; }

// A proportional set's table from the widths of ' ' to '~' (one base-36
// digit each, the first 95 characters of the design): control characters
// take the width of their symbol, and 0x80-0xFF (the same shapes in a second
// colour) repeat 0x00-0x7F.
constexpr AdvanceTable Proportional(const char (&printable)[96], BYTE symbolWidth) {
  AdvanceTable table{};
  for (int c = 0; c < 128; ++c) {
    BYTE width = symbolWidth;
    // In set B the second digit is 3, so '!' (33) and its repeat at 0xA1 move 3 pixels, while 127
    // keeps the symbol width.
    if (c >= 32 && c < 127) width = static_cast<BYTE>(Base36(printable[c - 32]));
    table[static_cast<size_t>(c)] = width;
    table[static_cast<size_t>(c + 128)] = width;
  }
  return table;
}

// Set D: the full cell except the narrow characters.
constexpr AdvanceTable NarrowOnly(BYTE cell, const char* narrow, const char* widths) {
  AdvanceTable table{};
  for (BYTE& entry : table) entry = cell;
  // The strings pair up by position, so widths needs a digit for each character of narrow: in set
  // D 'I' gets 6, 'C' gets 11, and 'W', which is not listed, keeps 12. The cast avoids a negative
  // index where char is signed.
  for (int i = 0; narrow[i] != 0; ++i) table[static_cast<BYTE>(narrow[i])] = static_cast<BYTE>(Base36(widths[i]));
  return table;
}

constexpr AdvanceTable kSetB = Proportional(
    "43588aa3557837378588888888338888c7888888858889888888888b888575885777775773573a777766577a7765358", 8);
constexpr AdvanceTable kSetD = NarrowOnly(12, "IiC(!'),.:;[]`jl|1ftr{}\"J", "65b755755557767658999888a");
constexpr AdvanceTable kSetF = Proportional(
    "947ccee477ac4a4ac7cccccccc44ccccecccccccc7cccccccccccccgccc7a7cc7aaaaa7aa57a4daaaa997aaeaa9747c", 12);
constexpr AdvanceTable kSetG = Proportional(
    "847bbee4779b4949b7bbbbbbbb44bbbbebbbbbbbb7bbbebbbbbbbbbebbb797bb7999997994794e999988799e998747b", 12);
constexpr AdvanceTable kSetH = Proportional(
    "846aadd4669a4949777777777744aaaad9aaaaaaa6aaadaaaaaaaaafaaa696aa6999996994694c999988699d998646a", 10);

constexpr const char* kMohaaFile = "Graphics\\Game Icons\\Font-MOHAA.png";
constexpr const char* kDaikatanaFile = "Graphics\\Game Icons\\Font-Daikatana.png";
constexpr const char* kGlobalOpsFile = "Graphics\\Game Icons\\Font-GlobalOperations.png";

// A row has either a resource range or an install file; set B's 8 resources, 297 to 304, hold 32
// glyphs each.
const GlyphSetInfo kSets[] = {
    {GAME_GLYPHS_A, 'A', 12, 12, true, false, 265, 8, nullptr, nullptr},
    {GAME_GLYPHS_B, 'B', 12, 12, true, false, 297, 8, nullptr, kSetB.data()},
    {GAME_GLYPHS_C, 'C', 12, 12, false, false, 285, 1, nullptr, nullptr},
    {GAME_GLYPHS_D, 'D', 12, 12, true, true, 324, 8, nullptr, kSetD.data()},
    {GAME_GLYPHS_E, 'E', 9, 18, false, true, 432, 1, nullptr, nullptr},
    {GAME_GLYPHS_F, 'F', 17, 17, false, false, 0, 0, kMohaaFile, kSetF.data()},
    {GAME_GLYPHS_G, 'G', 17, 16, false, false, 0, 0, kDaikatanaFile, kSetG.data()},
    {GAME_GLYPHS_H, 'H', 17, 17, false, false, 0, 0, kGlobalOpsFile, kSetH.data()},
    {GAME_GLYPHS_I, 'I', 12, 18, false, true, 838, 1, nullptr, nullptr},
    {GAME_GLYPHS_J, 'J', 12, 12, false, false, 145, 1, nullptr, nullptr},
};

}  // namespace

const GlyphSetInfo* gfx_GlyphSetInfo(GameGlyphSet set) {
  for (const GlyphSetInfo& info : kSets) {
    if (info.set == set) return &info;
  }
  return nullptr;
}

int gfx_GlyphTableAdvance(GameGlyphSet set, BYTE c) {
  const GlyphSetInfo* info = gfx_GlyphSetInfo(set);
  // A set that is not in kSets gives the same -1 as one whose advances are null.
  if (!info || !info->advances) return -1;
  return info->advances[c];
}

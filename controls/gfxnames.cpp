#include "controls/gfxnames.h"

#include <algorithm>
#include <initializer_list>

#include "core/colorcode_edit.h"
#include "platform/colorutil.h"

namespace {

bool InList(DWORD gameType, std::initializer_list<DWORD> list) {
  return std::find(list.begin(), list.end(), gameType) != list.end();
}

// Inclusive ranges in the tables below.
struct Range {
  DWORD first;
  DWORD last;
};

bool InRanges(DWORD gameType, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges) {
    if (gameType >= r.first && gameType <= r.last) return true;
  }
  return false;
}

const FontDesc kNameFont{"Tahoma", 18, 700};
const FontDesc kSecondNameFont{"Arial", 16, 400};
// Empty face and height 0: the desktop's GUI font.
const FontDesc kSystemFont{};

bool UsesSystemFont(DWORD gameType) { return InList(gameType, {53, 73, 83, 89, 104, 116, 117}); }

constexpr COLORREF kMarkGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kDimWeight = 192;
constexpr int kInvertInset = 3;

COLORREF PieceColour(COLORREF textColour, DWORD gameType, COLORREF colour, int flags) {
  if ((colour & 0xFFFFFF) == kWhite) colour = colorcode_UsesCodes(gameType) ? textColour : kWhite;
  if (flags & GFX_DIMMED) colour = color_Blend(colour, 0, kDimWeight);
  return colour;
}

std::vector<int> PieceWidths(ICanvas& canvas, const std::vector<GfxNamePiece>& pieces) {
  std::vector<int> widths;
  widths.reserve(pieces.size());
  for (const GfxNamePiece& piece : pieces) widths.push_back(canvas.GetTextExtent(piece.text).cx);
  return widths;
}

int StartX(const RECT& area, int alignment, int width) {
  if (alignment == 1) return area.left + std::max(0, (area.Width() - width) / 2);
  if (alignment == 2) return std::max(area.left, area.right - width);
  return area.left;
}

// 0 and -1 (and anything below 1) mean no mark.
bool InMarks(int index, int count, int maskStart, int maskEnd) {
  if (maskStart > 0 && index < maskStart) return true;
  return maskEnd > 0 && index >= count - maskEnd;
}

}  // namespace

int gfx_GetNameTextHeight(DWORD gameType) {
  if (InRanges(gameType, {{0, 0},   {13, 13},   {15, 17},   {19, 19},   {26, 26},   {28, 28},   {30, 30},
                          {32, 32}, {36, 36},   {38, 38},   {40, 40},   {45, 45},   {47, 50},   {54, 54},
                          {56, 58}, {60, 60},   {64, 65},   {67, 67},   {69, 69},   {71, 72},   {75, 75},
                          {77, 77}, {79, 79},   {81, 81},   {84, 84},   {86, 86},   {88, 88},   {90, 90},
                          {93, 93}, {95, 99},   {103, 103}, {105, 106}, {109, 109}, {114, 114}, {118, 118},
                          {121, 122}, {124, 124}, {126, 126}}))
    return 21;
  if (InRanges(gameType, {{1, 12}, {14, 14}, {20, 20}, {22, 25}, {27, 27}, {29, 29}, {31, 31}, {33, 33},
                          {35, 35}, {37, 37}, {87, 87}}))
    return 12;
  if (InRanges(gameType, {{21, 21},   {34, 34},   {39, 39},   {41, 44},   {46, 46},   {51, 52},   {55, 55},
                          {59, 59},   {61, 63},   {68, 68},   {70, 70},   {74, 74},   {76, 76},   {78, 78},
                          {80, 80},   {82, 82},   {85, 85},   {91, 92},   {94, 94},   {100, 102}, {107, 108},
                          {110, 113}, {115, 115}, {119, 120}, {123, 123}, {125, 125}, {202, 202}}))
    return 18;
  if (UsesSystemFont(gameType)) return 14;
  if (gameType == 66) return 17;
  return -1;
}

FontDesc gfx_NameFont(DWORD gameType) {
  if (gameType == 38 || gameType == 69) return kSecondNameFont;
  if (UsesSystemFont(gameType)) return kSystemFont;
  return kNameFont;
}

std::vector<GfxNamePiece> gfx_NamePieces(const CColoredName* name) {
  std::vector<GfxNamePiece> pieces;
  if (!name) return pieces;
  const bool utf8 = colorcode_IsUtf8Name(name->gameType) != 0;
  const size_t cellCount = name->cells.size();
  for (size_t i = 0; i < cellCount; ++i) {
    const CColoredCell& cell = name->cells[i];
    GfxNamePiece piece;
    piece.colour = cell.colour;
    int size = 1;
    // The UTF-8 names have no codes, so a sequence's bytes are adjacent cells.
    if (utf8) size = colorcode_CharLengthAt(name->gameType, name->rawText, name->rawLength, cell.position);
    size = std::min<int>(size, static_cast<int>(cellCount - i));
    for (int k = 0; k < size; ++k) piece.text.push_back(static_cast<char>(name->cells[i + k].character));
    i += static_cast<size_t>(size - 1);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<int> gfx_MeasurePieces(DWORD gameType, ICanvas* canvas, const char* name) {
  std::vector<int> widths;
  if (!canvas || !name) return widths;
  CColoredName* parsed = colorcode_ParseName(gameType, name);
  if (!parsed) return widths;
  const std::vector<GfxNamePiece> pieces = gfx_NamePieces(parsed);
  colorcode_FreeName(parsed);
  const FontDesc previous = canvas->SelectFont(gfx_NameFont(gameType));
  widths = PieceWidths(*canvas, pieces);
  canvas->SelectFont(previous);
  return widths;
}

void gfx_MeasureColoredName(DWORD gameType, ICanvas* canvas, SIZE* size, const char* name, int count) {
  if (!canvas || !size || !name) return;
  const std::vector<int> widths = gfx_MeasurePieces(gameType, canvas, name);
  const int n = std::clamp(count, 0, static_cast<int>(widths.size()));
  int width = 0;
  for (int i = 0; i < n; ++i) width += widths[static_cast<size_t>(i)];
  const FontDesc previous = canvas->SelectFont(gfx_NameFont(gameType));
  size->cx = width;
  size->cy = canvas->GetTextExtent(" ").cy;
  canvas->SelectFont(previous);
}

void gfx_DrawColoredName(ICanvas* canvas, const RECT* rect, const CColoredName* name, int alignment,
                         COLORREF background, int fill, int flags, int inset, int selStart, int selEnd,
                         int maskStart, int maskEnd) {
  if (!canvas || !rect || !name) return;
  if (fill == 1) canvas->FillRect(*rect, background);
  RECT area = *rect;
  area.left += inset;
  area.right -= inset;

  const FontDesc previousFont = canvas->SelectFont(gfx_NameFont(name->gameType));
  const COLORREF previousColour = canvas->GetTextColor();
  const std::vector<GfxNamePiece> pieces = gfx_NamePieces(name);
  const std::vector<int> widths = PieceWidths(*canvas, pieces);
  int total = 0;
  for (int w : widths) total += w;

  const int count = static_cast<int>(pieces.size());
  const COLORREF markColour = color_Average(background, kMarkGreen);
  int x = StartX(area, alignment, total);
  for (int i = 0; i < count; ++i) {
    const int width = widths[static_cast<size_t>(i)];
    const bool marked = InMarks(i, count, maskStart, maskEnd);
    if (marked) {
      const bool firstOfEnd = maskEnd > 0 && i == count - maskEnd;
      canvas->FillRect(x, area.top, firstOfEnd ? area.right : x + width, area.bottom, markColour);
    }
    COLORREF colour = PieceColour(previousColour, name->gameType, pieces[static_cast<size_t>(i)].colour, flags);
    // GTK cannot invert pixels: the cell gets the inverse of what lies
    // under it and the character the inverse of its colour.
    if (i >= selStart && i < selEnd) {
      const COLORREF under = marked ? markColour : background;
      canvas->FillRect(x, rect->top + kInvertInset, x + width, rect->bottom - kInvertInset, color_Invert(under));
      colour = color_Invert(colour);
    }
    canvas->SetTextColor(colour);
    const RECT cell{x, area.top, area.right, area.bottom};
    canvas->DrawText(pieces[static_cast<size_t>(i)].text, cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    x += width;
  }
  canvas->SetTextColor(previousColour);
  canvas->SelectFont(previousFont);
}

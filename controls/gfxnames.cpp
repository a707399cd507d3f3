#include "controls/gfxnames.h"

#include <algorithm>

#include "core/colorcode_edit.h"
#include "core/game.h"
#include "platform/colorutil.h"

namespace {

const FontDesc kNameFont{"Tahoma", 18, 700};
const FontDesc kSecondNameFont{"Arial", 16, 400};
// Empty face and height 0: the desktop's GUI font.
const FontDesc kSystemFont{};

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

int gfx_GetNameTextHeight(DWORD gameType) { return game_GetNameTextHeight(gameType); }

FontDesc gfx_NameFont(DWORD gameType) {
  switch (game_GetNameFont(gameType)) {
    case GAME_NAME_FONT_SECOND: return kSecondNameFont;
    case GAME_NAME_FONT_SYSTEM: return kSystemFont;
    default: return kNameFont;
  }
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

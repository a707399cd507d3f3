/*
 * Lays out and paints names whose characters each carry a colour, and measures the same names for
 * callers that place a caret. Both paths split the decoded name with gfx_NamePieces and take their
 * widths from PieceWidths; drawing then passes the widths through gfx_LayoutName and paints cell
 * by cell, marks first and the character on top. The canvas is the shared state: in font mode the
 * name's font must be selected before widths are taken, and the previous one is put back
 * afterwards.
 */
#include "controls/gfxnames.h"

#include <algorithm>
#include <climits>

#include "controls/gfxglyphs.h"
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

// The default colour (0xFFFFFF) is the canvas's text colour in the games
// that write codes, white in the others.
COLORREF RunColour(COLORREF textColour, DWORD gameType, COLORREF colour) {
  if ((colour & 0xFFFFFF) == kWhite) colour = colorcode_UsesCodes(gameType) ? textColour : kWhite;
  return colour;
}

COLORREF PieceColour(COLORREF textColour, DWORD gameType, COLORREF colour, int flags) {
  colour = RunColour(textColour, gameType, colour);
  if (flags & GFX_DIMMED) colour = color_Blend(colour, 0, kDimWeight);
  return colour;
}

bool HasGlyphs(DWORD gameType) { return gfx_GlyphSetInfo(game_GetNameGlyphSet(gameType)) != nullptr; }

// A glyph is chosen by the first byte of its piece; only the UTF-8 names
// (all drawn in fonts) have pieces of more than one byte.
BYTE GlyphOf(const GfxNamePiece& piece) { return piece.text.empty() ? 0 : static_cast<BYTE>(piece.text[0]); }

// The widths drawing moves by, also what measuring adds: the glyph
// advances, or each piece's extent in the selected font.
std::vector<int> PieceWidths(DWORD gameType, ICanvas& canvas, const std::vector<GfxNamePiece>& pieces) {
  // In font mode GetTextExtent measures with whatever font is selected, so the caller must select
  // the name's font first.
  std::vector<int> widths;
  widths.reserve(pieces.size());
  const bool glyphs = HasGlyphs(gameType);
  for (const GfxNamePiece& piece : pieces)
    widths.push_back(glyphs ? gfx_GlyphAdvance(gameType, GlyphOf(piece)) : canvas.GetTextExtent(piece.text).cx);
  return widths;
}

// For an area from 10 to 110, a width of 40 starts at 40 when centred and at 70 when
// right-aligned; a width of 140 starts at 10 either way, because the max lets the excess run out
// on the right.
int StartX(const RECT& area, int alignment, int width) {
  if (alignment == 1) return area.left + std::max(0, (area.Width() - width) / 2);
  if (alignment == 2) return std::max(area.left, area.right - width);
  return area.left;
}

// 0 and -1 (and anything below 1) mean no mark.
bool InMarks(int index, int count, int maskStart, int maskEnd) {
  // With 10 characters, maskStart 2 and maskEnd 3, the indices 0, 1, 7, 8 and 9 are marked.
  if (maskStart > 0 && index < maskStart) return true;
  return maskEnd > 0 && index >= count - maskEnd;
}

// The glyph row's height: the game's name text height, else the cell's.
int GlyphRowHeight(DWORD gameType) {
  const int height = game_GetNameTextHeight(gameType);
  if (height > 0) return height;
  const GlyphSetInfo* info = gfx_GlyphSetInfo(game_GetNameGlyphSet(gameType));
  return info ? info->cellHeight : 0;
}

void DrawMarks(ICanvas& canvas, const GfxNameCell& cell, const RECT& area, const RECT& rect, COLORREF markColour,
               COLORREF background) {
  // The mark goes down before the inverted box, whose inset of 3 pixels leaves a strip of the mark
  // visible above and below it.
  if (cell.marked) {
    const int right = cell.markToEdge ? area.right : cell.x + cell.width;
    canvas.FillRect(cell.x, area.top, right, area.bottom, markColour);
  }
  // GTK cannot invert pixels: the cell gets the inverse of what lies under it.
  if (cell.inverted) {
    const COLORREF under = cell.marked ? markColour : background;
    canvas.FillRect(cell.x, rect.top + kInvertInset, cell.x + cell.width, rect.bottom - kInvertInset,
                    color_Invert(under));
  }
}

// Refers to the canvas and rectangles of one gfx_DrawColoredName call, so it must not outlive that
// call. textColour is kept here because DrawFontPiece overwrites the canvas's own.
struct NameDrawing {
  ICanvas& canvas;
  const RECT& rect;
  const RECT& area;
  DWORD gameType;
  COLORREF textColour;
  COLORREF background;
  int flags;
};

void DrawFontPiece(const NameDrawing& d, const GfxNameCell& cell, const GfxNamePiece& piece) {
  COLORREF colour = PieceColour(d.textColour, d.gameType, piece.colour, d.flags);
  if (cell.inverted) colour = color_Invert(colour);
  d.canvas.SetTextColor(colour);
  const RECT box{cell.x, d.area.top, d.area.right, d.area.bottom};
  // DT_NOPREFIX keeps an ampersand in a name as a character instead of an underline prefix.
  d.canvas.DrawText(piece.text, box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawGlyphPiece(const NameDrawing& d, const GfxNameCell& cell, const GfxNamePiece& piece, int top) {
  const GameGlyphSet set = game_GetNameGlyphSet(d.gameType);
  // Reached only when HasGlyphs is true for this game, which means info is not null.
  const GlyphSetInfo* info = gfx_GlyphSetInfo(set);
  int style = (d.flags & GFX_DIMMED) ? GFX_STYLE_DIMMED : 0;
  if (cell.inverted) style |= GFX_STYLE_INVERTED;
  const COLORREF colour = RunColour(d.textColour, d.gameType, piece.colour);
  gfx_DrawTintedImage(set, GlyphOf(piece), colour, &d.canvas, cell.x, top, style, info->tinted ? 1 : 0);
}

}  // namespace

std::vector<GfxNameCell> gfx_LayoutName(const std::vector<int>& widths, const RECT& area, int alignment,
                                        bool cutAtEdge, int selStart, int selEnd, int maskStart, int maskEnd) {
  // The sum is kept in 64 bits and capped at INT_MAX, so a very long name does not overflow the
  // int that StartX takes.
  long long total = 0;
  for (int w : widths) total += w;
  const int count = static_cast<int>(widths.size());
  std::vector<GfxNameCell> cells;
  cells.reserve(widths.size());
  int x = StartX(area, alignment, static_cast<int>(std::min<long long>(total, INT_MAX)));
  for (int i = 0; i < count; ++i) {
    GfxNameCell cell;
    cell.x = x;
    cell.width = widths[static_cast<size_t>(i)];
    // A character may end exactly on the edge. Widths 12, 12, 12 from x 0 with the edge at 30 give
    // two cells, as the third would end at 36. The result can thus be shorter than widths, but
    // cell i still belongs to width i.
    if (cutAtEdge && x + cell.width > area.right) break;
    // The last marks are counted back from the full number of characters, even when the row is cut
    // before its end.
    cell.marked = InMarks(i, count, maskStart, maskEnd);
    cell.markToEdge = cell.marked && maskEnd > 0 && i == count - maskEnd;
    cell.inverted = i >= selStart && i < selEnd;
    cells.push_back(cell);
    x += cell.width;
  }
  return cells;
}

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
    if (utf8) size = colorcode_CharLengthAt(name->gameType, name->rawText.c_str(), name->rawLength, cell.position);
    // A sequence cut short by the end of the name gives a shorter piece: a length of 3 with 2
    // cells left becomes 2.
    size = std::min<int>(size, static_cast<int>(cellCount - i));
    for (int k = 0; k < size; ++k) piece.text.push_back(static_cast<char>(name->cells[i + k].character));
    // The loop's own step adds the last 1, so a size of 3 at i = 4 continues at 7. This relies on
    // a size of at least 1; with 0 the loop would stay on the same cell.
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
  // The pieces hold copies of the characters, so the parsed name can be freed before measuring.
  const std::vector<GfxNamePiece> pieces = gfx_NamePieces(parsed);
  colorcode_FreeName(parsed);
  const FontDesc previous = canvas->SelectFont(gfx_NameFont(gameType));
  widths = PieceWidths(gameType, *canvas, pieces);
  canvas->SelectFont(previous);
  return widths;
}

void gfx_MeasureColoredName(DWORD gameType, ICanvas* canvas, SIZE* size, const char* name, int count) {
  if (!canvas || !size || !name) return;
  const std::vector<int> widths = gfx_MeasurePieces(gameType, canvas, name);
  // A negative count becomes 0 and a large one the whole name: widths 5, 7 and 6 give 12 for count
  // 2 and 18 for count 9.
  const int n = std::clamp(count, 0, static_cast<int>(widths.size()));
  int width = 0;
  for (int i = 0; i < n; ++i) width += widths[static_cast<size_t>(i)];
  size->cx = width;
  if (HasGlyphs(gameType)) {
    size->cy = GlyphRowHeight(gameType);
    return;
  }
  const FontDesc previous = canvas->SelectFont(gfx_NameFont(gameType));
  // A space gives the line height, so an empty name has one too and the height does not vary with
  // the text.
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

  const DWORD gameType = name->gameType;
  const bool glyphs = HasGlyphs(gameType);
  // Glyph games keep the canvas's font; it is restored either way.
  const FontDesc previousFont = glyphs ? canvas->GetFont() : canvas->SelectFont(gfx_NameFont(gameType));
  const COLORREF previousColour = canvas->GetTextColor();
  const std::vector<GfxNamePiece> pieces = gfx_NamePieces(name);
  const std::vector<int> widths = PieceWidths(gameType, *canvas, pieces);
  const std::vector<GfxNameCell> cells =
      gfx_LayoutName(widths, area, alignment, glyphs, selStart, selEnd, maskStart, maskEnd);
  const COLORREF markColour = color_Average(background, kMarkGreen);
  const NameDrawing drawing{*canvas, *rect, area, gameType, previousColour, background, flags};
  // A glyph row 12 high in a rectangle 20 high starts 4 pixels below its top.
  const int glyphTop = area.top + (rect->Height() - GlyphRowHeight(gameType)) / 2;
  // Runs over the cells, not the pieces, because a glyph row may have been cut at the right edge.
  for (size_t i = 0; i < cells.size(); ++i) {
    DrawMarks(*canvas, cells[i], area, *rect, markColour, background);
    if (glyphs) DrawGlyphPiece(drawing, cells[i], pieces[i], glyphTop);
    else DrawFontPiece(drawing, cells[i], pieces[i]);
  }
  canvas->SetTextColor(previousColour);
  canvas->SelectFont(previousFont);
}

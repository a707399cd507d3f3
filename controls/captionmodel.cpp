/*
 * Turns a scheme of system colour indexes into four concrete colours and paints a caption band
 * with them. caption_ComputeColours reads the system colours at the moment of the call, so its
 * result is a snapshot that must be computed again after they change. caption_Paint works from the
 * look and size it is given and keeps nothing between calls: gradient first, then edge lines, icon
 * and texts on top.
 */
#include "controls/captionmodel.h"

#include "platform/colorutil.h"
#include "platform/syscolors.h"

namespace {

int MixChannel(int a, int b, int mix) {
  const int divisor = mix < 100 ? 100 : 1000;
  // With a = 200, b = 100 and mix = 32 this is (6400 + 6800 + 50) / 100 = 132. Above 100 the
  // weight of b turns negative, so the result can fall below 0 and needs the clamp.
  const int value = (a * mix + b * (100 - mix) + divisor / 2) / divisor;
  return value < 0 ? 0 : (value > 255 ? 255 : value);
}

}  // namespace

COLORREF caption_SchemeMix(COLORREF a, COLORREF b, int mix) {
  return RGB(MixChannel(GetRValue(a), GetRValue(b), mix), MixChannel(GetGValue(a), GetGValue(b), mix),
             MixChannel(GetBValue(a), GetBValue(b), mix));
}

COLORREF caption_TextColour(int textIndex) { return color_Lighten(GetSysColor(textIndex), 16); }

COLORREF caption_BorderColour() {
  return color_Average(GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_WINDOWFRAME));
}

CCaptionColours caption_ComputeColours(const CCaptionScheme& s) {
  CCaptionColours colours;
  colours.text = caption_TextColour(s.textIndex);
  colours.border = caption_BorderColour();
  colours.top = caption_SchemeMix(GetSysColor(s.topFirst), GetSysColor(s.topSecond), s.topMix);
  colours.bottom = caption_SchemeMix(GetSysColor(s.bottomFirst), GetSysColor(s.bottomSecond), s.bottomMix);
  return colours;
}

void caption_Paint(ICanvas& canvas, const CCaptionLook& look, int width, int height) {
  const int b = look.borders;
  draw_GradientRect(&canvas, (b & CAPTION_BORDER_LEFT) ? 1 : 0, (b & CAPTION_BORDER_TOP) ? 1 : 0,
                    width - ((b & CAPTION_BORDER_RIGHT) ? 1 : 0), height - ((b & CAPTION_BORDER_BOTTOM) ? 1 : 0),
                    look.colours.top, look.colours.bottom, 0);
  if (b & CAPTION_BORDER_TOP) canvas.Line(0, 0, width, 0, look.colours.border);
  if (b & CAPTION_BORDER_BOTTOM) canvas.Line(0, height - 1, width, height - 1, look.colours.border);
  if (b & CAPTION_BORDER_LEFT) canvas.Line(0, 0, 0, height, look.colours.border);
  if (b & CAPTION_BORDER_RIGHT) canvas.Line(width - 1, 0, width - 1, height, look.colours.border);

  // -1 is a mode, not a distance: top becomes 0 but bottom still subtracts it, so a band 20 high
  // gives 0 and 21.
  const int top = look.topOffset == -1 ? 0 : look.topOffset;
  const int bottom = height - look.topOffset;
  const int t = (b & CAPTION_BORDER_TOP) ? 1 : 0;
  int left = 0;
  if (look.icon) {
    int y = 0;
    if (look.iconAlign == CAPTION_ICON_CENTER) y = (height - look.iconHeight) / 2 + t;
    if (look.iconAlign == CAPTION_ICON_BOTTOM) y = bottom - look.iconHeight;
    canvas.DrawIcon(look.leftMargin, y, look.icon, look.iconWidth, look.iconHeight);
    left = look.leftMargin + look.iconWidth;
  }

  const UINT vcenter = look.topOffset == -1 ? DT_VCENTER : 0;
  const FontDesc oldFont = canvas.SelectFont(look.font);
  const COLORREF oldColour = canvas.SetTextColor(look.colours.text);
  if (!look.leftText.empty()) {
    // The margin counts again after an icon: with the defaults the text starts at 6 + 16 + 6 = 28,
    // without an icon at 6.
    left += look.leftMargin;
    canvas.DrawText(look.leftText, RECT{left, top + t, width, bottom}, DT_SINGLELINE | DT_END_ELLIPSIS | vcenter);
  }
  if (!look.rightText.empty()) {
    const int right = width - look.rightMargin;
    // The extent depends on the selected font, so SelectFont has to come before this.
    const int textLeft = right - canvas.GetTextExtent(look.rightText).cx;
    canvas.DrawText(look.rightText, RECT{textLeft, top + t, right, bottom}, DT_SINGLELINE | DT_END_ELLIPSIS | vcenter);
  }
  canvas.SetTextColor(oldColour);
  canvas.SelectFont(oldFont);
}

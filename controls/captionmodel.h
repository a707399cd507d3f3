#pragma once
// The caption band's colours and painting without a window; CCaptionCtrl
// (controls/caption.h) paints through it.
//
// Three different mixes are at work and must not be merged: the gradient
// colours use the scheme's percentage mix (caption_SchemeMix), the border
// the plain per-channel average (caption_BorderColour) and the text a
// lightened system colour (caption_TextColour).
#include <string>

#include "platform/canvas.h"
#include "platform/types.h"
#include "platform/windefs.h"

// Border bits.
constexpr int CAPTION_BORDER_TOP = 1;
constexpr int CAPTION_BORDER_BOTTOM = 2;
constexpr int CAPTION_BORDER_LEFT = 4;
constexpr int CAPTION_BORDER_RIGHT = 8;

// Icon alignment.
constexpr int CAPTION_ICON_TOP = 0;
constexpr int CAPTION_ICON_CENTER = 1;
constexpr int CAPTION_ICON_BOTTOM = 2;

// Per channel (a * mix + b * (100 - mix) + 50) / 100: mix is the percentage
// of a.  From 100 on the divisor is 1000 and the rounding term 500; each
// channel is then held to 0..255.
COLORREF caption_SchemeMix(COLORREF a, COLORREF b, int mix);
// The text colour: the system colour of the index lightened by 16.
COLORREF caption_TextColour(int textIndex);
// The edge lines: the average of the active caption and window frame colours.
COLORREF caption_BorderColour();

struct CCaptionScheme {
  int topFirst = 2;
  int topSecond = 5;
  int topMix = 32;
  int bottomFirst = 2;
  int bottomSecond = 5;
  int bottomMix = 48;
  int textIndex = 8;
};

struct CCaptionColours {
  COLORREF text = 0;
  COLORREF border = 0;
  COLORREF top = 0;
  COLORREF bottom = 0;
};

// All four from the current system colours.
CCaptionColours caption_ComputeColours(const CCaptionScheme& scheme);

struct CCaptionLook {
  CCaptionColours colours;
  std::string leftText;
  std::string rightText;
  FontDesc font;
  HICON icon = nullptr;
  int iconWidth = 16;
  int iconHeight = 16;
  int iconAlign = CAPTION_ICON_CENTER;
  int borders = 0;
  int leftMargin = 6;
  int rightMargin = 6;
  int topOffset = -1;  // -1: the texts are centred vertically
};

// The whole band, width by height, on the canvas.
void caption_Paint(ICanvas& canvas, const CCaptionLook& look, int width, int height);

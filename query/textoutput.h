#pragma once
// One line for the text output window (CTextOutput), which shows a trace
// route.  The sender allocates it and posts it with WM_SV_TRACEROUTETEXT in
// lParam; the window appends it and frees it.  When the post fails the
// sender still owns it.
#include <string>

#include "platform/types.h"

struct CTextOutputLine {
  std::string text;
  std::string secondText;  // left empty by the trace route
  int lineIndex = -1;      // -1 appends; otherwise the line to add to
  COLORREF color = 0;
  int italic = 0;
  int bold = 0;
  int newLine = 1;  // 1: CR LF follows the text
};

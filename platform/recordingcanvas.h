#pragma once
// A canvas for tests: it draws nothing and records every call.  Text
// measures a fixed width per byte (bold adds one pixel) and the font's
// height, so layout rules can be checked with exact numbers.
#include <string>
#include <vector>

#include "platform/canvas.h"

class CRecordingCanvas : public ICanvas {
 public:
  enum Kind { kFill, kLine, kFrame, kText, kIcon, kClip, kResetClip, kFont };
  struct Call {
    Kind kind;
    RECT rect;       // fill/frame/clip area; line from (left, top) to (right, bottom); text and icon box
    COLORREF colour; // fill, line, frame and text colour
    std::string text;
    HICON icon;
    FontDesc font;   // the font selected (kFont) or in use (kText)
    RECT clip;       // text: the clip rectangle it was given, empty when none
  };

  using ICanvas::FillRect;
  explicit CRecordingCanvas(int width = 1000, int height = 1000, int charWidth = 6);

  void FillRect(int left, int top, int right, int bottom, COLORREF colour) override;
  void Line(int x1, int y1, int x2, int y2, COLORREF colour) override;
  void Frame(const RECT& rect, COLORREF colour) override;
  FontDesc SelectFont(const FontDesc& font) override;
  FontDesc GetFont() const override { return m_font; }
  COLORREF SetTextColor(COLORREF colour) override;
  COLORREF GetTextColor() const override { return m_textColour; }
  SIZE GetTextExtent(const std::string& text) override;
  void TextOut(int x, int y, const std::string& text, const RECT* clip) override;
  void DrawIcon(int x, int y, HICON icon, int cx, int cy) override;
  void IntersectClip(const RECT& rect) override;
  void ResetClip() override;
  RECT GetClipBox() override { return m_clip; }

  const std::vector<Call>& Calls() const { return m_calls; }
  std::vector<Call> CallsOf(Kind kind) const;
  void Clear() { m_calls.clear(); }
  // Height a text line measures when the font has height 0.
  static constexpr int kDefaultLineHeight = 13;

 private:
  int m_width;
  int m_height;
  int m_charWidth;
  RECT m_clip;
  FontDesc m_font;
  COLORREF m_textColour = 0;
  std::vector<Call> m_calls;
};

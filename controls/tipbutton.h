#pragma once
// CXTTipButton: a push button with a tip of its own that shows a bold title
// and a text (the small help and action buttons of the settings pages).
// The whole client area is the tip's tool; the tip appears after the mouse
// rests on the button and goes when it leaves or clicks.
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/popupwin.h>

#include "platform/canvas.h"
#include "platform/wx/window.h"

// What a tool hit reports.
struct CTipToolInfo {
  HWND window = 0;
  RECT rect{};
  std::string title;
  std::string text;
};

// The tip's layout: the title on its own line, the text wrapped at blanks
// to fit maxWidth less the margins, everything inside the margins.
struct CTipLayout {
  SIZE size{};
  std::vector<std::string> textLines;
};
CTipLayout tip_Layout(ICanvas& canvas, const FontDesc& titleFont, const std::string& title, const FontDesc& textFont,
                      const std::string& text, int maxWidth, int margin);

constexpr int kTipMaxWidth = 180;
constexpr int kTipMargin = 2;

// The width and margin our drawn tips use (the theme's tooltip values);
// window thread only.  A value below 1 keeps the default.
void tip_SetMetrics(int maxWidth, int margin);
int tip_MaxWidth();
int tip_Margin();

class CTipPopup : public wxPopupWindow {
 public:
  explicit CTipPopup(wxWindow* parent);
  // Shows the tip with its top left corner at the screen point.
  void ShowTip(const std::string& title, const std::string& text, const wxPoint& screen);

 private:
  void OnPaint(wxPaintEvent& event);

  std::string m_title;
  std::string m_text;
};

class CXTTipButton : public wxButton, public CWndBase {
 public:
  CXTTipButton() = default;
  CXTTipButton(wxWindow* parent, wxWindowID id, const wxString& label = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~CXTTipButton() override;
  bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // Either may be null (empty).
  void SetTipText(const char* title, const char* text);
  const std::string& GetTipTitle() const { return m_tipTitle; }
  const std::string& GetTipText() const { return m_tipText; }
  // 0 inside the client area (info filled), -1 outside.
  int OnToolHitTest(POINT client, CTipToolInfo* info) const;
  bool IsTipShown() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  enum { kTipTimer = 1, kTipDelayMs = 400 };
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnMouseDown(wxMouseEvent& event);
  void ShowTipNow();
  void HideTip();

  CTipPopup* m_tip = nullptr;
  std::string m_tipTitle;
  std::string m_tipText;
};

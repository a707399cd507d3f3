#pragma once
// The program's paint theme for property grids: the grid's colours from a
// fixed blue palette, or from the system colours once the style image set
// (the images the program's themes provide) is loaded; in-place buttons and
// the check boxes of boolean items drawn from that set's images when it has
// them.  A dialog or view with a grid installs the theme when it is made and
// again on each system-colour change.
#include <string>

#include <wx/bitmap.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/editors.h>

#include "platform/canvas.h"
#include "platform/icon.h"

class wxPropertyGrid;
class wxDC;

// ---- the style image set (window thread only) -------------------------------

// An image of the set: its states stacked from top to bottom, equally high.
// An invalid bitmap removes the image.
void gridtheme_SetImage(const char* name, const wxBitmap& states, int stateCount);
BOOL gridtheme_HasImage(const char* name);
// The state's part of the image; invalid when there is no such image or
// state.
wxBitmap gridtheme_ImageState(const char* name, int state);
void gridtheme_ClearImages();

// ---- rules ------------------------------------------------------------------

struct CGridPalette {
  COLORREF cellBack = RGB(255, 255, 255);
  COLORREF cellText = RGB(0, 0, 0);
  COLORREF buttonFace = 0;
  COLORREF buttonFrame = 0;
  COLORREF metrics1 = 0;
  COLORREF metrics2 = 0;
  COLORREF metrics3 = 0;
  COLORREF metrics4 = 0;
  COLORREF selectionText = 0;
  COLORREF selectionBack = 0;
};
// withImageSet: the set holds "PUSHBUTTON".
CGridPalette gridtheme_Palette(BOOL withImageSet);

// Ids of the in-place buttons that draw a glyph of their own.
constexpr int kGridEllipsisButton = 100;
constexpr int kGridComboButton = 101;

struct CInplaceButtonLook {
  RECT rect{};
  int id = kGridEllipsisButton;
  BOOL pressed = FALSE;
  BOOL hot = FALSE;
  BOOL enabled = TRUE;
  BOOL focused = FALSE;
  std::string caption;
  HICON image = nullptr;
  FontDesc font;
  COLORREF customFace = static_cast<COLORREF>(-1);   // -1: the palette's
  COLORREF customFrame = static_cast<COLORREF>(-1);
};

// State image of "PUSHBUTTON": 2 pressed and hot, 1 hot, 0 otherwise.
int gridtheme_ButtonImageState(BOOL pressed, BOOL hot);
// State image of "TOOLBARBUTTONCHECKBOX": 7 on, 4 off (enabled); 3 on, 0 off
// (disabled).
int gridtheme_CheckImageState(BOOL on, BOOL enabled);
// The face without the image set: hot and pressed colours, else the face
// and frame (custom first).
void gridtheme_DrawButtonFace(ICanvas& canvas, const CInplaceButtonLook& look, const CGridPalette& palette);
// Glyph and focus: combo triangle, image, caption, else the three dots; the
// text colour greys out when disabled.
void gridtheme_DrawButtonGlyph(ICanvas& canvas, const CInplaceButtonLook& look);

namespace XTPPropertyGridPaintThemes {

class CXTPPropertyGridWindowsTheme {
 public:
  explicit CXTPPropertyGridWindowsTheme(wxPropertyGrid* grid);
  virtual ~CXTPPropertyGridWindowsTheme() = default;

  // Sets the grid's colours and puts the theme's check boxes and in-place
  // buttons on the grid's items.
  void Install();
  // The colours only (after a system-colour change).
  virtual void RefreshMetrics();
  const CGridPalette& Palette() const { return m_palette; }
  virtual void DrawInplaceButton(wxDC& dc, const CInplaceButtonLook& look);
  // FALSE when the image set has no check box image (the grid's own check
  // box is drawn then).
  virtual BOOL DrawCheckBox(wxDC& dc, const wxRect& valueRect, BOOL on, BOOL enabled);

 private:
  wxPropertyGrid* m_grid;
  CGridPalette m_palette;
};

}  // namespace XTPPropertyGridPaintThemes

// The editors the theme puts on a grid's items (registered once).
class CGridCheckBoxEditor : public wxPGCheckBoxEditor {
 public:
  wxString GetName() const override { return "SvThemeCheckBox"; }
  void DrawValue(wxDC& dc, const wxRect& rect, wxPGProperty* property, const wxString& text) const override;
};

class CGridTextAndButtonEditor : public wxPGTextCtrlAndButtonEditor {
 public:
  wxString GetName() const override { return "SvThemeTextCtrlAndButton"; }
  wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                const wxSize& size) const override;
};

// The painted in-place button that replaces the grid's native one.
class CGridInplaceButton : public wxWindow {
 public:
  CGridInplaceButton(wxWindow* parent, wxWindowID id, const wxRect& rect, int kind);
  BOOL IsHot() const { return m_hot; }
  BOOL IsPressed() const { return m_pressed; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  int m_kind;
  BOOL m_hot = FALSE;
  BOOL m_pressed = FALSE;
};

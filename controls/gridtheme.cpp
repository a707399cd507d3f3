/*
 * Gives a wxPropertyGrid its colours and paints its check boxes and in-place buttons. Strips of
 * state pictures are kept in one map by name; where a picture is missing, buttons are painted from
 * a palette and check boxes are left to the toolkit's editor. Install pushes the palette into the
 * grid and swaps the stock editors for the ones here, whose drawing goes back through the theme.
 * The palette depends on whether the push-button picture is present, so images should be set
 * before Install or RefreshMetrics runs.
 */
#include "controls/gridtheme.h"

#include <map>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include "platform/colorutil.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr const char* kPushButtonImage = "PUSHBUTTON";
constexpr const char* kCheckBoxImage = "TOOLBARBUTTONCHECKBOX";
constexpr COLORREF kMagenta = RGB(255, 0, 255);

struct StyleImage {
  wxBitmap states;
  int count = 0;
};

// Allocated once and not deleted, so static destruction at exit does not destroy bitmaps after the
// toolkit has shut down.
std::map<std::string, StyleImage>& Images() {
  static auto* images = new std::map<std::string, StyleImage>;
  return *images;
}

// The palette the painted in-place buttons use: the last one a theme
// refreshed.
CGridPalette& CurrentPalette() {
  static CGridPalette palette = gridtheme_Palette(FALSE);
  return palette;
}

wxPGEditor* g_checkBoxEditor = nullptr;
wxPGEditor* g_buttonEditor = nullptr;

void RegisterEditors() {
  // The property grid library takes ownership of a registered editor. The null tests keep it to
  // one registration per run, however many grids are themed.
  if (!g_checkBoxEditor) g_checkBoxEditor = wxPropertyGrid::RegisterEditorClass(new CGridCheckBoxEditor);
  if (!g_buttonEditor) g_buttonEditor = wxPropertyGrid::RegisterEditorClass(new CGridTextAndButtonEditor);
}

// The image stretched over the rectangle, its 3-pixel edges kept, with
// magenta transparent.
void DrawSized(wxDC& dc, const wxBitmap& image, const wxRect& rect) {
  wxBitmap masked = image;
  // The bitmap owns the mask from here on, so it is not deleted by this function.
  masked.SetMask(new wxMask(image, wx_Colour(kMagenta)));
  wxMemoryDC source(masked);
  const int m = 3;
  const int sw = image.GetWidth();
  const int sh = image.GetHeight();
  const int sx[] = {0, m, sw - m, sw};
  const int sy[] = {0, m, sh - m, sh};
  // GetRight is the last pixel inside, hence the + 1. A rectangle at x 10 and 20 wide gives the
  // borders 10, 13, 27 and 30: two edges of 3 pixels and a stretched middle of 14.
  const int dx[] = {rect.x, rect.x + m, rect.GetRight() + 1 - m, rect.GetRight() + 1};
  const int dy[] = {rect.y, rect.y + m, rect.GetBottom() + 1 - m, rect.GetBottom() + 1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const int w = dx[col + 1] - dx[col];
      const int h = dy[row + 1] - dy[row];
      const int srcW = sx[col + 1] - sx[col];
      const int srcH = sy[row + 1] - sy[row];
      // A target no wider or higher than 6 pixels has no middle left, and its size comes out as 0
      // or negative; the same holds for a small source picture.
      if (w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0) continue;
      dc.StretchBlit(dx[col], dy[row], w, h, &source, sx[col], sy[row], srcW, srcH, wxCOPY, true);
    }
  }
}

}  // namespace

// ---- image set -------------------------------------------------------------

void gridtheme_SetImage(const char* name, const wxBitmap& states, int stateCount) {
  if (!name) return;
  // An unusable strip removes any picture already held under the name. The height test makes sure
  // that each state is at least one pixel high.
  if (!states.IsOk() || stateCount < 1 || states.GetHeight() < stateCount) {
    Images().erase(name);
    return;
  }
  Images()[name] = StyleImage{states, stateCount};
}

BOOL gridtheme_HasImage(const char* name) { return name && Images().count(name) ? TRUE : FALSE; }

wxBitmap gridtheme_ImageState(const char* name, int state) {
  if (!name) return wxBitmap();
  auto it = Images().find(name);
  // The invalid bitmap is the signal for "no such picture"; the drawing methods test it with IsOk
  // and fall back.
  if (it == Images().end() || state < 0 || state >= it->second.count) return wxBitmap();
  // States are stacked from top to bottom: a strip 104 high with 8 states has 13 rows each, and
  // state 3 starts at row 39.
  const int height = it->second.states.GetHeight() / it->second.count;
  return it->second.states.GetSubBitmap(wxRect(0, state * height, it->second.states.GetWidth(), height));
}

void gridtheme_ClearImages() { Images().clear(); }

// ---- rules -----------------------------------------------------------------

CGridPalette gridtheme_Palette(BOOL withImageSet) {
  CGridPalette p;
  // With pictures the colours follow the desktop's; without them a fixed set is used. Neither
  // branch assigns cellBack or cellText.
  if (withImageSet) {
    p.buttonFace = GetSysColor(COLOR_BTNFACE);
    p.buttonFrame = GetSysColor(COLOR_BTNSHADOW);
    p.metrics1 = color_Blend(GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_WINDOW), 64);
    p.metrics2 = GetSysColor(COLOR_WINDOWTEXT);
    p.metrics3 = color_Average(GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_WINDOW));
    p.metrics4 = GetSysColor(COLOR_WINDOWTEXT);
    p.selectionText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    p.selectionBack = GetSysColor(COLOR_HIGHLIGHT);
    return p;
  }
  p.buttonFace = RGB(173, 209, 255);
  p.buttonFrame = RGB(101, 147, 207);
  p.metrics1 = RGB(214, 232, 255);
  p.metrics2 = RGB(0, 0, 0);
  p.metrics3 = RGB(214, 232, 255);
  p.metrics4 = RGB(21, 66, 139);
  p.selectionText = RGB(0, 0, 0);
  p.selectionBack = RGB(179, 200, 232);
  return p;
}

int gridtheme_ButtonImageState(BOOL pressed, BOOL hot) {
  // A pressed button without the pointer over it shows state 0, the same as at rest.
  if (pressed && hot) return 2;
  return hot ? 1 : 0;
}

int gridtheme_CheckImageState(BOOL on, BOOL enabled) {
  // The highest state asked for is 7, so a strip needs 8 states to cover all four cases. With only
  // 4, disabled boxes would have a picture and enabled ones would not.
  if (enabled) return on ? 7 : 4;
  return on ? 3 : 0;
}

void gridtheme_DrawButtonFace(ICanvas& canvas, const CInplaceButtonLook& look, const CGridPalette& palette) {
  const COLORREF unset = static_cast<COLORREF>(-1);
  COLORREF face = look.customFace != unset ? look.customFace : palette.buttonFace;
  COLORREF frame = look.customFrame != unset ? look.customFrame : palette.buttonFrame;
  // The hover and pressed colours replace custom colours as well as the palette's; the custom ones
  // show only while the button is not hot.
  if (look.pressed && look.hot) {
    face = RGB(255, 171, 63);
    frame = RGB(251, 140, 60);
  } else if (look.hot) {
    face = RGB(255, 231, 162);
    frame = RGB(255, 189, 105);
  }
  canvas.FillRect(look.rect, face);
  canvas.Frame(look.rect, frame);
}

void gridtheme_DrawButtonGlyph(ICanvas& canvas, const CInplaceButtonLook& look) {
  const COLORREF ink = GetSysColor(look.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const RECT& r = look.rect;
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  // The kind comes first: a combo button draws its arrow even if it has an image or a caption.
  // After that an image wins over a caption, and the three dots are what remains.
  if (look.id == kGridComboButton) {
    // Corners 3 pixels either side of the centre one row above it, the tip
    // two rows below.
    for (int row = 0; row < 4; ++row) canvas.Line(cx - 3 + row, cy - 1 + row, cx + 4 - row, cy - 1 + row, ink);
  } else if (look.image) {
    SIZE size;
    icon_GetSize(look.image, &size);
    canvas.DrawIcon(cx - size.cx / 2, cy - size.cy / 2, look.image, 0, 0);
  } else if (!look.caption.empty()) {
    const FontDesc old = canvas.SelectFont(look.font);
    const COLORREF oldColour = canvas.SetTextColor(ink);
    canvas.DrawText(look.caption, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.SetTextColor(oldColour);
    canvas.SelectFont(old);
  } else {
    for (int dot = 0; dot < 3; ++dot) {
      // With cx = 10 the dots start at x 5, 9 and 13, each 2 pixels wide with a gap of 2.
      const int x = cx - 5 + dot * 4;
      canvas.FillRect(x, cy + 3, x + 2, cy + 5, ink);
    }
  }
  if (look.focused) canvas.Frame(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, ink);
}

// ---- theme -----------------------------------------------------------------

namespace XTPPropertyGridPaintThemes {

CXTPPropertyGridWindowsTheme::CXTPPropertyGridWindowsTheme(wxPropertyGrid* grid) : m_grid(grid) {
  // The constructor only works out the palette and leaves the grid alone, so a theme can be made
  // on the stack for a single drawing.
  m_palette = gridtheme_Palette(gridtheme_HasImage(kPushButtonImage));
}

void CXTPPropertyGridWindowsTheme::RefreshMetrics() {
  // Worked out again here because the set of images may have changed since construction.
  m_palette = gridtheme_Palette(gridtheme_HasImage(kPushButtonImage));
  CurrentPalette() = m_palette;
  if (!m_grid) return;
  m_grid->SetCellBackgroundColour(wx_Colour(m_palette.cellBack));
  m_grid->SetCellTextColour(wx_Colour(m_palette.cellText));
  m_grid->SetLineColour(wx_Colour(m_palette.metrics1));
  m_grid->SetMarginColour(wx_Colour(m_palette.metrics3));
  m_grid->SetCaptionBackgroundColour(wx_Colour(m_palette.metrics3));
  m_grid->SetCaptionTextColour(wx_Colour(m_palette.metrics4));
  m_grid->SetSelectionTextColour(wx_Colour(m_palette.selectionText));
  m_grid->SetSelectionBackgroundColour(wx_Colour(m_palette.selectionBack));
  m_grid->Refresh();
}

void CXTPPropertyGridWindowsTheme::Install() {
  RefreshMetrics();
  if (!m_grid) return;
  // Must run before the loop, which hands out the two registered editors.
  RegisterEditors();
  for (wxPropertyGridIterator it = m_grid->GetIterator(); !it.AtEnd(); ++it) {
    wxPGProperty* property = *it;
    const wxPGEditor* editor = property->GetEditorClass();
    // Editors are compared by address, so only properties with exactly these stock editors change,
    // and a second Install finds nothing to swap among those already done. A property added later
    // keeps its stock editor until Install runs again.
    if (editor == wxPGEditor_CheckBox) {
      m_grid->SetPropertyEditor(property, g_checkBoxEditor);
    } else if (editor == wxPGEditor_TextCtrlAndButton) {
      m_grid->SetPropertyEditor(property, g_buttonEditor);
    }
  }
}

void CXTPPropertyGridWindowsTheme::DrawInplaceButton(wxDC& dc, const CInplaceButtonLook& look) {
  CWxCanvas canvas(dc);
  const wxBitmap image =
      gridtheme_ImageState(kPushButtonImage, gridtheme_ButtonImageState(look.pressed, look.hot));
  if (image.IsOk()) {
    DrawSized(dc, image, wxRect(look.rect.left, look.rect.top, look.rect.Width(), look.rect.Height()));
  } else {
    gridtheme_DrawButtonFace(canvas, look, m_palette);
  }
  gridtheme_DrawButtonGlyph(canvas, look);
}

BOOL CXTPPropertyGridWindowsTheme::DrawCheckBox(wxDC& dc, const wxRect& valueRect, BOOL on, BOOL enabled) {
  const wxBitmap image = gridtheme_ImageState(kCheckBoxImage, gridtheme_CheckImageState(on, enabled));
  // FALSE means that nothing was drawn, so the caller still has to paint the value.
  if (!image.IsOk()) return FALSE;
  wxBitmap masked = image;
  masked.SetMask(new wxMask(image, wx_Colour(kMagenta)));
  // In a row 20 high a picture 13 high sits 3 pixels below the top; the last argument applies the
  // mask.
  dc.DrawBitmap(masked, valueRect.x + 2, valueRect.y + (valueRect.height - image.GetHeight()) / 2, true);
  return TRUE;
}

}  // namespace XTPPropertyGridPaintThemes

// ---- editors ---------------------------------------------------------------

void CGridCheckBoxEditor::DrawValue(wxDC& dc, const wxRect& rect, wxPGProperty* property,
                                    const wxString& text) const {
  // An unspecified value has no boolean to read, so it goes straight to the toolkit's drawing.
  const bool unspecified = property->IsValueUnspecified();
  if (!unspecified) {
    XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme theme(property->GetGrid());
    const BOOL on = property->GetValue().GetBool() ? TRUE : FALSE;
    if (theme.DrawCheckBox(dc, rect, on, property->IsEnabled() ? TRUE : FALSE)) return;
  }
  wxPGCheckBoxEditor::DrawValue(dc, rect, property, text);
}

wxPGWindowList CGridTextAndButtonEditor::CreateControls(wxPropertyGrid* grid, wxPGProperty* property,
                                                        const wxPoint& pos, const wxSize& size) const {
  wxPGWindowList controls = wxPGTextCtrlAndButtonEditor::CreateControls(grid, property, pos, size);
  wxWindow* native = controls.GetSecondary();
  if (!native) return controls;
  // The grid's own button is a native one that cannot be painted; the
  // theme's button takes its place and reports clicks the same way.
  auto* button = new CGridInplaceButton(native->GetParent(), native->GetId(), native->GetRect(), kGridEllipsisButton);
  // The parent, id and rectangle were read above, before the native button goes. SetSecondary then
  // hands the grid the replacement instead of a pointer to the destroyed window.
  native->Destroy();
  controls.SetSecondary(button);
  return controls;
}

CGridInplaceButton::CGridInplaceButton(wxWindow* parent, wxWindowID id, const wxRect& rect, int kind) : m_kind(kind) {
  // wxBufferedPaintDC, used in OnPaint, expects this style; it also stops the background from
  // being erased before each paint, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
  Bind(wxEVT_PAINT, &CGridInplaceButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, &CGridInplaceButton::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &CGridInplaceButton::OnMouse, this);
  Bind(wxEVT_LEFT_DOWN, &CGridInplaceButton::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CGridInplaceButton::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGridInplaceButton::OnCaptureLost, this);
}

void CGridInplaceButton::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  CInplaceButtonLook look;
  look.rect = RECT{0, 0, size.GetWidth(), size.GetHeight()};
  look.id = m_kind;
  look.pressed = m_pressed;
  look.hot = m_hot;
  look.enabled = IsEnabled() ? TRUE : FALSE;
  look.focused = HasFocus() ? TRUE : FALSE;
  // No grid is needed, as drawing a button uses only the palette and the images. Making the theme
  // afresh lets each paint follow the images held at that moment.
  XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme theme(nullptr);
  theme.DrawInplaceButton(dc, look);
}

void CGridInplaceButton::OnMouse(wxMouseEvent& event) {
  const bool inside = GetClientRect().Contains(event.GetPosition());
  if (event.Entering() || event.Leaving()) {
    m_hot = event.Entering() ? TRUE : FALSE;
  } else if (event.LeftDown()) {
    m_pressed = TRUE;
    m_hot = TRUE;
    // With the mouse captured, the release arrives here even when it happens outside the button.
    CaptureMouse();
  } else if (event.LeftUp()) {
    // Taken before m_pressed is cleared. A press that is released outside the button counts as no
    // click.
    const bool click = m_pressed && inside;
    m_pressed = FALSE;
    // The capture may already have been taken away, and releasing one that is not held is an error
    // in the toolkit.
    if (HasCapture()) ReleaseMouse();
    m_hot = inside ? TRUE : FALSE;
    Refresh(false);
    // The click is sent last, with the state already reset and a repaint requested, and the return
    // below skips the final Refresh, so no member is touched after a handler has run.
    if (click) {
      wxCommandEvent command(wxEVT_BUTTON, GetId());
      command.SetEventObject(this);
      ProcessWindowEvent(command);
    }
    return;
  }
  Refresh(false);
}

void CGridInplaceButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The toolkit requires a window that captures the mouse to handle this event. The capture is
  // already gone, so there is nothing to release; the press is dropped without a click.
  m_pressed = FALSE;
  m_hot = FALSE;
  Refresh(false);
}

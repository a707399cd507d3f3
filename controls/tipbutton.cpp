/*
 * Shows a popup with a title and wrapped text when the pointer rests on a button. Entering the
 * button starts a timer, whose message reaches WindowProc and leads to ShowTipNow; leaving it or
 * pressing a mouse button stops the timer and hides the popup. The popup calls tip_Layout twice,
 * once to size its window and once to paint, so both must use the same fonts and metrics for the
 * text to fit.
 */
#include "controls/tipbutton.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

FontDesc TipTitleFont() {
  FontDesc font;
  font.weight = 700;
  return font;
}

FontDesc TipTextFont() { return FontDesc(); }

// Splits at blanks into lines no wider than width; a word wider than the
// line stands alone.  Line breaks in the text are kept.
std::vector<std::string> WrapText(ICanvas& canvas, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test includes the end position, so a text that ends in a line break gives a last empty
  // line: "a\n" becomes "a" and "".
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      const std::string word = paragraph.substr(pos, next - pos);
      const std::string candidate = line.empty() ? word : line + " " + word;
      // An empty line accepts a word unmeasured, so a word that is too wide gets a line instead of
      // being put off for ever.
      if (!line.empty() && canvas.GetTextExtent(candidate).cx > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      pos = next + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Measures without drawing and gives the canvas its old font back. With maxWidth 300 and margin
// 10, text wraps at 280, and a widest line of 250 makes the tip 270 wide. The title is not
// wrapped, so a long one can exceed maxWidth.
CTipLayout tip_Layout(ICanvas& canvas, const FontDesc& titleFont, const std::string& title, const FontDesc& textFont,
                      const std::string& text, int maxWidth, int margin) {
  CTipLayout layout;
  const FontDesc old = canvas.SelectFont(titleFont);
  int width = 0;
  int height = 0;
  if (!title.empty()) {
    const SIZE extent = canvas.GetTextExtent(title);
    width = extent.cx;
    height = extent.cy;
  }
  canvas.SelectFont(textFont);
  if (!text.empty()) layout.textLines = WrapText(canvas, text, maxWidth - 2 * margin);
  for (const std::string& line : layout.textLines) {
    // An empty line is measured as a space, so that a blank line keeps its height; OnPaint steps
    // down by the same rule.
    const SIZE extent = canvas.GetTextExtent(line.empty() ? std::string(" ") : line);
    if (extent.cx > width) width = extent.cx;
    height += extent.cy;
  }
  canvas.SelectFont(old);
  layout.size = SIZE{width + 2 * margin, height + 2 * margin};
  return layout;
}

// ---- tip popup -------------------------------------------------------------

CTipPopup::CTipPopup(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CTipPopup::OnPaint, this);
}

namespace {
int g_tipMaxWidth = kTipMaxWidth;
int g_tipMargin = kTipMargin;
}  // namespace

// A value of 0 or less restores that default, independently of the other value. A tip already on
// screen keeps its window size until the next ShowTip.
void tip_SetMetrics(int maxWidth, int margin) {
  g_tipMaxWidth = maxWidth > 0 ? maxWidth : kTipMaxWidth;
  g_tipMargin = margin > 0 ? margin : kTipMargin;
}

int tip_MaxWidth() { return g_tipMaxWidth; }
int tip_Margin() { return g_tipMargin; }

void CTipPopup::ShowTip(const std::string& title, const std::string& text, const wxPoint& screen) {
  m_title = title;
  m_text = text;
  wxMemoryDC measure;
  wxBitmap scratch(1, 1);
  // A memory DC needs a bitmap selected before it can measure text; one pixel is enough because
  // nothing is drawn.
  measure.SelectObject(scratch);
  CWxCanvas canvas(measure);
  const CTipLayout layout = tip_Layout(canvas, TipTitleFont(), title, TipTextFont(), text, tip_MaxWidth(), tip_Margin());
  // The simple border adds a pixel on each side.
  SetSize(screen.x, screen.y, layout.size.cx + 2, layout.size.cy + 2);
  Show();
  Refresh(false);
}

void CTipPopup::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  CWxCanvas canvas(dc);
  const wxSize size = GetClientSize();
  // The background style set in the constructor leaves erasing to this handler, so the whole
  // client area is filled first.
  canvas.FillRect(0, 0, size.GetWidth(), size.GetHeight(), GetSysColor(COLOR_INFOBK));
  canvas.SetTextColor(GetSysColor(COLOR_INFOTEXT));
  const CTipLayout layout =
      tip_Layout(canvas, TipTitleFont(), m_title, TipTextFont(), m_text, tip_MaxWidth(), tip_Margin());
  const int margin = tip_Margin();
  int y = margin;
  if (!m_title.empty()) {
    canvas.SelectFont(TipTitleFont());
    canvas.TextOut(margin, y, m_title, nullptr);
    y += canvas.GetTextExtent(m_title).cy;
  }
  canvas.SelectFont(TipTextFont());
  for (const std::string& line : layout.textLines) {
    canvas.TextOut(margin, y, line, nullptr);
    y += canvas.GetTextExtent(line.empty() ? std::string(" ") : line).cy;
  }
}

// ---- tip button ------------------------------------------------------------

CXTTipButton::CXTTipButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size) {
  Create(parent, id, label, pos, size);
}

// Stops the timer too, so no tip is due while the button is being destroyed.
CXTTipButton::~CXTTipButton() { HideTip(); }

bool CXTTipButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                          const wxSize& size) {
  if (!wxButton::Create(parent, id, label, pos, size)) return false;
  AttachWindow(this);
  Bind(wxEVT_ENTER_WINDOW, &CXTTipButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CXTTipButton::OnLeave, this);
  Bind(wxEVT_LEFT_DOWN, &CXTTipButton::OnMouseDown, this);
  Bind(wxEVT_RIGHT_DOWN, &CXTTipButton::OnMouseDown, this);
  return true;
}

void CXTTipButton::SetTipText(const char* title, const char* text) {
  m_tipTitle = title ? title : "";
  m_tipText = text ? text : "";
}

// Returns 0 inside the client area and -1 outside, where info is left untouched. A null info asks
// only for the hit.
int CXTTipButton::OnToolHitTest(POINT client, CTipToolInfo* info) const {
  const wxSize size = GetClientSize();
  const RECT area{0, 0, size.GetWidth(), size.GetHeight()};
  if (!PtInRect(area, client)) return -1;
  if (info) {
    info->window = GetSafeHwnd();
    info->rect = area;
    info->title = m_tipTitle;
    info->text = m_tipText;
  }
  return 0;
}

bool CXTTipButton::IsTipShown() const { return m_tip && m_tip->IsShown(); }

void CXTTipButton::OnEnter(wxMouseEvent& event) {
  SetTimer(kTipTimer, kTipDelayMs);
  // Skipped, here and in the other mouse handlers, so that the native button still gets the event
  // for its own hover and press handling.
  event.Skip();
}

void CXTTipButton::OnLeave(wxMouseEvent& event) {
  HideTip();
  event.Skip();
}

void CXTTipButton::OnMouseDown(wxMouseEvent& event) {
  // This also cancels a tip that is still waiting, so after a press none appears until the pointer
  // enters again.
  HideTip();
  event.Skip();
}

void CXTTipButton::ShowTipNow() {
  // The pointer is read again because it may have moved away during the delay.
  const wxPoint mouse = ScreenToClient(wxGetMousePosition());
  CTipToolInfo info;
  if (OnToolHitTest(POINT{mouse.x, mouse.y}, &info) != 0) return;
  // A tool without title and text shows nothing.
  if (info.title.empty() && info.text.empty()) return;
  // Created at the first tip and reused afterwards. The button is its parent and destroys it, so
  // it is not deleted here.
  if (!m_tip) m_tip = new CTipPopup(this);
  // The 20 pixels downwards keep the popup from opening right under the pointer.
  m_tip->ShowTip(info.title, info.text, wxGetMousePosition() + wxPoint(0, 20));
}

void CXTTipButton::HideTip() {
  KillTimer(kTipTimer);
  if (m_tip) m_tip->Hide();
}

LRESULT CXTTipButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTipTimer) {
    // The timer would repeat, so it is stopped at its first message to show the tip once. Other
    // timers go on to the base class.
    KillTimer(kTipTimer);
    ShowTipNow();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

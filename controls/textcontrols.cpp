/*
 * Shows marked-up text, rich text and links in wxWidgets controls, and leaves the rules that need
 * no window to the functions of textrules. The controls are made in two steps, and their event
 * handlers are bound only after the native window exists. Both rich text controls build their
 * format in AppendFormat. Context menus come from one shared loader, and a chosen item goes back
 * to the parent as a posted WM_COMMAND. The link label paints itself, and that paint measures the
 * width its mouse handlers test against.
 */
#include "controls/textcontrols.h"

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "controls/menuids.h"
#include "controls/textrules.h"
#include "platform/syscolors.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr int IDC_LINK_HAND = 593;
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);
constexpr COLORREF kPlainBlack = RGB(0, 0, 0);
constexpr size_t kMaxFaceLength = 31;
constexpr double kTwipsPerPoint = 20.0;

// Holds the one loader that the edits share. A function-local static is built on first use, so it
// is ready even when richedit_SetMenuLoader is called early in start-up.
ContextMenuLoader& MenuLoader() {
  static ContextMenuLoader loader;
  return loader;
}

// The append format of the rich edits: the edit's font with the flags, the
// face and the size applied.
wxTextAttr AppendFormat(wxTextCtrl* edit, COLORREF colour, const char* face, int size, int italic, int bold) {
  wxFont font = edit->GetFont();
  // Only the value 1 turns a flag on; 0, -1 or another number leaves the text normal.
  font.SetWeight(bold == 1 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  font.SetStyle(italic == 1 ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  // A face the system does not have leaves the font invalid (and the text
  // without its size and flags): such a face keeps the edit's own.
  wxFont faced = font;
  if (face && faced.SetFaceName(wx_FromBytes(std::string(face).substr(0, kMaxFaceLength)))) font = faced;
  // Size 12 gives 172 twips, and 172 / 20.0 makes a font of 8.6 points. A size of 0 or less gives
  // no positive height, so the edit's own size stays.
  const int twips = richedit_SizeToTwips(size);
  if (twips > 0) font.SetFractionalPointSize(twips / kTwipsPerPoint);
  wxTextAttr format(wx_Colour(colour));
  format.SetFont(font);
  return format;
}

}  // namespace

// An empty loader is allowed: LoadContextMenu then returns null and no menu appears.
void richedit_SetMenuLoader(ContextMenuLoader loader) { MenuLoader() = std::move(loader); }

// ---- CMarkupStatic ----

bool CMarkupStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxStaticText::Create(parent, id, wxEmptyString, pos, size, style)) return false;
  // Markup set before the window existed was only stored, so it is shown here.
  if (!m_labelMarkup.empty()) SetLabelMarkup(wx_FromBytes(m_labelMarkup));
  return true;
}

void CMarkupStatic::SetMarkupText(const char* text) {
  // Markup that fails to translate also removes what was shown before, since the empty result
  // still goes to the label below.
  if (markup_ToLabelMarkup(text, &m_labelMarkup) != 0) m_labelMarkup.clear();
  if (!GetHandle()) return;
  SetLabelMarkup(wx_FromBytes(m_labelMarkup));
  Refresh(false);
}

// ---- CRichEditCtrlEx ----

bool CRichEditCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxTextCtrl::Create(parent, id, wxEmptyString, pos, size, style | wxTE_MULTILINE | wxTE_RICH2)) return false;
  AttachWindow(this);
  Bind(wxEVT_CONTEXT_MENU, &CRichEditCtrlEx::OnContextMenu, this);
  return true;
}

std::unique_ptr<wxMenu> CRichEditCtrlEx::LoadContextMenu(int id) {
  const ContextMenuLoader& loader = MenuLoader();
  return loader ? loader(id) : nullptr;
}

void CRichEditCtrlEx::AppendFormatted(const char* text, COLORREF colour, const char* face, int size, int italic,
                                      int bold) {
  const long end = GetLastPosition();
  // WriteText replaces the selection, so it is first collapsed to the end; otherwise text the user
  // had selected would be lost.
  SetSelection(end, end);
  SetDefaultStyle(AppendFormat(this, colour, face, size, italic, bold));
  if (text) WriteText(wx_FromBytes(text));
  ShowPosition(GetLastPosition());
}

int CRichEditCtrlEx::TrackContextMenu(wxMenu& menu, const wxPoint& point) {
  const int chosen = GetPopupMenuSelectionFromUser(menu, point);
  return chosen == wxID_NONE ? 0 : chosen;
}

void CRichEditCtrlEx::OnContextMenu(wxContextMenuEvent& event) {
  // The click focuses the edit as on the desktop, so that its owner's Copy
  // and Select All act on it.
  SetFocus();
  std::unique_ptr<wxMenu> menu = m_menuId == -1 ? nullptr : LoadContextMenu(m_menuId);
  if (!menu) return;
  wxPoint point = event.GetPosition();
  // A menu opened from the keyboard may carry no position; it then appears at the client origin.
  point = point == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(point);
  const int command = TrackContextMenu(*menu, point);
  if (command == 0) return;
  // Posted rather than sent, so the parent acts after this handler has returned. The menu item has
  // a toolkit id, which must become the command number again first.
  PostMessage(wnd_ParentHandle(this), WM_COMMAND, static_cast<WPARAM>(frame_WxIdToCommand(command)), 0);
}

// ---- CRichStaticEx ----

bool CRichStaticEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
  AttachWindow(this);
  // The edit is a child, so this window destroys it. The pointer is null until this point, which
  // is why the other methods test it.
  m_edit = new wxTextCtrl(this, 1, wxEmptyString, wxPoint(0, 0), GetClientSize(),
                          wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY | wxTE_WORDWRAP | wxVSCROLL | wxBORDER_NONE);
  m_background = GetSysColor(COLOR_BTNFACE);
  ApplyBackground();
  Bind(wxEVT_SIZE, &CRichStaticEx::OnSize, this);
  return true;
}

void CRichStaticEx::ApplyBackground() {
  const wxColour colour = wx_Colour(m_background);
  SetBackgroundColour(colour);
  if (m_edit) m_edit->SetBackgroundColour(colour);
  Refresh();
}

void CRichStaticEx::OnSize(wxSizeEvent& event) {
  // Skipped before the early return, so that default size handling still runs. While the top-level
  // window is minimised the edit keeps its last size.
  event.Skip();
  const auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  if (!m_edit || (top && top->IsIconized())) return;
  m_edit->SetSize(GetClientSize());
}

LRESULT CRichStaticEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOLORCHANGE) {
    // The colour is cached, so a change of the system colours has to be read again and passed to
    // both windows.
    m_background = GetSysColor(COLOR_BTNFACE);
    ApplyBackground();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

void CRichStaticEx::AppendText(const char* text, COLORREF colour, const char* face, int size, int italic,
                               int bold) {
  if (!m_edit) return;
  m_edit->SetDefaultStyle(AppendFormat(m_edit, colour, face, size, italic, bold));
  // Appended at the end whatever the user clicked: the area only grows.
  if (text) m_edit->AppendText(wx_FromBytes(text));
}

void CRichStaticEx::Clear() {
  if (!m_edit) return;
  m_edit->Clear();
  Refresh();
}

// ---- CStaticURL ----

BOOL CStaticURL::CreateLink(const char* text, const char* url, int controlId, const RECT& rect, wxWindow* parent,
                            COLORREF background) {
  m_text = text ? text : "";
  m_url = url ? url : "";
  m_controlId = controlId;
  m_background = background;
  m_hand = res_LoadCursor(IDC_LINK_HAND);
  if (!m_hand.IsOk()) m_hand = wxCursor(wxCURSOR_HAND);
  // With this style the system does not erase the background, so OnPaint has to fill the whole
  // client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, controlId, wxPoint(rect.left, rect.top), wxSize(rect.Width(), rect.Height()),
                        wxBORDER_NONE, wx_FromBytes(m_text)))
    return FALSE;
  AttachWindow(this);
  Bind(wxEVT_PAINT, &CStaticURL::OnPaint, this);
  Bind(wxEVT_MOTION, &CStaticURL::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &CStaticURL::OnLeftDown, this);
  return TRUE;
}

void CStaticURL::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  CWxCanvas canvas(dc);
  // The tooltip is set once, at the first paint, and a label without a URL gets none.
  if (!m_tipMade) {
    if (!m_url.empty()) SetToolTip(wx_FromBytes(m_url));
    m_tipMade = true;
  }
  const wxSize size = GetClientSize();
  canvas.FillRect(0, 0, size.GetWidth(), size.GetHeight(), m_background);
  canvas.SelectFont(FontDesc{});
  const bool link = !m_url.empty();
  const COLORREF colour = link ? kLinkBlue : kPlainBlack;
  canvas.SetTextColor(colour);
  canvas.TextOut(0, 0, m_text, nullptr);
  const SIZE extent = canvas.GetTextExtent(m_text);
  // A text 60 pixels wide gives 61, so x from 0 to 60 counts as the link. Before the first paint
  // the width is 0 and the mouse handlers find no link.
  m_linkWidth = extent.cx + 1;
  if (link) canvas.Line(0, extent.cy - 1, m_linkWidth, extent.cy - 1, colour);
}

void CStaticURL::OnMotion(wxMouseEvent& event) {
  const bool overLink = !m_url.empty() && event.GetX() < m_linkWidth;
  SetCursor(overLink ? m_hand : wxNullCursor);
}

void CStaticURL::OnLeftDown(wxMouseEvent& event) {
  // The same test as in OnMotion, so a click acts just where the hand cursor shows. The height is
  // not tested.
  if (m_url.empty() || event.GetX() >= m_linkWidth) return;
  OpenLink();
}

BOOL CStaticURL::OpenLink() {
  // Only web links: a file, another scheme or a program name could run
  // something on this machine.
  if (!url_IsWebLink(m_url.c_str())) return FALSE;
  // The link test comes first, so an installed opener also receives only links that pass it. FALSE
  // means either a refused link or a failed launch.
  if (m_opener) return m_opener(m_url) ? TRUE : FALSE;
  return wxLaunchDefaultBrowser(wx_FromBytes(m_url)) ? TRUE : FALSE;
}

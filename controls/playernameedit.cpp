/*
 * Connects a name-editing model to a wx window. Mouse, keyboard, focus, timer and menu events come
 * in here, are turned into the model's terms (virtual keys, control codes, name bytes, x
 * positions) and handed on; the model calls back for a canvas to measure on, for redraws and for
 * the clipboard. Create must come before Initialize, since the timer and the cursor belong to the
 * window. Text entering the name is converted by game type, because some games store names as
 * UTF-8 and the others in a single-byte code page.
 */
#include "controls/playernameedit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/strconv.h>

#include "core/colorcode_edit.h"
#include "platform/wx/resources.h"
#include "platform/wx/vkeys.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"

namespace {

constexpr UINT_PTR kCaretTimer = 1;
constexpr UINT kCaretBlinkMs = 512;
// The name's own bytes on the clipboard, beside the plain text.
const char kNameFormat[] = "application/x-sorvenix-player-name";
constexpr int kControlDelete = 127;

}  // namespace

CEditPlayerName::CEditPlayerName(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size);
}

bool CEditPlayerName::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS brings Tab and Enter to OnChar instead of letting the dialog take them first;
  // OnChar then hands them on itself.
  if (!wxWindow::Create(parent, id, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE))
    return false;
  AttachWindow(this);
  m_model.SetView(this);
  m_model.SetClipboard(this);
  BindEvents();
  return true;
}

void CEditPlayerName::BindEvents() {
  Bind(wxEVT_PAINT, &CEditPlayerName::OnPaint, this);
  Bind(wxEVT_KEY_DOWN, &CEditPlayerName::OnKeyDown, this);
  Bind(wxEVT_CHAR, &CEditPlayerName::OnChar, this);
  Bind(wxEVT_LEFT_DOWN, &CEditPlayerName::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CEditPlayerName::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CEditPlayerName::OnMotion, this);
  Bind(wxEVT_RIGHT_DOWN, &CEditPlayerName::OnRightDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEditPlayerName::OnCaptureLost, this);
  Bind(wxEVT_SET_FOCUS, &CEditPlayerName::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CEditPlayerName::OnFocus, this);
}

void CEditPlayerName::Initialize(const char* text, DWORD gameType) {
  SetTimer(kCaretTimer, kCaretBlinkMs);
  m_cursor = res_LoadCursor(IDC_PLAYERNAME_EDIT);
  if (!m_cursor.IsOk()) m_cursor = wxCursor(wxCURSOR_IBEAM);
  SetCursor(m_cursor);
  m_model.Initialize(text, gameType);
}

LRESULT CEditPlayerName::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the caret timer is started here, so the timer id is not checked.
  if (message == WM_TIMER) {
    m_model.OnTimer();
    return 0;
  }
  return CWndBase::WindowProc(message, wParam, lParam);
}

void CEditPlayerName::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  CWxCanvas canvas(dc);
  if (!m_measuredOnScreen) {
    // Lets WithMeasureCanvas hand out this very canvas while the model measures. The pointer must
    // be cleared again before the canvas goes out of scope.
    m_paintCanvas = &canvas;
    m_model.MeasureCharacters();
    m_model.UpdateCaretPos();
    m_paintCanvas = nullptr;
    m_measuredOnScreen = true;
  }
  const wxSize size = GetClientSize();
  m_model.Paint(canvas, RECT{0, 0, size.GetWidth(), size.GetHeight()}, HasFocus());
}

void CEditPlayerName::WithMeasureCanvas(const std::function<void(ICanvas*)>& fn) {
  if (m_paintCanvas) {
    fn(m_paintCanvas);
    return;
  }
  if (!GetHandle()) {
    // Without a window the model gets no canvas and leaves its widths at 0.
    fn(nullptr);
    return;
  }
  if (IsShownOnScreen()) {
    wxClientDC dc(this);
    CWxCanvas canvas(dc);
    fn(&canvas);
    return;
  }
  // Before the window is on screen a memory context measures the same fonts.
  wxBitmap bitmap(1, 1);
  // Nothing is drawn on it, so one pixel is enough; the context just needs a bitmap selected to be
  // usable.
  wxMemoryDC dc(bitmap);
  CWxCanvas canvas(dc);
  fn(&canvas);
}

void CEditPlayerName::Redraw() {
  if (GetHandle()) Refresh(false);
}

void CEditPlayerName::OnKeyDown(wxKeyEvent& event) {
  // Keys the model does not take are skipped so that wx goes on to send the character event; Alt
  // combinations are never offered to it.
  if (!event.AltDown() && m_model.OnKeyDown(vk_FromWxKey(event.GetKeyCode()), event.ShiftDown())) return;
  event.Skip();
}

void CEditPlayerName::OnChar(wxKeyEvent& event) {
  int code = event.GetKeyCode();
  if (code == WXK_TAB) {
    if (!HandleAsNavigationKey(event)) event.Skip();
    return;
  }
  // Enter and Escape belong to the dialog.
  if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_ESCAPE || event.AltDown()) {
    event.Skip();
    return;
  }
  const wxChar unicode = event.GetUnicodeKey();
  // Ctrl with a letter may arrive as the letter itself. It is turned into the control code the
  // model expects: Ctrl+C gives 'C' - 'A' + 1 = 3, its code for copy.
  if (event.ControlDown() && code >= 32 && unicode != WXK_NONE && wxIsalpha(unicode))
    code = static_cast<int>(wxToupper(unicode)) - 'A' + 1;
  if (code < 32 || code == kControlDelete) {
    m_model.OnChar(code);
    return;
  }
  if (unicode == WXK_NONE) {
    event.Skip();
    return;
  }
  m_model.TypeCharacter(CharacterBytes(unicode));
}

std::string CEditPlayerName::TextToBytes(const wxString& text) const {
  if (colorcode_IsUtf8Name(m_model.GetGameType())) return wx_ToBytes(text);
  // The other games write their names in Windows-1252.
  wxCSConv cp1252(wxFONTENCODING_CP1252);
  const wxCharBuffer bytes = text.mb_str(cp1252);
  // An empty result for a non-empty text means that the conversion failed; the whole text is then
  // taken as UTF-8.
  if (bytes.data() && (bytes.length() > 0 || text.empty())) return std::string(bytes.data(), bytes.length());
  return wx_ToBytes(text);
}

std::string CEditPlayerName::CharacterBytes(wxChar character) const {
  if (character < 128) return std::string(1, static_cast<char>(character));
  const wxString text(character);
  if (colorcode_IsUtf8Name(m_model.GetGameType())) return wx_ToBytes(text);
  wxCSConv cp1252(wxFONTENCODING_CP1252);
  const wxCharBuffer bytes = text.mb_str(cp1252);
  // No single byte for this character: the empty string makes TypeCharacter refuse it. For "é" the
  // byte is E9, where a UTF-8 name gets C3 A9.
  if (!bytes.data() || bytes.length() != 1) return {};
  return std::string(bytes.data(), 1);
}

void CEditPlayerName::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  SetCursor(m_cursor);
  // With the capture a drag goes on selecting outside the window. OnMotion tests it too, so a
  // button pressed elsewhere selects nothing.
  if (!HasCapture()) CaptureMouse();
  m_model.OnLButtonDown(event.GetX());
}

void CEditPlayerName::OnLeftUp(wxMouseEvent&) {
  if (HasCapture()) ReleaseMouse();
}

void CEditPlayerName::OnMotion(wxMouseEvent& event) {
  m_model.OnMouseMove(event.GetX(), event.LeftIsDown() && HasCapture());
}

// wx requires a window that captures the mouse to handle this event. Nothing has to be undone:
// OnMotion sees that the capture is gone.
void CEditPlayerName::OnCaptureLost(wxMouseCaptureLostEvent&) {}

void CEditPlayerName::OnFocus(wxFocusEvent& event) {
  event.Skip();
  // The model draws its inner frame and caret only with the focus.
  Refresh(false);
}

int CEditPlayerName::TrackContextMenu(wxMenu& menu, const wxPoint& point) {
  return GetPopupMenuSelectionFromUser(menu, point);
}

void CEditPlayerName::OnRightDown(wxMouseEvent& event) {
  wxMenu menu;
  menu.Append(wxID_UNDO, "&Undo\tCtrl+Z");
  menu.Append(wxID_REDO, "&Redo\tCtrl+Y");
  menu.AppendSeparator();
  menu.Append(wxID_CUT, "Cu&t\tCtrl+X");
  menu.Append(wxID_COPY, "&Copy\tCtrl+C");
  menu.Append(wxID_PASTE, "&Paste\tCtrl+V");
  menu.Append(wxID_DELETE, "&Delete\tDel");
  menu.AppendSeparator();
  menu.Append(wxID_SELECTALL, "Select A&ll\tCtrl+A");
  // Delete stays enabled without a selection, as it then removes the character at the caret. A
  // dismissed menu yields wxID_NONE, which RunCommand ignores.
  const bool selected = m_model.HasSelection();
  menu.Enable(wxID_UNDO, m_model.CanUndo());
  menu.Enable(wxID_REDO, m_model.CanRedo());
  menu.Enable(wxID_CUT, selected);
  menu.Enable(wxID_COPY, selected);
  menu.Enable(wxID_PASTE, m_model.CanPaste());
  RunCommand(TrackContextMenu(menu, event.GetPosition()));
}

void CEditPlayerName::RunCommand(int id) {
  switch (id) {
    case wxID_UNDO: OnEditUndo(); break;
    case wxID_REDO: OnEditRedo(); break;
    case wxID_CUT: OnEditCut(); break;
    case wxID_COPY: OnEditCopy(); break;
    case wxID_PASTE: OnEditPaste(); break;
    case wxID_DELETE: OnEditDelete(); break;
    case wxID_SELECTALL: OnEditSelectAll(); break;
    default: break;
  }
}

BOOL CEditPlayerName::HasClipboardText() {
  if (!wxTheClipboard->Open()) return FALSE;
  const BOOL has = wxTheClipboard->IsSupported(wxDataFormat(kNameFormat)) ||
                   wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
  wxTheClipboard->Close();
  return has;
}

BOOL CEditPlayerName::GetClipboardText(std::string* text) {
  if (!wxTheClipboard->Open()) return FALSE;
  BOOL ok = FALSE;
  const wxDataFormat format(kNameFormat);
  if (wxTheClipboard->IsSupported(format)) {
    wxCustomDataObject bytes(format);
    if (wxTheClipboard->GetData(bytes)) {
      text->assign(static_cast<const char*>(bytes.GetData()), bytes.GetSize());
      ok = TRUE;
    }
  }
  // Also reached when the private format is present but could not be read.
  if (!ok && (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))) {
    wxTextDataObject plain;
    if (wxTheClipboard->GetData(plain)) {
      *text = TextToBytes(plain.GetText());
      ok = TRUE;
    }
  }
  wxTheClipboard->Close();
  return ok;
}

BOOL CEditPlayerName::SetClipboardText(const std::string& text) {
  if (!wxTheClipboard->Open()) return FALSE;
  // The clipboard takes over the composite, and the composite its two parts, so nothing is deleted
  // here.
  auto* composite = new wxDataObjectComposite;
  auto* bytes = new wxCustomDataObject(wxDataFormat(kNameFormat));
  bytes->SetData(text.size(), text.data());
  composite->Add(bytes, true);
  composite->Add(new wxTextDataObject(wx_FromBytes(text)));
  const bool ok = wxTheClipboard->SetData(composite);
  wxTheClipboard->Close();
  return ok ? TRUE : FALSE;
}

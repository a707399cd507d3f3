#include "controls/editex.h"

#include "platform/wx/vkeys.h"
#include "platform/wx/window.h"

wxIMPLEMENT_DYNAMIC_CLASS(CEditEx, wxTextCtrl);

CEditEx::CEditEx() = default;

CEditEx::CEditEx(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                 const wxSize& size, long style) {
  Create(parent, id, value, pos, size, style);
}

bool CEditEx::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                     const wxSize& size, long style) {
  // Enter and an accepted Tab must reach the edit instead of a default
  // button or the focus chain.
  style |= wxTE_PROCESS_ENTER;
  if (m_rules.GetTabAccepts()) style |= wxTE_PROCESS_TAB;
  if (!wxTextCtrl::Create(parent, id, value, pos, size, style)) return false;
  BindEvents();
  return true;
}

void CEditEx::BindEvents() {
  Bind(wxEVT_CHAR_HOOK, &CEditEx::OnCharHook, this);
  Bind(wxEVT_CHAR, &CEditEx::OnChar, this);
  Bind(wxEVT_TEXT_PASTE, &CEditEx::OnPaste, this);
  Bind(wxEVT_MIDDLE_DOWN, &CEditEx::OnMiddleDown, this);
  Bind(wxEVT_KILL_FOCUS, &CEditEx::OnKillFocus, this);
}

void CEditEx::SetTabAccepts(int flag) {
  m_rules.SetTabAccepts(flag);
  if (!GetHandle()) return;
  long style = GetWindowStyleFlag();
  style = flag ? (style | wxTE_PROCESS_TAB) : (style & ~static_cast<long>(wxTE_PROCESS_TAB));
  SetWindowStyleFlag(style);
}

HWND CEditEx::NotifyTarget() { return m_notifyWnd ? m_notifyWnd : wnd_ParentHandle(this); }

void CEditEx::Notify(UINT message) {
  if (message) PostMessage(NotifyTarget(), message, 0, 0);
}

// The char hook reaches the focused window before its dialog sees the key,
// so Escape and Enter cannot close the dialog behind the owner's back.
void CEditEx::OnCharHook(wxKeyEvent& event) {
  const int key = vk_FromWxKey(event.GetKeyCode());
  if (event.AltDown() || !m_rules.ConsumesKeyDown(key)) {
    event.Skip();
    return;
  }
  const int code = key == VK_ESCAPE ? CHAR_ESCAPE : (key == VK_RETURN ? CHAR_RETURN : CHAR_TAB);
  // A single-line edit does nothing with these characters, so not passing
  // them on loses nothing even when they are not blocked.
  Notify(m_rules.OnChar(code).message);
}

void CEditEx::OnChar(wxKeyEvent& event) {
  const wxChar unicode = event.GetUnicodeKey();
  // Arrows, Delete and the like are keys, not characters.
  if (unicode == WXK_NONE || event.GetKeyCode() == WXK_DELETE) {
    event.Skip();
    return;
  }
  const int code = static_cast<int>(unicode);
  // A Tab the edit does not accept belongs to the focus chain.
  if (code == CHAR_TAB && !m_rules.GetTabAccepts()) {
    event.Skip();
    return;
  }
  const EditCharAction action = m_rules.OnChar(code);
  Notify(action.message);
  if (action.typed) event.Skip();
}

void CEditEx::OnPaste(wxClipboardTextEvent& event) {
  const UINT message = m_rules.OnPaste();
  if (!message) {
    event.Skip();
    return;
  }
  Notify(message);
}

// On X11 a middle click pastes the primary selection: it is a paste too.
void CEditEx::OnMiddleDown(wxMouseEvent& event) {
  const UINT message = m_rules.OnPaste();
  if (!message) {
    event.Skip();
    return;
  }
  Notify(message);
}

void CEditEx::OnKillFocus(wxFocusEvent& event) {
  Notify(m_rules.OnKillFocus());
  event.Skip();
}

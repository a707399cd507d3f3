#include "shell/clipboardwatch.h"

#include <utility>

#include <wx/clipbrd.h>
#include <wx/window.h>

#include "shell/appwindow.h"

CClipboardWatch::CClipboardWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
  Bind(wxEVT_CLIPBOARD_CHANGED, &CClipboardWatch::OnAnswer, this);
}

void CClipboardWatch::Watch(wxWindow* window) {
  if (!window) return;
  // Bound to the watch's own methods: wx drops them when the watch goes.
  window->Bind(wxEVT_ACTIVATE, &CClipboardWatch::OnActivate, this);
  window->Bind(wxEVT_MENU_OPEN, &CClipboardWatch::OnMenuOpen, this);
  Refresh();
}

void CClipboardWatch::Refresh() {
  if (m_asking) return;
  // false: another question of the process is open; the next event asks.
  if (!wxTheClipboard->IsSupportedAsync(this)) return;
  m_asking = 1;
  m_ignoreAnswer = 0;
}

void CClipboardWatch::SetKnown(int has) {
  if (m_asking) m_ignoreAnswer = 1;
  Keep(has ? 1 : 0);
}

void CClipboardWatch::OnAnswer(wxClipboardEvent& event) {
  m_asking = 0;
  if (m_ignoreAnswer) {
    m_ignoreAnswer = 0;
    return;
  }
  // The formats Paste reads: ours, and text (UTF-8 or Latin-1).
  Keep(event.SupportsFormat(g_serversClipboardFormat) || event.SupportsFormat(wxDataFormat(wxDF_UNICODETEXT)) ||
       event.SupportsFormat(wxDataFormat(wxDF_TEXT)));
}

void CClipboardWatch::OnActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) Refresh();
}

void CClipboardWatch::OnMenuOpen(wxMenuEvent& event) {
  event.Skip();
  Refresh();
}

void CClipboardWatch::Keep(int has) {
  if (has == m_has) return;
  m_has = has;
  if (m_changed) m_changed();
}

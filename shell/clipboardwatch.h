#pragma once
// Whether servers (their own format or text) are on the clipboard, kept so
// that Paste can be enabled without asking the clipboard while a menu
// opens: under GTK that question waits for the clipboard's owner under the
// menu's grab.  The watch asks without waiting (the answer arrives as an
// event on the window thread) whenever the watched window is activated or
// one of its menus opens, and after our own copy it knows the answer.
// Window thread only.
#include <functional>

#include <wx/event.h>

class wxActivateEvent;
class wxClipboardEvent;
class wxMenuEvent;
class wxWindow;

class CClipboardWatch : public wxEvtHandler {
 public:
  // changed runs (window thread) when an answer differs from the kept one.
  explicit CClipboardWatch(std::function<void()> changed);
  // Asks again whenever window (a top-level window) is activated or one of
  // its menus opens.  The bindings end with the watch.
  void Watch(wxWindow* window);
  // Asks the clipboard without waiting; nothing when a question is open.
  void Refresh();
  // What our own copy put there: known at once, no question needed.
  void SetKnown(int has);
  // The kept answer (0 until one came).
  int Has() const { return m_has; }
  // 1 while a question is open.
  int IsAsking() const { return m_asking; }

 private:
  void OnAnswer(wxClipboardEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnMenuOpen(wxMenuEvent& event);
  void Keep(int has);

  std::function<void()> m_changed;
  int m_has = 0;
  int m_asking = 0;
  // An answer to a question asked before our own copy is stale.
  int m_ignoreAnswer = 0;
};

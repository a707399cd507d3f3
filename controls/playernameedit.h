#pragma once
// CEditPlayerName: the single-line editor for a player name with its
// game's colour codes (the watched-player and friend dialogs).  The rules
// live in CPlayerNameModel (controls/playernamemodel.h); this window paints
// the model, blinks its caret (timer 1, 512 ms) and forwards keys, mouse and
// the context menu to it.
//
// The clipboard keeps the name's exact bytes, control bytes included: a
// copy puts both a private byte format and plain text on it, and a paste
// prefers the bytes.  Plain text from other programs is taken as UTF-8 for
// the UTF-8 names and as Windows-1252 (where it fits) for the others.
#include <string>

#include <wx/cursor.h>
#include <wx/window.h>

#include "controls/playernamemodel.h"
#include "platform/wx/window.h"

// The context menu carries the toolkit's standard edit commands (wxID_UNDO,
// wxID_REDO, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_DELETE, wxID_SELECTALL):
// the system's own numbers for them lie above what the toolkit accepts as
// menu ids.
// The editor's mouse cursor.
constexpr int IDC_PLAYERNAME_EDIT = 499;

class CEditPlayerName : public wxWindow,
                        public CWndBase,
                        private IPlayerNameView,
                        private IPlayerNameClipboard {
 public:
  CEditPlayerName() = default;
  CEditPlayerName(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // After creation: starts the caret blink, loads the cursor, sets the
  // text (null keeps it) and the game type.
  void Initialize(const char* text, DWORD gameType);
  void SetText(const char* text) { m_model.SetText(text); }
  int GetText(char* buffer, int size) const { return m_model.GetText(buffer, size); }
  const std::string& GetText() const { return m_model.GetText(); }
  void SetGameType(DWORD gameType) { m_model.SetGameType(gameType); }
  void SetMatchMask(int ignoredAtStart, int ignoredAtEnd, int matchEntireName) {
    m_model.SetMatchMask(ignoredAtStart, ignoredAtEnd, matchEntireName);
  }
  void InsertColorCode(int index) { m_model.InsertColorCode(index); }

  CPlayerNameModel& Model() { return m_model; }
  const CPlayerNameModel& Model() const { return m_model; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The context-menu commands.
  void OnEditUndo() { m_model.OnEditUndo(); }
  void OnEditRedo() { m_model.OnEditRedo(); }
  void OnEditCut() { m_model.OnEditCut(); }
  void OnEditCopy() { m_model.OnEditCopy(); }
  void OnEditPaste() { m_model.OnEditPaste(); }
  void OnEditDelete() { m_model.OnEditDelete(); }
  void OnEditSelectAll() { m_model.OnEditSelectAll(); }

 protected:
  // Shows the menu and returns the chosen command (wxID_NONE for none).
  virtual int TrackContextMenu(wxMenu& menu, const wxPoint& point);

 private:
  void BindEvents();
  void OnPaint(wxPaintEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnFocus(wxFocusEvent& event);
  void RunCommand(int id);
  // The bytes a typed character becomes in this game's names; empty when
  // it has none.
  std::string CharacterBytes(wxChar character) const;
  std::string TextToBytes(const wxString& text) const;

  // IPlayerNameView
  void WithMeasureCanvas(const std::function<void(ICanvas*)>& fn) override;
  void Redraw() override;
  // IPlayerNameClipboard
  BOOL HasClipboardText() override;
  BOOL GetClipboardText(std::string* text) override;
  BOOL SetClipboardText(const std::string& text) override;

  CPlayerNameModel m_model;
  wxCursor m_cursor;
  // Widths measured before the window was on screen are measured again in
  // the first paint, on the context that really draws.
  bool m_measuredOnScreen = false;
  ICanvas* m_paintCanvas = nullptr;
};

#pragma once
// The friends windows: the friends list pane (docked in the main frame's
// Friends pane and inside the floating friends window) and the "Add a
// Friend" dialog.  The decisions are filters/friendsmodel and
// filters/watchmask; these windows mirror them.
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "controls/listview.h"
#include "filters/friendsmodel.h"
#include "filters/watchmask.h"
#include "platform/wx/window.h"

class CColorComboEx;
class CEditPlayerName;
class CFriendsListFrameWnd;
class wxChoice;
class wxStaticText;
class wxTaskBarIcon;

// What the floating window asks of the program above it.
struct CFriendsWindowLinks {
  // The application icon file of a number (owned by the caller), or null.
  HICON (*appIcon)(int number) = nullptr;
  int resetGui = 0;
};
void friendswnd_SetLinks(const CFriendsWindowLinks& links);

class CFriendsListView : public CListViewEx {
 public:
  // owner null: the docked pane.
  explicit CFriendsListView(CFriendsListFrameWnd* owner);
  bool Create(wxWindow* parent, wxWindowID id);
  bool Destroy() override;
  // Columns, settings, the listener, and a row for every found player.
  void OnInitialUpdate();
  // Re-activates the listener and rebuilds the rows from the engine.
  void Refill();
  void Deactivate();
  int AddFoundPlayerRow(CFoundPlayer* player);
  // Runs a context-menu command on the selected row.
  void RunCommand(UINT command);
  const CFriendsRowModel& Model() const { return m_model; }
  // A picked colour is stored and shown; Automatic Color deletes it.
  void SetBackgroundChoice(COLORREF colour);
  void UseAutomaticBackground();
  int IsAutomaticBackground() const { return m_automaticColour; }
  // Menu 798 at the point (the list's client coordinates), as the pane
  // offers it.
  void OpenMenu(int row, const wxPoint& at);
  // The cached "EnableTooltips" setting, read again.
  void ApplyTooltipSetting();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Shows the menu and returns the chosen id (wxID_NONE: dismissed).
  virtual int TrackMenu(wxMenu& menu, const wxPoint& at);
  // The colour picker; false when cancelled.
  virtual bool ChooseColour(COLORREF* colour);

 private:
  void OnFriendEvent();
  void SyncRows();
  CFoundPlayer* SelectedPlayer();
  void Post(const CFriendsMessage& message);
  void RunClickAction(const char* setting, int fallback, int row);
  void SaveSortSettings();
  static int DrawCell(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect, int selected,
                      void* context, int align);

  CFriendsListFrameWnd* m_owner;
  CFriendsRowModel m_model;
  int m_initialised = 0;
  int m_automaticColour = 1;
  int m_selectedRow = -1;
};

class CFriendsListFrameWnd : public wxFrame, public CWndBase {
 public:
  CFriendsListFrameWnd();
  ~CFriendsListFrameWnd() override;
  // The "Friends" window, 200 x 400, with its pane registered as listener.
  bool Create();
  void SetRestoreMinimized(int flag) { m_restoreMinimized = flag; }
  CFriendsListView* GetView() const { return m_view; }
  // 0 shows (and brings to the front), 1 hides; both store "Visible".
  void SetHidden(int hidden);
  int IsHidden() const { return m_hidden; }
  void OnPlayerFound();
  // minimized 1: the window was just minimised by the user.
  void MinimizeOrHide(int minimized = 0);
  // Always on top: toggled, applied and stored.
  void ToggleAlwaysOnTop();
  void SaveWindowState();
  // The friends window is shown again (Friends Window, tray, restore): its
  // pane listens again and shows what the engine knows now.
  void Reactivate();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnClose(wxCloseEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void RestorePlacement();
  void SavePlacement();

  CFriendsListView* m_view = nullptr;
  std::unique_ptr<wxTaskBarIcon> m_tray;
  // Cleared by the main frame before it creates the window; set, a window
  // closed minimised comes back minimised.
  int m_restoreMinimized = 1;
  int m_hidden = 0;
  int m_autoHideArmed = 0;
};

class CModifyPlayerWatch : public wxDialog, public CWndBase {
 public:
  // name: the player's raw name (null for none); gameType 0 = any game.
  CModifyPlayerWatch(const char* name, int gameType);
  ~CModifyPlayerWatch() override;
  bool Create(wxWindow* parent);
  // Where the opener keeps the dialog; cleared when it closes.
  void SetOwnerPointer(CModifyPlayerWatch** owner) { m_ownerPointer = owner; }

  // Finish: 1 added (the dialog closes), 0 the list is full (it says so
  // and stays open).
  int Finish();
  void SelectGame(int gameType);
  void ApplyMaskCommand(UINT command);
  const CWatchMask& Mask() const { return m_mask; }
  int GetGameType() const { return m_gameType; }
  CEditPlayerName* GetEditor() const { return m_editor; }
  CColorComboEx* GetColorCombo() const { return m_colors; }
  void Close();

 protected:
  // Shows the Search Mask menu and returns the chosen id (wxID_NONE).
  virtual int TrackMaskMenu(wxMenu& menu, const wxPoint& at);

 private:
  void BuildControls();
  void OnGameChanged(wxCommandEvent& event);
  void OnColorChanged(wxCommandEvent& event);
  void OnMaskButton(wxCommandEvent& event);
  void OnFinish(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);

  std::string m_name;
  int m_gameType;
  CWatchMask m_mask;
  CModifyPlayerWatch** m_ownerPointer = nullptr;
  wxChoice* m_games = nullptr;
  CColorComboEx* m_colors = nullptr;
  wxStaticText* m_colorLabel = nullptr;
  CEditPlayerName* m_editor = nullptr;
  wxButton* m_maskButton = nullptr;
};

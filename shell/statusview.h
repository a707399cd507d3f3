#pragma once
// The status pane: the thin strip above the server list with the current
// status text (its icon and colour), a progress bar and a short progress
// text at its right end.  The window only mirrors its CStatusModel
// (shell/statusmodel.h) and paints it through a buffer, so updates many
// times a second never flicker.
//
// Named CStatusPaneView: CStatusView is the window-free interface of
// core/neighbours/views.h that the job code calls (through g_pStatusView), and this
// class implements it.
//
// Thread rule: the four setters may be called from any thread.  Off the
// window thread they store under the model's lock and post a repaint to the
// pane's own handle; everything else runs on the window thread.
#include <atomic>
#include <string>

#include <wx/window.h>

#include "core/neighbours/views.h"
#include "platform/wx/window.h"
#include "shell/statusmodel.h"

class CStatusPaneView : public wxWindow, public CWndBase, public CStatusView {
 public:
  // The expiry timer of the entries.
  static constexpr UINT_PTR kExpiryTimer = 1;

  explicit CStatusPaneView(CStatusModel::MillisecondClock clock = {});
  ~CStatusPaneView() override;

  // Makes the window and starts the expiry timer.
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // For a host view (CThinView::CreateView and the like).
  static wxWindow* CreateInHost(wxWindow* parent);

  // CStatusView
  HWND GetHwnd() override { return GetSafeHwnd(); }
  void SetEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId, const void* owner) override;
  void SetProgressText(const char* text, int seconds = 0, int kind = 0, COLORREF colour = 0) override;
  void ShowProgress(BOOL visible, int total, const char* text) override;
  void SetProgressPos(int position, const char* text) override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CStatusModel& Model() { return m_model; }
  // One line of what the pane shows, for the program's test dump:
  // "entry=<text>|progress=<text>|bar=<position>/<total>|visible=<0/1>".
  std::string DumpState() const;

 private:
  void Changed();
  // The program's test hook (shell/teststate.h); nothing unless it is on.
  void PublishState();
  void OnPaint(wxPaintEvent& event);
  void OnSysColorChange();
  void OnTimer();
  // The expiry tick runs only while the model has expiry work, so an idle
  // pane never wakes the window thread.
  void ArmExpiryTimer();

  CStatusModel m_model;
  COLORREF m_leftColour = 0;
  COLORREF m_rightColour = 0;
  std::string m_publishedEntry;
  bool m_expiryArmed = false;  // window thread
  std::atomic<bool> m_repaintPosted{false};  // set by workers, cleared by the window thread
};

// The icon file "Graphics\Icons\Application\<id>.ico" of the install folder
// at 16 x 16; null when it is missing or cannot be read.
HICON status_LoadApplicationIcon(const std::string& installFolder, int iconId);

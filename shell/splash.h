#pragma once
// The splash window: the start-up splash, which reports to its owner (the
// tree view) after 3 s with WM_SV_DIALOGDONE (1, 0) every half second until
// the owner destroys it, and the About splash, shown modally, which closes
// on a click.  Placement and click rules are shell/smallwindows.h; the
// picture is compiled in (shell/splashpicture.h) and decoded through the
// imaging interface.
//
// Threads: window thread only.
#include <wx/dialog.h>

#include "platform/wx/imaging.h"
#include "platform/wx/window.h"
#include "shell/smallwindows.h"

class wxPaintEvent;
class wxMouseEvent;

constexpr int DIALOG_KIND_SPLASH = 1;

class CSplash : public wxDialog, public CWndBase {
 public:
  // owner: who hears the start-up splash's report (0 for About).
  explicit CSplash(HWND owner);
  ~CSplash() override;

  // Before Create.
  void SetAboutMode(int about) { m_about = about; }
  int IsAboutMode() const { return m_about; }
  // Makes the window, topmost, placed on mainWindow (null: none), loads the
  // picture and, in splash mode, starts the report timer.
  bool Create(wxWindow* parent, wxWindow* mainWindow);
  // The picture (null when it could not be loaded).
  HIMAGE Picture() const { return m_picture; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The splash has the desktop as parent; it never keeps the program alive.
  bool ShouldPreventAppExit() const override { return false; }

 private:
  void Place();
  void OnPaint(wxPaintEvent& event);
  void OnButtonDown(wxMouseEvent& event);
  void OnButtonUp(wxMouseEvent& event);

  HWND m_owner;
  int m_about = 0;
  CSplashClicks m_clicks{0};
  HIMAGE m_picture = nullptr;
  wxWindow* m_mainWindow = nullptr;
  bool m_placing = false;
};

// The About command: the splash in about mode, modal over the main window
// (null: none), until a click closes it; the modal result (1 after a click).
int splash_ShowAbout(wxWindow* mainWindow);

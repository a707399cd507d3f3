#pragma once
// A view that hosts one child window, and the splitter of the program's
// tool windows.
//
// CWndView keeps its hosted window the size of its client area (not while
// the top-level window is minimised), hands it every message from WM_USER
// to 0x7FFF addressed to the view, and leaves its own background unerased:
// the hosted window covers it.
//
// CSplitterWndXtEx is a static splitter of one row and two columns with
// the toolkit's own bar (wxGTK draws its sash at the theme's width, so the
// 4-pixel bars of the main window's splitters are not forced here).
#include <wx/splitter.h>
#include <wx/window.h>

#include "platform/wx/window.h"

class CWndView : public wxWindow, public CWndBase {
 public:
  CWndView() = default;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // Stores the window, shows it at the view's size and redraws.
  void SetHostedWindow(wxWindow* hosted);
  wxWindow* GetHostedWindow() const { return m_hosted; }

 private:
  void OnSize(wxSizeEvent& event);

  wxWindow* m_hosted = nullptr;
};

class CSplitterWndXtEx : public wxSplitterWindow {
 public:
  CSplitterWndXtEx() = default;
  bool Create(wxWindow* parent, wxWindowID id);
  // The two columns, the left one leftWidth pixels wide; neither column
  // can be dragged narrower than the smaller of the two widths.
  void SplitColumns(wxWindow* left, wxWindow* right, int leftWidth, int rightMinimum);
};

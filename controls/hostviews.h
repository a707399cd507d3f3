#pragma once
// Views that only host other windows.
//
// CTabViewXtEx puts views on the tabs of a notebook (control id 100) and
// tells a view when its tab becomes (WM_SV_TABACTIVATE) or stops being
// (WM_SV_TABDEACTIVATE) the selected one; both are posted with 0, 0.  The
// notebook has no hidden tabs of its own: a hidden tab is taken off the
// strip and put back at its place among the shown ones.  A folded header
// leaves a 4-pixel strip.
//
// CThinView hosts one view frame with its view inside a one-pixel border.
// CEmptyView shows nothing.
#include <map>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "controls/tabviewmodel.h"
#include "controls/viewfactory.h"
#include "platform/icon.h"
#include "platform/wx/window.h"

class wxAuiNotebook;
class wxAuiNotebookEvent;

// A frame that holds one view (id AFX_IDW_PANE_FIRST) filling it.
class CViewFrame : public wxWindow, public CWndBase {
 public:
  CViewFrame(wxWindow* parent, const wxPoint& pos, const wxSize& size, bool visible);
  void SetView(wxWindow* view);
  // The first pane below the frame, null when none.
  wxWindow* GetView() const;

 private:
  void OnSize(wxSizeEvent& event);
};

// The tab icons by image id.
class CTabImageManager {
 public:
  // The manager owns the icon; an earlier icon of the id is destroyed.
  void SetIcon(int imageId, HICON icon);
  wxBitmap GetBitmap(int imageId) const;
  ~CTabImageManager();

 private:
  std::map<int, HICON> m_icons;
};

class CTabViewXtEx : public wxWindow, public CWndBase {
 public:
  enum { kTabControlId = 100 };
  CTabViewXtEx();
  ~CTabViewXtEx() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // The new view, null when it could not be made.
  wxWindow* AddView(const ViewFactory& factory, const char* caption, int imageId, BOOL sendInitialUpdate);
  // The view on the selected tab, null when none.
  wxWindow* GetActiveView() const;
  // Selects the tab of the view; nothing when no tab holds it.
  void SetActiveView(wxWindow* view);
  // 1 hides the view's tab, anything else shows it.
  void HideViewTab(wxWindow* view, BOOL hide);
  void ShowTabHeader(BOOL show);
  // 0 top, 2 bottom.
  void SetTabPosition(int position);
  void SetTabColor(int style) { m_tabColor = style; }
  void SetTabAppearance(int style) { m_tabAppearance = style; }
  void SetTabLayout(int style) { m_tabLayout = style; }
  int GetTabColor() const { return m_tabColor; }
  int GetTabAppearance() const { return m_tabAppearance; }
  int GetTabLayout() const { return m_tabLayout; }
  int GetTabPosition() const { return m_tabPosition; }
  // Before AddView: 1 puts the views on the tabs directly, 0 (default) in
  // frames of their own.
  void SetViewsDirect(BOOL direct) { m_viewsDirect = direct; }
  CTabImageManager& GetImageManager() { return m_images; }
  wxAuiNotebook* GetTabControl() const { return m_tabs; }
  const CTabViewModel& Model() const { return m_model; }
  // The height of the tab strip as laid out now.
  int GetStripHeight() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Page {
    wxWindow* page = nullptr;  // what sits on the tab: the frame or the view
    wxWindow* view = nullptr;
  };
  int IndexOfView(const wxWindow* view) const;
  int IndexOfPage(const wxWindow* page) const;
  wxWindow* ViewAtSelection() const;
  void OnPageChanged(wxAuiNotebookEvent& event);
  void OnSize(wxSizeEvent& event);
  void ApplyStripHeight();

  wxAuiNotebook* m_tabs = nullptr;
  CTabViewModel m_model;
  std::vector<Page> m_pages;
  CTabImageManager m_images;
  BOOL m_viewsDirect = FALSE;
  bool m_adding = false;
  int m_naturalStripHeight = 0;
  int m_tabColor = 0;
  int m_tabAppearance = 3;
  int m_tabLayout = 0;
  int m_tabPosition = 0;
};

class CThinView : public wxWindow, public CWndBase {
 public:
  CThinView();
  ~CThinView() override;
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // The view, made in a frame of its own; null when it could not be made.
  wxWindow* CreateView(const ViewFactory& factory);
  void SetInitialUpdate(BOOL flag) { m_sendInitialUpdate = flag; }
  CViewFrame* GetHostedFrame() const { return m_frame; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The view's own command routing; TRUE when handled.
  virtual BOOL OnCmdMsg(WPARAM wParam, LPARAM lParam);

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);

  CViewFrame* m_frame = nullptr;
  BOOL m_sendInitialUpdate = TRUE;
  std::vector<CViewFrame*> m_frames;
};

class CEmptyView : public wxWindow, public CWndBase {
 public:
  CEmptyView() = default;
  CEmptyView(wxWindow* parent, wxWindowID id);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
};

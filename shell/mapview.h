#pragma once
// CMapView: the mapshot pane.  It shows a picture of the map that the
// selected server runs, hosted by a caption view whose caption carries the
// picture's title (the main frame's "Mapshot" pane; a server window can
// host one too).  A map with several pictures rotates through them on
// timer 1; the credit icon in the bottom right corner blinks on timer 5
// and opens the picture's credit link (http and https only) in the
// browser.  The rules live in CMapViewModel (shell/mapviewmodel.h).
//
// Threads: ShowServer may be called on any thread; off the window thread it
// only posts the record to the pane (WM_SV_MAPSERVER).  Everything else runs
// on the window thread.  Pictures are extracted on workers
// (mapshot_RequestImage), which post WM_SV_MAPSHOTREADY.
#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/window.h>

#include "platform/wx/window.h"
#include "shell/mapviewmodel.h"

struct CServerRecord;
class CCaptionView;
class wxMenu;

// Commands of the context menu ("MapshotContext").
constexpr UINT ID_MAPSHOT_SHARPEN = 33291;
constexpr UINT ID_MAPSHOT_STRETCH = 33293;
constexpr UINT ID_MAPSHOT_MAINTAIN_ASPECT = 33295;
constexpr UINT ID_MAPSHOT_ORIGINAL_SIZE = 33297;
constexpr UINT ID_MAPSHOT_SETTINGS = 33358;
constexpr UINT_PTR MAPVIEW_ROTATION_TIMER = 1;
constexpr UINT_PTR MAPVIEW_BLINK_TIMER = 5;
constexpr int MAPVIEW_CREDIT_ICON_SIZE = 24;
// The page of the options dialog that "Settings" opens.
constexpr int MAPVIEW_SETTINGS_PAGE = 9;

// The link of the credit icon while no pack picture is shown: a setting
// ("Settings\Mapshots" "CreditLink"), empty by default (no icon then).
std::string mapview_DefaultCreditLink();

class CMapView : public wxWindow, public CWndBase {
 public:
  // The parent is the hosting caption view (or any window).
  explicit CMapView(wxWindow* parent);
  ~CMapView() override;

  // Any thread; null: no server.
  void ShowServer(CServerRecord* server);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitialUpdate();
  // The blink timer, due just past the next whole second.
  void ArmBlinkTimer();
  void OnMapCommand(UINT command);

  const CMapViewModel& Model() const { return m_model; }
  const RECT& CreditRect() const { return m_creditRect; }
  const std::string& ShownCreditLink() const { return m_creditLink; }

 private:
  void ShowServerNow(CServerRecord* server);
  void Apply(const CMapViewActions& actions);
  void ShowPicture();
  void SetCaption(const std::string& text);
  CMapshotImage* DefaultPicture();
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMenu(wxCommandEvent& event);
  bool OverCredit(const wxPoint& point) const;
  std::unique_ptr<wxMenu> MakeContextMenu() const;

  CMapViewModel m_model;
  std::string m_creditLink;
  RECT m_creditRect;
  wxBitmap m_creditIcon;
  wxCursor m_handCursor;
  bool m_handShown = false;
  std::unique_ptr<CMapshotImage> m_defaultPicture;  // not a pack's: no file of ours to delete
};

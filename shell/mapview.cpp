/*
 * Shows the map pictures of one game server, changes them on a timer and blinks an icon that opens
 * a credit link. The model decides what should happen and hands back a set of actions, which the
 * window turns into caption texts, timers and repaints. A server given on another thread is posted
 * to the window first, so the model is told of it on the window thread. Painting also records the
 * link and rectangle that the mouse handlers test. The context menu changes shared drawing
 * settings, which the next paint reads.
 */
#include "shell/mapview.h"

#include <chrono>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "controls/caption.h"
#include "controls/viewfactory.h"
#include "core/mapshots.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/syscolors.h"
#include "platform/wx/resources.h"
#include "platform/wx/wxstring.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/frameglobals.h"
#include "shell/imagecache.h"
#include "shell/netstartup.h"

namespace {

constexpr int IDC_LINK_HAND = 593;
// The tick is shorter than the intervals it measures: a picture interval of 5 seconds spans about
// 50 ticks.
constexpr UINT kTimerPeriodMs = 100;
constexpr const char* kMapshotGroup = "Settings\\Mapshots";

// The credit icon: our own drawing, a blue disc with a white "i".
wxBitmap MakeCreditIcon() {
  const int size = MAPVIEW_CREDIT_ICON_SIZE;
  wxImage image(size, size);
  image.InitAlpha();
  const double centre = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre, dy = y - centre;
      const bool inside = dx * dx + dy * dy <= (size / 2.0 - 1) * (size / 2.0 - 1);
      const bool dot = dx * dx + (y - 6.5) * (y - 6.5) <= 4.0;
      // Columns 10 to 13 centre on 11.5, which equals the disc's centre only for a size of 24: (24
      // - 1) / 2. Another icon size needs new numbers here and for the dot.
      const bool stem = x >= 10 && x <= 13 && y >= 10 && y <= 18;
      const bool white = inside && (dot || stem);
      image.SetRGB(x, y, white ? 255 : 30, white ? 255 : 90, white ? 255 : 200);
      image.SetAlpha(x, y, inside ? 255 : 0);
    }
  return wxBitmap(image);
}

// The server must not be null. Its map and modification are read under the name lock, while the
// game type is an atomic and needs no lock.
CMapServerInfo InfoOf(CServerRecord* server) {
  CMapServerInfo info;
  info.game = static_cast<DWORD>(server->gameType.load());
  srv_LockName(server);
  info.map = server->map;
  info.modification = server->modification;
  srv_UnlockName(server);
  return info;
}

// Can be null, so callers test the result before they use it.
CSettingsFramework* Settings() { return g_pSettingsFramework; }

}  // namespace

std::string mapview_DefaultCreditLink() {
  std::string link;
  if (CSettingsFramework* settings = Settings()) settings->GetString(kMapshotGroup, "CreditLink", &link, "", 0);
  return link;
}

// The picture is fitted to the client area and the icon sits at its lower right corner, so a
// resize must repaint the whole window, not just the uncovered strip.
CMapView::CMapView(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE) {
  AttachWindow(this);
  SetName("MapView");
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  img_SetBackgroundColour(GetSysColor(COLOR_BTNSHADOW));
  Bind(wxEVT_PAINT, &CMapView::OnPaint, this);
  Bind(wxEVT_MOTION, &CMapView::OnMouseMove, this);
  Bind(wxEVT_LEFT_DOWN, &CMapView::OnLeftDown, this);
  Bind(wxEVT_RIGHT_UP, &CMapView::OnRightUp, this);
  Bind(wxEVT_MENU, &CMapView::OnMenu, this);
}

CMapView::~CMapView() {
  m_model.StoreIndex();
  KillTimer(MAPVIEW_ROTATION_TIMER);
  KillTimer(MAPVIEW_BLINK_TIMER);
}

void CMapView::ShowServer(CServerRecord* server) {
  if (!wnd_IsWindowThread()) {
    // Records live until the end of the run, so the pointer stays good.
    PostMessage(GetSafeHwnd(), WM_SV_MAPSERVER, 0, reinterpret_cast<LPARAM>(server));
    return;
  }
  ShowServerNow(server);
}

void CMapView::ShowServerNow(CServerRecord* server) {
  if (!server) {
    Apply(m_model.ShowServer(nullptr));
    return;
  }
  // The model gets a pointer to this local, which is good only during the call.
  const CMapServerInfo info = InfoOf(server);
  Apply(m_model.ShowServer(&info));
}

// The order matters. Stopping before starting leaves the rotation timer running when both are
// asked for, and showing the picture last lets its caption replace the title text set first.
void CMapView::Apply(const CMapViewActions& actions) {
  if (actions.setCaption) SetCaption(m_model.TitleText());
  if (actions.stopRotation) KillTimer(MAPVIEW_ROTATION_TIMER);
  if (actions.startRotation) SetTimer(MAPVIEW_ROTATION_TIMER, kTimerPeriodMs);
  if (actions.repaint) Refresh(false);
  if (actions.showPicture) ShowPicture();
}

void CMapView::SetCaption(const std::string& text) {
  if (auto* caption = dynamic_cast<CCaptionView*>(GetParent())) caption->SetCaptionText(text.c_str(), nullptr);
}

void CMapView::ShowPicture() {
  SetCaption(m_model.CaptionText());
  if (CMapshotRecord* record = m_model.Record()) {
    // When the request returns true, the repaint is left to WM_SV_MAPSHOTREADY. With no record, or
    // a false result, the window repaints at once.
    if (mapshot_RequestImage(record, m_model.PictureIndex(), GetSafeHwnd())) return;
  }
  Refresh(false);
}

// The view owns the picture and keeps it between paints. It is rebuilt when the path of the
// default image changes, which ends the life of the pointer returned earlier.
CMapshotImage* CMapView::DefaultPicture() {
  if (!m_defaultPicture || m_defaultPicture->extractedFile != g_defaultMapshotImage) {
    m_defaultPicture = std::make_unique<CMapshotImage>();
    m_defaultPicture->extractedFile = g_defaultMapshotImage;
  }
  return m_defaultPicture.get();
}

void CMapView::OnInitialUpdate() {
  m_handCursor = res_LoadCursor(IDC_LINK_HAND);
  if (!m_handCursor.IsOk()) m_handCursor = wxCursor(wxCURSOR_HAND);
  m_creditIcon = MakeCreditIcon();
  ShowPicture();
  ArmBlinkTimer();
}

// The delay is worked out anew from the wall clock, so the timer is armed again after each blink
// tick instead of running at a fixed period.
void CMapView::ArmBlinkTimer() {
  const int64_t wallClockMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  SetTimer(MAPVIEW_BLINK_TIMER, mapview_BlinkDelayMs(wallClockMs));
}

LRESULT CMapView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SV_MAPSERVER:
      ShowServerNow(reinterpret_cast<CServerRecord*>(lParam));
      return 0;
    case WM_SV_MAPSHOTREADY:
      Refresh(false);
      return 0;
    case WM_INITIALUPDATE:
      OnInitialUpdate();
      return 0;
    case WM_COMMAND:
      OnMapCommand(LOWORD(wParam));
      return 0;
    case WM_SYSCOLORCHANGE:
      // The image code holds this colour as a value set in the constructor, so a change of the
      // system colours has to be passed on.
      img_SetBackgroundColour(GetSysColor(COLOR_BTNSHADOW));
      Refresh(false);
      return 0;
    case WM_TIMER:
      if (wParam == MAPVIEW_ROTATION_TIMER) {
        bool stop = false;
        // The interval is loaded at each tick, so the model gets the current setting without a
        // restart of the timer.
        if (m_model.Rotate(g_changeImageEverySeconds.load(), &stop)) ShowPicture();
        if (stop) KillTimer(MAPVIEW_ROTATION_TIMER);
      } else if (wParam == MAPVIEW_BLINK_TIMER) {
        if (m_model.Blink()) {
          Refresh(false);
          Update();
        }
        ArmBlinkTimer();
      }
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CMapView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  CMapshotImage* picture = m_model.Record() ? m_model.CurrentPicture() : DefaultPicture();
  m_creditLink = m_model.CreditLink(mapview_DefaultCreditLink());
  if (!img_DrawImage(picture, &dc, size.x, size.y, g_resizeMethod.load(), g_sharpenImage.load())) {
    // Nothing drawable: at least the background.
    const COLORREF background = img_GetBackgroundColour();
    dc.SetBackground(wxBrush(wxColour(GetRValue(background), GetGValue(background), GetBValue(background))));
    dc.Clear();
  }
  // Emptied before the early return: an empty rectangle contains no point, so the link can't be
  // clicked while the icon is not drawn.
  m_creditRect = RECT{};
  if (m_creditLink.empty() || !m_model.CreditVisible() || !m_creditIcon.IsOk()) return;
  // The top is 26 pixels above the lower edge: in a client area 150 high the icon starts at y =
  // 124.
  m_creditRect = RECT{size.x - MAPVIEW_CREDIT_ICON_SIZE, size.y - 26, size.x, size.y - 26 + MAPVIEW_CREDIT_ICON_SIZE};
  dc.DrawBitmap(m_creditIcon, m_creditRect.left, m_creditRect.top, true);
}

bool CMapView::OverCredit(const wxPoint& point) const {
  return !m_creditLink.empty() && PtInRect(m_creditRect, POINT{point.x, point.y});
}

void CMapView::OnMouseMove(wxMouseEvent& event) {
  const bool over = OverCredit(event.GetPosition());
  // The cursor and tooltip change only when the pointer crosses the icon's edge, not on every
  // move.
  if (over == m_handShown) return;
  m_handShown = over;
  SetCursor(over ? m_handCursor : wxNullCursor);
  if (over) {
    SetToolTip(wx_FromBytes(m_creditLink));
  } else {
    UnsetToolTip();
  }
}

void CMapView::OnLeftDown(wxMouseEvent& event) {
  if (!OverCredit(event.GetPosition())) return;
  const std::string url = mapview_LinkToOpen(m_creditLink);
  if (!url.empty()) wxLaunchDefaultBrowser(wx_FromBytes(url));
}

std::unique_ptr<wxMenu> CMapView::MakeContextMenu() const {
  auto menu = std::make_unique<wxMenu>();
  menu->AppendCheckItem(frame_CommandToWxId(ID_MAPSHOT_SHARPEN), "&Sharpen")->Check(g_sharpenImage.load() == 1);
  auto* resize = new wxMenu;
  const int method = g_resizeMethod.load();
  resize->AppendCheckItem(frame_CommandToWxId(ID_MAPSHOT_MAINTAIN_ASPECT), "Maintain Aspect Ratio")->Check(method == 0);
  resize->AppendCheckItem(frame_CommandToWxId(ID_MAPSHOT_ORIGINAL_SIZE), "Original Size")->Check(method == 1);
  resize->AppendCheckItem(frame_CommandToWxId(ID_MAPSHOT_STRETCH), "Stretch")->Check(method == 2);
  // The parent menu takes ownership of the submenu here, which is why it was made with a plain
  // new.
  menu->AppendSubMenu(resize, "Resize");
  menu->AppendSeparator();
  menu->Append(frame_CommandToWxId(ID_MAPSHOT_SETTINGS), "Settings");
  return menu;
}

void CMapView::OnRightUp(wxMouseEvent& event) {
  std::unique_ptr<wxMenu> menu = MakeContextMenu();
  // The call returns once the menu is closed, so the local pointer keeps the menu alive long
  // enough.
  PopupMenu(menu.get(), event.GetPosition());
}

void CMapView::OnMenu(wxCommandEvent& event) { OnMapCommand(frame_WxIdToCommand(event.GetId())); }

// Reached from the popup menu and from WM_COMMAND. Drawing choices take effect even without a
// settings object, but are then not stored. Commands that change no drawing return early and skip
// the repaint at the end.
void CMapView::OnMapCommand(UINT command) {
  switch (command) {
    case ID_MAPSHOT_SHARPEN:
      g_sharpenImage.store(g_sharpenImage.load() == 1 ? 0 : 1);
      if (CSettingsFramework* settings = Settings()) settings->SetBool(kMapshotGroup, "SharpenImage", g_sharpenImage.load());
      break;
    case ID_MAPSHOT_MAINTAIN_ASPECT:
    case ID_MAPSHOT_ORIGINAL_SIZE:
    case ID_MAPSHOT_STRETCH:
      // The same numbers are tested for the check marks in MakeContextMenu and stored in the
      // settings, so they must stay in step: 0 keeps the aspect ratio, 1 is the original size, 2
      // stretches.
      g_resizeMethod.store(command == ID_MAPSHOT_MAINTAIN_ASPECT ? 0 : command == ID_MAPSHOT_ORIGINAL_SIZE ? 1 : 2);
      if (CSettingsFramework* settings = Settings()) settings->SetInt(kMapshotGroup, "ResizeMethod", g_resizeMethod.load());
      break;
    case ID_MAPSHOT_SETTINGS:
      if (CMainFrame* frame = g_pMainFrame.load())
        PostMessage(frame->GetHwnd(), WM_SV_SHOWSETTINGS, MAPVIEW_SETTINGS_PAGE, 0);
      return;
    default:
      return;
  }
  Refresh(false);
}

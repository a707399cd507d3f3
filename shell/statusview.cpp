/*
 * Puts the status model on screen and keeps its toolkit work on the window thread. Each setter
 * stores into the model and then calls Changed, which on a worker only posts a message to the
 * pane, and on the window thread loads icons, asks for a repaint and arms the expiry timer. The
 * timer drops entries that are due and stops itself when nothing is left to do. Shutdown, flagged
 * by g_lanShutdown, keeps the timer from being armed and ends a running one.
 */
#include "shell/statusview.h"

#include <cstdio>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/log.h>

#include "controls/viewfactory.h"
#include "platform/paths.h"
#include "platform/wx/wxcanvas.h"
#include "platform/wx/wxstring.h"
#include "query/stopflags.h"
#include "shell/app.h"
#include "shell/teststate.h"

namespace {

// Posted to the pane itself when a worker changed the model: the repaint
// (and the icon load it may need) must happen on the window thread.
constexpr UINT kStatusRepaint = WM_APP + 0x115;

}  // namespace

HICON status_LoadApplicationIcon(const std::string& installFolder, int iconId) {
  if (iconId == 0 || installFolder.empty()) return nullptr;
  // The longest result is 27 characters of folders, 10 digits and 4 of extension, 41 in all, so 64
  // bytes hold it.
  char relative[64];
  std::snprintf(relative, sizeof relative, "Graphics\\Icons\\Application\\%u.ico", static_cast<unsigned>(iconId));
  const std::string path = path_ToNative(path_Join(installFolder, relative));
  if (!path_Exists(path)) return nullptr;
  // The handlers are registered only when the ICO one is missing, so later loads skip this.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxInitAllImageHandlers();
  wxLogNull quiet;  // a broken file simply gives no icon
  wxImage image;
  if (!image.LoadFile(wx_FromBytes(path)) || !image.IsOk()) return nullptr;
  // The model draws icons at 16 x 16, so other sizes are scaled once here.
  if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
  return wx_IconFromBitmap(wxBitmap(image));
}

CStatusPaneView::CStatusPaneView(CStatusModel::MillisecondClock clock) : m_model(std::move(clock)) {
  status_GradientColours(&m_leftColour, &m_rightColour);
  // g_appFolder is read at each load, not captured, so a folder set after construction is still
  // used.
  m_model.SetIconLoader([](int iconId) { return status_LoadApplicationIcon(g_appFolder, iconId); });
}

CStatusPaneView::~CStatusPaneView() {
  CStatusView* self = this;
  // Clears the global only if it still points to this pane; a pane registered since then is kept.
  g_pStatusView.compare_exchange_strong(self, nullptr);
}

bool CStatusPaneView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  // The whole pane is painted every time; no background erase in between.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "StatusView")) return false;
  AttachWindow(this);
  Bind(wxEVT_PAINT, &CStatusPaneView::OnPaint, this);
  // Entries may have been stored before the window existed, and they need their timer now.
  ArmExpiryTimer();
  return true;
}

wxWindow* CStatusPaneView::CreateInHost(wxWindow* parent) {
  auto* view = new CStatusPaneView;
  if (!view->Create(parent)) {
    delete view;
    return nullptr;
  }
  return view;
}

void CStatusPaneView::Changed() {
  if (!wnd_IsWindowThread()) {
    // One repaint request in flight is enough: it paints the latest state.
    if (!m_repaintPosted.exchange(true) && !PostMessage(GetSafeHwnd(), kStatusRepaint, 0, 0))
      m_repaintPosted.store(false);
    return;
  }
  m_model.ResolveIcons();
  if (GetHandle()) Refresh(false);
  ArmExpiryTimer();
  PublishState();
}

void CStatusPaneView::ArmExpiryTimer() {
  if (m_expiryArmed || g_lanShutdown.load() || !m_model.HasExpiryWork()) return;
  // A SetTimer that returns 0 leaves the flag false, so the next change tries again.
  m_expiryArmed = SetTimer(kExpiryTimer, STATUS_EXPIRY_TICK_MS) != 0;
}

void CStatusPaneView::PublishState() {
  if (!teststate_Enabled()) return;
  const CStatusSnapshot shot = m_model.Snapshot();
  const std::string entry = shot.hasEntry ? shot.text : std::string();
  // The log gets a line only when the shown text differs from the last one published, so progress
  // updates do not repeat it.
  if (entry != m_publishedEntry) {
    m_publishedEntry = entry;
    teststate_Append("status.log", entry);
    teststate_Write("servers", teststate_ServersText());
  }
  teststate_Write("status", DumpState() + "\n");
  teststate_Write("panes", teststate_PanesText());
}

void CStatusPaneView::SetEntry(const char* text, int seconds, int kind, COLORREF colour, int iconId,
                               const void* owner) {
  m_model.SetEntry(text, seconds, kind, colour, iconId, owner);
  Changed();
}

// The seconds, kind and colour are ignored; only the text reaches the model.
void CStatusPaneView::SetProgressText(const char* text, int, int, COLORREF) {
  m_model.SetProgressText(text);
  Changed();
}

void CStatusPaneView::ShowProgress(BOOL visible, int total, const char* text) {
  m_model.ShowProgress(visible, total, text);
  Changed();
}

void CStatusPaneView::SetProgressPos(int position, const char* text) {
  m_model.SetProgressPos(position, text);
  Changed();
}

void CStatusPaneView::OnTimer() {
  // The timer stops one tick after the last work is done. A 1 second entry set as the timer starts
  // goes at the fourth tick, about 1024 ms, and the fifth tick finds nothing and kills the timer.
  if (g_lanShutdown.load() || !m_model.HasExpiryWork()) {
    KillTimer(kExpiryTimer);
    m_expiryArmed = false;
    if (g_lanShutdown.load()) return;
  }
  if (!m_model.Expire()) return;
  Refresh(false);
  PublishState();
}

void CStatusPaneView::OnSysColorChange() {
  status_GradientColours(&m_leftColour, &m_rightColour);
  Refresh(false);
}

LRESULT CStatusPaneView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStatusRepaint:
      // Cleared before Changed reads the model, so a worker that writes during the update posts a
      // new request instead of losing its repaint.
      m_repaintPosted.store(false);
      Changed();
      return 0;
    case WM_TIMER:
      if (wParam == kExpiryTimer) OnTimer();
      return 0;
    case WM_INITIALUPDATE:
      ArmExpiryTimer();
      return 0;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange();
      return 0;
    default:
      return CWndBase::WindowProc(message, wParam, lParam);
  }
}

void CStatusPaneView::OnPaint(wxPaintEvent&) {
  // Drawn into a buffer the size of the pane and copied in one go.
  wxAutoBufferedPaintDC dc(this);
  // A paint can come before a worker's posted message is handled, so icons are loaded here too;
  // Paint itself only draws those already loaded.
  m_model.ResolveIcons();
  CWxCanvas canvas(dc);
  const wxSize size = GetClientSize();
  m_model.Paint(canvas, size.GetWidth(), size.GetHeight(), m_leftColour, m_rightColour);
}

std::string CStatusPaneView::DumpState() const {
  // One snapshot serves the whole line, so position and total belong together. An empty model
  // gives "entry=|progress=|bar=0/0|visible=0".
  const CStatusSnapshot shot = m_model.Snapshot();
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "|bar=%d/%d|visible=%d", shot.progress.position, shot.progress.total,
                shot.hasProgress && shot.progress.visible ? 1 : 0);
  return "entry=" + (shot.hasEntry ? shot.text : std::string()) + "|progress=" + shot.progress.text + numbers;
}

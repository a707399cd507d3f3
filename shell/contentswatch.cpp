// The server list's "Watch server..." command: the one watch dialog, for
// every selected server.
#include <vector>

#include <wx/toplevel.h>

#include "filters/wx/watchserver.h"
#include "platform/wx/wxcanvas.h"
#include "shell/app.h"
#include "shell/appicons.h"
#include "shell/contentsview.h"

namespace {

constexpr unsigned kChosenIconResource = 460;
constexpr unsigned kDisabledIconFile = 77;
constexpr unsigned kDeleteIconFile = 2;
constexpr unsigned kCaptionIconFile = 58;

// Takes over the icon and destroys it once the bitmap is made, so callers can pass a freshly
// loaded handle directly. A null icon gives an empty bitmap.
wxBitmap BitmapOf(HICON icon) {
  if (!icon) return wxBitmap();
  wxBitmap bitmap = wx_IconBitmap(icon);
  DestroyIcon(icon);
  return bitmap;
}

}  // namespace

void CContentsListView::OnWatchServer() {
  std::vector<CServerRecord*> servers;
  GetSelectedServers(&servers);
  if (servers.empty()) return;
  // Only one watch dialog exists at a time. A second request raises it and does not add the
  // servers selected now.
  if (m_watchDialog) {
    m_watchDialog->Raise();
    return;
  }
  auto* dialog = new CWatchServer(GetSafeHwnd());
  for (CServerRecord* server : servers) dialog->AddServer(server);
  dialog->SetTheme(g_currentTheme.load());
  dialog->SetImages(BitmapOf(app_LoadResourceIcon(kChosenIconResource, 16, 16)),
                    BitmapOf(app_LoadIconFile(kDisabledIconFile, 16, 16)),
                    BitmapOf(app_LoadIconFile(kDeleteIconFile, 16, 16)));
  dialog->SetIcon(app_LoadIconFile(kCaptionIconFile, 32, 32));
  if (!dialog->CreateAndShow(wxGetTopLevelParent(this))) {
    dialog->Destroy();
    return;
  }
  // Stored only after the dialog is up, so a failed attempt leaves the member null and the command
  // can be tried again.
  m_watchDialog = dialog;
}

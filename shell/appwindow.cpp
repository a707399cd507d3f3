/*
 * Forwards the toolkit-bound start-up services to the platform layer and holds the one command
 * window. Messages reaching that window are offered to cmd_OnCommandWindowMessage first, and the
 * base class sees only those it declines.
 */
#include "shell/appwindow.h"

#include "platform/wx/imaging.h"
#include "platform/wx/resources.h"
#include "platform/wx/window.h"
#include "shell/commandservice.h"

HICON g_appIcon = nullptr;
wxDataFormat g_serversClipboardFormat;

namespace {

constexpr int kAppIconId = 128;

class CCommandWindow : public CWndBase {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (cmd_OnCommandWindowMessage(message, wParam, lParam)) return 0;
    return CWndBase::WindowProc(message, wParam, lParam);
  }
};

CCommandWindow* g_commandWindow = nullptr;

}  // namespace

BOOL CWxAppServices::CreateMainFrame() { return app_CreateMainFrame(); }

void CWxAppServices::LoadAppIcon() { g_appIcon = res_LoadIcon(kAppIconId, 16, 16); }

void CWxAppServices::DestroyAppIcon() {
  DestroyIcon(g_appIcon);
  g_appIcon = nullptr;
}

void CWxAppServices::RegisterClipboardFormat(const char* name) { g_serversClipboardFormat.SetId(name); }

void CWxAppServices::StartImaging() { imlib_Startup(); }

void CWxAppServices::ShutdownImaging() { imlib_Shutdown(); }

void app_CreateCommandWindow() {
  if (g_commandWindow) return;
  g_commandWindow = new CCommandWindow;
  // Published only after the window exists, because the service posts to this handle.
  cmd_SetCommandWindow(g_commandWindow->GetSafeHwnd());
}

void app_DestroyCommandWindow() {
  // Withdrawn before the delete, so that no later post picks up the handle of a destroyed window.
  cmd_SetCommandWindow(0);
  delete g_commandWindow;
  g_commandWindow = nullptr;
}

// A plain top-level window that stands in for the main frame until the
// frame with its bars and panes exists: it bears the product name, closes on
// WM_SV_QUIT, comes to the front on WM_SV_ACTIVATEINSTANCE and, when it
// closes, raises the shutdown flags and stops the ping service as the frame
// does.
#include <wx/frame.h>

#include "core/messages.h"
#include "platform/wx/window.h"
#include "query/pingframework.h"
#include "shell/appwindow.h"
#include "shell/commandservice.h"
#include "shell/mainframe.h"

namespace {

class CPlaceholderFrame : public wxFrame, public CWndBase, public CMainFrame {
 public:
  CPlaceholderFrame() : wxFrame(nullptr, wxID_ANY, APP_PRODUCT_NAME, wxDefaultPosition, wxSize(800, 600)) {
    AttachWindow(this);
    Bind(wxEVT_CLOSE_WINDOW, &CPlaceholderFrame::OnClose, this);
    g_pMainFrame.store(this);
  }
  ~CPlaceholderFrame() override {
    CMainFrame* self = this;
    g_pMainFrame.compare_exchange_strong(self, nullptr);
  }

  HWND FindServerWindow(const char*) override { return 0; }
  HWND GetHwnd() override { return GetSafeHwnd(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SV_QUIT) {
      Close();
      return 0;
    }
    if (message == WM_SV_ACTIVATEINSTANCE) {
      if (IsIconized()) Iconize(false);
      Show(true);
      Raise();
      return 0;
    }
    return CWndBase::WindowProc(message, wParam, lParam);
  }

 private:
  void OnClose(wxCloseEvent&) {
    g_shutdown.store(1);
    g_lanShutdown.store(1);
    if (CPingFramework* ping = g_pPingFramework.load()) ping->RequestStop();
    CMainFrame* self = this;
    g_pMainFrame.compare_exchange_strong(self, nullptr);
    Destroy();
  }
};

}  // namespace

BOOL app_CreateMainFrame() {
  CPlaceholderFrame* frame = new CPlaceholderFrame;
  frame->Show(true);
  return TRUE;
}

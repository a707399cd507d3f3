// The Sorvenix program.  The single-instance check and the hand-over to a
// running instance come first, before the window toolkit starts, so that
// "Sorvenix quit" or a URL handed over needs no display; only then is the
// display looked for and wx started.
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "platform/wx/msgbox.h"
#include "platform/wx/window.h"
#include "shell/app.h"
#include "shell/appwindow.h"
#include "shell/serveradmin.h"
#include "shell/textoutput.h"
#include "shell/updates.h"

// Read only by LeakSanitizer in sanitizer builds: allocations the toolkit
// libraries keep for the life of the process are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libfontconfig\n"
         "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxkbcommon\nleak:libharfbuzz\n"
         "leak:libgio-2\nleak:libatk\nleak:libatspi\nleak:libdbus\nleak:libpixman\nleak:libfreetype\n"
         "leak:libwx_gtk3u_core\nleak:libwx_gtk3u_stc\nleak:libwx_baseu\nleak:libepoxy\nleak:libgdk_pixbuf\n";
}

namespace {

CSorvenixApp* g_pApp = nullptr;

class CSorvenixWxApp : public wxApp {
 public:
  // The base class's OnInit is not called: it would parse our command line
  // as wx options and refuse a URL or "-resetgui".
  bool OnInit() override {
    wnd_InitWindowLayer();
    msgbox_InstallWxHandler();
    textoutput_Install();
    serveradmin_Install();
    update_InstallDroppedHandler();
    app_CreateCommandWindow();
    if (g_pApp->InitInstance()) return true;
    // wx calls OnExit only after a successful OnInit.
    Shutdown();
    return false;
  }

  int OnExit() override {
    Shutdown();
    return wxApp::OnExit();
  }

 private:
  void Shutdown() {
    if (m_done) return;
    m_done = true;
    g_pApp->ExitInstance();
    app_DestroyCommandWindow();
  }

  bool m_done = false;
};

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CSorvenixWxApp);

int main(int argc, char** argv) {
  CWxAppServices services;
  CSorvenixApp app(&services);
  app.SetCommandLine(app_BuildCommandLine(argc, argv));
  if (!app.CheckSingleInstance() && !app.InstanceRefused()) {
    app.ExitInstance();  // handed over to the running instance
    return 0;
  }
  if (app.InstanceRefused() && !HasDisplay()) {
    app.InitInstance();  // says why, on stderr, and starts nothing
    app.ExitInstance();
    return 1;
  }
  // A refused start goes on into the toolkit only to show its message box:
  // InitInstance shows it and fails, and the program ends.
  if (!app.InstanceRefused() && !HasDisplay()) {
    app.ReleaseInstance();
    std::fputs("Sorvenix needs a graphical display; run it under Xvfb with: xvfb-run -a Sorvenix\n", stderr);
    return 1;
  }
  // Under Wayland the X11 backend (through XWayland) is used: the window
  // layer places and raises windows, which Wayland does not allow.
  const char* x11 = std::getenv("DISPLAY");
  if (std::getenv("WAYLAND_DISPLAY") && x11 && *x11) setenv("GDK_BACKEND", "x11", 1);
  g_pApp = &app;
  // Only the program name goes to the toolkit: our arguments are not its.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  const int result = wxEntry(toolkitArgc, toolkitArgv);
  g_pApp = nullptr;
  return result == 0 ? 0 : 1;
}

// Main of the GUI tests: starts wx without a main window and runs the tests
// on the window thread; tests pump events through tests/guisupport/gui.h.
// Without a display the executable runs itself again under "xvfb-run -a",
// so ctest can run it on a headless machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "platform/wx/window.h"
#include "tests/guisupport/gui.h"

// The toolkit and its libraries keep allocations for the life of the
// process; the leak checker would blame the tests for them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libfontconfig\n"
         "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxkbcommon\nleak:libharfbuzz\n"
         "leak:libgio-2\nleak:libatk\nleak:libatspi\nleak:libdbus\nleak:libpixman\nleak:libfreetype\n"
         "leak:libwx_gtk3u_core\nleak:libwx_gtk3u_stc\nleak:libwx_baseu\nleak:libepoxy\nleak:libgdk_pixbuf\n";
}

namespace {

class CTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

bool ListingOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return true;
  }
  return false;
}

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

// Only returns when xvfb-run cannot be started.
void RerunUnderXvfb(int argc, char** argv) {
  std::vector<char*> args;
  std::string xvfb = "xvfb-run";
  std::string automatic = "-a";
  args.push_back(xvfb.data());
  args.push_back(automatic.data());
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  setenv("SV_GUI_TEST_RERUN", "1", 1);
  execvp("xvfb-run", args.data());
}

// The program registers its URL handler in the desktop's data and
// configuration folders: the tests keep those in a folder of their own,
// never in the user's.  Empty when none could be made.
std::string UsePrivateDesktopFolders() {
  char folder[] = "/tmp/sv-gui-xdg-XXXXXX";
  if (!mkdtemp(folder)) return std::string();
  const std::string base = folder;
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  return base;
}

}  // namespace

bool gui_PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    gui_Flush();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void gui_Pump(int milliseconds) {
  gui_PumpUntil([] { return false; }, milliseconds);
}

void gui_Flush() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop) {
    while (loop->Pending()) loop->Dispatch();
  }
  if (wxTheApp) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  if (loop) {
    while (loop->Pending()) loop->Dispatch();
  }
}

int main(int argc, char** argv) {
  // Test discovery lists the tests at build time, where there may be no
  // display: listing needs no toolkit.  (Checked before gtest removes its
  // flags from argv.)
  const bool listing = ListingOnly(argc, argv);
  std::vector<char*> original(argv, argv + argc);  // gtest strips its flags from argv
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  if (!HasDisplay() && !std::getenv("SV_GUI_TEST_RERUN")) {
    RerunUnderXvfb(static_cast<int>(original.size()), original.data());
    std::fprintf(stderr, "no display and xvfb-run could not be started\n");
    return 1;
  }
  const std::string desktopFolders = UsePrivateDesktopFolders();
  wxApp::SetInstance(new CTestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx could not start (no display?)\n");
    return 1;
  }
  // A log message must never open a modal box that nobody closes.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxInitAllImageHandlers();
  wnd_InitWindowLayer();
  int result = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = RUN_ALL_TESTS();
    gui_Flush();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  if (!desktopFolders.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(desktopFolders, ignored);
  }
  return result;
}

// The small windows of the built program, from the outside: the start-up
// splash comes and goes by itself; a version page on loopback that names a
// newer version opens the new-version dialog, whose Yes starts the (stub)
// installer in the install folder with the page's URL as its only
// argument; About shows the splash again and a click closes it; a second
// instance's "quit" closes the program.
//
// The program tells where its splash windows are through its test hook
// (SV_TEST_STATE_DIR, "windows.log").  The program also broadcasts on the
// LAN, so the test runs only inside a private network namespace with
// nothing but loopback: ctest runs it as shell.splash_e2e_gui_test.private_netns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "shell/smallwindows.h"
#include "tests/query/loopback_server.h"
#include "tests/shell/e2e_fixtures.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

namespace {

using namespace programtest;
using namespace e2e;

std::string SettingsFixture(const std::string& versionHost) {
  // A stored connection speed: not a first run (the splash opens no wizard).
  std::string text = Setting("network", "ConnectionSpeed", "dword", "56000");
  text += Setting("misc", "ShowSplashscreen", "bool", "TRUE");
  text += Setting("pings", "PingServers", "bool", "FALSE");
  text += Setting("new versions", "VersionHost", "string", versionHost);
  return SettingsFile(text);
}

// "<kind> shown x y w h" of windows.log; false when not there (yet).
bool ShownAt(const std::string& log, const std::string& kind, wxRect* where) {
  for (const std::string& line : Lines(log)) {
    std::istringstream in(line);
    std::string name, verb;
    wxRect r;
    if (in >> name >> verb >> r.x >> r.y >> r.width >> r.height && name == kind && verb == "shown") {
      *where = r;
      return true;
    }
  }
  return false;
}

bool Logged(const std::string& log, const std::string& line) {
  for (const std::string& each : Lines(log))
    if (each == line) return true;
  return false;
}

// A visible window of the program with that title (xdotool takes any one
// condition unless told --all).
std::string FindWindow(pid_t pid, const char* name) {
  const auto ids = Lines(Output({kXdotool, "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                                 std::string("^") + name + "$"}));
  return ids.empty() ? std::string() : ids.front();
}

void ClickAt(int x, int y) {
  Output({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  gui_Pump(100);
  Output({kXdotool, "click", "1"});
}

TEST(SplashEndToEnd, SplashNewVersionAndAbout) {
  const char* netns = std::getenv("SV_SPLASH_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.splash_e2e_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

  // The version page: a newer version than the running one.  The installer
  // only receives the download's URL, so nothing needs to serve it.
  const std::string installerUrl = "http://127.0.0.1:9/sorvenix-4.93.run";
  const std::string body = "VERSION 0409030000\r\nTEXTVER 4.93\r\nRELDATE March 3\r\nDESCRIP Faster refreshes.\r\n"
                           "UPGRURL " + installerUrl + "\r\n--DONE--\r\n";
  loopback::Server server([&body](int fd, const std::string&) {
    loopback::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
  });

  TempDir root;
  Program program(root, SV_SORVENIX_BINARY);
  // The stub installer records its arguments, one a line.
  const std::string apps = program.Path("install/Applications");
  ASSERT_EQ(mkdir(apps.c_str(), 0755), 0);
  {
    std::ofstream stub(apps + "/Tollvane", std::ios::binary);
    stub << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
            "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
  }
  ASSERT_EQ(chmod((apps + "/Tollvane").c_str(), 0755), 0);
  program.WriteSettings(SettingsFixture(server.Url("")));
  program.StartMain();
  ASSERT_GT(program.Pid(), 0);

  // The start-up splash comes, then goes by itself.
  wxRect splash;
  ASSERT_TRUE(WaitFor([&] { return ShownAt(program.State("windows.log"), "splash", &splash); }, 30))
      << "no start-up splash; windows.log:\n" << program.State("windows.log");
  EXPECT_EQ(splash.width, SPLASH_WIDTH);
  EXPECT_EQ(splash.height, SPLASH_HEIGHT);
  ASSERT_TRUE(WaitFor([&] { return Logged(program.State("windows.log"), "splash gone"); }, 20))
      << "the splash stayed; windows.log:\n" << program.State("windows.log");

  // The automatic check found the newer version.
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = FindWindow(program.Pid(), "New Version Available")).empty(); }, 30))
      << "no new-version dialog; the page was asked " << server.Requests().size() << " times";
  // Tip 215 came with it and stays on top: move it out of the way.
  const std::string tip = FindWindow(program.Pid(), "Sorvenix Tips");
  if (!tip.empty()) Output({kXdotool, "windowmove", "--sync", tip, "0", "2000"});
  // Just mapped, the window may not have its size yet.
  wxRect area;
  ASSERT_TRUE(WaitFor([&] { return (area = WindowArea(dialog)).width == UPDATE_NEWVERSION_WIDTH; }, 10))
      << "the dialog is " << area.width << " wide";
  // The dialog is borderless: its client area is the window.
  const CNewVersionLayout layout = update_NewVersionLayout(area.width, area.height, 0);
  ClickAt(area.x + (layout.yes.left + layout.yes.right) / 2, area.y + (layout.yes.top + layout.yes.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return access((apps + "/args.txt").c_str(), F_OK) == 0; }, 15))
      << "Yes did not start the installer";
  EXPECT_EQ(ReadFile(apps + "/args.txt"), installerUrl + "\n");
  EXPECT_TRUE(WaitFor([&] { return FindWindow(program.Pid(), "New Version Available").empty(); }, 10))
      << "the dialog stayed after Yes";

  // About, from the Help menu, shows the splash until a click.
  const std::string main = FindWindow(program.Pid(), "Sorvenix");
  ASSERT_FALSE(main.empty());
  Output({kXdotool, "windowfocus", "--sync", main});
  gui_Pump(300);
  Output({kXdotool, "key", "--clearmodifiers", "alt+h"});
  gui_Pump(500);
  Output({kXdotool, "key", "--clearmodifiers", "a"});
  wxRect about;
  ASSERT_TRUE(WaitFor([&] { return ShownAt(program.State("windows.log"), "about", &about); }, 15))
      << "About showed no splash; windows.log:\n" << program.State("windows.log");
  gui_Pump(300);
  EXPECT_FALSE(Logged(program.State("windows.log"), "about gone"));
  ClickAt(about.x + about.width / 2, about.y + about.height / 2);
  EXPECT_TRUE(WaitFor([&] { return Logged(program.State("windows.log"), "about gone"); }, 10))
      << "a click did not close About";

  const pid_t second = program.Start({"quit"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(Program::WaitForChild(second, 15), 0);
  EXPECT_EQ(program.WaitForExit(20), 0) << "the program did not close on \"quit\"";
}

}  // namespace

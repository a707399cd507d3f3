// The built Sorvenix with a History.xml of its own: the History pane shows
// today's entries of the file together with the start-up entry the program
// records while it makes its panes, the calendar marks the days that have
// entries, and the pane, once its tab is chosen, is not blank.
//
// The program tells what the browser shows through its test hook
// (SV_TEST_STATE_DIR, the "history" file).  At start it broadcasts on the
// LAN, so the test runs only inside a private network namespace
// (shell.history_e2e_gui_test.private_netns) and skips itself elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filters/history.h"
#include "tests/shell/e2e_fixtures.h"
#include "tests/shell/history_days.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

namespace {

using namespace programtest;
using namespace e2e;

using historytest::OtherDay;
using historytest::ThisMonth;
using historytest::Today;

// The file as the store writes it: two entries of today (before now, so
// the start-up entry comes last), one of another day of this month.
std::string HistoryFixture(int otherDay) {
  CHistoryFramework store(nullptr);
  store.AddItem(ThisMonth(0, 0) + 60, HISTORY_SERVER_CONNECT, kOpenArena, "^1Red Arena", "127.0.0.1", 27960,
                nullptr);
  store.AddItem(ThisMonth(0, 0) + 120, HISTORY_FRIEND_LOGON, kOpenArena, "Blue", "127.0.0.1", 27961, "Bob");
  store.AddItem(ThisMonth(otherDay, 12), HISTORY_SERVER_DISCONNECT, kOpenArena, "Far", "127.0.0.1", 27962, nullptr);
  return history_FileText(&store, std::time(nullptr));
}

std::vector<std::string> Rows(const std::string& state) {
  std::vector<std::string> rows;
  for (const std::string& line : Lines(state))
    if (line.rfind("row ", 0) == 0) rows.push_back(line.substr(4, line.find('\t') - 4));
  return rows;
}

std::vector<int> BoldDays(const std::string& state) {
  std::vector<int> days;
  for (const std::string& line : Lines(state)) {
    if (line.rfind("bold", 0) != 0) continue;
    std::istringstream in(line.substr(4));
    for (int day; in >> day;) days.push_back(day);
  }
  return days;
}

bool Has(const std::vector<int>& days, int day) {
  for (int d : days)
    if (d == day) return true;
  return false;
}

// "name x y w h" of the state, false when absent.
bool Area(const std::string& state, const char* name, wxRect* area) {
  for (const std::string& line : Lines(state)) {
    std::istringstream in(line);
    std::string word;
    if (in >> word && word == name && in >> area->x >> area->y >> area->width >> area->height) return true;
  }
  return false;
}

void ClickAt(int x, int y) {
  Output({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  gui_Pump(100);
  Output({kXdotool, "click", "1"});
}

TEST(HistoryEndToEnd, PaneShowsTheFileAndTheStartupEntry) {
  const char* netns = std::getenv("SV_HISTORY_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.history_e2e_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

  const int otherDay = OtherDay();
  TempDir root;
  Program program(root, SV_SORVENIX_BINARY);
  std::string settings = Setting("network", "ConnectionSpeed", "dword", "56000");
  settings += Setting("misc", "ShowSplashscreen", "bool", "FALSE");
  settings += Setting("pings", "PingServers", "bool", "FALSE");
  program.WriteSettings(SettingsFile(settings));
  std::ofstream(program.Path("docs/Sorvenix/Configuration Files/History.xml"), std::ios::binary)
      << HistoryFixture(otherDay);
  program.StartMain();
  ASSERT_GT(program.Pid(), 0);

  // the file's entries of today, then the start-up entry of this run
  const std::vector<std::string> expected{"Connect", "Friend Playing", "Application Startup"};
  ASSERT_TRUE(WaitFor([&] { return Rows(program.State("history")) == expected; }, 40))
      << "history state:\n" << program.State("history");
  const std::string state = program.State("history");
  EXPECT_NE(state.find("Now playing on \"Red Arena\" running at 127.0.0.1:27960."), std::string::npos) << state;
  const std::vector<int> bold = BoldDays(state);
  EXPECT_TRUE(Has(bold, Today())) << state;
  EXPECT_TRUE(Has(bold, otherDay)) << state;
  EXPECT_EQ(bold.size(), 2u) << state;

  // The pane is a tab beside Region Filters: the tab strip's forward arrow
  // (at its right end) walks the tabs until the list has painted.
  wxRect tabs;
  ASSERT_TRUE(Area(state, "tabs", &tabs)) << state;
  for (int step = 0; step < 6 && !Area(program.State("history"), "painted", &tabs); ++step) {
    ClickAt(tabs.GetRight() - 10, tabs.GetBottom() - 14);
    gui_Pump(400);
  }
  wxRect list;
  ASSERT_TRUE(WaitFor([&] { return Area(program.State("history"), "painted", &list); }, 10))
      << "the History tab never showed; state:\n" << program.State("history");
  gui_Pump(300);
  EXPECT_GT(ColoursOnScreen(list), 3) << "the History pane is blank";
  if (getenv("HP_DEBUG")) gui_CaptureScreen(wxRect(0, 0, 1280, 1024)).SaveFile("/tmp/hp_shot.png", wxBITMAP_TYPE_PNG);

  const pid_t second = program.Start({"quit"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(Program::WaitForChild(second, 15), 0);
  EXPECT_EQ(program.WaitForExit(20), 0) << "the program did not close on \"quit\"";
  // the shut-down entry reached the file with the final write
  const std::string written = ReadFile(program.Path("docs/Sorvenix/Configuration Files/History.xml"));
  EXPECT_NE(written.find("<action>APPLICATION_SHUTDOWN</action>"), std::string::npos) << written;
}

}  // namespace

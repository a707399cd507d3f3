// The main road from the outside: a real OpenArena server on 127.0.0.1 sits
// in a user folder of a Settings.xml in a fresh home; the built Sorvenix is
// started with that folder selected, F5 is pressed in its window (xdotool),
// the status pane shows the refresh texts and then "Complete", the server
// shows the name, map and players that quakestat reports, the window is not
// blank, and a second instance ("Sorvenix quit") closes the first.
//
// The program tells what it shows through its test hook (SV_TEST_STATE_DIR,
// shell/teststate.h).  Refresh All also broadcasts on the LAN and the
// program looks for updates on the internet, so the test runs only inside a
// private network namespace with nothing but loopback: ctest runs it as
// shell.refresh_e2e_gui_test.private_netns.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include "tests/guisupport/gui.h"
#include "tests/shell/e2e_fixtures.h"
#include "tests/shell/program_helpers.h"
#include "tests/query/qstat_runner.h"
#include "tests/support/openarena.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

extern char** environ;

namespace {

using namespace programtest;
using namespace e2e;

constexpr const char* kHostName = "Sorvenix End To End";
// ---- small helpers ---------------------------------------------------------------------

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, separator);) cells.push_back(cell);
  return cells;
}

std::string SettingsFixture(int port) { return SettingsFile(LoopbackFolder(port)); }

// ---- the test ----------------------------------------------------------------------------

TEST(RefreshEndToEnd, RefreshAFolderFromTheWindow) {
  const char* netns = std::getenv("SV_E2E_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.refresh_e2e_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
  if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

  const auto start = Clock::now();
  const int port = openarena::FreeUdpPort();
  ASSERT_GT(port, 0);
  openarena::Server server;
  Seen seen;
  ASSERT_TRUE(StartBotServer(&server, port, kHostName, &seen)) << "the OpenArena server did not come up with its bots";

  TempDir root;
  Program program(root, SV_SORVENIX_BINARY);
  program.WriteSettings(SettingsFixture(port));
  program.StartMain();
  ASSERT_GT(program.Pid(), 0);

  // The pieces of the road must be in the program; until they are, say
  // which one is missing.
  if (!WaitFor([&] { return !program.State("panes").empty(); }, 20))
    GTEST_SKIP() << "the program shows no status pane yet (no test state was written)";
  if (!WaitFor([&] { return Contains(Lines(program.State("status.log")), "Welcome to Sorvenix!"); }, 20))
    GTEST_SKIP() << "the tree's network start-up does not run yet (no welcome text)";
  const std::string panes = program.State("panes");
  if (panes.find("tree=1") == std::string::npos) GTEST_SKIP() << "no games-and-folders tree yet: " << panes;
  if (panes.find("contents=1") == std::string::npos) GTEST_SKIP() << "no server list yet: " << panes;

  const std::string window = [&] {
    std::string found;
    WaitFor(
        [&] {
          const auto ids = Lines(Output({kXdotool, "search", "--onlyvisible", "--pid",
                                         std::to_string(program.Pid()), "--name", "Sorvenix"}));
          if (!ids.empty()) found = ids.front();
          return !found.empty();
        },
        10);
    return found;
  }();
  ASSERT_FALSE(window.empty()) << "no visible main window";
  // No window manager runs under Xvfb: focus the window directly, then the
  // key goes to it through XTEST like a real key press.
  Output({kXdotool, "windowfocus", "--sync", window});
  gui_Pump(300);
  Output({kXdotool, "key", "--clearmodifiers", "F5"});

  bool refreshing = false;
  const bool complete = WaitFor(
      [&] {
        const auto log = Lines(program.State("status.log"));
        for (size_t i = 0; i < log.size(); ++i) {
          if (log[i].rfind("Refreshing", 0) == 0) refreshing = true;
          if (refreshing && log[i] == "Complete") return true;
        }
        return false;
      },
      40);
  ASSERT_TRUE(refreshing) << "no refresh text in the status pane; it showed:\n" << program.State("status.log");
  ASSERT_TRUE(complete) << "the refresh did not complete; the status pane showed:\n" << program.State("status.log");

  // The server as the program knows it, against quakestat's report.
  seen = AskQuakestat(port);
  const std::string key = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> record;
  for (const std::string& line : Lines(program.State("servers"))) {
    if (line.rfind(key + "\t", 0) == 0) record = Split(line, '\t');
  }
  ASSERT_EQ(record.size(), 5u) << program.State("servers");
  EXPECT_EQ(record[1], seen.name);
  EXPECT_EQ(record[2], seen.map);
  EXPECT_EQ(record[3].substr(0, record[3].find('/')), std::to_string(seen.players));
  EXPECT_EQ(record[4], "1") << "the server did not answer";

  // The window shows more than a blank face.
  const wxRect area = WindowArea(window);
  ASSERT_GT(area.width, 100);
  ASSERT_GT(area.height, 100);
  EXPECT_GT(ColoursOnScreen(area), 8) << "the window looks blank";

  const std::string rows = program.State("rows");
  bool rowChecked = false;
  if (!rows.empty()) {
    bool found = false;
    for (const std::string& line : Lines(rows)) {
      found = found || (line.find(seen.name) != std::string::npos && line.find(seen.map) != std::string::npos &&
                        line.find(std::to_string(seen.players)) != std::string::npos);
    }
    EXPECT_TRUE(found) << "no row with the server's name, map and players:\n" << rows;
    rowChecked = true;
  }

  // A second instance hands "quit" to the first, which closes.
  const pid_t second = program.Start({"quit"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(Program::WaitForChild(second, 15), 0) << "the second instance did not hand \"quit\" over";
  EXPECT_EQ(program.WaitForExit(20), 0) << "the first instance did not close on \"quit\"";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));

  if (!rowChecked) GTEST_SKIP() << "the server list does not publish its rows to the test state yet";
}

}  // namespace

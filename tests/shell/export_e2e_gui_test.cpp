// The export from the outside: a real OpenArena server on 127.0.0.1 sits in
// a user folder of a fresh home with the export switched on; the built
// Sorvenix is started, F5 refreshes the folder, and the export's timer
// writes the listing page and its details page (HTML run) or the PHP file
// (PHP run), which show the server's name, map and players as quakestat
// reports them; php-cli reads the PHP file back.
//
// Refresh All also broadcasts on the LAN, so the test runs only inside a
// private network namespace with nothing but loopback: ctest runs it as
// shell.export_e2e_gui_test.private_netns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guisupport/gui.h"
#include "tests/query/qstat_runner.h"
#include "tests/shell/e2e_fixtures.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/openarena.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

namespace {

using namespace programtest;
using namespace e2e;

constexpr const char* kHostName = "Sorvenix Export Run";

std::string SettingsFixture(int port, int php, const std::string& templates, const std::string& output) {
  std::string text = LoopbackFolder(port);
  // The export: every 2 s, from our templates into the output file.
  text += Setting("html", "Active", "bool", "TRUE");
  text += Setting("html", "GenerateType", "int", php ? "1" : "0");
  text += Setting("html", "UpdateEveryMinutes", "int", "0");
  text += Setting("html", "UpdateEverySeconds", "int", "2");
  text += Setting("html", "TransferType", "bool", "FALSE");
  text += Setting("html", "Template_Servers", "string", templates + "/main.html");
  text += Setting("html", "Template_Details", "string", templates + "/players.html");
  text += Setting("html", "DOS_Filename", "string", output);
  return SettingsFile(text);
}

// A listing with one row per server and a details page with the players.
const char* const kListing =
    "<html><body><table>\n<!-- Begin: Server Content -->\n<!-- Begin: Game Header -->\n<tr><th>\n"
    "<!-- Insert: Game type -->\n</th></tr>\n<!-- End: Game Header -->\n<!-- Begin: Server Info -->\n<tr><td>\n"
    "<!-- Insert: Server name -->\n</td><td>\n<!-- Insert: Level name -->\n</td><td>\n<!-- Insert: Player count -->\n"
    "</td></tr>\n<!-- End: Server Info -->\n<!-- End: Server Content -->\n</table></body></html>\n";
const char* const kDetails =
    "<html><body>\n<h1>\n<!-- Insert: Servername -->\n</h1>\n<!-- Begin: Player Content -->\n<p>\n"
    "<!-- Insert: Player name -->\n</p>\n<!-- End: Player Content -->\n</body></html>\n";

// Starts the program on the folder, presses F5, and waits until the
// export's file shows the server answering with all its bots.
void RefreshAndExport(int php) {
  const char* netns = std::getenv("SV_EXPORT_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.export_e2e_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
  if (!qstat::Available()) GTEST_SKIP() << "quakestat is not installed";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
  if (php && std::system("php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "php-cli is not installed";

  const int port = openarena::FreeUdpPort();
  ASSERT_GT(port, 0);
  openarena::Server server;
  Seen seen;
  ASSERT_TRUE(StartBotServer(&server, port, kHostName, &seen)) << "the OpenArena server did not come up with its bots";

  TempDir root;
  Program program(root, SV_SORVENIX_BINARY);
  root.Write("main.html", kListing);
  root.Write("players.html", kDetails);
  ASSERT_EQ(mkdir(program.Path("out").c_str(), 0755), 0);
  const std::string output = program.Path(php ? "out/servers.php" : "out/servers.html");
  program.WriteSettings(SettingsFixture(port, php, root.Path(), output));
  program.StartMain();
  ASSERT_GT(program.Pid(), 0);

  std::string window;
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto ids = Lines(Output({kXdotool, "search", "--all", "--onlyvisible", "--pid",
                                       std::to_string(program.Pid()), "--name", "Sorvenix"}));
        if (!ids.empty()) window = ids.front();
        return !window.empty() && Contains(Lines(program.State("status.log")), "Welcome to Sorvenix!");
      },
      30))
      << "no main window";
  Output({kXdotool, "windowfocus", "--sync", window});
  gui_Pump(300);
  Output({kXdotool, "key", "--clearmodifiers", "F5"});

  seen = AskQuakestat(port);
  const std::string players = std::to_string(seen.players);
  if (!php) {
    // The name links to the server's details page.
    const std::string row = ">" + seen.name + "</A>\n</td><td>\n" + seen.map + "\n</td><td>\n" + players + "\n</td>";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(output).find(row) != std::string::npos; }, 60))
        << "the page does not show the server as quakestat does (" << seen.name << ", " << seen.map << ", "
        << players << "):\n" << ReadFile(output) << "\nstatus:\n" << program.State("status.log");
    const std::string page = ReadFile(output);
    const size_t href = page.find("<A HREF=\"");
    ASSERT_NE(href, std::string::npos);
    const std::string link = page.substr(href + 9, page.find('"', href + 9) - href - 9);
    ASSERT_EQ(link.find('/'), std::string::npos) << link;
    const std::string details = ReadFile(program.Path("out/" + link));
    EXPECT_NE(details.find("<h1>\n" + seen.name + "\n</h1>"), std::string::npos) << link << ":\n" << details;
    EXPECT_NE(details.find("<p>\nSarge\n</p>"), std::string::npos) << details;
  } else {
    const std::string query = "php -r 'include \"" + output +
                              "\"; echo json_encode([$servername[0], $map[0], (string)$currentplayers[0]]);' 2>&1";
    const std::string expected = "[\"" + seen.name + "\",\"" + seen.map + "\",\"" + players + "\"]";
    std::string got;
    ASSERT_TRUE(WaitFor(
        [&] {
          if (access(output.c_str(), F_OK) != 0) return false;
          got = Output({"/bin/sh", "-c", query});
          return got == expected;
        },
        60))
        << "the PHP file gives " << got << ", quakestat " << expected;
    EXPECT_EQ(Output({"/bin/sh", "-c", "php -l " + output + " >/dev/null 2>&1 && echo ok"}), "ok\n");
  }

  const pid_t second = program.Start({"quit"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(Program::WaitForChild(second, 15), 0);
  EXPECT_EQ(program.WaitForExit(20), 0);
}

TEST(ExportEndToEnd, RefreshedServerReachesThePage) { RefreshAndExport(0); }

TEST(ExportEndToEnd, RefreshedServerReachesThePhpFile) { RefreshAndExport(1); }

}  // namespace

// The network start-up with its services replaced: the order of the steps,
// the cached settings and their clamps, the settings migration, the HTML
// template defaults, the fatal message when no transport opens (and nothing
// after it), and which games are active on a first run and later.
#include "shell/netstartup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/settings.h"
#include "query/jobevents.h"
#include "query/lanstate.h"
#include "query/querylimits.h"
#include "shell/app.h"
#include "shell/frameglobals.h"
#include "shell/jobcontrol.h"
#include "tests/shell/jobcontrol_host.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kMisc = "Misc";

// Stands in for the services that the start-up calls and writes a word for most calls into a list
// shared with StepEvents, so that the order across both objects can be compared as one sequence.
// The pointer to that list must be set before the first recorded call, because the methods use it
// unchecked.
class StepHost : public INetStartupHost {
 public:
  std::vector<std::string>* steps = nullptr;
  int socketsOpen = 1;
  std::map<int, int> detected;  // game type -> found value; absent: no rule
  std::vector<std::string> stopMessages;
  std::vector<StatusEntry> entries;
  CRecordingTarget window;

  // The handle belongs to a recording window, so a test can read back the job events that were
  // posted to the tree view.
  HWND GetTreeWindow() override { return window.Handle(); }
  CSorvenixView* GetTreeView() override { return nullptr; }
  void ShowStopMessage(const char* text) override {
    stopMessages.push_back(text);
    steps->push_back("stop message");
  }
  void SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int icon, const void* owner) override {
    entries.push_back({text, seconds, kind, colour, icon, owner});
    steps->push_back("status");
  }
  void ShowSplash() override { steps->push_back("splash"); }
  void StartVersionCheck() override { steps->push_back("version check"); }
  void RegisterFileTypes() override { steps->push_back("file types"); }
  void StartStartupThread() override { steps->push_back("start-up thread"); }
  // The outcome is given both as the return value and in the UDP flag, so code that looks at
  // either sees the same state. IPX stays off, which means that socketsOpen = 0 leaves no
  // transport at all.
  int OpenLanSockets(const char*) override {
    steps->push_back("sockets");
    g_lanUdpReady = socketsOpen;
    g_lanIpxReady = 0;
    return socketsOpen;
  }
  void StartDirectPlay() override { steps->push_back("directplay"); }
  void RecreateListenSocket() override { steps->push_back("listener"); }
  // The return value tells whether there is a rule for the game, and found tells whether the game
  // was detected. An entry {30, 0} therefore returns 1 with found 0, while a game that is not in
  // the map returns 0 with found 0.
  int FindInstalledGame(int gameType, int* found) override {
    auto it = detected.find(gameType);
    *found = it == detected.end() ? 0 : it->second;
    return it == detected.end() ? 0 : 1;
  }
};

// The override only notes the trigger number and does not call the base class, so no configured
// event action runs during a test.
class StepEvents : public CEventsFramework {
 public:
  std::vector<std::string>* steps = nullptr;
  void FireEvent(int trigger) override { steps->push_back("event " + std::to_string(trigger)); }
};

class NetStartupTest : public ::testing::Test {
 protected:
  // Builds the surroundings that the start-up expects in the process-wide variables: settings in a
  // temporary folder, an application folder, an empty event queue and the events framework. The
  // registry folder is redirected before the settings object is created.
  void SetUp() override {
    dir = std::make_unique<TempDir>();
    setenv("SV_REGISTRY_DIR", dir->File("registry").c_str(), 1);
    settings = std::make_unique<CSettingsFramework>();
    settings->SetPath(dir->File("Settings.xml").c_str());
    settings->StartLoad(0);
    g_pSettingsFramework = settings.get();
    // The start-up resolves the HTML templates and srv_url.txt against this folder, so it points
    // into the temporary one for the length of a test and the old value is put back afterwards.
    savedAppFolder = g_appFolder;
    g_appFolder = dir->Path();
    // Tests start as a later run. The first-run test sets the flag itself, after this method.
    g_firstRun = 0;
    query_InitEventQueue();
    // The queue is shared by the whole process, so events that another test left behind are thrown
    // away here.
    query_ClearEvents();
    host.steps = &steps;
    events.steps = &steps;
    g_pEventsFramework = &events;
    control = std::make_unique<CJobControl>(&jobHost);
  }
  // Takes things down in the reverse direction: the control goes before the host it points to, the
  // global pointers are cleared before their objects go, and the temporary folder is removed last
  // because the settings file lies in it. The event window is reset because it belongs to host,
  // which dies with the fixture.
  void TearDown() override {
    control.reset();
    query_SetEventWindow(0);
    query_ClearEvents();
    g_pEventsFramework = nullptr;
    g_pSettingsFramework = nullptr;
    settings.reset();
    g_appFolder = savedAppFolder;
    g_firstRun = 0;
    // Set by the replaced OpenLanSockets, so it would otherwise carry over into the next test.
    g_lanUdpReady = 0;
    unsetenv("SV_REGISTRY_DIR");
    dir.reset();
  }

  std::unique_ptr<TempDir> dir;
  std::unique_ptr<CSettingsFramework> settings;
  std::string savedAppFolder;
  std::vector<std::string> steps;
  StepHost host;
  StepEvents events;
  RecordingHost jobHost;
  std::unique_ptr<CJobControl> control;
};

struct ClampCase {
  int minutes, seconds, expectedMinutes, expectedSeconds;
};

// Minutes are held to 0..60 and seconds to 0..60, and with zero minutes the seconds are at least
// 20. So {0, 5} becomes 0:20 while {1, 5} stays, and {-3, 70} becomes 0:60 because both values are
// clamped separately.
TEST(NetStartupRules, RefreshIntervalClamps) {
  const ClampCase cases[] = {
      {0, 5, 0, 20}, {1, 5, 1, 5}, {90, 30, 60, 30}, {-3, 70, 0, 60}, {0, 25, 0, 25}, {2, -5, 2, 0}, {0, -5, 0, 20},
  };
  for (const ClampCase& c : cases) {
    int minutes = c.minutes;
    int seconds = c.seconds;
    net_ClampRefreshInterval(&minutes, &seconds);
    EXPECT_EQ(minutes, c.expectedMinutes) << c.minutes << " " << c.seconds;
    EXPECT_EQ(seconds, c.expectedSeconds) << c.minutes << " " << c.seconds;
  }
}

TEST_F(NetStartupTest, MigrationResetsPlayerColumnsOfOldVersionsOnly) {
  const char* group = "Settings\\Window\\Servers\\Type\\%d\\Players\\Columns\\Sequence";
  // The default 7 tells an untouched group from one that the migration has reset, which holds -1.
  auto count = [&](int game) {
    char text[96];
    std::snprintf(text, sizeof text, group, game);
    return settings->GetInt(text, "Count", 7, 0);
  };
  // A version above 3 is returned as it is and nothing is reset. Version 2 is raised to 3 and
  // resets the columns, checked at both ends of the game range, 1 and 126. A missing version also
  // ends as 3.
  settings->SetDword(kMisc, "InternalUpgradeVersion", 5);
  EXPECT_EQ(net_MigrateSettings(settings.get()), 5u);
  EXPECT_EQ(count(1), 7);
  settings->SetDword(kMisc, "InternalUpgradeVersion", 2);
  EXPECT_EQ(net_MigrateSettings(settings.get()), 3u);
  EXPECT_EQ(count(1), -1);
  EXPECT_EQ(count(126), -1);
  EXPECT_EQ(settings->GetDword(kMisc, "InternalUpgradeVersion", 0, 0), 3u);
  settings->Delete(kMisc, "InternalUpgradeVersion");
  EXPECT_EQ(net_MigrateSettings(settings.get()), 3u);
}

TEST_F(NetStartupTest, StepsRunInOrderWithTheCachedSettings) {
  // Zero minutes with five seconds is below the lower limit, so the cached interval has to come
  // out as 0:20.
  settings->SetInt("Settings\\Refreshing", "RefreshEveryMinutes", 0);
  settings->SetInt("Settings\\Refreshing", "RefreshEverySeconds", 5);
  settings->SetBool("Settings\\Refreshing", "AutoRefresh", 0);
  // Wider than one byte on purpose: the cached mask keeps the low byte, so 0x12A becomes 0x2A.
  settings->SetDword("Settings\\General", "PasswordMask", 0x12A);
  settings->SetBool("Settings\\Window", "MinimizeToTray", 1);
  settings->SetBool("Settings\\HTML", "Active", 1);
  settings->SetInt("Settings\\HTML", "GenerateType", 1);
  // The seconds are left unset, so the interval read back from the control is two minutes and the
  // default of 45 seconds.
  settings->SetInt("Settings\\HTML", "UpdateEveryMinutes", 2);
  // One template is preset and the other is not. The preset one must survive, and Template_Servers
  // must receive its default path below the application folder.
  settings->SetString("Settings\\HTML", "Template_Details", "mine.html");
  settings->SetInt("Settings\\Mapshots\\MultiShots", "ChangeImageEverySeconds", 9);
  settings->SetBool("Settings\\Pings", "PingServers", 1);
  // The start-up has to remove both this value in the unnamed group and the srv_url.txt file.
  settings->SetString("", "DNS", "old");
  dir->Write("srv_url.txt", "left over");

  EXPECT_EQ(net_OnPaneCreated(&host, control.get()), 1);
  EXPECT_EQ(steps, (std::vector<std::string>{"file types", "sockets", "directplay", "listener", "event 1", "status",
                                             "splash", "version check", "start-up thread"}));
  EXPECT_TRUE(host.stopMessages.empty());
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].text, "Welcome to Sorvenix!");
  EXPECT_EQ(host.entries[0].seconds, 5);
  EXPECT_EQ(host.entries[0].owner, nullptr);

  EXPECT_EQ(g_refreshEveryMinutes.load(), 0);
  EXPECT_EQ(g_refreshEverySeconds.load(), 20);
  EXPECT_EQ(g_autoRefresh.load(), 0);
  EXPECT_EQ(g_passwordMask.load(), 0x2A);
  EXPECT_EQ(g_minimizeToTray.load(), 1);
  EXPECT_EQ(g_changeImageEverySeconds.load(), 9);
  EXPECT_EQ(g_htmlExport.active.load(), 1);
  EXPECT_EQ(g_htmlExport.generateType.load(), 1);
  EXPECT_EQ(g_queryLimits.pingServers.load(), TRUE);
  EXPECT_TRUE(settings->Exists("Settings\\Network", "ConcurrentQueries"));  // the limits were read
  int minutes = 0, seconds = 0;
  control->GetHtmlExportInterval(&minutes, &seconds);
  EXPECT_EQ(minutes, 2);
  EXPECT_EQ(seconds, 45);

  std::string text;
  settings->GetString("Settings\\HTML", "Template_Servers", &text, nullptr, 0);
  EXPECT_EQ(text, g_appFolder + "\\html\\main.html");
  settings->GetString("Settings\\HTML", "Template_Details", &text, nullptr, 0);
  EXPECT_EQ(text, "mine.html");
  EXPECT_FALSE(settings->Exists("", "DNS"));
  EXPECT_EQ(settings->GetDword(kMisc, "InternalUpgradeVersion", 0, 0), 3u);
  struct stat st {};
  // A result other than zero from stat means that the file is gone.
  EXPECT_NE(stat(dir->File("srv_url.txt").c_str(), &st), 0);

  // job events now go to the tree view's window
  query_PostEvent(5035, 1, nullptr);
  ASSERT_EQ(host.window.Messages().size(), 1u);
  EXPECT_EQ(host.window.Messages()[0].message, WM_SV_JOBEVENT);
  // These values are process-wide and TearDown does not touch them, so they are put back here for
  // the tests that follow.
  g_htmlExport.active = 0;
  g_htmlExport.generateType = 0;
  g_queryLimits.pingServers = FALSE;
  g_autoRefresh = 1;
  g_minimizeToTray = 0;
}

TEST_F(NetStartupTest, SplashOnlyWhenSwitchedOn) {
  settings->SetBool(kMisc, "ShowSplashscreen", 0);
  // The start-up also accepts a null job control.
  net_OnPaneCreated(&host, nullptr);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "splash"), 0);
}

TEST_F(NetStartupTest, NoTransportShowsTheFatalMessageAndStops) {
  host.socketsOpen = 0;
  // The file has to be still there afterwards, which shows that the clean-up comes after the
  // sockets have opened and is skipped when they fail.
  dir->Write("srv_url.txt", "kept");
  EXPECT_EQ(net_OnPaneCreated(&host, control.get()), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"file types", "sockets", "stop message"}));
  EXPECT_EQ(host.stopMessages, (std::vector<std::string>{"Fatal Error!  Could not initialize either TCP/IP or IPX."}));
  EXPECT_EQ(dir->Read("srv_url.txt"), "kept");
}

TEST_F(NetStartupTest, FirstRunActivatesTheDetectedGamesButNeverMusic) {
  g_firstRun = 1;
  // Three different cases: Quake III is found, music is found but must stay off, and game 30 has a
  // rule that finds nothing. The other games have no rule and stay inactive too.
  host.detected = {{GAME_QUAKE3, 1}, {GAME_MUSIC, 1}, {30, 0}};
  net_OnPaneCreated(&host, nullptr);
  for (int game = 1; game <= 126; ++game) {
    const int expected = game == GAME_QUAKE3 ? 1 : 0;
    EXPECT_EQ(g_gameActive[game].load(), expected) << game;
    EXPECT_EQ(g_gameActivePrev[game].load(), expected) << game;
    std::string key;
    game_GetCompactName(game, &key);
    const std::string group = "Settings\\Locations\\" + key;
    // The result is saved for inactive games as well, so a later run finds an explicit 0 and does
    // not fall back to its default of active.
    EXPECT_TRUE(settings->Exists(group.c_str(), "Active")) << game;
    // The default 9 matches neither expected value, so a value that is missing cannot pass as a
    // saved one.
    EXPECT_EQ(settings->GetBool(group.c_str(), "Active", 9, 0), expected) << game;
  }
}

TEST_F(NetStartupTest, LaterRunsReadActiveWithDefaultOn) {
  std::string key;
  game_GetCompactName(GAME_QUAKE3, &key);
  // One game is switched off explicitly and music has no setting. Music then comes up active,
  // unlike on a first run, and its default is written to the settings.
  settings->SetBool(("Settings\\Locations\\" + key).c_str(), "Active", 0);
  net_OnPaneCreated(&host, nullptr);
  EXPECT_EQ(g_gameActive[GAME_QUAKE3].load(), 0);
  EXPECT_EQ(g_gameActive[GAME_MUSIC].load(), 1);
  EXPECT_EQ(g_gameActivePrev[GAME_MUSIC].load(), 1);
  game_GetCompactName(GAME_MUSIC, &key);
  EXPECT_TRUE(settings->Exists(("Settings\\Locations\\" + key).c_str(), "Active"));
}

}  // namespace

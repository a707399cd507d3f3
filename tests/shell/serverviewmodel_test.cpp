// The server window's rules: tabs, geometry, settings with their
// fallbacks, title, refresh, timer and opening.
#include "shell/serverviewmodel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/colorcode.h"
#include "core/records.h"
#include "core/settings.h"
#include "shell/serverwindows.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"

namespace {

// Tests the decisions behind the server window without creating one. Plain functions are called
// with game ids, keys and records, and their answers are compared with values worked out by hand.
// The settings tests run on a store in a temporary folder, while the timer and opening tests
// replace the outside world with callbacks and a fake host that log what they are asked to do.
constexpr int kQuake3 = 21;
constexpr int kOpenArena = 113;
constexpr int kDoom3 = 78;
constexpr int kNeverwinter = 49;  // no player list
const std::string kKey = "10.0.0.1:27960";
const std::string kOwnGroup = "Servers\\10.0.0.1:27960\\WindowAttributes";
const char* const kGeneral = "Servers\\WindowAttributes";

// Frees the records once, after the last test of the program, which is why no test here frees what
// Record returns.
class FreeRecords : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. Initialising a
// namespace-scope variable registers it before the tests run.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecords);

CServerRecord* Record(int game, const char* key) {
  return srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, SRV_NO_FOLDER, 0, game);
}

// The arguments are edges, not sizes: (10, 20, 610, 320) describes a window 600 wide and 300 high.
WINDOWPLACEMENT Placement(int left, int top, int right, int bottom) {
  WINDOWPLACEMENT placement;
  placement.showCmd = SW_SHOWNORMAL;
  placement.normalLeft = left;
  placement.normalTop = top;
  placement.normalRight = right;
  placement.normalBottom = bottom;
  return placement;
}

TEST(ServerWindowTabs, PresentPerGameAndChosenByPaneIndex) {
  const struct {
    int game;
    int players, admin;
  } cases[] = {{kQuake3, 1, 1}, {kOpenArena, 1, 0}, {kNeverwinter, 0, 0}, {13, 1, 1}, {kDoom3, 1, 1}};
  for (const auto& c : cases) {
    const CServerTabs tabs = sv_TabsOf(c.game);
    EXPECT_EQ(tabs.present[SV_TAB_PLAYERS], c.players) << c.game;
    EXPECT_EQ(tabs.present[SV_TAB_ADMIN], c.admin) << c.game;
    EXPECT_EQ(tabs.present[SV_TAB_RULES], 1) << c.game;
    EXPECT_EQ(tabs.present[SV_TAB_PROPERTIES], 1) << c.game;
  }
  // Pane indexes are not tab numbers: 0, 1 and 2 name Rules, Administration and Properties, and
  // any other index tried, -1 included, gives Players.
  EXPECT_EQ(sv_TabOfPane(0), SV_TAB_RULES);
  EXPECT_EQ(sv_TabOfPane(1), SV_TAB_ADMIN);
  EXPECT_EQ(sv_TabOfPane(2), SV_TAB_PROPERTIES);
  for (int other : {-1, 3, 99}) EXPECT_EQ(sv_TabOfPane(other), SV_TAB_PLAYERS) << other;
}

// Widths worked out by hand from each game's player columns.
TEST(ServerWindowGeometry, WidthsPerFeatureSet) {
  // In the first four rows the window is 208 wider than its tabs, as in 536 - 328. For Doom 3 the
  // gap is 268, so neither width can be derived from the other by a fixed offset.
  const struct {
    int game;
    int window, tabs;
  } cases[] = {
      {kQuake3, 536, 328},  // colour, frags, ping, time on
      {13, 556, 348},       // colour, frags, time on (no ping: + 60)
      {53, 636, 428},       // colour, frags, score, ping, deaths
      {51, 682, 474},       // colour, score, ping, time on, deaths, honor
      {kDoom3, 536, 268},   // ping, time on, rate; no room for frags
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sv_WindowWidth(c.game), c.window) << c.game;
    EXPECT_EQ(sv_DefaultTabWidth(c.game), c.tabs) << c.game;
  }
  // The default window is centred: (1920 - 536) / 2 = 692 and (1080 - 300) / 2 = 390.
  const CServerWindowRect centred = sv_DefaultWindowRect(kQuake3, 1920, 1080);
  EXPECT_EQ(centred.left, 692);
  EXPECT_EQ(centred.top, 390);
  EXPECT_EQ(centred.height, 300);
  // On a screen smaller than the window the offsets are (501 - 536) / 2 = -35 / 2 = -17 and (299 -
  // 300) / 2 = 0. A shift in place of the division would round down to -18 and -1.
  const CServerWindowRect small = sv_DefaultWindowRect(kQuake3, 501, 299);
  EXPECT_EQ(small.left, -17) << "halved toward zero";
  EXPECT_EQ(small.top, 0);
}

class ServerWindowSettings : public testing::Test {
 protected:
  TempDir m_dir;
  TestSettings m_settings{m_dir};
};

TEST_F(ServerWindowSettings, TabWidthFallsBackAndIsStored) {
  // With nothing stored the width comes from the game's columns, and the read itself writes it to
  // both groups. Later reads therefore find a stored value.
  EXPECT_EQ(sv_ReadTabWidth(m_settings.get(), kQuake3, kKey), 328);
  EXPECT_EQ(m_settings->GetInt(kGeneral, "players_width", 0, 0), 328) << "the default is stored";
  EXPECT_EQ(m_settings->GetInt(kOwnGroup.c_str(), "players_width", 0, 0), 328);

  // The order is the server's own width, then the general one, then the computed default. The
  // second server has none of its own, so it takes 400 and keeps a copy.
  m_settings->SetInt(kGeneral, "players_width", 400);
  EXPECT_EQ(sv_ReadTabWidth(m_settings.get(), kQuake3, "10.0.0.2:27960"), 400) << "a new server takes the general one";
  EXPECT_EQ(m_settings->GetInt("Servers\\10.0.0.2:27960\\WindowAttributes", "players_width", 0, 0), 400);
  // The general group still holds 400 here, so reading 350 shows that the server's own value wins.
  m_settings->SetInt(kOwnGroup.c_str(), "players_width", 350);
  EXPECT_EQ(sv_ReadTabWidth(m_settings.get(), kQuake3, kKey), 350);
}

TEST_F(ServerWindowSettings, MapshotVisibleFallsBackToTheLastClosedWindow) {
  // Unlike the tab width, a missing flag is stored in the general group only. The server gets its
  // own value when its window closes.
  EXPECT_EQ(sv_ReadMapshotVisible(m_settings.get(), kKey), 1);
  EXPECT_TRUE(m_settings->Exists(kGeneral, "MapshotVisible")) << "stored when missing";
  EXPECT_FALSE(m_settings->Exists(kOwnGroup.c_str(), "MapshotVisible"));

  // Closing a window with the row hidden writes both groups.
  sv_WriteCloseSettings(m_settings.get(), kKey, 0, 240, 0);
  EXPECT_EQ(sv_ReadMapshotVisible(m_settings.get(), kKey), 0);
  EXPECT_EQ(sv_ReadMapshotVisible(m_settings.get(), "10.0.0.9:27960"), 0) << "a server never opened before";
  m_settings->SetBool(kOwnGroup.c_str(), "MapshotVisible", 1);
  EXPECT_EQ(sv_ReadMapshotVisible(m_settings.get(), kKey), 1) << "the server's own value first";
}

TEST_F(ServerWindowSettings, PlacementOfTheServerElseOfTheLastClosedWindow) {
  WINDOWPLACEMENT placement;
  int maximize = 0;
  EXPECT_EQ(sv_RestorePlacement(m_settings.get(), kKey, &placement, &maximize), 0) << "nothing stored";

  // Each save writes the server's own group and the general one, so the second save replaces the
  // general placement with 50, 60 and leaves the first server's 10, 20 alone.
  const WINDOWPLACEMENT first = Placement(10, 20, 610, 320);
  sv_SavePlacement(m_settings.get(), kKey, &first);
  const WINDOWPLACEMENT other = Placement(50, 60, 650, 360);
  sv_SavePlacement(m_settings.get(), "10.0.0.2:27960", &other);

  ASSERT_EQ(sv_RestorePlacement(m_settings.get(), kKey, &placement, &maximize), 1);
  EXPECT_EQ(placement.normalLeft, 10) << "the server's own";
  ASSERT_EQ(sv_RestorePlacement(m_settings.get(), "10.0.0.3:27960", &placement, &maximize), 1);
  EXPECT_EQ(placement.normalLeft, 50) << "a server without one takes the last saved";
  // An empty key has no group of its own and goes straight to the general placement.
  ASSERT_EQ(sv_RestorePlacement(m_settings.get(), "", &placement, &maximize), 1);
  EXPECT_EQ(placement.normalTop, 60);
}

TEST_F(ServerWindowSettings, CloseWritesWidthAndLastOpened) {
  const time_t now = 1700000000;
  sv_WriteCloseSettings(m_settings.get(), kKey, 1, 212, now);
  EXPECT_EQ(m_settings->GetInt(kOwnGroup.c_str(), "players_width", 0, 0), 212);
  EXPECT_FALSE(m_settings->Exists(kGeneral, "players_width")) << "only the server's width";
  // The stamp is in local time, so the expected text is built by the same conversion; a literal
  // would hold in one time zone only. Year, month, day, hour, minute and second give 4 + 5 * 2 =
  // 14 digits.
  struct tm local {};
  localtime_r(&now, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y%m%d%H%M%S", &local);
  std::string stamp;
  m_settings->GetString("Servers\\10.0.0.1:27960", "LastOpened", &stamp, "", 0);
  EXPECT_EQ(stamp, expected);
  EXPECT_EQ(stamp.size(), 14u);

  sv_WriteCloseSettings(m_settings.get(), "", 0, 100, now);  // no server: nothing
  // The call without a key passed 0 for the flag. With a default of 0, reading true means that the
  // 1 from the first close is still there.
  EXPECT_TRUE(m_settings->GetBool(kGeneral, "MapshotVisible", 0, 0));
}

TEST(ServerWindowTitle, NameMapAndMapTitle) {
  EXPECT_EQ(sv_BuildTitle("Arena", "q3dm17", ""), "Arena  (q3dm17)");
  EXPECT_EQ(sv_BuildTitle("Arena", "q3dm17", "The Longest Yard"), "Arena  (q3dm17 - The Longest Yard)");
  // The name is cut to 255 characters before the map is appended, so a long name never pushes the
  // map out.
  EXPECT_EQ(sv_BuildTitle(std::string(300, 'n'), "m", ""), std::string(255, 'n') + "  (m)");

  CServerRecord* server = Record(kQuake3, "10.0.0.1:27960");
  srv_SetName(server, "^1Red^7Arena");
  srv_SetMap(server, "oa_dm1");
  // Must follow srv_SetName, since the plain name without the ^1 and ^7 codes is derived from the
  // name just set.
  srv_RefreshColoredName(server);
  std::vector<std::string> asked;
  // Logs each question and knows one map only; the empty answer for another must leave out the
  // dash as well as the title.
  const MapTitleFinder finder = [&](int game, const std::string& map, const std::string&) {
    asked.push_back(std::to_string(game) + "/" + map);
    return map == "oa_dm1" ? std::string("Dark Gate") : std::string();
  };
  EXPECT_EQ(sv_TitleOf(server, finder), "RedArena  (oa_dm1 - Dark Gate)") << "the plain coloured name";
  EXPECT_EQ(asked, std::vector<std::string>{"21/oa_dm1"});
  srv_SetMap(server, "oa_dm2");
  EXPECT_EQ(sv_TitleOf(server, finder), "RedArena  (oa_dm2)");
}

TEST(ServerWindowRefresh, TitleOnForceOrNewMapStatusOnChange) {
  // The last two arguments are the status wanted and the status shown now. The plan answers 1 to
  // show, 0 to hide and -1 to leave the bar alone, so equal values cause no work.
  EXPECT_EQ(sv_PlanRefresh(1, "a", "a", 0, 0).setTitle, 1);
  EXPECT_EQ(sv_PlanRefresh(0, "b", "a", 0, 0).setTitle, 1);
  EXPECT_EQ(sv_PlanRefresh(0, "a", "a", 0, 0).setTitle, 0);
  EXPECT_EQ(sv_PlanRefresh(0, "a", "a", 1, 0).showStatus, 1);
  EXPECT_EQ(sv_PlanRefresh(0, "a", "a", 1, 1).showStatus, -1) << "only on a change";
  EXPECT_EQ(sv_PlanRefresh(0, "a", "a", 0, 1).showStatus, 0);
}

TEST(ServerWindowTimer, QueriesAndPingsUnlessPausedStopsOnLanShutdown) {
  std::atomic<int> paused{0};
  std::atomic<int> lanShutdown{0};
  std::vector<std::string> calls;
  CServerTimerServices services;
  services.requery = [&](CServerRecord*) {
    calls.push_back("query");
    return 1;
  };
  services.ping = [&](CServerRecord*) {
    calls.push_back("ping");
    return 1;
  };
  // The flags are handed over as pointers, so changes made between ticks are seen without building
  // the services again.
  services.paused = &paused;
  services.lanShutdown = &lanShutdown;
  CServerRecord* server = Record(kQuake3, "10.0.0.1:27960");

  // The result is the interval until the next tick, and 0 ends the timer. The query goes out
  // before the ping.
  EXPECT_EQ(sv_TimerTick(services, server), 10000u);
  EXPECT_EQ(calls, (std::vector<std::string>{"query", "ping"}));
  calls.clear();
  paused = 1;
  EXPECT_EQ(sv_TimerTick(services, server), 10000u) << "paused keeps its timer";
  EXPECT_TRUE(calls.empty());
  // Set while the pause is still on: the shutdown outranks it, giving 0 where the pause alone kept
  // 10000.
  lanShutdown = 1;
  EXPECT_EQ(sv_TimerTick(services, server), 0u) << "stopped for good";
  paused = 0;
  EXPECT_EQ(sv_TimerTick(services, server), 0u);
  EXPECT_TRUE(calls.empty());
}

// The frame's real registry behind a host that records what the window
// layer would do.
class FakeWindows : public IServerWindowHost {
 public:
  HWND FindWindow(const char* addressKey) override { return registry.Find(addressKey); }
  void RaiseWindow(HWND window) override { log.push_back("raise " + std::to_string(window)); }
  void PostSelectPane(HWND window, int pane) override {
    log.push_back("pane " + std::to_string(window) + " " + std::to_string(pane));
  }
  // Handles count up from 101, and a failed creation returns 0 without using one up.
  HWND CreateWindow(CServerRecord*, int pane) override {
    log.push_back("create " + std::to_string(pane));
    return failCreate ? 0 : ++next;
  }
  // Not logged, so the expected logs leave registration out; it is checked through the registry
  // instead.
  void RegisterWindow(HWND window, const char* key) override { registry.Register(window, key); }
  void RefreshWindow(HWND window) override { log.push_back("refresh " + std::to_string(window)); }

  CServerWindowRegistry registry;
  std::vector<std::string> log;
  HWND next = 100;
  bool failCreate = false;
};

TEST(ServerWindowOpen, OneWindowPerKeyRaisedAgain) {
  FakeWindows host;
  EXPECT_EQ(sv_OpenForServer(&host, nullptr, -1), 0u);
  EXPECT_EQ(sv_OpenForServer(&host, Record(18, "radio.example.org:8000/live"), -1), 0u) << "no window for Music";
  EXPECT_TRUE(host.log.empty());

  CServerRecord* server = Record(kQuake3, "10.0.0.1:27960");
  // A new window gets its pane through the creation call, so no pane message appears in the log.
  const HWND window = sv_OpenForServer(&host, server, 2);
  EXPECT_EQ(window, 101u);
  EXPECT_EQ(host.registry.Find("10.0.0.1:27960"), window);
  EXPECT_EQ(host.log, (std::vector<std::string>{"create 2", "refresh 101"}));

  host.log.clear();
  // An open window is raised and neither created nor refreshed again. A pane of -1 asks for no
  // change of tab, while 1 is posted to the window.
  EXPECT_EQ(sv_OpenForServer(&host, server, -1), window);
  EXPECT_EQ(sv_OpenForServer(&host, server, 1), window);
  EXPECT_EQ(host.log, (std::vector<std::string>{"raise 101", "raise 101", "pane 101 1"}));
  EXPECT_EQ(host.registry.GetCount(), 1);

  host.log.clear();
  host.failCreate = true;
  EXPECT_EQ(sv_OpenForServer(&host, Record(kQuake3, "10.0.0.2:27960"), -1), 0u);
  EXPECT_EQ(host.log, std::vector<std::string>{"create -1"}) << "nothing registered after a failed creation";
  EXPECT_EQ(host.registry.GetCount(), 1);
}

}  // namespace

// The watch timer against a real OpenArena server (Debian's
// openarena-server) on 127.0.0.1: the loop's re-query keeps the record
// fresh through the one-shot query queue, and a watch fires once the test
// has changed the server through its remote console: a map-change watch
// after "map", a players watch with bots counted after "addbot".
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/neighbours/display.h"
#include "core/neighbours/views.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "filters/serverwatch.h"
#include "launch/serveravailable.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/replycommon.h"
#include "query/queryworker.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "shell/serverlistmodel.h"
#include "shell/watchloop.h"
#include "tests/support/openarena.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kConsolePassword = "sorvenix-watch";

class FakeTree : public CSorvenixView {
 public:
  HWND GetHwnd() override { return 0; }
};

std::vector<CServerAvailable> g_alerts;
char g_window;
void* RecordAlert(const CServerAvailable& popup) {
  g_alerts.push_back(popup);
  return &g_window;
}

// One remote-console command as the Quake 3 protocol has it: an
// out-of-band datagram "rcon <password> <command>"; true once the server
// printed an answer.
bool SendConsoleCommand(int port, const std::string& command) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string datagram = std::string(4, '\xff') + "rcon " + kConsolePassword + " " + command;
  bool answered = false;
  if (sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(datagram.size())) {
    pollfd wait{fd, POLLIN, 0};
    char reply[2048];
    if (poll(&wait, 1, 3000) == 1) {
      const ssize_t got = recv(fd, reply, sizeof reply, 0);
      answered = got >= 9 && std::string(reply, 9) == std::string(4, '\xff') + "print";
    }
  }
  close(fd);
  return answered;
}

class WatchLoopPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openarena::Installed()) GTEST_SKIP() << "openarena-server is not installed";
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 2;
    port = openarena::FreeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.Start(port, {"+set", "sv_hostname", "Watched", "+set", "rconpassword", kConsolePassword,
                                    "+set", "bot_minplayers", "0", "+map", "oa_dm1"}));
    g_alerts.clear();
    g_launchCreateServerAvailable = &RecordAlert;
    watch_CreateServerTable();
    schedulers = std::make_unique<CRefreshSchedulerList>();
    ASSERT_NE(schedulers->GetScheduler(1), nullptr);
    g_pRefreshSchedulers = schedulers.get();
    const std::string key = "127.0.0.1:" + std::to_string(port);
    record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER, SRV_NO_FOLDER,
                        GAME_QUAKE3);
    ASSERT_NE(record, nullptr);
  }
  void TearDown() override {
    g_pRefreshSchedulers = nullptr;
    schedulers.reset();
    server.Stop();
    query_JoinAll();
    watch_DestroyServerTable();
    g_launchCreateServerAvailable = nullptr;
    g_includeBotsInPlayerCount = 0;
    g_zeroPingPlayersAreBots = 0;
    g_changedServers.reset();
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.serverQueryAttempts = 1;
    srv_FreeRegistries();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));
  }
  std::string Map() {
    std::string map;
    srv_GetMap(record, &map);
    return map;
  }
  // Runs the watch timer (a second apart, so the server's request limit
  // is kept) until done holds; false after 40 s.
  template <class Done>
  bool RunTimerUntil(Done done) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
    while (Clock::now() < end) {
      spacer.Reserve(g_queryLimits.serverQueryAttempts.load());
      list_CheckServerWatches(&tree, 0, &slots);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
  }
  // The first answer (the server needs a moment to start): the record's
  // values before any watch is added.
  void QueryOnce() {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && Map() != "oa_dm1") {
      spacer.Reserve(g_queryLimits.serverQueryAttempts.load());
      schedulers->AddServer(record, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    ASSERT_EQ(Map(), "oa_dm1");
  }

  const Clock::time_point start = Clock::now();
  openarena::Server server;
  openarena::RequestSpacer spacer;
  int port = 0;
  std::unique_ptr<CRefreshSchedulerList> schedulers;
  CServerRecord* record = nullptr;
  FakeTree tree;
  CPopupSlots slots;
};

TEST_F(WatchLoopPeerTest, AMapChangeOnTheServerFiresTheWatch) {
  QueryOnce();
  watch_AddServer(record, 2, WATCH_ACTION_ALERT, WATCH_MAP_CHANGED, -1, nullptr, -1, -1);
  ASSERT_NE(watch_FindServerEntry(record), nullptr);
  EXPECT_EQ(watch_FindServerEntry(record)->capturedMap, "oa_dm1");
  EXPECT_EQ(list_CheckServerWatches(&tree, 0, &slots), 0);

  spacer.Reserve(1);
  ASSERT_TRUE(SendConsoleCommand(port, "map oa_dm2"));
  ASSERT_TRUE(RunTimerUntil([] { return !g_alerts.empty(); })) << "map " << Map();
  EXPECT_EQ(Map(), "oa_dm2");
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(g_alerts[0].GetWatch().server, record);
  EXPECT_EQ(g_alerts[0].GetWatch().flags, WATCH_MAP_CHANGED);
  EXPECT_EQ(g_alerts[0].GetMessageId(), 240);
  EXPECT_EQ(g_alerts[0].GetEventCode(), 252);
  EXPECT_EQ(record->watchStatus.load(), 0);
  EXPECT_EQ(watch_GetServerCount(), 0);
}

TEST_F(WatchLoopPeerTest, AnAddedBotFiresAPlayersWatchOnlyWhenBotsAreCounted) {
  // A Quake 3 status reply tells bots only by their ping of 0; the user's
  // setting to count those as bots is on here.
  g_zeroPingPlayersAreBots = 1;
  QueryOnce();
  EXPECT_EQ(record->currentPlayers.load(), 0);
  watch_AddServer(record, 2, WATCH_ACTION_ALERT, WATCH_ENOUGH_PLAYERS, 1, nullptr, -1, -1);

  spacer.Reserve(1);
  ASSERT_TRUE(SendConsoleCommand(port, "addbot sarge 1"));
  g_includeBotsInPlayerCount = 0;
  ASSERT_TRUE(RunTimerUntil([this] { return record->bots.load() >= 1; }))
      << "players " << record->currentPlayers.load() << " bots " << record->bots.load();
  EXPECT_TRUE(g_alerts.empty()) << "a bot is no player while bots are not counted";
  EXPECT_EQ(record->watchStatus.load(), 2);

  g_includeBotsInPlayerCount = 1;
  ASSERT_TRUE(RunTimerUntil([] { return !g_alerts.empty(); }));
  EXPECT_EQ(g_alerts[0].GetWatch().flags, WATCH_ENOUGH_PLAYERS);
  EXPECT_EQ(g_alerts[0].GetWatch().minPlayers, 1);
  EXPECT_EQ(g_alerts[0].GetCaptionId(), 236);
  EXPECT_EQ(watch_GetServerCount(), 0);
}

}  // namespace

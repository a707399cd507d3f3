// A LAN broadcast for Quake III Arena finds a real OpenArena server (Debian
// package openarena-server) started inside the private network namespace of
// tests/query/run_in_netns.sh.  Skipped outside that namespace and when the
// server is not installed; the server is stopped at the end in any case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "query/lanbroadcast.h"
#include "query/lanlistener.h"
#include "query/lanstate.h"
#include "query/replycommon.h"
#include "query/stopflags.h"
#include "tests/support/tempdir.h"

namespace {

// Starts the server as a child process and repeats the LAN search until its reply has become a
// record in the LAN set. The name, map and player limit given on the command line are then
// compared with that record. SetUp launches the child last, after the settings, registries and LAN
// set are in place, and TearDown stops it before it takes them down.
const char* const kServerBinary = "/usr/games/openarena-server";

bool InPrivateNamespace() {
  const char* lan = getenv("SV_LAN_PRIVATE_NETNS");
  const char* netns = getenv("SV_ICMP_PRIVATE_NETNS");
  return lan != nullptr && std::string(lan) == "1" && netns != nullptr && std::string(netns) == "1";
}

class LanPeerTest : public ::testing::Test {
 protected:
  // Either skip leaves m_store null and m_pid at -1, and TearDown, which still runs, relies on
  // both.
  void SetUp() override {
    if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts run only inside tests/query/run_in_netns.sh";
    if (access(kServerBinary, X_OK) != 0) GTEST_SKIP() << "openarena-server is not installed";
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    str_InternInit();
    srv_InitRegistries();
    g_shutdown = 0;
    g_lanShutdown = 0;
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
    g_pViewFramework = new CViewFramework;
    m_lanSet = g_pViewFramework->GetOrCreateSet(REPLY_LAN_FOLDER);
    lan_ResetBroadcastPortCache();
    StartServer();
  }

  void TearDown() override {
    // The guard matters because the pid is negated below: -1 would signal process 1, and 0 the
    // test's own process group.
    if (m_pid > 0) {
      // the start script execs the engine in a process group of its own
      kill(-m_pid, SIGTERM);
      // Allows up to 50 x 20 ms = 1 s for a normal exit. If the child is reaped here, the next
      // waitpid returns -1 rather than 0, so the SIGKILL branch is passed over.
      for (int i = 0; i < 50 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
      if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        kill(-m_pid, SIGKILL);
        // Blocks until the killed child is reaped, so no zombie is left behind.
        waitpid(m_pid, nullptr, 0);
      }
    }
    // A null store means SetUp skipped before it set anything up.
    if (m_store == nullptr) return;
    lan_CloseLanSockets();
    g_gameActive[GAME_QUAKE3] = 0;
    m_lanSet.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    m_store.reset();
    lan_ResetBroadcastPortCache();
    unsetenv("SV_REGISTRY_DIR");
    srv_FreeRegistries();
  }

  void StartServer() {
    std::vector<std::string> args = {kServerBinary, "+set", "net_ip",       "0.0.0.0",      "+set",
                                     "net_port",    "27960", "+set",        "sv_master1",   "",
                                     "+set",        "sv_master2", "",       "+set",         "sv_master3",
                                     "",            "+set",  "dedicated",   "1",            "+set",
                                     "sv_hostname", "Sorvenix LAN Peer",    "+set",         "sv_maxclients",
                                     "5",           "+map",  "oa_dm1"};
    m_pid = fork();
    if (m_pid == 0) {
      setpgid(0, 0);
      // Gives the server a temporary home, so files it keeps there do not land in the user's own.
      setenv("HOME", m_home.Path().c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      // These pointers refer into args, which is not changed before execv reads them.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kServerBinary, argv.data());
      // Reached only when execv fails. _exit avoids running the exit handlers and flushing the
      // stdio buffers that the child copied from the test process.
      _exit(127);
    }
    ASSERT_GT(m_pid, 0);
    // Set in the parent as well as in the child, so the group exists whichever of them runs first.
    // Once the child has called execv this call fails, but by then the child has made the group
    // itself.
    setpgid(m_pid, m_pid);
  }

  CServerRecord* Found() {
    // The reply may be filed under either game, so both registries are tried, and a record counts
    // only if it is in the LAN set too.
    for (DWORD game : {GAME_OPENARENA, GAME_QUAKE3}) {
      CServerRecord* record = srv_FindServer(game, "127.0.0.1:27960");
      if (record != nullptr && m_lanSet->IsIncluded(record) == 1) return record;
    }
    return nullptr;
  }

  TempDir m_dir;
  TempDir m_home;
  std::unique_ptr<CSettingsFramework> m_store;
  CServerSetPtr m_lanSet;
  pid_t m_pid = -1;
};

TEST_F(LanPeerTest, BroadcastFindsTheRealServer) {
  ASSERT_EQ(lan_OpenLanSockets("0.0.0.0"), 1);
  g_gameActive[GAME_QUAKE3] = 1;
  // the server needs a few seconds to load its map: one search a second for up to 20 s
  CServerRecord* record = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (record == nullptr && std::chrono::steady_clock::now() < deadline) {
    lan_SendLanBroadcasts();
    // 16 x 64 ms is about one second of polling per search. The deadline is tested only between
    // searches, so a round already begun may run past it.
    for (int tick = 0; tick < 16 && record == nullptr; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(64));
      lan_PollReplies(nullptr);
      lan_WaitParsersIdle(500);
      record = Found();
    }
  }
  ASSERT_NE(record, nullptr) << "no LAN reply from the server within 20 s";
  std::string name, map;
  srv_GetName(record, &name);
  srv_GetMap(record, &map);
  EXPECT_EQ(name, "Sorvenix LAN Peer");
  EXPECT_EQ(map, "oa_dm1");
  EXPECT_EQ(record->maxPlayers.load(), 5);
  EXPECT_EQ(record->lanFlag.load(), 1);
}

}  // namespace

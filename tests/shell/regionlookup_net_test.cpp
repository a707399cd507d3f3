// Region Lookup against a fake master on loopback: the servers show
// "Searching..." until the master's reply gives them their regions, the
// list's callback sees each of them, and nothing is sent without servers.
#include "shell/regionlookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "query/jobevents.h"
#include "query/masterclient.h"
#include "query/netsocket.h"
#include "query/queryworker.h"
#include "query/stopflags.h"
#include "tests/support/fakemaster.h"
#include "tests/support/tempdir.h"

namespace {

using namespace fakemaster;

// Runs each test on its own settings file, registries and event queue, reached through globals
// that SetUp fills and TearDown empties.
class RegionLookupNet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set first, so that whatever reads the variable during the later steps already finds the
    // temporary folder.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    master_InstallClient();
  }
  void TearDown() override {
    // Query threads must end before the change set, the registries and the settings they may use
    // are taken away.
    query_JoinAll();
    query_ClearEvents();
    g_changedServers.reset();
    srv_FreeRegistries();
    // Cleared before the store is destroyed, so the global never points at a dead object.
    g_pSettingsFramework = nullptr;
    m_store.reset();
    unsetenv("SV_REGISTRY_DIR");
  }
  // Makes the fake master the only one in the settings; a test calls it before it starts a lookup.
  void UseMaster(uint16_t port) {
    m_store->SetDword(MASTER_SETTINGS_GROUP, "Count", 1);
    m_store->SetString(MASTER_SETTINGS_GROUP, "master1", "127.0.0.1");
    m_store->SetDword(MASTER_SETTINGS_GROUP, "Port", port);
  }
  CServerRecord* Server(const char* address, int region) {
    CServerRecord* server = srv_Create(nullptr, nullptr, address, nullptr, nullptr, nullptr,
                                       0x20000000u | GAME_QUAKE3, SRV_NO_FOLDER, GAME_QUAKE3);
    srv_RegisterServer(GAME_QUAKE3, server, 1);
    // Written after registration, so the test's starting region is the last value stored.
    server->regionId = region;
    return server;
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
};

TEST_F(RegionLookupNet, SelectedServersSearchUntilTheMasterNamesTheirRegions) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 2;
  // The region expected from each line is its last cell, whether the line has four cells (7) or
  // eight (12).
  script.pieces = {"198.51.100.31\t27960\tx\t7\n198.51.100.32\t27961\tx\t0\t0\tx\t0\t12\n"};
  // Without the hold the reply could arrive before the test has looked at the "Searching..."
  // state.
  script.holdList = true;
  master.SetScript(script);
  UseMaster(master.Port());
  // One server starts at region 0 and one at 40, so a region already set must give way to the
  // search too.
  const std::vector<CServerRecord*> servers = {Server("198.51.100.31:27960", 0),
                                               Server("198.51.100.32:27961", 40)};

  Callbacks callbacks;
  ASSERT_EQ(frame_StartRegionLookup(servers, Remember, &callbacks), 1);
  ASSERT_EQ(master.WaitForConnections(1).size(), 1u);
  // The master holds its reply: both show "Searching..." and are marked changed.
  for (CServerRecord* server : servers) {
    EXPECT_EQ(server->regionId.load(), REGION_SEARCHING);
    EXPECT_EQ(g_changedServers->IsIncluded(server), 1);
  }
  // Past the first four bytes, the request names the addresses in list order, without their ports.
  // The closing NUL is appended as a counted string because a plain literal would end before it.
  EXPECT_EQ(master.Connections()[0].pathMessage.substr(4),
            "/ip/198.51.100.31/ip/198.51.100.32/" + std::string(1, '\0'));
  master.Release();
  // Joined only after the release, since the worker still waits for the held reply; the regions
  // and the callback's list are then final.
  query_JoinAll();
  EXPECT_EQ(servers[0]->regionId.load(), 7);
  EXPECT_EQ(servers[1]->regionId.load(), 12);
  // Compares pointers, so each record must be reported exactly once and in the order given.
  EXPECT_EQ(callbacks.seen, servers);
}

TEST_F(RegionLookupNet, NoServersSendNothing) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  UseMaster(master.Port());
  Callbacks callbacks;
  EXPECT_EQ(frame_StartRegionLookup({}, Remember, &callbacks), 0);
  // With no thread running, no connection can still turn up after the next check.
  EXPECT_EQ(query_GetRunningThreadCount(), 0);
  EXPECT_TRUE(master.Connections().empty());
}

}  // namespace

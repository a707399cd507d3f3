// The query limits as read from the settings store: defaults stored when
// missing, the clamps, and the speed table for a stored concurrency of 0.
#include "query/querylimits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "query/netsocket.h"
#include "tests/support/tempdir.h"

namespace {

// The group of every setting here but PingServers, which has a group of its own.
constexpr const char* kNetwork = "Settings\\Network";

// Gives each test an empty store behind the global pointer that the code under test reads. m_store
// keeps the ownership; g_pSettingsFramework only borrows it between SetUp and TearDown.
class QueryLimits : public ::testing::Test {
 protected:
  // A fresh folder each time: a closed store writes its file.
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    // Set before the store is built and removed after it is destroyed, so the variable holds for
    // the store's whole life.
    setenv("SV_REGISTRY_DIR", m_dir->File("registry").c_str(), 1);
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir->File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
    net_sp_EnableSocketPool(0);
  }
  void TearDown() override {
    // The order matters: the global goes first so it never points at a destroyed store, then the
    // store, which writes its file on closing, and only then the folder that file lies in.
    g_pSettingsFramework = nullptr;
    m_store.reset();
    m_dir.reset();
    unsetenv("SV_REGISTRY_DIR");
    net_sp_EnableSocketPool(0);
    // Reading the limits also changes the pool's own maximum, which would otherwise carry over
    // into later tests.
    net_sp_SetSocketPoolMax(NET_SP_POOL_LIMIT);
  }

  // Declared before the store so that, even without TearDown, the store is destroyed first and its
  // folder still exists.
  std::unique_ptr<TempDir> m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
};

// One setting to write before the read. The value is 64 bits wide so that both 0xFFFFFFFF for a
// dword and -5 for an int fit without narrowing.
struct Stored {
  const char* id;
  char type;  // 'd' dword, 'i' int
  int64_t value;
};

// The settings stored for one row and the limits expected from them. Anything not stored is
// expected at its default, which is why most rows repeat 56000, 7000, 4, 4, 15, 64, 1, 768.
struct LimitCase {
  const char* name;
  std::vector<Stored> stored;
  int speed, bytes, queries, pings, icmpPool, socketPool;
  DWORD attempts, timeout;
};

TEST_F(QueryLimits, OneTableOverTheSettings) {
  // The byte budget is the speed divided by 8 and truncated: 56000 gives 7000, and so does 56001.
  // For 0xFFFFFFFF the signed division -1 / 8 gives 0, where an unsigned one would give 536870911.
  // Queries and pings are settled separately: with 1536000 and 10 stored queries, the queries stay
  // 10 while the missing pings come from the table as 32. A pool size of 0 becomes 1, but a
  // negative one becomes the maximum, 100 or 768.
  const LimitCase cases[] = {
      {"defaults", {}, 56000, 7000, 4, 4, 15, 64, 1, 768},
      {"queries above 256", {{"ConcurrentQueries", 'd', 300}}, 56000, 7000, 256, 4, 15, 64, 1, 768},
      {"256 kept, 257 cut", {{"ConcurrentQueries", 'd', 256}, {"ConcurrentPings", 'd', 257}},
       56000, 7000, 256, 256, 15, 64, 1, 768},
      {"negative concurrency counts as huge", {{"ConcurrentPings", 'd', 0xFFFFFFFF}},
       56000, 7000, 4, 256, 15, 64, 1, 768},
      {"speed off the table", {{"ConnectionSpeed", 'd', 100000}}, 100000, 12500, 96, 96, 15, 64, 1, 768},
      {"only an exact speed", {{"ConnectionSpeed", 'd', 56001}}, 56001, 7000, 96, 96, 15, 64, 1, 768},
      {"28800", {{"ConnectionSpeed", 'd', 28800}}, 28800, 3600, 3, 2, 15, 64, 1, 768},
      {"table only for a 0", {{"ConnectionSpeed", 'd', 1536000}, {"ConcurrentQueries", 'd', 10}},
       1536000, 192000, 10, 32, 15, 64, 1, 768},
      {"speed 0: no budget", {{"ConnectionSpeed", 'd', 0}}, 0, 0, 96, 96, 15, 64, 1, 768},
      {"speed -1 divides signed", {{"ConnectionSpeed", 'd', 0xFFFFFFFF}}, -1, 0, 96, 96, 15, 64, 1, 768},
      {"pools of 0", {{"IcmpPoolMax", 'i', 0}, {"SocketPoolMax", 'i', 0}}, 56000, 7000, 4, 4, 1, 1, 1, 768},
      {"negative pools", {{"IcmpPoolMax", 'i', -5}, {"SocketPoolMax", 'i', -1}}, 56000, 7000, 4, 4, 100, 768, 1, 768},
      {"pools above", {{"IcmpPoolMax", 'i', 101}, {"SocketPoolMax", 'i', 769}}, 56000, 7000, 4, 4, 100, 768, 1, 768},
      {"pools at the top", {{"IcmpPoolMax", 'i', 100}, {"SocketPoolMax", 'i', 768}}, 56000, 7000, 4, 4, 100, 768, 1, 768},
      {"small pools", {{"IcmpPoolMax", 'i', 3}, {"SocketPoolMax", 'i', 5}}, 56000, 7000, 4, 4, 3, 5, 1, 768},
      {"attempts above 24", {{"ServerQueryAttempts", 'd', 30}}, 56000, 7000, 4, 4, 15, 64, 24, 768},
      {"no attempts", {{"ServerQueryAttempts", 'd', 0}}, 56000, 7000, 4, 4, 15, 64, 0, 768},
      {"timeout not clamped", {{"ServerQueryTimeout", 'd', 100000}}, 56000, 7000, 4, 4, 15, 64, 1, 100000},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest has already run SetUp once and will run TearDown once more at the end, so this
    // pair keeps the calls balanced.
    TearDown();  // every row starts from an empty store
    SetUp();
    for (const Stored& s : c.stored) {
      // The cast keeps the low 32 bits, so 0xFFFFFFFF reaches the store unchanged.
      if (s.type == 'd') m_store->SetDword(kNetwork, s.id, static_cast<DWORD>(s.value));
      if (s.type == 'i') m_store->SetInt(kNetwork, s.id, static_cast<int>(s.value));
    }
    ASSERT_EQ(query_ReadLimits(), 0);
    EXPECT_EQ(g_queryLimits.connectionSpeed.load(), c.speed);
    EXPECT_EQ(g_queryLimits.bytesPerSecond.load(), c.bytes);
    EXPECT_EQ(g_queryLimits.concurrentQueries.load(), c.queries);
    EXPECT_EQ(g_queryLimits.concurrentPings.load(), c.pings);
    EXPECT_EQ(g_queryLimits.icmpPoolMax.load(), c.icmpPool);
    EXPECT_EQ(g_queryLimits.socketPoolMax.load(), c.socketPool);
    // The socket limit must also have reached the pool itself, not just g_queryLimits.
    EXPECT_EQ(net_sp_GetSocketPoolMax(), c.socketPool);
    EXPECT_EQ(g_queryLimits.serverQueryAttempts.load(), c.attempts);
    EXPECT_EQ(g_queryLimits.serverQueryTimeout.load(), c.timeout);
  }
}

// Every missing value is stored with its default and its type.
TEST_F(QueryLimits, MissingValuesAreStoredWithTheirDefaults) {
  // Both reads are needed to fill the store: the first brings the Network group, the second adds
  // PingServers.
  ASSERT_EQ(query_ReadLimits(), 0);
  ASSERT_EQ(query_ReadPingServers(), 0);
  const struct {
    const char* group;
    const char* id;
    char type;  // 'b' bool, 'd' dword, 'i' int
    int value;
  } expected[] = {
      {kNetwork, "ConnectionSpeed", 'd', 56000},
      {kNetwork, "ConcurrentQueries", 'd', 0},  // the speed table's choice is not stored
      {kNetwork, "ConcurrentPings", 'd', 0},
      {kNetwork, "LimitServerQueries", 'b', FALSE},
      {kNetwork, "LimitServerQueries_Seconds", 'i', 30},
      {kNetwork, "LimitServerQueries_Count", 'i', 4096},
      {kNetwork, "LimitServerICMP", 'b', TRUE},
      {kNetwork, "LimitServerICMP_Seconds", 'i', 30},
      {kNetwork, "LimitServerICMP_Count", 'i', 4096},
      {kNetwork, "LimitIcmpPool", 'b', TRUE},
      {kNetwork, "IcmpPoolMax", 'i', 15},
      {kNetwork, "SocketPoolMax", 'i', 64},
      {kNetwork, "ServerQueryAttempts", 'd', 1},
      {kNetwork, "ServerQueryTimeout", 'd', 768},
      {"Settings\\Pings", "PingServers", 'b', FALSE},
  };
  // Comparing the count catches a setting that is stored but absent from the table, which the loop
  // below could not notice.
  EXPECT_EQ(m_store->GetEntryCount(), static_cast<int>(std::size(expected)));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    ASSERT_EQ(m_store->Exists(e.group, e.id), 1);
    // A different default proves the value (of that type) is stored.
    if (e.type == 'b') {
      // The fallback is the opposite of the expected value, so a missing entry would fail the
      // check.
      EXPECT_EQ(m_store->GetBool(e.group, e.id, e.value ? FALSE : TRUE, 0), e.value);
    } else if (e.type == 'd') {
      EXPECT_EQ(m_store->GetDword(e.group, e.id, 12345, 0), static_cast<DWORD>(e.value));
    } else {
      EXPECT_EQ(m_store->GetInt(e.group, e.id, 12345, 0), e.value);
    }
  }
  // The same defaults must also be in the live limits, not just in the store.
  EXPECT_EQ(g_queryLimits.limitServerQueries.load(), FALSE);
  EXPECT_EQ(g_queryLimits.limitServerQueriesSeconds.load(), 30);
  EXPECT_EQ(g_queryLimits.limitServerQueriesCount.load(), 4096);
  EXPECT_EQ(g_queryLimits.limitServerIcmp.load(), TRUE);
  EXPECT_EQ(g_queryLimits.limitServerIcmpSeconds.load(), 30);
  EXPECT_EQ(g_queryLimits.limitServerIcmpCount.load(), 4096);
  EXPECT_EQ(g_queryLimits.limitIcmpPool.load(), TRUE);
  EXPECT_EQ(g_queryLimits.pingServers.load(), FALSE);
}

// Each value written here differs from its default, so a read that ignored the store would fail.
// The ICMP seconds and count are left out.
TEST_F(QueryLimits, StoredSwitchesAreTaken) {
  m_store->SetBool(kNetwork, "LimitServerQueries", TRUE);
  m_store->SetInt(kNetwork, "LimitServerQueries_Seconds", 10);
  m_store->SetInt(kNetwork, "LimitServerQueries_Count", 99);
  m_store->SetBool(kNetwork, "LimitServerICMP", FALSE);
  m_store->SetBool(kNetwork, "LimitIcmpPool", FALSE);
  m_store->SetBool("Settings\\Pings", "PingServers", TRUE);
  ASSERT_EQ(query_ReadLimits(), 0);
  ASSERT_EQ(query_ReadPingServers(), 0);
  EXPECT_EQ(g_queryLimits.limitServerQueries.load(), TRUE);
  EXPECT_EQ(g_queryLimits.limitServerQueriesSeconds.load(), 10);
  EXPECT_EQ(g_queryLimits.limitServerQueriesCount.load(), 99);
  EXPECT_EQ(g_queryLimits.limitServerIcmp.load(), FALSE);
  EXPECT_EQ(g_queryLimits.limitIcmpPool.load(), FALSE);
  EXPECT_EQ(g_queryLimits.pingServers.load(), TRUE);
}

// Calls the table directly, without a store. A speed one below or above a row must give 96 for
// both, so the table neither rounds nor picks the nearest row: 56000 gives 4 and 4, but 55999 and
// 56001 give 96 and 96.
TEST(QuerySpeedTable, EveryRowAndItsNeighbours) {
  const int rows[][3] = {
      {14400, 2, 2},     {28800, 3, 2},     {33600, 3, 3},     {56000, 4, 4},     {64000, 5, 6},
      {128000, 7, 8},    {256000, 12, 12},  {384000, 14, 14},  {512000, 16, 16},  {768000, 18, 20},
      {1024000, 24, 26}, {1536000, 32, 32}, {3072000, 56, 56}, {6144000, 64, 64},
  };
  for (const auto& row : rows) {
    int queries = 0;
    int pings = 0;
    query_ConcurrencyForSpeed(static_cast<DWORD>(row[0]), &queries, &pings);
    EXPECT_EQ(queries, row[1]) << row[0];
    EXPECT_EQ(pings, row[2]) << row[0];
    // The outputs still hold the previous result, and no row contains 96, so the first neighbour
    // passes only if the call writes both values.
    for (int off : {-1, 1}) {
      query_ConcurrencyForSpeed(static_cast<DWORD>(row[0] + off), &queries, &pings);
      EXPECT_EQ(queries, 96) << row[0] + off;
      EXPECT_EQ(pings, 96) << row[0] + off;
    }
  }
}

// Uses no fixture, since SetUp would install a store. Both reads must report -1 when the global is
// null.
TEST(QueryLimitsWithoutStore, ReadingNeedsTheStore) {
  // Cleared here as well, so the result does not depend on which tests ran before.
  g_pSettingsFramework = nullptr;
  EXPECT_EQ(query_ReadLimits(), -1);
  EXPECT_EQ(query_ReadPingServers(), -1);
}

}  // namespace

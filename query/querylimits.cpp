/*
 * Fills the global limits that the query phase and its workers read, taking each value from the
 * settings store. The connection speed comes first, since it yields both the byte budget and the
 * fallback concurrency from a table. Stored concurrency, pool and attempt values are clamped
 * before they are published, and the socket pool is told its own limit. Fields are stored one by
 * one, so a thread reading meanwhile can see new values beside old ones.
 */
#include "query/querylimits.h"

#include "core/settings.h"
#include "query/netsocket.h"

CQueryLimits g_queryLimits;

namespace {

constexpr const char* kNetwork = "Settings\\Network";
constexpr const char* kPings = "Settings\\Pings";
constexpr DWORD kConcurrencyMax = 256;
constexpr unsigned kIcmpPoolLimit = 100;
constexpr DWORD kAttemptsMax = 24;

struct SpeedRow {
  DWORD speed;
  int queries;
  int pings;
};

const SpeedRow kSpeedTable[] = {
    {14400, 2, 2},     {28800, 3, 2},     {33600, 3, 3},     {56000, 4, 4},     {64000, 5, 6},
    {128000, 7, 8},    {256000, 12, 12},  {384000, 14, 14},  {512000, 16, 16},  {768000, 18, 20},
    {1024000, 24, 26}, {1536000, 32, 32}, {3072000, 56, 56}, {6144000, 64, 64},
};

// Stored negative values count as huge (the clamps compare unsigned).
int ClampConcurrency(DWORD stored) { return static_cast<int>(stored > kConcurrencyMax ? kConcurrencyMax : stored); }

// Zero becomes 1, so a pool is never empty, and a negative value turns huge as unsigned and gets
// the limit: with limit 100, 0 gives 1, -5 gives 100 and 15 stays 15.
int ClampPool(int stored, unsigned limit) {
  if (stored == 0) return 1;
  if (static_cast<unsigned>(stored) > limit) return static_cast<int>(limit);
  return stored;
}

}  // namespace

void query_ConcurrencyForSpeed(DWORD speed, int* queries, int* pings) {
  // These values stand when no row matches: 56000 gives 4 and 4, but 57600 gives 96 and 96, as
  // nothing is rounded to a neighbouring row.
  int q = 96;
  int p = 96;
  for (const SpeedRow& row : kSpeedTable) {
    if (row.speed == speed) {
      q = row.queries;
      p = row.pings;
      break;
    }
  }
  if (queries) *queries = q;
  if (pings) *pings = p;
}

int query_ReadLimits() {
  CSettingsFramework* store = g_pSettingsFramework;
  // Leaving before the first write keeps the limits as they were.
  if (store == nullptr) return -1;
  CQueryLimits& limits = g_queryLimits;

  const DWORD speed = store->GetDword(kNetwork, "ConnectionSpeed", 56000, 1);
  limits.connectionSpeed = static_cast<int>(speed);
  // 56000 gives 7000; a speed below 8 gives 0, which makes the workers skip the bandwidth wait.
  limits.bytesPerSecond = static_cast<int>(speed) / 8;
  int byQueries = 0;
  int byPings = 0;
  query_ConcurrencyForSpeed(speed, &byQueries, &byPings);
  // Zero, also the default, means the speed decides; any other value overrides the table, so 300
  // runs 256.
  const int queries = ClampConcurrency(store->GetDword(kNetwork, "ConcurrentQueries", 0, 1));
  limits.concurrentQueries = queries != 0 ? queries : byQueries;
  const int pings = ClampConcurrency(store->GetDword(kNetwork, "ConcurrentPings", 0, 1));
  limits.concurrentPings = pings != 0 ? pings : byPings;

  limits.limitServerQueries = store->GetBool(kNetwork, "LimitServerQueries", FALSE, 1);
  limits.limitServerQueriesSeconds = store->GetInt(kNetwork, "LimitServerQueries_Seconds", 30, 1);
  limits.limitServerQueriesCount = store->GetInt(kNetwork, "LimitServerQueries_Count", 4096, 1);
  limits.limitServerIcmp = store->GetBool(kNetwork, "LimitServerICMP", TRUE, 1);
  limits.limitServerIcmpSeconds = store->GetInt(kNetwork, "LimitServerICMP_Seconds", 30, 1);
  limits.limitServerIcmpCount = store->GetInt(kNetwork, "LimitServerICMP_Count", 4096, 1);
  limits.limitIcmpPool = store->GetBool(kNetwork, "LimitIcmpPool", TRUE, 1);
  net_sp_EnableSocketPool(1);
  limits.icmpPoolMax = ClampPool(store->GetInt(kNetwork, "IcmpPoolMax", 15, 1), kIcmpPoolLimit);
  limits.socketPoolMax =
      ClampPool(store->GetInt(kNetwork, "SocketPoolMax", 64, 1), static_cast<unsigned>(NET_SP_POOL_LIMIT));
  net_sp_SetSocketPoolMax(limits.socketPoolMax);

  const DWORD attempts = store->GetDword(kNetwork, "ServerQueryAttempts", 1, 1);
  limits.serverQueryAttempts = attempts > kAttemptsMax ? kAttemptsMax : attempts;
  limits.serverQueryTimeout = store->GetDword(kNetwork, "ServerQueryTimeout", 768, 1);
  return 0;
}

int query_ReadPingServers() {
  CSettingsFramework* store = g_pSettingsFramework;
  if (store == nullptr) return -1;
  g_queryLimits.pingServers = store->GetBool(kPings, "PingServers", FALSE, 1) ? TRUE : FALSE;
  return 0;
}

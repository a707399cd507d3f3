#pragma once
// The query engine's parameters, read from the settings store once per run
// before any job starts and rewritten by the options pages while the
// program runs.  Job and worker threads read them at any time, so every
// field is atomic.
#include <atomic>

#include "platform/types.h"

struct CQueryLimits {
  std::atomic<int> connectionSpeed{56000};        // bits per second
  std::atomic<int> bytesPerSecond{7000};          // speed / 8; 0: no budget
  std::atomic<int> concurrentQueries{4};
  std::atomic<int> concurrentPings{4};
  std::atomic<int> limitServerQueries{FALSE};     // rate limit of query starts
  std::atomic<int> limitServerQueriesSeconds{30};
  std::atomic<int> limitServerQueriesCount{4096};
  std::atomic<int> limitServerIcmp{TRUE};         // rate limit of echo requests
  std::atomic<int> limitServerIcmpSeconds{30};
  std::atomic<int> limitServerIcmpCount{4096};
  std::atomic<int> limitIcmpPool{TRUE};
  std::atomic<int> icmpPoolMax{15};
  std::atomic<int> socketPoolMax{64};
  std::atomic<DWORD> serverQueryAttempts{1};
  std::atomic<DWORD> serverQueryTimeout{768};     // milliseconds
  std::atomic<int> pingServers{FALSE};            // copied into every new refresh job
};

extern CQueryLimits g_queryLimits;

// Concurrent queries and pings for a connection speed; a speed that is not
// exactly one of the table's gets 96 and 96.
void query_ConcurrencyForSpeed(DWORD speed, int* queries, int* pings);

// Reads every limit but "PingServers" from g_pSettingsFramework in order,
// storing each default that is missing and clamping as the engine needs; turns
// the socket pool on and hands it its limit.  -1 when there is no store.
int query_ReadLimits();
// "PingServers" of "Settings\Pings" (read later in the start-up).
int query_ReadPingServers();

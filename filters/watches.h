#pragma once
// What the job control and the server list use of the server watches and the
// filter engine.  The hook the core calls is core/neighbours/watches.h; the
// watches themselves are filters/serverwatch.h.
#include <atomic>

#include "filters/filterapply.h"  // g_filtersNeedPing, the filter engine's

struct CServerRecord;

// The server-watch table, made at start-up (which installs the core's
// g_watchRemoveServer) and freed at exit: every watch ends first.
void watch_CreateServerTable();
void watch_DestroyServerTable();

// The conditions of a server's watch entry, as the server list describes
// them: -1 switches a count condition off.
struct CServerWatchCriteria {
  int mapChanges = 0;       // the entry keeps the map the server ran
  int minPlayers = -1;      // "there are at least %d players"
  int playersBelow = -1;    // "the number of players drops below %d"
  int minFreeSlots = -1;    // "there are at least %d free slots"
  int mapCount = 0;         // maps of which any ends the watch
};
// 1 and the entry's conditions when the server has a watch entry, else 0.
int watch_GetServerCriteria(CServerRecord* server, CServerWatchCriteria* criteria);

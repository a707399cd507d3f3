#pragma once
// The server watches: one entry per watched server, the check that finds
// the first entry whose chosen conditions all hold, and the re-query of the
// watched servers.  The server list's timer drives it (shell/watchloop);
// the "Watch server..." dialog, the alert pop-up and the server-full
// dialog add entries.
//
// Threads: the window thread only; the table has no lock.  The check reads
// the records that query threads update, each value once (atomics, and the
// map as one copy under the record's lock).
//
// Entries are found by the server record itself, which lives until exit: a
// server whose address is changed in its properties keeps its watch, and
// "Stop watching server" still finds it.
#include <string>
#include <vector>

#include "filters/watches.h"

class CSorvenixView;
struct CServerRecord;

// Condition flags of an entry.
enum : int {
  WATCH_FREE_SLOTS = 0x01,
  WATCH_ENOUGH_PLAYERS = 0x02,
  WATCH_MAP_IN_LIST = 0x04,
  WATCH_FEWER_PLAYERS = 0x08,
  WATCH_MAP_CHANGED = 0x10,
};
// The record's watch state while it has an entry.
constexpr int WATCH_STATE_WATCHED = 2;
// Action 0 connects to the server; any other value opens the alert pop-up.
constexpr int WATCH_ACTION_CONNECT = 0;
constexpr int WATCH_ACTION_ALERT = 1;

struct CServerWatchEntry {
  CServerRecord* server = nullptr;  // not owned
  int action = WATCH_ACTION_CONNECT;
  int flags = 0;
  int minPlayers = -1;    // threshold of WATCH_ENOUGH_PLAYERS
  int playersBelow = -1;  // threshold of WATCH_FEWER_PLAYERS
  int minFreeSlots = -1;  // threshold of WATCH_FREE_SLOTS
  std::vector<std::string> mapNames;
  std::string capturedMap;  // the map when the watch began with WATCH_MAP_CHANGED
};

// What the check reads of a server, once each.
struct CWatchServerValues {
  int players = 0;
  int maxPlayers = 0;
  int reservedSlots = 0;
  int bots = 0;
  std::string map;
};

// 1 when at least one of the entry's chosen conditions holds and every one
// does.  includeBots 0 subtracts the bots from the players (at least 0).
int watch_EntryFires(const CServerWatchEntry& entry, const CWatchServerValues& values, int includeBots);

CServerWatchEntry* watch_NewServerEntry();
void watch_FreeServerEntry(CServerWatchEntry* entry);

// Null for a null server, an unwatched one, or without a table.
CServerWatchEntry* watch_FindServerEntry(CServerRecord* server);
// Replaces any entry of the server (the old one is freed).  mapNames may be
// null.  With WATCH_MAP_CHANGED the server's current map is captured.  Sets
// the record's watch state and tells the server list.  Nothing without a
// table or a server.
void watch_AddServer(CServerRecord* server, int watchState, int action, int flags, int minPlayers,
                     const std::vector<std::string>* mapNames, int playersBelow, int minFreeSlots);
// Sets the watch state to 0 and frees the entry; nothing when unwatched.
void watch_RemoveServer(CServerRecord* server);
// Every entry: state 0, freed; the rows are not told.
void watch_RemoveAllServers();
// Adds every watched server to the one-shot query queue (scheduler 1 of
// g_pRefreshSchedulers).  Nothing for a null tree view.
void watch_QueueServersForRequery(CSorvenixView* tree);
// The first entry, in the order the watches were added, that fires; null
// when none does.  The entry stays in the table until it is removed.
CServerWatchEntry* watch_CheckServers();
// The number of entries (0 without a table).
int watch_GetServerCount();

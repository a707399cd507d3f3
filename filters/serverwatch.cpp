/*
 * Holds one entry per watched server and finds the watch that the server's present values meet.
 * The table keeps the entries twice, in a list that gives the order of checking and in a map for
 * look-up by record, and each add or removal changes both. A check copies a server's values into a
 * CWatchServerValues, and watch_EntryFires then compares the conditions that hold with those
 * chosen. The table must exist first: until watch_CreateServerTable has run, adds are ignored and
 * look-ups find nothing.
 */
#include "filters/serverwatch.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <unordered_map>

#include "core/neighbours/display.h"
#include "core/neighbours/watches.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "query/scheduler.h"

namespace {

// The one-shot query queue.
constexpr int kRequeryScheduler = 1;

// Entries in the order they were added, and the index by record.
struct CServerWatchTable {
  // Owns the entries; byServer holds the same pointers, so a freed entry must not stay behind in
  // either.
  std::vector<CServerWatchEntry*> entries;
  std::unordered_map<CServerRecord*, CServerWatchEntry*> byServer;
};

// Window thread only; atomic so that a stray reader sees null or a table.
std::atomic<CServerWatchTable*> g_table{nullptr};

int EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

int CountBits(int flags) {
  int count = 0;
  for (int flag : {WATCH_FREE_SLOTS, WATCH_ENOUGH_PLAYERS, WATCH_MAP_IN_LIST, WATCH_FEWER_PLAYERS, WATCH_MAP_CHANGED})
    if (flags & flag) ++count;
  return count;
}

// With 32 slots, 2 of them reserved, and 25 players, 30 are usable and 5 free; with 31 players the
// result is 0, not -1.
int FreeSlots(const CWatchServerValues& values, int players) {
  const int usable = values.maxPlayers - values.reservedSlots;
  return players < usable ? usable - players : 0;
}

int MapInList(const CServerWatchEntry& entry, const std::string& map) {
  for (const std::string& name : entry.mapNames)
    if (EqualNoCase(name, map)) return 1;
  return 0;
}

// The conditions of the entry that hold, as flags.
int HeldConditions(const CServerWatchEntry& entry, const CWatchServerValues& values, int players) {
  // Thresholds are tested whatever the entry's flags say, -1 turning one off. A minFreeSlots of 0
  // holds even on a full server, as FreeSlots never goes below 0.
  int held = 0;
  if (entry.playersBelow != -1 && players < entry.playersBelow) held |= WATCH_FEWER_PLAYERS;
  if (entry.minFreeSlots != -1 && FreeSlots(values, players) >= entry.minFreeSlots) held |= WATCH_FREE_SLOTS;
  if (entry.minPlayers != -1 && players >= entry.minPlayers) held |= WATCH_ENOUGH_PLAYERS;
  // Also set for an entry that captured no map while the server runs one; the mask in
  // watch_EntryFires drops the flag when it was not chosen.
  if (!EqualNoCase(values.map, entry.capturedMap)) held |= WATCH_MAP_CHANGED;
  if (MapInList(entry, values.map)) held |= WATCH_MAP_IN_LIST;
  return held;
}

CWatchServerValues ReadValues(CServerRecord* server) {
  CWatchServerValues values;
  values.players = server->currentPlayers.load();
  values.maxPlayers = server->maxPlayers.load();
  values.reservedSlots = server->reservedSlots.load();
  values.bots = server->bots.load();
  srv_GetMap(server, &values.map);
  return values;
}

void* RemoveHook(CServerRecord* server) {
  // Looks first because watch_RemoveServer returns nothing; the result tells the caller whether a
  // watch was ended.
  if (!watch_FindServerEntry(server)) return nullptr;
  watch_RemoveServer(server);
  return server;
}

// Takes the server's entry out of the table; null when it has none.
CServerWatchEntry* TakeEntry(CServerWatchTable* table, CServerRecord* server) {
  auto found = table->byServer.find(server);
  if (found == table->byServer.end()) return nullptr;
  CServerWatchEntry* entry = found->second;
  table->byServer.erase(found);
  // Relies on the list and the map holding the same entries: if the entry were not in the list,
  // erase would be given end(), which is undefined.
  table->entries.erase(std::find(table->entries.begin(), table->entries.end(), entry));
  return entry;
}

}  // namespace

int watch_EntryFires(const CServerWatchEntry& entry, const CWatchServerValues& values, int includeBots) {
  int players = values.players;
  if (!includeBots) players = std::max(0, players - values.bots);
  const int chosen = entry.flags & (WATCH_FREE_SLOTS | WATCH_ENOUGH_PLAYERS | WATCH_MAP_IN_LIST |
                                    WATCH_FEWER_PLAYERS | WATCH_MAP_CHANGED);
  const int held = HeldConditions(entry, values, players) & chosen;
  // With 0x03 chosen, held 0x01 is 1 bit against 2 and does not fire, while held 0x03 does. The
  // test for 0 stops an entry without any chosen condition, whose 0 bits would otherwise equal 0.
  return held != 0 && CountBits(held) == CountBits(chosen) ? 1 : 0;
}

void watch_CreateServerTable() {
  // A second call keeps the table and its watches.
  if (g_table.load()) return;
  g_table.store(new (std::nothrow) CServerWatchTable);
  g_watchRemoveServer.store(&RemoveHook);
}

void watch_DestroyServerTable() {
  // The hook is cleared before the watches end, and the table goes last because
  // watch_RemoveAllServers loads it from g_table.
  g_watchRemoveServer.store(nullptr);
  watch_RemoveAllServers();
  delete g_table.exchange(nullptr);
}

CServerWatchEntry* watch_NewServerEntry() { return new (std::nothrow) CServerWatchEntry; }

void watch_FreeServerEntry(CServerWatchEntry* entry) { delete entry; }

CServerWatchEntry* watch_FindServerEntry(CServerRecord* server) {
  CServerWatchTable* table = g_table.load();
  if (!table || !server) return nullptr;
  auto found = table->byServer.find(server);
  return found == table->byServer.end() ? nullptr : found->second;
}

void watch_AddServer(CServerRecord* server, int watchState, int action, int flags, int minPlayers,
                     const std::vector<std::string>* mapNames, int playersBelow, int minFreeSlots) {
  CServerWatchTable* table = g_table.load();
  if (!table || !server) return;
  std::unique_ptr<CServerWatchEntry> entry(watch_NewServerEntry());
  if (!entry) return;
  entry->server = server;
  entry->action = action;
  entry->flags = flags;
  entry->minPlayers = minPlayers;
  entry->playersBelow = playersBelow;
  entry->minFreeSlots = minFreeSlots;
  // Copied before the old entry is freed below, so mapNames may point into that entry's own list.
  if (mapNames) entry->mapNames = *mapNames;
  if (flags & WATCH_MAP_CHANGED) srv_GetMap(server, &entry->capturedMap);
  server->watchStatus.store(watchState);
  srv_NotifyChanged(server);
  // TakeEntry gives null for an unwatched server, and deleting null does nothing. A replaced watch
  // loses its place: the new entry is checked last.
  watch_FreeServerEntry(TakeEntry(table, server));
  table->entries.push_back(entry.get());
  table->byServer[server] = entry.release();
}

void watch_RemoveServer(CServerRecord* server) {
  CServerWatchTable* table = g_table.load();
  if (!table || !server) return;
  CServerWatchEntry* entry = TakeEntry(table, server);
  if (!entry) return;
  server->watchStatus.store(0);
  watch_FreeServerEntry(entry);
}

void watch_RemoveAllServers() {
  CServerWatchTable* table = g_table.load();
  if (!table) return;
  // The list and the map hold freed pointers until the clears below, so nothing in this loop may
  // look up an entry.
  for (CServerWatchEntry* entry : table->entries) {
    if (entry->server) entry->server->watchStatus.store(0);
    watch_FreeServerEntry(entry);
  }
  table->entries.clear();
  table->byServer.clear();
}

void watch_QueueServersForRequery(CSorvenixView* tree) {
  CServerWatchTable* table = g_table.load();
  CRefreshSchedulerList* schedulers = g_pRefreshSchedulers.load();
  if (!table || !tree || !schedulers) return;
  for (CServerWatchEntry* entry : table->entries) schedulers->AddServer(entry->server, kRequeryScheduler);
}

CServerWatchEntry* watch_CheckServers() {
  CServerWatchTable* table = g_table.load();
  if (!table) return nullptr;
  // Loaded once, so one check treats bots alike for all entries.
  const int includeBots = g_includeBotsInPlayerCount.load();
  // Stops at the first hit without reading the servers after it. The table still owns the returned
  // entry, so the pointer is good only until that watch is removed or replaced.
  for (CServerWatchEntry* entry : table->entries)
    if (entry->server && watch_EntryFires(*entry, ReadValues(entry->server), includeBots)) return entry;
  return nullptr;
}

int watch_GetServerCount() {
  CServerWatchTable* table = g_table.load();
  return table ? static_cast<int>(table->entries.size()) : 0;
}

int watch_GetServerCriteria(CServerRecord* server, CServerWatchCriteria* criteria) {
  const CServerWatchEntry* entry = watch_FindServerEntry(server);
  if (!entry) return 0;
  if (criteria) {
    criteria->mapChanges = entry->capturedMap.empty() ? 0 : 1;
    criteria->minPlayers = entry->minPlayers;
    criteria->playersBelow = entry->playersBelow;
    criteria->minFreeSlots = entry->minFreeSlots;
    criteria->mapCount = static_cast<int>(entry->mapNames.size());
  }
  return 1;
}

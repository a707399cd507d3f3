/*
 * Creates, fills and frees server records with their players, rules and cached coloured names,
 * keeping shared data under per-record locks. srv_Create builds a record completely, then lists it
 * in g_serverRecords and puts it into a folder. Reply data arrives through the srv_Set and
 * srv_Update functions. Two mark-and-sweep cycles drop what a reply no longer mentions:
 * srv_ClearPlayersSeen, updates, srv_PurgeUnseenPlayers for players, and srv_BeginRules,
 * srv_SetRule, srv_EndRules for rules. Rule keys are counted references into the interned string
 * table, so a rule must give its reference back before it goes.
 */
#include "core/records.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/colorcode.h"
#include "core/game.h"
#include "core/gametypes.h"
#include "core/intern.h"
#include "core/namechars.h"
#include "core/neighbours/friends.h"
#include "core/recordhelpers.h"
#include "core/strutil.h"
#include "platform/clock.h"

CServerRecordList g_serverRecords;

namespace {

// The engine srv_FreeServer tells; cleared at exit before the records go.
std::atomic<CFriendFramework*> g_recordsFriends{nullptr};

// Copies at most limit bytes and gives an empty string for null. strnlen stops at the limit, so
// the text needs no terminator within that range.
std::string limited(const char* text, size_t limit) {
  if (!text) return std::string();
  return std::string(text, strnlen(text, limit));
}

std::string lowered(std::string text) {
  str_ToLower(text);
  return text;
}

// Removes spaces at both ends, but not tabs or line ends. For "  abc " first is 2 and last is 4,
// so substr(2, 3) gives "abc".
void trimBlanks(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // A text of blanks alone has no first character to cut from, so it becomes empty here.
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

// How one text field is stored: which member holds it, its length limit and its case. The member
// pointer lets a single setter and getter serve all the fields in the table.
struct TextFieldRule {
  std::string CServerRecord::*member;
  size_t limit;  // 0: none
  bool lowerCase;
};

// Indexed directly by SrvTextField, so the rows must stand in the order of that enumeration. A row
// left out would still compile: the later fields would shift and the last row would hold a null
// member pointer.
const TextFieldRule kTextFields[SRV_TEXT_COUNT] = {
    {&CServerRecord::hostName, SRV_HOSTNAME_MAX, false},
    {&CServerRecord::ipText, SRV_IPTEXT_MAX, false},
    {&CServerRecord::addressKey, 0, false},
    {&CServerRecord::name, SRV_NAME_MAX, false},
    {&CServerRecord::map, 0, false},
    {&CServerRecord::joinPortText, 0, false},
    {&CServerRecord::reservedText, 0, false},
    {&CServerRecord::challenge, 0, false},
    {&CServerRecord::sameLevel, 0, false},
    {&CServerRecord::teamPlay, 0, false},
    {&CServerRecord::timeLimit, 0, false},
    {&CServerRecord::fragLimit, 0, false},
    {&CServerRecord::modeText, 0, false},
    {&CServerRecord::protocolText, 0, true},
    {&CServerRecord::modification, SRV_MODIFICATION_MAX, true},
    {&CServerRecord::gameTypeText, SRV_GAMETYPETEXT_MAX, false},
    {&CServerRecord::gameModeText, SRV_GAMEMODETEXT_MAX, false},
    {&CServerRecord::version, 0, false},
    {&CServerRecord::comments, 0, false},
    {&CServerRecord::sourceText, 0, false},
    {&CServerRecord::website, 0, false},
};

// Cuts first and lowers afterwards; null counts as an empty text. srv_SetText and srv_AppendText
// both pass through here, so a field's limit holds whichever way it is written.
std::string ruledText(const TextFieldRule& rule, const char* text) {
  std::string value = rule.limit ? limited(text, rule.limit) : std::string(text ? text : "");
  return rule.lowerCase ? lowered(std::move(value)) : value;
}

// Address key "a.b.c.d:port": the IP text is what stands before the first
// ':', the query port the number after it.
void splitAddressKey(CServerRecord* record) {
  // The fields are written without the name lock, which is right only because srv_Create calls
  // this before any other thread can reach the record.
  const std::string& key = record->addressKey;
  size_t colon = key.find(':');
  unsigned port = 0;
  if (!key.empty() && colon != std::string::npos) {
    record->ipText = limited(key.c_str(), std::min(colon, SRV_IPTEXT_MAX));
    if (std::sscanf(key.c_str() + colon + 1, "%u", &port) != 1) port = 0;
  } else {
    record->ipText = limited(key.c_str(), SRV_IPTEXT_MAX);
  }
  record->queryPort = port;
}

// Frees only the locks and the record itself. Players, rule references and the coloured name must
// have been released before, as srv_FreeServer does.
void freeRecord(CServerRecord* record) {
  sync_CloseHandle(record->playersLock);
  sync_CloseHandle(record->rulesLock);
  sync_CloseHandle(record->nameLock);
  delete record;
}

// Linear search by id; the caller holds the players lock. Null tells srv_UpdatePlayer and
// srv_SetPlayerField that the player has to be made.
CPlayerRecord* findPlayer(CServerRecord* record, int playerId) {
  for (CPlayerRecord* player : record->players)
    if (player->playerId == playerId) return player;
  return nullptr;
}

// Step shared by srv_UpdatePlayer and the name field of srv_SetPlayerField.
// The caller holds the players lock.
void setPlayerName(CServerRecord* record, CPlayerRecord* player, const char* name) {
  std::string raw = limited(name, PLAYER_NAME_MAX);
  const int gameType = record->gameType;
  {
    // The player's own lock covers just the raw name, because drawing code may read that holding
    // this lock alone. The plain name below is covered by the players lock only.
    SyncGuard guard(player->nameLock);
    // Compared before the assignment, since afterwards the old name is gone. An update that
    // repeats the same name leaves nameChanged as it was.
    if (!str_Equal(player->rawName.c_str(), raw.c_str(), 0)) player->nameChanged = 0;
    player->rawName = raw;
  }
  // Room for the 95 characters raw was limited to and the terminator, so the copy loses nothing.
  // The colour codes are then removed inside this buffer.
  char plain[PLAYER_NAME_MAX + 1];
  str_CopyN(plain, raw.c_str(), sizeof plain, 0);
  game_StripColorCodes(static_cast<DWORD>(gameType), plain, 1);
  player->plainName = plain;
}

// The caller holds the players lock; the name lock comes after it.
void copyAddressKey(CServerRecord* record, CPlayerRecord* player) {
  // If the name lock cannot be had, the player keeps the key it had before.
  if (!srv_LockName(record)) return;
  player->addressKey = record->addressKey;
  srv_UnlockName(record);
}

// Re-decodes *cache when it is missing or no longer matches the text; the
// caller holds the lock that guards both.
void refreshCache(CColoredName** cache, const char* text, int gameType) {
  // The decoded form depends on both the game type and the text, so a change of either makes the
  // cache outdated. Setters therefore need not clear it: the next refresh notices the difference.
  CColoredName* old = *cache;
  if (old && old->gameType == static_cast<DWORD>(gameType) && old->rawText == text) return;
  CColoredName* fresh = colorcode_ParseName(static_cast<DWORD>(gameType), text);
  if (!fresh) return;  // no memory: keep the old cache rather than none
  *cache = fresh;
  colorcode_FreeName(old);
}

// The players' locks: a lock per player would cost a heap block for every
// player of every server.  Made once, kept for the program's life.
constexpr size_t kPlayerLocks = 64;  // the hash below keeps 6 bits

SyncHandle SharedPlayerLock(const CPlayerRecord* player) {
  // The function-local static is initialised once even when several threads arrive together, so
  // all callers see the same 64 locks.
  static SyncHandle* const locks = [] {
    SyncHandle* made = new SyncHandle[kPlayerLocks];
    for (size_t i = 0; i < kPlayerLocks; ++i) made[i] = sync_CreateMutex();
    return made;
  }();
  // a multiplicative hash spreads heap addresses, whose low bits say little
  const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(player) >> 4) * 0x9E3779B97F4A7C15ull;
  // Shifting a 64-bit value right by 58 leaves 6 bits, an index from 0 to 63. Changing
  // kPlayerLocks means changing this shift too.
  return locks[mixed >> 58];
}

// Gives the key's reference back with the rule.
void ReleaseRule(CRuleRecord& rule) { str_InternRelease(rule.keyIndex); }

// The rules lock is held by the callers below.

// Set by an earlier reply of the list but not (yet) by the current one.
bool IsStale(const CServerRecord* record, const CRuleRecord& rule, int list) {
  // With list 1 at generation 5, a rule marked list 1 and generation 4 is stale, while one marked
  // 5 is current. Rules of list 0 or of another list are not stale here.
  return list != 0 && static_cast<int>(rule.list) == list && rule.generation != record->ruleListGeneration[list];
}

// Where a new rule goes: the end while the server is under the cap, else the
// place of a rule the open list has not sent again (it would go at the end
// of the list anyway); -1 when there is none.
int PlaceForRule(const CServerRecord* record) {
  // Only chooses the place and changes nothing. A result equal to the size means append; a smaller
  // one means the rule there is to be overwritten.
  const std::vector<CRuleRecord>& rules = record->rules;
  if (rules.size() < SRV_MAX_RULES) return static_cast<int>(rules.size());
  for (size_t i = 0; i < rules.size(); ++i)
    if (IsStale(record, rules[i], record->openRuleList)) return static_cast<int>(i);
  return -1;
}

// The array grows by a quarter (at least 8 places), not twice over: 40 rules
// take 40 places rather than 64, also for the parsers that set rules outside
// any list and so never reach srv_EndRules.  false when memory runs out.
bool RoomForOneMore(std::vector<CRuleRecord>& rules) {
  if (rules.size() < rules.capacity()) return true;
  try {
    // From empty the capacity goes 8, 16, 24, 32, 40 and then 50, as a quarter of 40 exceeds 8.
    // Near the cap the minimum applies: 1000 rules grow to 1024, not 1250.
    rules.reserve(std::min(SRV_MAX_RULES, rules.size() + std::max<size_t>(8, rules.size() / 4)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int AddRule(CServerRecord* record, const char* key, const char* value) {
  const int place = PlaceForRule(record);
  std::vector<CRuleRecord>& rules = record->rules;
  const bool atEnd = place >= 0 && static_cast<size_t>(place) == rules.size();
  // Room is made before the key is interned, so a failure here leaves no reference to give back,
  // and the append below needs no reallocation.
  if (place < 0 || (atEnd && !RoomForOneMore(rules))) return -1;
  // Takes the reference that the new rule will own; index 0 means the key could not be interned.
  const int index = str_Intern(key);
  if (!index) return -1;
  if (atEnd) {
    rules.emplace_back();
  } else {
    // The overwritten rule owned a reference to its key, which would be lost once keyIndex is
    // replaced.
    ReleaseRule(rules[static_cast<size_t>(place)]);
  }
  CRuleRecord& rule = rules[static_cast<size_t>(place)];
  rule.keyIndex = index;
  rule.value = value;
  return place;
}

// Also applied to a rule that already existed, which moves it to the open list. A key set by list
// 1 and later by list 2 belongs to list 2, and the end of list 1 no longer drops it.
void MarkRule(CServerRecord* record, CRuleRecord& rule) {
  rule.list = static_cast<uint32_t>(record->openRuleList);
  rule.generation = rule.list ? record->ruleListGeneration[rule.list] : 0;
}

// Gives back an array's free places once they are more than a quarter of
// it, when a reply's list is complete: a refresh holds tens of thousands of
// rules and players arrays, and neither growth nor entries that went may
// leave their slack for good.  Small slack stays, so a server whose count
// wavers by one or two is not reallocated at each reply.
template <typename T>
void TrimSlack(std::vector<T>& entries) {
  // 40 entries in 50 places stay, since 10 is not more than 10; 39 entries in 50 places are
  // trimmed, since 11 is more than 9. An empty array with capacity gives all of it back.
  if (entries.capacity() - entries.size() > entries.size() / 4) entries.shrink_to_fit();
}

}  // namespace

// ---- the list of every record -----------------------------------------------

void CServerRecordList::Add(CServerRecord* record) {
  std::lock_guard guard(m_lock);
  m_records->push_back(record);
}

size_t CServerRecordList::GetCount() {
  std::lock_guard guard(m_lock);
  return m_records->size();
}

CServerRecord* CServerRecordList::GetAt(size_t position) {
  std::lock_guard guard(m_lock);
  return position < m_records->size() ? (*m_records)[position] : nullptr;
}

// Copies the pointers, so the caller can walk the records without holding the list lock while
// other threads append.
std::vector<CServerRecord*> CServerRecordList::Snapshot() {
  std::lock_guard guard(m_lock);
  return *m_records;
}

// The swap empties the list under its lock, and the caller can free the records after the lock is
// given back.
std::vector<CServerRecord*> CServerRecordList::TakeAll() {
  std::lock_guard guard(m_lock);
  std::vector<CServerRecord*> all;
  all.swap(*m_records);
  return all;
}

// ---- servers ------------------------------------------------------------------

CServerRecord* srv_Create(const char* name, const char* url, const char* addressKey, const char* comments,
                          const char* sourceText, const char* modification, DWORD treeItemCode, DWORD folderSlot,
                          int gameTypeId) {
  CServerRecord* record = new (std::nothrow) CServerRecord;
  if (!record) return nullptr;
  record->playersLock = sync_CreateMutex();
  record->rulesLock = sync_CreateMutex();
  record->nameLock = sync_CreateMutex();
  // The record is not listed yet, so a failure can simply free it; nothing else refers to it.
  if (!record->playersLock || !record->rulesLock || !record->nameLock) {
    freeRecord(record);
    return nullptr;
  }
  record->gameType = gameTypeId;

  // Every field is set before the record is listed or put into a folder:
  // from then on other threads can reach it.
  record->name = limited(name ? name : "New server", SRV_NAME_MAX);
  trimBlanks(record->name);
  record->website = url ? url : "";
  record->addressKey = addressKey ? addressKey : "";
  splitAddressKey(record);
  if (modification) record->modification = lowered(limited(modification, SRV_MODIFICATION_MAX));
  record->sourceText = sourceText ? sourceText : "";
  record->comments = comments ? comments : "";
  record->map = "?";

  record->clockStamp = clock_SinceStart();
  // inet_addr gives the address in network byte order, and INADDR_NONE, all bits set, for a text
  // that is not a numeric address.
  record->ipAddress = inet_addr(record->ipText.c_str());
  // The member initialiser leaves these at 0, which is black as a COLORREF; -1 is the starting
  // value of the record's other colours.
  for (auto& colour : record->teamColors) colour = static_cast<COLORREF>(-1);
  const uint32_t now = timeGetTime();
  record->pingBaseTime = now;
  record->lastPingTime = now;

  g_serverRecords.Add(record);
  srv_SetFolder(record, treeItemCode, folderSlot);
  return record;
}

// Does not take the record out of g_serverRecords. A record freed while still listed would leave a
// dangling pointer there, which is why srv_FreeAll empties the list first.
void srv_FreeServer(CServerRecord* record) {
  if (!record) return;
  // Outside holders are told first, while the record's fields and locks still exist.
  srv_ReleaseReferences(record);
  if (CFriendFramework* friends = g_recordsFriends.load()) friends->RemoveServer(record);

  sync_Lock(record->nameLock);
  colorcode_FreeName(record->coloredName);
  record->coloredName = nullptr;
  sync_Unlock(record->nameLock);

  sync_Lock(record->rulesLock);
  // Destroying the array would free the values but not the key references, so they are given back
  // one by one.
  for (CRuleRecord& rule : record->rules) ReleaseRule(rule);
  std::vector<CRuleRecord>().swap(record->rules);
  sync_Unlock(record->rulesLock);

  sync_Lock(record->playersLock);
  // The array holds plain pointers, so clearing it alone would not free the players.
  for (CPlayerRecord* player : record->players) srv_FreePlayer(player);
  record->players.clear();
  sync_Unlock(record->playersLock);

  freeRecord(record);
}

void srv_FreeAll() {
  for (CServerRecord* record : g_serverRecords.TakeAll()) srv_FreeServer(record);
  game_FreeIcons();
  // Must follow the loop above, because freeing a record gives its rule keys back to this table.
  str_InternFree();
  game_FreeGameTypes();
}

void srv_SetFriendFramework(CFriendFramework* friends) { g_recordsFriends.store(friends); }

// ---- locks ------------------------------------------------------------------------

int srv_LockPlayers(CServerRecord* record) { return record ? sync_Lock(record->playersLock) : 0; }
void srv_UnlockPlayers(CServerRecord* record) {
  if (record) sync_Unlock(record->playersLock);
}
int srv_LockRules(CServerRecord* record) { return record ? sync_Lock(record->rulesLock) : 0; }
void srv_UnlockRules(CServerRecord* record) {
  if (record) sync_Unlock(record->rulesLock);
}
int srv_LockName(CServerRecord* record) { return record ? sync_Lock(record->nameLock) : 0; }
void srv_UnlockName(CServerRecord* record) {
  if (record) sync_Unlock(record->nameLock);
}

// ---- text fields --------------------------------------------------------------------

int srv_GetText(CServerRecord* record, SrvTextField field, std::string* out) {
  // The range check protects the table index below; out is left untouched when the call fails.
  if (!record || !out || field < 0 || field >= SRV_TEXT_COUNT) return 0;
  if (!srv_LockName(record)) return 0;
  *out = record->*kTextFields[field].member;
  srv_UnlockName(record);
  return 1;
}

// Changes this one field only. Setting the address key does not recompute the IP text or query
// port, and setting the name leaves the coloured name to srv_RefreshColoredName.
int srv_SetText(CServerRecord* record, SrvTextField field, const char* text) {
  if (!record || field < 0 || field >= SRV_TEXT_COUNT) return 0;
  // Built before the lock is taken, so the lock covers just a swap. The old text ends up in value
  // and is freed after the unlock.
  std::string value = ruledText(kTextFields[field], text);
  if (!srv_LockName(record)) return 0;
  (record->*kTextFields[field].member).swap(value);
  srv_UnlockName(record);
  return 1;
}

int srv_AppendText(CServerRecord* record, SrvTextField field, const char* text) {
  if (!record || !text || field < 0 || field >= SRV_TEXT_COUNT) return 0;
  if (!srv_LockName(record)) return 0;
  const TextFieldRule& rule = kTextFields[field];
  // Reading, joining and storing happen under one lock, so two threads appending at once do not
  // lose each other's text. The limit applies to the whole: 60 characters of modification plus 10
  // more are cut to 63.
  std::string joined = record->*rule.member + text;
  (record->*rule.member) = ruledText(rule, joined.c_str());
  srv_UnlockName(record);
  return 1;
}

int srv_GetName(CServerRecord* record, std::string* out) { return srv_GetText(record, SRV_TEXT_NAME, out); }
int srv_SetName(CServerRecord* record, const char* name) { return srv_SetText(record, SRV_TEXT_NAME, name); }
int srv_GetMap(CServerRecord* record, std::string* out) { return srv_GetText(record, SRV_TEXT_MAP, out); }
int srv_SetMap(CServerRecord* record, const char* map) { return srv_SetText(record, SRV_TEXT_MAP, map); }
int srv_GetAddressKey(CServerRecord* record, std::string* out) {
  return srv_GetText(record, SRV_TEXT_ADDRESSKEY, out);
}

int srv_GetTeamName(CServerRecord* record, int team, std::string* out) {
  if (!record || !out || team < 0 || team >= SRV_TEAM_COUNT) return 0;
  if (!srv_LockName(record)) return 0;
  const size_t slot = static_cast<size_t>(team);
  // A team that was never named is no error: the result is an empty text and 1.
  if (slot < record->teamNames.size())
    *out = record->teamNames[slot];
  else
    out->clear();
  srv_UnlockName(record);
  return 1;
}

int srv_SetTeamName(CServerRecord* record, int team, const char* text) {
  if (!record || team < 0 || team >= SRV_TEAM_COUNT) return 0;
  std::string value = limited(text, SRV_TEAMNAME_MAX);
  if (!srv_LockName(record)) return 0;
  const size_t slot = static_cast<size_t>(team);
  int stored = 1;
  try {
    // Grows just far enough: naming team 3 in an empty array makes 4 entries, the first three
    // empty. Emptying a team past the end needs no entry, so nothing is allocated.
    if (slot >= record->teamNames.size() && !value.empty()) record->teamNames.resize(slot + 1);
    if (slot < record->teamNames.size()) record->teamNames[slot].swap(value);
  } catch (...) {
    stored = 0;  // no memory: the old name stays
  }
  srv_UnlockName(record);
  return stored;
}

// ---- rules ----------------------------------------------------------------------------

int srv_SetRule(CServerRecord* record, const char* key, const char* value, int lock) {
  if (!record || !key || !value) return -1;
  if (lock && !srv_LockRules(record)) return -1;
  int position = -1;
  // Keys are compared as table indexes rather than texts. 0 means the key is not in the table, so
  // no rule here can have it and the scan is skipped.
  const int known = str_InternFind(key);
  if (known) {
    for (size_t i = 0; i < record->rules.size(); ++i) {
      if (record->rules[i].keyIndex == known) {
        record->rules[i].value = value;
        position = static_cast<int>(i);
        break;
      }
    }
  }
  // A key that another server interned but this one has not set yet is a new
  // rule of this server too.
  if (position < 0) position = AddRule(record, key, value);
  // Marks updated rules as well as new ones; without it srv_EndRules would drop a rule that the
  // reply did send again.
  if (position >= 0) MarkRule(record, record->rules[static_cast<size_t>(position)]);
  if (lock) srv_UnlockRules(record);
  return position;
}

void srv_BeginRules(CServerRecord* record, int list) {
  if (!record || list <= 0 || list >= SRV_RULE_LISTS || !srv_LockRules(record)) return;
  // Raising the generation makes each rule the list set before stale at once, without touching the
  // rules. srv_SetRule then makes those the reply repeats current again.
  record->ruleListGeneration[list] = (record->ruleListGeneration[list] + 1) & SRV_RULE_GENERATION_MASK;
  // One list is open at a time: beginning another before this one ends sends the following rules
  // to the new one.
  record->openRuleList = list;
  srv_UnlockRules(record);
}

void srv_EndRules(CServerRecord* record, int list) {
  if (!record || list <= 0 || list >= SRV_RULE_LISTS || !srv_LockRules(record)) return;
  std::vector<CRuleRecord>& rules = record->rules;
  // Stale rules move behind kept, and both groups keep their order. A partition leaves the moved
  // rules whole, which the release loop needs; after a remove_if their key indexes could not be
  // relied on.
  const auto kept = std::stable_partition(rules.begin(), rules.end(),
                                          [&](const CRuleRecord& r) { return !IsStale(record, r, list); });
  for (auto it = kept; it != rules.end(); ++it) ReleaseRule(*it);
  rules.erase(kept, rules.end());
  TrimSlack(rules);
  // Ending a list that is not the open one must not close the other.
  if (record->openRuleList == list) record->openRuleList = 0;
  srv_UnlockRules(record);
}

// ---- players ----------------------------------------------------------------------------

CPlayerRecord* srv_NewPlayer() {
  CPlayerRecord* player = new (std::nothrow) CPlayerRecord;
  if (!player) return nullptr;
  // The lock follows from the player's address, so it can be chosen only after the allocation.
  player->nameLock = SharedPlayerLock(player);
  if (!player->nameLock) {
    delete player;
    return nullptr;
  }
  return player;
}

// Does not take the player out of a server's array; the caller does that while holding the players
// lock.
void srv_FreePlayer(CPlayerRecord* player) {
  if (!player) return;
  sync_Lock(player->nameLock);
  colorcode_FreeName(player->coloredName);
  player->coloredName = nullptr;
  // Given back but not closed, because other players use the same lock.
  sync_Unlock(player->nameLock);
  delete player;
}

// Finds the player by playerId or adds one, then overwrites its values. A negative rate and a null
// teamName or colorText leave the stored value alone. With lock 0 the caller must already hold the
// players lock.
CPlayerRecord* srv_UpdatePlayer(CServerRecord* record, const char* name, int frags, int deaths, int ping,
                                const char* teamName, int topColor, int bottomColor, int packedColor, int hours,
                                int minutes, int seconds, int packetLoss, int playerId, const char* colorText,
                                int rate, int skill, int heroPoints, COLORREF teamColor, int lock) {
  if (!record || !name) return nullptr;
  if (lock && !srv_LockPlayers(record)) return nullptr;
  CPlayerRecord* player = findPlayer(record, playerId);
  bool added = false;
  if (!player) {
    player = srv_NewPlayer();
    added = player != nullptr;
    if (player) {
      player->playerId = playerId;
      player->teamColor = teamColor;
    }
  }
  if (player) {
    setPlayerName(record, player, name);
    player->frags = frags;
    player->deaths = deaths;
    player->ping = static_cast<uint32_t>(ping);
    player->teamColor = teamColor;
    player->topColor = topColor;
    player->bottomColor = bottomColor;
    player->packedColor = packedColor;
    player->packetLoss = packetLoss;
    player->hours = hours;
    player->minutes = minutes;
    player->seconds = seconds;
    player->skill = skill;
    player->heroPoints = heroPoints;
    if (rate >= 0) player->rate = rate;
    player->playerId = playerId;
    player->updateReserved = 0;
    copyAddressKey(record, player);
    if (teamName) player->teamName = limited(teamName, PLAYER_TEAMNAME_MAX);
    if (colorText) player->colorText = colorText;
    // Keeps the player through the next srv_PurgeUnseenPlayers.
    player->seen = 1;
    // A new player joins the array last, after its fields are filled; one already found there must
    // not be added twice.
    if (added) record->players.push_back(player);
  }
  if (lock) srv_UnlockPlayers(record);
  return player;
}

CPlayerRecord* srv_SetPlayerField(CServerRecord* record, int field, int intValue, float floatValue,
                                  const char* text, int playerId, int lock) {
  if (!record) return nullptr;
  if (lock && !srv_LockPlayers(record)) return nullptr;
  CPlayerRecord* player = findPlayer(record, playerId);
  // Fields may arrive before the player is known, so one is made with an empty name and zeros;
  // rate -1 leaves the default. The lock argument is 0 because the players lock is already held.
  if (!player)
    player = srv_UpdatePlayer(record, "", 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, playerId, nullptr, -1, 0, 0,
                              static_cast<COLORREF>(-1), 0);
  if (player) {
    switch (field) {
      case PLAYER_FIELD_FRAGS: player->frags = intValue; break;
      case PLAYER_FIELD_COLORS:
        // The packed value carries both colours: 77 (0x4D) gives top colour 4 and bottom colour
        // 13.
        player->packedColor = intValue;
        player->topColor = (intValue >> 4) & 15;
        player->bottomColor = intValue & 15;
        if (text) player->colorText = text;
        break;
      case PLAYER_FIELD_DEATHS: player->deaths = intValue; break;
      case PLAYER_FIELD_PING: player->ping = static_cast<uint32_t>(intValue); break;
      case PLAYER_FIELD_LEVEL: player->level = intValue; break;
      case PLAYER_FIELD_NAME:
        if (text) setPlayerName(record, player, text);
        break;
      case PLAYER_FIELD_SCORE: player->score = intValue; break;
      case PLAYER_FIELD_HONOR: player->honor = intValue; break;
      case PLAYER_FIELD_COUNTER1: player->counter1 = intValue; break;
      case PLAYER_FIELD_SKILL: player->skill = intValue; break;
      case PLAYER_FIELD_HEROPOINTS: player->heroPoints = intValue; break;
      case PLAYER_FIELD_COUNTER2: player->counter2 = intValue; break;
      case PLAYER_FIELD_RANK: player->rank = intValue; break;
      case PLAYER_FIELD_HEADSHOTS: player->headshots = intValue; break;
      case PLAYER_FIELD_EXPERIENCE: player->experience = floatValue; break;
      case PLAYER_FIELD_IDTEXT:
        if (text) player->playerIdText = limited(text, PLAYER_IDTEXT_MAX);
        break;
      // An unknown code stores nothing, yet the player has been made if it was missing and still
      // counts as seen.
      default: break;
    }
    player->seen = 1;
  }
  if (lock) srv_UnlockPlayers(record);
  return player;
}

// Starts a player cycle: whoever is not updated before srv_PurgeUnseenPlayers is freed there. A
// null record gives 0, as the lock call refuses it.
int srv_ClearPlayersSeen(CServerRecord* record) {
  if (!srv_LockPlayers(record)) return 0;
  for (CPlayerRecord* player : record->players) player->seen = 0;
  srv_UnlockPlayers(record);
  return 1;
}

void srv_PurgeUnseenPlayers(CServerRecord* record) {
  if (!srv_LockPlayers(record)) return;
  std::vector<CPlayerRecord*>& players = record->players;
  // Packs the array in place. kept never passes i, so no unread entry is overwritten: with seen
  // flags 1, 0, 1 the third player moves to place 1 and kept ends at 2.
  size_t kept = 0;
  for (size_t i = 0; i < players.size(); ++i) {
    if (players[i]->seen)
      players[kept++] = players[i];
    else
      srv_FreePlayer(players[i]);
  }
  // Cuts off the tail, which still holds old copies of moved pointers and pointers to freed
  // players.
  players.resize(kept);
  TrimSlack(players);
  srv_UnlockPlayers(record);
}

// Compares addresses without reading the player, so a pointer whose player has since been freed
// may be passed. The answer holds only until the players array changes again.
int srv_HasPlayer(CServerRecord* record, CPlayerRecord* player) {
  if (!player || !srv_LockPlayers(record)) return 0;
  int found = 0;
  for (CPlayerRecord* p : record->players)
    if (p == player) found = 1;
  srv_UnlockPlayers(record);
  return found;
}

// ---- coloured-name caches ----------------------------------------------------------------

void srv_RefreshColoredName(CServerRecord* record) {
  if (!srv_LockName(record)) return;
  refreshCache(&record->coloredName, record->name.c_str(), record->gameType);
  srv_UnlockName(record);
}

// Takes the player's own lock alone, so the caller must make sure the player is not freed
// meanwhile. The game type is passed in because a player record does not store it.
void srv_RefreshPlayerColoredName(CPlayerRecord* player, int gameTypeId) {
  if (!player || !sync_Lock(player->nameLock)) return;
  refreshCache(&player->coloredName, player->rawName.c_str(), gameTypeId);
  sync_Unlock(player->nameLock);
}

// ---- address entries and helpers -----------------------------------------------------------

CServerAddressEntry* srv_NewAddressEntry(const char* ipText, uint16_t port, uint16_t secondPort) {
  CServerAddressEntry* entry = new (std::nothrow) CServerAddressEntry;
  if (!entry) return nullptr;
  // The 24-byte array holds the 23 characters of an IP text and its terminator; for null it keeps
  // its initial zeros.
  if (ipText) str_CopyN(entry->ipText, ipText, sizeof entry->ipText, 0);
  entry->queryPort = port;
  entry->secondPort = secondPort;
  return entry;
}

BYTE util_ReadNibbleShiftedByte(const BYTE* bytes) {
  if (!bytes) return 0;
  // Both bytes must be readable. Bytes 0x34 and 0x12 form 0x1234; shifted by four bits that is
  // 0x123, and the cast keeps 0x23.
  const unsigned word = static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8);
  return static_cast<BYTE>(word >> 4);
}

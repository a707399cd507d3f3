/*
 * Keeps the list of watched players and finds the entry that a player's coloured name matches.
 * Changes to the list are made under the exclusive list lock and mark the look-up index stale; the
 * next matcher rebuilds it and then matches under the shared lock. Saving writes the list to the
 * settings store, and loading replaces the list from there, or from the registry when the store
 * has no count yet. Where both are needed, the list lock is taken before an entry's own lock.
 */
#include "filters/playerwatch.h"

#include <array>
#include <cstring>
#include <new>
#include <shared_mutex>
#include <vector>

#include "core/colorcode.h"
#include "core/fileutil.h"
#include "core/registry.h"
#include "core/settings.h"
#include "filters/watchindex.h"

// One past the last slot in use, not the number of live entries: a deleted entry leaves a null
// slot below it. It is changed only under the exclusive list lock.
std::atomic<int> g_playerWatchCount{0};
// Runs from 1 to WATCH_VERSION_MAX and then starts at 1 again.
std::atomic<int> g_playerWatchVersion{1};
// Called after each version step, on the thread that made it; null when nobody listens.
std::atomic<void (*)()> g_playerWatchBumped{nullptr};

namespace {

std::shared_mutex g_listLock;
std::array<CPlayerWatchEntry*, WATCH_MAX_ENTRIES> g_slots{};  // guarded by g_listLock
// The matchers' look-up over the slots: rebuilt under the exclusive lock by
// the first matcher after a change, read under the shared one.
CWatchIndex g_index;
// Set under the exclusive list lock by every change to the list, and true at the start so that the
// first match builds the index.
std::atomic<bool> g_indexStale{true};

const char kStoreGroup[] = "Settings\\Friends\\Players";
const char kRegistryKey[] = "Settings\\PlayerWatch\\Players";
// A stored name holds at most this many bytes (its Base64 text 340).
constexpr int kStoredNameBytes = 255;

// The caller holds g_listLock. Null means an index out of range or a slot whose entry was deleted.
CPlayerWatchEntry* SlotLocked(int index) {
  if (index < 0 || index >= g_playerWatchCount.load()) return nullptr;
  return g_slots[static_cast<size_t>(index)];
}

// Must follow every change of the name or game type, as matching reads the parsed cells and not
// the name. The entry owns its parsed name, so the old one is freed before it is replaced. It
// takes the entry's lock itself; the caller must not hold it.
void ReparseLocked(CPlayerWatchEntry* entry) {
  std::lock_guard<std::mutex> hold(entry->lock);
  colorcode_FreeName(entry->parsedName);
  entry->parsedName = colorcode_ParseName(static_cast<DWORD>(entry->GameType), entry->name.c_str());
}

// The parsed name is left out on purpose of ownership: a copied pointer would be freed by both
// entries. The caller parses the target's own.
void CopyValues(CPlayerWatchEntry* target, const CPlayerWatchEntry* source) {
  target->name = source->name.substr(0, WATCH_NAME_MAX);
  target->GameType = source->GameType;
  target->MatchStart = source->MatchStart;
  target->MatchEnd = source->MatchEnd;
  target->MatchAll = source->MatchAll;
  target->MatchAnywhere = source->MatchAnywhere;
  target->MatchTextColor = source->MatchTextColor;
  target->MatchIsCaseSensitive = source->MatchIsCaseSensitive;
  target->originIndex = source->originIndex;
}

// Folds only the ASCII letters A to Z, so 'Q' (81) becomes 'q' (113); other bytes must be equal
// even when case is ignored.
BYTE Fold(BYTE c, int caseSensitive) { return (!caseSensitive && c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool SameCell(const CPlayerWatchEntry& e, const CColoredCell& a, const CColoredCell& b) {
  if (Fold(a.character, e.MatchIsCaseSensitive) != Fold(b.character, e.MatchIsCaseSensitive)) return false;
  return !e.MatchTextColor || a.colour == b.colour;
}

// The first place where the entry's characters occur in the player's; -1
// when nowhere (an empty text on either side finds nothing).
int FirstOccurrence(const CPlayerWatchEntry& e, const std::vector<CColoredCell>& hay,
                    const std::vector<CColoredCell>& needle) {
  // Colours play no part in this search. The size check also covers a player name shorter than the
  // entry's; with 3 cells sought in 5, the places tried are 0, 1 and 2.
  if (needle.empty() || hay.empty() || needle.size() > hay.size()) return -1;
  for (size_t at = 0; at + needle.size() <= hay.size(); ++at) {
    size_t k = 0;
    while (k < needle.size() && Fold(hay[at + k].character, e.MatchIsCaseSensitive) ==
                                    Fold(needle[k].character, e.MatchIsCaseSensitive))
      ++k;
    if (k == needle.size()) return static_cast<int>(at);
  }
  return -1;
}

bool MatchesAnywhere(const CPlayerWatchEntry& e, const std::vector<CColoredCell>& mine,
                     const std::vector<CColoredCell>& theirs) {
  // The place is found by characters first and its colours are compared afterwards. A red "ab"
  // sought in a blue "ab" followed by a red one stops at the blue one and does not match.
  const int at = FirstOccurrence(e, theirs, mine);
  if (at < 0) return false;
  if (!e.MatchTextColor) return true;
  // Only the first occurrence counts, also when a later one has the colours.
  for (size_t k = 0; k < mine.size(); ++k)
    if (mine[k].colour != theirs[static_cast<size_t>(at) + k].colour) return false;
  return true;
}

bool MatchesMask(const CPlayerWatchEntry& e, const std::vector<CColoredCell>& mine,
                 const std::vector<CColoredCell>& theirs) {
  const int le = static_cast<int>(mine.size());
  const int lp = static_cast<int>(theirs.size());
  const int n = e.MatchStart;
  const int m = e.MatchEnd;
  // Counts the entry's own name cannot cover compare nothing sound: no match.
  if (n < 0 || m < 0 || n > le || m > le || n > lp || m > lp) return false;
  // The first n cells are compared from the front and the last m from the back, whatever lies
  // between. With 5 cells against 8, n = 2 and m = 1, cells 0 and 1 are compared with 0 and 1, and
  // cell 4 with cell 7. The two ranges may overlap, and with both counts 0 any name matches.
  for (int i = 0; i < n; ++i)
    if (!SameCell(e, mine[static_cast<size_t>(i)], theirs[static_cast<size_t>(i)])) return false;
  for (int i = 1; i <= m; ++i)
    if (!SameCell(e, mine[static_cast<size_t>(le - i)], theirs[static_cast<size_t>(lp - i)])) return false;
  return true;
}

// Entries in the list change only under the exclusive list lock, so the
// shared lock keeps both them and the index still while a player is matched.
int MatchWalk(int gameType, const CColoredName* parsedName) {
  for (;;) {
    {
      std::shared_lock<std::shared_mutex> list(g_listLock);
      // The index is matched while the shared lock is held, so no writer can mark it stale or free
      // an entry in between.
      if (!g_indexStale.load()) return g_index.Match(gameType, *parsedName);
    }
    // A shared lock cannot be turned into an exclusive one, so it is released first. Another
    // matcher may have rebuilt the index meanwhile, hence the second check. The loop then goes
    // back to the shared lock and looks again, because a writer may get in between the two.
    std::unique_lock<std::shared_mutex> list(g_listLock);
    if (g_indexStale.load()) {
      g_index.Build(g_slots.data(), g_playerWatchCount.load());
      g_indexStale.store(false);
    }
  }
}

// One stored entry of either source; empty name: skipped.
struct StoredEntry {
  std::string name;
  int gameType = 0, matchStart = 0, matchEnd = 0;
  int matchAll = 1, matchAnywhere = 0, matchTextColor = 1, caseSensitive = 0;
};

StoredEntry ReadStoreEntry(CSettingsFramework* store, int number) {
  const std::string group = std::string(kStoreGroup) + "\\" + std::to_string(number);
  const char* g = group.c_str();
  StoredEntry e;
  std::string encoded;
  store->GetString(g, "Name", &encoded, "", 1);
  BYTE bytes[kStoredNameBytes + 1] = {};
  // The buffer has one byte more than the decoder may fill, so a full name still ends in a NUL. A
  // result of 0 or below gives an empty name, which watch_LoadPlayerList skips.
  const int n = util_Base64Decode(encoded.c_str(), bytes, kStoredNameBytes);
  e.name.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n > 0 ? n : 0));
  e.name = e.name.substr(0, std::strlen(e.name.c_str()));  // a NUL ends the text
  e.gameType = store->GetInt(g, "GameType", 0, 1);
  e.matchStart = store->GetInt(g, "MatchStart", 0, 1);
  e.matchEnd = store->GetInt(g, "MatchEnd", 0, 1);
  e.matchAll = store->GetBool(g, "MatchAll", 1, 1) ? 1 : 0;
  e.matchAnywhere = store->GetBool(g, "MatchAnywhere", 0, 1) ? 1 : 0;
  e.matchTextColor = store->GetBool(g, "MatchTextColor", 1, 1) ? 1 : 0;
  e.caseSensitive = store->GetBool(g, "MatchIsCaseSensitive", 0, 1) ? 1 : 0;
  // Matching anywhere is tested before matching all, so setting both keeps the result the same.
  if (e.matchAnywhere) e.matchAll = 1;
  return e;
}

StoredEntry ReadRegistryEntry(int number) {
  const std::string key = std::string(kRegistryKey) + "\\" + std::to_string(number);
  const char* k = key.c_str();
  StoredEntry e;
  BYTE bytes[WATCH_NAME_MAX + 1] = {};
  // A value longer than 128 bytes reads as nothing.
  const int n = reg_ReadBinary(k, "Name", bytes, static_cast<int>(WATCH_NAME_MAX));
  e.name.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  e.name = e.name.substr(0, std::strlen(e.name.c_str()));
  e.gameType = reg_ReadIntString(k, "GameType", 0);
  e.matchStart = reg_ReadIntString(k, "MatchStart", 0);
  e.matchEnd = reg_ReadIntString(k, "MatchEnd", 0);
  e.matchAll = reg_ReadIntString(k, "MatchAll", 1) ? 1 : 0;
  e.matchAnywhere = reg_ReadIntString(k, "MatchAnywhere", 0) ? 1 : 0;
  // Colour matching is off here when the value is absent, unlike in the store, where it is on.
  e.matchTextColor = reg_ReadIntString(k, "MatchTextColor", 0) ? 1 : 0;
  e.caseSensitive = reg_ReadIntString(k, "MatchIsCaseSensitive", 0) ? 1 : 0;
  if (e.matchAnywhere) e.matchAll = 1;
  return e;
}

void WriteStoreEntry(CSettingsFramework* store, int number, const CPlayerWatchEntry& entry) {
  const std::string group = std::string(kStoreGroup) + "\\" + std::to_string(number);
  const char* g = group.c_str();
  // The name is cut before encoding, so its Base64 text of at most 255 / 3 * 4 = 340 characters
  // fits the buffer.
  const std::string name = entry.name.substr(0, kStoredNameBytes);
  char encoded[512] = {};
  int size = static_cast<int>(sizeof encoded) - 1;
  util_Base64Encode(reinterpret_cast<const BYTE*>(name.data()), static_cast<int>(name.size()), encoded, &size);
  store->SetString(g, "Name", encoded);
  store->SetInt(g, "GameType", entry.GameType);
  store->SetBool(g, "MatchAll", entry.MatchAll);
  store->SetBool(g, "MatchAnywhere", entry.MatchAnywhere);
  store->SetBool(g, "MatchIsCaseSensitive", entry.MatchIsCaseSensitive);
  store->SetBool(g, "MatchTextColor", entry.MatchTextColor);
  store->SetInt(g, "MatchStart", entry.MatchStart);
  store->SetInt(g, "MatchEnd", entry.MatchEnd);
}

}  // namespace

CPlayerWatchEntry* watch_NewPlayerEntry() { return new (std::nothrow) CPlayerWatchEntry; }

// For an entry that is not in the list, or whose slot the caller has emptied or is about to empty
// under the list lock. It does not take the list lock, so callers may hold it.
void watch_FreePlayerEntry(CPlayerWatchEntry* entry) {
  if (!entry) return;
  {
    // The inner block releases the lock before the delete, because the mutex is part of the entry.
    std::lock_guard<std::mutex> hold(entry->lock);
    colorcode_FreeName(entry->parsedName);
    entry->parsedName = nullptr;
  }
  delete entry;
}

void watch_CopyPlayerEntry(CPlayerWatchEntry* target, const CPlayerWatchEntry* source) {
  // Copying an entry onto itself has nothing to change and leaves the index valid.
  if (!target || !source || target == source) return;
  // The target may be in the list, so matchers are kept out until both its values and its parsed
  // name are new.
  std::unique_lock<std::shared_mutex> list(g_listLock);
  CopyValues(target, source);
  ReparseLocked(target);
  g_indexStale.store(true);
}

int watch_GetPlayerEntryCount() { return g_playerWatchCount.load(); }

// The list keeps ownership. The pointer outlives the lock but not the entry: deleting it, freeing
// the list or loading it again ends its life.
CPlayerWatchEntry* watch_GetPlayerEntry(int index) {
  std::shared_lock<std::shared_mutex> list(g_listLock);
  return SlotLocked(index);
}

void watch_FreeAllPlayerEntries() {
  std::unique_lock<std::shared_mutex> list(g_listLock);
  const int count = g_playerWatchCount.load();
  for (int i = 0; i < count; ++i) {
    // The list lock stays held until the count is 0, so no reader sees a slot whose entry is gone.
    watch_FreePlayerEntry(g_slots[static_cast<size_t>(i)]);
    g_slots[static_cast<size_t>(i)] = nullptr;
  }
  g_playerWatchCount.store(0);
  g_indexStale.store(true);
}

CPlayerWatchEntry* watch_AppendPlayerEntry(const char* name, int gameType, int matchStart, int matchEnd, int matchAll,
                                           int matchAnywhere, int matchTextColor, int matchIsCaseSensitive,
                                           int originIndex) {
  if (!name) return nullptr;
  CPlayerWatchEntry* entry = watch_NewPlayerEntry();
  if (!entry) return nullptr;
  entry->name = std::string(name).substr(0, WATCH_NAME_MAX);
  entry->GameType = gameType;
  entry->MatchStart = matchStart;
  entry->MatchEnd = matchEnd;
  entry->MatchAll = matchAll;
  entry->MatchAnywhere = matchAnywhere;
  entry->MatchTextColor = matchTextColor;
  entry->MatchIsCaseSensitive = matchIsCaseSensitive;
  entry->originIndex = originIndex;
  // Parsing needs no list lock, since no other thread knows the entry yet; this keeps the
  // exclusive lock short.
  ReparseLocked(entry);
  std::unique_lock<std::shared_mutex> list(g_listLock);
  const int count = g_playerWatchCount.load();
  // Emptied slots count towards the limit too, because the count does not shrink on a delete. The
  // refused entry never reached the list and is freed here.
  if (count >= WATCH_MAX_ENTRIES) {
    list.unlock();
    watch_FreePlayerEntry(entry);
    return nullptr;
  }
  g_slots[static_cast<size_t>(count)] = entry;
  g_playerWatchCount.store(count + 1);
  g_indexStale.store(true);
  return entry;
}

CPlayerWatchEntry* watch_AppendPlayerEntryCopy(const CPlayerWatchEntry* e) {
  if (!e) return nullptr;
  return watch_AppendPlayerEntry(e->name.c_str(), e->GameType, e->MatchStart, e->MatchEnd, e->MatchAll,
                                 e->MatchAnywhere, e->MatchTextColor, e->MatchIsCaseSensitive, e->originIndex);
}

void watch_DeletePlayerEntry(int index) {
  std::unique_lock<std::shared_mutex> list(g_listLock);
  CPlayerWatchEntry* entry = SlotLocked(index);
  if (!entry) return;
  // The slot is emptied and the count kept, so the other entries keep their indices. Saving and
  // loading again closes the gap.
  g_slots[static_cast<size_t>(index)] = nullptr;
  g_indexStale.store(true);
  watch_FreePlayerEntry(entry);
}

void watch_BumpPlayerListVersion() {
  int seen = g_playerWatchVersion.load();
  // A failed exchange puts the current version into seen, and the next try starts from that, so no
  // step is lost between threads.
  while (!g_playerWatchVersion.compare_exchange_weak(seen, seen >= WATCH_VERSION_MAX ? 1 : seen + 1)) {
  }
  if (void (*bumped)() = g_playerWatchBumped.load()) bumped();
}

void watch_SavePlayerList(const char* reason) {
  CSettingsFramework* store = g_pSettingsFramework;
  if (!reason || !store) return;
  std::shared_lock<std::shared_mutex> list(g_listLock);
  const int count = g_playerWatchCount.load();
  int number = 0;
  for (int i = 0; i < count; ++i) {
    const CPlayerWatchEntry* entry = g_slots[static_cast<size_t>(i)];
    // The number advances only for live entries, so the stored groups have no gaps: slots A, null,
    // B are written as 0 and 1 with a count of 2. Groups left over beyond the count are not read
    // by a load.
    if (entry) WriteStoreEntry(store, number++, *entry);
  }
  store->SetInt(kStoreGroup, "Count", number);
}

void watch_LoadPlayerList(const char* reason) {
  CSettingsFramework* store = g_pSettingsFramework;
  if (!reason || !store) return;
  // Entry pointers obtained before this call are no longer valid.
  watch_FreeAllPlayerEntries();
  int count = store->GetInt(kStoreGroup, "Count", -1, 1);
  // A missing count means the list was never saved to the store. The registry entries are then
  // read into memory only; the next save writes the count, and later loads use the store.
  const bool migrate = count == -1;
  if (migrate) count = reg_ReadIntString(kRegistryKey, "", 0);
  for (int i = 0; i < count && g_playerWatchCount.load() < WATCH_MAX_ENTRIES; ++i) {
    const StoredEntry e = migrate ? ReadRegistryEntry(i) : ReadStoreEntry(store, i);
    if (e.name.empty()) continue;
    watch_AppendPlayerEntry(e.name.c_str(), e.gameType, e.matchStart, e.matchEnd, e.matchAll, e.matchAnywhere,
                            e.matchTextColor, e.caseSensitive, 0);
  }
  watch_BumpPlayerListVersion();
}

int watch_AddNewEntry(const char* name, int gameType, const CWatchMask& mask) {
  const std::string text = std::string(name ? name : "").substr(0, 1023);
  if (!watch_AppendPlayerEntry(text.c_str(), gameType, mask.MatchStart, mask.MatchEnd, mask.MatchAll,
                               mask.MatchAnywhere, mask.MatchTextColor, mask.MatchIsCaseSensitive, 0))
    return 0;
  // The list is saved and read back, which numbers the entries without gaps and raises the
  // version. With no store both calls return at once and the entry stays in memory.
  watch_SavePlayerList("add");
  watch_LoadPlayerList("add");
  return 1;
}

// The modes are tried in the order anywhere, all, mask. The game type is not compared here, and
// the caller must keep the entry and the player's name from changing meanwhile.
int watch_EntryMatches(const CPlayerWatchEntry& entry, const CColoredName& player) {
  const CColoredName* mine = entry.parsedName;
  if (!mine) return 0;
  const std::vector<CColoredCell>& a = mine->cells;
  const std::vector<CColoredCell>& b = player.cells;
  if (entry.MatchAnywhere) return MatchesAnywhere(entry, a, b) ? 1 : 0;
  if (entry.MatchAll) {
    // A full match needs equal lengths, which also keeps the index within both names.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameCell(entry, a[i], b[i])) return 0;
    return 1;
  }
  return MatchesMask(entry, a, b) ? 1 : 0;
}

int watch_MatchPlayer(int gameType, SyncHandle nameLock, const CColoredName* parsedName) {
  if (!parsedName) return -1;
  if (!nameLock) return MatchWalk(gameType, parsedName);
  // The player's name lock is taken before the list lock and held for the whole match, since the
  // cells are read throughout. Code that holds the list lock must therefore not wait for a name
  // lock.
  SyncGuard hold(nameLock);
  return MatchWalk(gameType, parsedName);
}

int watch_MatchPlayerLocked(int gameType, std::mutex* nameLock, const CColoredName* parsedName) {
  if (!parsedName) return -1;
  if (!nameLock) return MatchWalk(gameType, parsedName);
  // The same order of locks as in watch_MatchPlayer, for a name guarded by a std::mutex.
  std::lock_guard<std::mutex> hold(*nameLock);
  return MatchWalk(gameType, parsedName);
}

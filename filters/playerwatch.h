#pragma once
// The player-watch list: the user's watched players ("friends"), each a name
// with the game's colour codes, a game type (0 = any) and a rule for how a
// player's name must match it.  4096 slots; a deleted entry leaves its slot
// empty until the next save and load renumber the entries.  The list lives
// in the settings store ("Settings\Friends\Players"); an older list in the
// registry ("Settings\PlayerWatch\Players") is read while the store has none.
// No wxWidgets here.
//
// Threads: the matcher runs on the query workers (through the friends
// engine) while the window thread edits the list.  One list-wide
// reader/writer lock keeps a matcher from ever touching an entry that is
// being freed: matchers and readers hold it shared; append, delete, free-all
// and load hold it exclusively.  Each entry's own lock guards its parsed
// name.  Lock order: a player's name lock, the list lock, an entry's lock.
#include <atomic>
#include <mutex>
#include <string>

#include "filters/watchmask.h"
#include "platform/sync.h"

struct CColoredName;

constexpr int WATCH_MAX_ENTRIES = 4096;
constexpr size_t WATCH_NAME_MAX = 128;
// Where the change counter wraps back to 1.
constexpr int WATCH_VERSION_MAX = 64000;

struct CPlayerWatchEntry {
  std::string name;  // with the game's colour codes, at most 128 characters
  int GameType = 0;
  int MatchStart = 0;
  int MatchEnd = 0;
  int MatchAll = 1;
  int MatchAnywhere = 0;
  int MatchTextColor = 1;
  int MatchIsCaseSensitive = 0;
  int originIndex = 0;  // the settings page's working copies only
  CColoredName* parsedName = nullptr;  // guarded by lock
  std::mutex lock;
};

// Slots in use, empty ones included.
extern std::atomic<int> g_playerWatchCount;
// Goes up (64000 wraps to 1) whenever the list is rebuilt: watch indices
// taken before then may name another entry now.
extern std::atomic<int> g_playerWatchVersion;
// Called on the bumping thread after every version change (the friends
// engine wakes its thread with it); null while nobody listens.
extern std::atomic<void (*)()> g_playerWatchBumped;

CPlayerWatchEntry* watch_NewPlayerEntry();
void watch_FreePlayerEntry(CPlayerWatchEntry* entry);
void watch_CopyPlayerEntry(CPlayerWatchEntry* target, const CPlayerWatchEntry* source);
int watch_GetPlayerEntryCount();
// Null outside 0..count-1 and for an empty slot.  The entry stays valid only
// until the window thread next changes the list.
CPlayerWatchEntry* watch_GetPlayerEntry(int index);
void watch_FreeAllPlayerEntries();
// Null (nothing added) for a null name, a full list or no memory.
CPlayerWatchEntry* watch_AppendPlayerEntry(const char* name, int gameType, int matchStart, int matchEnd, int matchAll,
                                           int matchAnywhere, int matchTextColor, int matchIsCaseSensitive,
                                           int originIndex);
CPlayerWatchEntry* watch_AppendPlayerEntryCopy(const CPlayerWatchEntry* entry);
void watch_DeletePlayerEntry(int index);
void watch_BumpPlayerListVersion();
// Both do nothing for a null text (the callers' way to say "not now") or
// while there is no settings store.
void watch_SavePlayerList(const char* reason);
// Rebuilds the list and bumps the version.
void watch_LoadPlayerList(const char* reason);

// The "Add a Friend" dialog's Finish: appends the entry (the name cut to
// 1023 characters first), saves and reloads the list.  0 when the list is
// full: nothing was added, so the dialog says so and stays open.
int watch_AddNewEntry(const char* name, int gameType, const CWatchMask& mask);

// The watch index of the first entry that matches the player, or -1.
// nameLock guards parsedName (null: the caller holds what guards it).
int watch_MatchPlayer(int gameType, SyncHandle nameLock, const CColoredName* parsedName);
// The same for a name guarded by a std::mutex (a found player's).
int watch_MatchPlayerLocked(int gameType, std::mutex* nameLock, const CColoredName* parsedName);
// One entry against one name, without any lock (the table of the tests).
int watch_EntryMatches(const CPlayerWatchEntry& entry, const CColoredName& player);

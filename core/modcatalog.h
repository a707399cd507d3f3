#pragma once
// The modification catalogue: the game modifications (and game types) that
// the master servers can filter on, read from Data\server-side-filters.xml,
// refreshed from the maker's site by a start-up worker, and consulted by the
// reply parsers (modification id of a server), the tree view (modification
// branches) and the connect routine (command lines).
//
// Threads: one lock guards the entry array, the id map and every field of
// every entry.  The update worker builds an entry's new values apart and
// writes them all in one step under the lock, so a reader that copies an
// entry with modcat_GetEntryCopy never sees half of an update.  An entry's
// id never changes once it is listed, so entry->id may be read without the
// lock; every other field is read through the copy.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/game.h"  // HICON, IGameIconLoader
#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;

struct CModificationEntry {
  DWORD id = 0;  // never 0 for a listed entry
  std::string name;  // at most 64 bytes
  int32_t gameType = 0;
  DWORD serverCount = 0;
  // The two command lines come from a download.  They are arguments for the
  // game only: they are stored byte for byte as the catalogue gives them, and
  // the launcher must split them into the game's argv itself; they are never
  // handed to a shell.  At most 128 bytes each.
  std::string commandLine;
  std::string steamCommandLine;
  DWORD iconChecksum = 0;  // the util_GetFileChecksum the icon file should have
  std::string iconUrl;     // at most 128 bytes
  std::string iconFile;    // system path; empty when the URL names no file
  int32_t treeImageIndex = -1;  // set by the tree view once it holds the icon
  HICON smallIcon = nullptr;    // 16 x 16, owned by the entry
  HICON largeIcon = nullptr;    // 32 x 32, owned by the entry
  // The rules that decide which servers belong to the entry (at most 32
  // bytes each, empty = no rule).
  std::string gameTypeInclude;
  std::string modificationInclude;
  std::string modificationAlternate;
  std::string gameTypeExclude;
  std::string modificationExclude;
  int gameTypeRule = 0;  // 1: the entry describes a game type ("rule-type" GAMETYPE)
  int enabled = 1;       // shown in the games-and-folders tree
};

// ---- the catalogue ------------------------------------------------------------

struct SyncMutex;

// Reach it only through the modcat_ functions: they take the lock.
struct CModificationCatalog {
  std::vector<CModificationEntry*> entries;  // insertion order
  std::unordered_map<DWORD, CModificationEntry*> byId;
  // Entries dropped by a later modcat_Load: pointers to them were handed out,
  // so they are freed only with the rest by modcat_FreeAll.
  std::vector<CModificationEntry*> retired;
  // Created with the catalogue and never closed: a worker that is still
  // downloading when modcat_FreeAll runs must find a lock, not freed memory.
  // `open` tells lookups whether the catalogue is loaded.
  SyncMutex* mutex = nullptr;
  int open = 0;
  CSettingsFramework* settings = nullptr;
  std::string path;        // system path of the installed catalogue file
  std::string iconFolder;  // system path, ends in a backslash
  // Why the last update kept the catalogue it had ("" after one that
  // replaced it, or before any ran).
  std::string updateError;
};
// Allocated once and never destroyed, so a worker still running at exit
// never meets a destroyed catalogue.
extern CModificationCatalog& g_modCatalog;

// Creates the lock when there is none, remembers the settings store (may be
// null), empties the catalogue, remembers the path and the icon folder (when
// given; a backslash is appended to the folder), then reads the catalogue
// file when the path is not empty.  Entries listed before are no longer
// found but stay allocated until modcat_FreeAll, so a pointer handed out
// earlier stays valid.
//
// When the folder of the path (or the icon folder) cannot be written, the
// downloaded catalogue and icons go to the per-user data folder instead
// (modcat_UserDataFolder); a catalogue downloaded there earlier is read in
// place of the installed one, and an icon is looked for there first.
void modcat_Load(const char* path, const char* iconFolder, HWND window, CSettingsFramework* settings);
// Reads a catalogue file into the catalogue, posting WM_SV_MODADDED and
// WM_SV_MODCHANGED to the window (0: none).  Returns 0.
int modcat_ParseFile(const char* path, HWND window);
// Under the lock removes every entry and frees it, then closes the
// catalogue: lookups then return null, 0 or -1 until the next modcat_Load.
void modcat_FreeAll();

// $XDG_DATA_HOME/sorvenix/Data (or ~/.local/share/sorvenix/Data), native,
// without a trailing separator; empty when neither is known.
std::string modcat_UserDataFolder();

// ---- entries ------------------------------------------------------------------

// Returns entries that stay owned by the catalogue (valid until
// modcat_FreeAll).  Read their fields through modcat_GetEntryCopy.
CModificationEntry* modcat_FindById(DWORD id);
int modcat_GetCount();  // 0 when the catalogue is closed
CModificationEntry* modcat_GetAt(int position);  // null outside 0 .. count - 1
// Copies every field of the entry with that id under the lock; 1 when found.
// The copy's icon handles are borrowed: the copy must not be passed to
// modcat_FreeEntry, and the handles are replaced (and destroyed) only by the
// icon pass just before it posts WM_SV_MODICONLOADED for the entry.
int modcat_GetEntryCopy(DWORD id, CModificationEntry* out);

CModificationEntry* modcat_NewEntry();  // null when memory runs out
void modcat_FreeEntry(CModificationEntry* entry);  // destroys its icons
// Reads the entry's Enabled flag from the settings store, then appends it and
// maps its id; its position, or -1 for a null entry or a closed catalogue.
int modcat_AddEntry(CModificationEntry* entry);
// Sets and stores the Enabled flag (group
// "Settings\ServerSideFilters\Modifications\<id>", id "Enabled").
void modcat_SetEnabled(CModificationEntry* entry, int flag);
// The tree view keeps the image index of the entry's icon here.
void modcat_SetTreeImageIndex(DWORD id, int32_t index);

// ---- matching servers -----------------------------------------------------------

// Collects, in catalogue order, the ids of the entries that match a server,
// at most `capacity`; returns their number (0 for a capacity of 0 or a null
// output).  Texts may be null (read as empty).  skipGameTypes 1 passes over
// game-type entries.
int modcat_MatchServer(int capacity, DWORD* ids, int gameType, const char* modification,
                       const char* gameTypeText, const char* gameModeText, int skipGameTypes);
// The first matching modification (never a game-type entry), else 0.
DWORD modcat_FindForServer(int gameType, const char* modification, const char* gameTypeText,
                           const char* gameModeText);

// ---- update from the maker's site -------------------------------------------------

// The HTTP client lives in the query engine, which the core may not use.  The
// update therefore downloads through this hook: the start-up installs the
// query engine's download (modcat_InstallHttpDownload, query/modcatalogupdate)
// and tests install a fake.  The hook fetches the URL into the native output
// path and returns 1 on success, 0 on failure; a failure must leave an
// existing output file as it was.  Without a hook every download fails.
using ModcatDownloadFunction = int (*)(const char* url, const char* outputPath);
void modcat_SetDownloadFunction(ModcatDownloadFunction download);

// The window side's icon format (the same loader as the game icons).  Without
// one, entries get no icons.
void modcat_SetIconLoader(IGameIconLoader* loader);

// Host (optionally with ":port") that serves the catalogue: the setting
// "Settings\ServerSideFilters" / "CatalogueHost".
constexpr const char* MODCAT_DEFAULT_HOST = "www.sorvenix.net";
constexpr const char* MODCAT_UPDATE_PATH = "/xml/server-side-filters.xml";

struct CModcatUpdateRequest {
  HWND window = 0;
  std::string iconFolder;  // at most 255 bytes
};

// Creates the icon folder (one level) and runs modcat_DownloadUpdate on a new
// worker thread when threaded is 1, else at once.  1 when the update ran or
// was started, 0 when it could not be.
int modcat_StartUpdate(HWND window, const char* iconFolder, int threaded);
// Downloads the catalogue, reads it, then fetches the icons whose files are
// missing or differ from their checksum, posting WM_SV_MODICONLOADED for each
// entry with an icon URL.  Frees the request; returns 0.
int modcat_DownloadUpdate(CModcatUpdateRequest* request);
// Why the last update kept the catalogue it had; empty when it replaced it.
std::string modcat_GetUpdateError();

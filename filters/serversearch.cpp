/*
 * Finds servers that meet the user's search criteria and prepares the results for display,
 * sorting, copying and moving to folders. A search walks the registry game by game, tests each
 * server, and makes one row for each eligible set that includes it, so one server can appear
 * several times. A row's set code holds its kind in the top four bits, and the location text and
 * the folder entries rely on that layout. Server texts are copied under the server's name lock,
 * while counts and flags are read from atomics.
 */
#include "filters/serversearch.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/colorcode.h"
#include "core/game.h"
#include "core/modcatalog.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "core/strutil.h"

// Null until a function is stored. The row comparison takes its function as a parameter and falls
// back to the shown texts when that is null.
std::atomic<SearchCellTextFunction> g_searchCellText{nullptr};

namespace {

// Its top four bits are 0, so it matches none of the kinds below and has to be compared as a whole
// code.
constexpr DWORD kAllServers = 0xFFFFFF;
constexpr DWORD kKindGame = 0x1;
constexpr DWORD kKindInternet = 0x2;
constexpr DWORD kKindModifications = 0x4;
constexpr DWORD kKindModification = 0x5;
constexpr DWORD kKindStandard = 0x6;
constexpr DWORD kKindGameTypes = 0x7;
constexpr DWORD kKindLan = 0x9;
constexpr DWORD kKindFolder = 0xE;
constexpr DWORD kLowMask = 0x0FFFFFFF;
constexpr DWORD kFolderBase = 0xE0000000;
constexpr int kFirstGame = 1;
constexpr int kLastGame = 126;
constexpr size_t kPlainNameLimit = 255;

DWORD KindOf(DWORD code) { return code >> 28; }

// The slot is written in hexadecimal: slot 26 gives "Folders\1a".
std::string FolderGroup(DWORD slot) {
  char group[32];
  std::snprintf(group, sizeof group, "Folders\\%x", static_cast<unsigned>(slot));
  return group;
}

// A match at the very start is position 0, hence the test for >= 0.
int Contains(const std::string& text, const std::string& sought) {
  return str_Find(text.c_str(), sought.c_str(), 0) >= 0 ? 1 : 0;
}

// The texts the used criteria need, copied under one hold of the name lock.
struct CServerTexts {
  std::string plainName;
  std::string ipText;
  std::string map;
  std::string version;
};

// Returns 0 when the lock is not obtained, and the caller then counts the server as no match. Only
// texts with a criterion in use are copied; the others stay empty, and Tally ignores them.
int ReadTexts(CServerRecord* server, const CSearchCriteria& criteria, CServerTexts* out) {
  if (!srv_LockName(server)) return 0;
  if (!criteria.name.empty()) {
    const CColoredName* cached = server->coloredName;
    // The plain text is copied while the lock is still held, so the cached pointer is not used
    // after the unlock. Without a cached entry the name is taken as it stands.
    out->plainName = cached ? std::string(cached->plainText) : server->name;
    if (out->plainName.size() > kPlainNameLimit) out->plainName.resize(kPlainNameLimit);
  }
  if (!criteria.address.empty()) out->ipText = server->ipText;
  if (!criteria.map.empty()) out->map = server->map;
  if (!criteria.version.empty()) out->version = server->version;
  srv_UnlockName(server);
  return 1;
}

// Adds one criterion to the tally: used when in use, matched when it holds.
void Tally(int inUse, int holds, int* used, int* matched) {
  if (!inUse) return;
  ++*used;
  if (holds) ++*matched;
}

int CompareText(int column, const std::string& a, const std::string& b) {
  // str_CompareAlnum answers 1 when its first text sorts first.
  if (column == SEARCH_COLUMN_NAME) return str_CompareAlnum(b.c_str(), a.c_str());
  return strcasecmp(a.c_str(), b.c_str());
}

int Sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The IP address's four numbers, first one highest, then the query port.
uint64_t AddressOrder(CServerRecord* server) {
  const uint32_t network = server->ipAddress.load();
  const auto* bytes = reinterpret_cast<const BYTE*>(&network);
  const uint64_t host = (static_cast<uint64_t>(bytes[0]) << 24) | (static_cast<uint64_t>(bytes[1]) << 16) |
                        (static_cast<uint64_t>(bytes[2]) << 8) | bytes[3];
  return (host << 32) | server->queryPort.load();
}

int CompareSide(const CSearchCompareSide& a, const CSearchCompareSide& b, int column,
                SearchCellTextFunction cellText) {
  if (column == SEARCH_COLUMN_ADDRESS) {
    const uint64_t first = AddressOrder(a.server);
    const uint64_t second = AddressOrder(b.server);
    return first < second ? -1 : (first > second ? 1 : 0);
  }
  std::string textA, textB;
  // -1.0 stands for "no number" and remains when the function is null or leaves the value alone.
  double valueA = -1.0, valueB = -1.0;
  const int knownA = cellText && cellText(column, a.server, &textA, &valueA);
  const int knownB = cellText && cellText(column, b.server, &textB, &valueB);
  // A column the server list does not know sorts by what the rows show.
  if (!knownA && a.shownText) textA = a.shownText;
  if (!knownB && b.shownText) textB = b.shownText;
  // One missing number is enough to compare both sides as text, since a number and a text have no
  // common order.
  if (valueA == -1.0 || valueB == -1.0) return CompareText(column, textA, textB);
  // With numbers 12 sorts after 9; as text "12" would come first.
  return Sign(valueA - valueB);
}

}  // namespace

// ---- criteria -----------------------------------------------------------------------

void search_SetChoice(const std::string& title, int* wanted, int* used) {
  *used = title == "Yes" || title == "No" ? 1 : 0;
  *wanted = title == "Yes" ? 1 : 0;
}

// Each test adds 0 or 1. A new criterion must be added here as well as in search_MatchServer, or a
// search using it alone would not run.
int search_CountInUse(const CSearchCriteria& c) {
  return !c.address.empty() + !c.name.empty() + !c.map.empty() + !c.version.empty() + (c.minimumPlayers != 0) +
         (c.minimumFreeSlots != 0) + (c.botsUsed != 0) + (c.passwordUsed != 0) + (c.punkBusterUsed != 0);
}

// Every criterion in use must hold, and a server matches nothing when none is in use. The texts
// are compared after the name lock has been released, on the copies.
int search_MatchServer(CServerRecord* server, const CSearchCriteria& c, int countBots) {
  if (!server) return 0;
  CServerTexts texts;
  if (!ReadTexts(server, c, &texts)) return 0;
  const int players = server->currentPlayers.load();
  const int bots = server->bots.load();
  int used = 0, matched = 0;
  Tally(!c.name.empty(), Contains(texts.plainName, c.name), &used, &matched);
  Tally(!c.address.empty(), Contains(texts.ipText, c.address), &used, &matched);
  Tally(!c.map.empty(), Contains(texts.map, c.map), &used, &matched);
  Tally(!c.version.empty(), Contains(texts.version, c.version), &used, &matched);
  Tally(c.botsUsed, c.botsWanted ? bots > 0 : bots <= 0, &used, &matched);
  // Flags are compared for equality with the wanted value, so a flag that is neither 0 nor 1 fits
  // neither "Yes" nor "No".
  Tally(c.passwordUsed, server->passwordFlag.load() == c.passwordWanted, &used, &matched);
  Tally(c.punkBusterUsed, server->punkBuster.load() == c.punkBusterWanted, &used, &matched);
  // Bots occupy slots whatever countBots says. Example: 16 slots, 2 reserved and 10 players leave
  // 4.
  const int freeSlots = server->maxPlayers.load() - server->reservedSlots.load() - players;
  Tally(c.minimumFreeSlots != 0, freeSlots >= c.minimumFreeSlots, &used, &matched);
  Tally(c.minimumPlayers != 0, (countBots ? players : players - bots) >= c.minimumPlayers, &used, &matched);
  return used != 0 && matched == used ? 1 : 0;
}

// ---- rows ---------------------------------------------------------------------------

int search_SetGivesRow(DWORD code) {
  // Code 0 is an unkeyed working set (the changed servers), no folder.
  if (code == 0 || code == kAllServers) return 0;
  const DWORD kind = KindOf(code);
  // A server held by both a 0x1 set and a 0x2 set therefore gets a row for the second only.
  return kind != kKindGame && kind != kKindModifications && kind != kKindGameTypes ? 1 : 0;
}

std::vector<CSearchRow> search_RowsForServer(CViewFramework* sets, CServerRecord* server) {
  std::vector<CSearchRow> rows;
  std::vector<CServerSetPtr> including;
  // A null argument or a server in no set gives an empty list, so even a matching server can add
  // nothing to the results.
  if (!sets || !server || sets->FindSetsIncluding(server, &including) <= 0) return rows;
  for (const CServerSetPtr& set : including)
    if (search_SetGivesRow(set->GetId())) rows.push_back({server, set->GetId()});
  return rows;
}

std::vector<CSearchRow> search_Run(CViewFramework* sets, const CSearchCriteria& criteria, int countBots, int* ran) {
  std::vector<CSearchRow> rows;
  *ran = search_CountInUse(criteria) != 0 ? 1 : 0;
  // ran lets the caller tell a search without criteria from one that found nothing; it is written
  // unconditionally and must not be null.
  if (!*ran) return rows;
  for (int game = kFirstGame; game <= kLastGame; ++game) {
    const int count = srv_GetServerCount(game);
    for (int position = 0; position < count; ++position) {
      CServerRecord* server = srv_GetServerAt(game, position);
      // A null server from the registry is passed over here too, as search_MatchServer answers 0
      // for it.
      if (!search_MatchServer(server, criteria, countBots)) continue;
      const std::vector<CSearchRow> found = search_RowsForServer(sets, server);
      rows.insert(rows.end(), found.begin(), found.end());
    }
  }
  return rows;
}

std::string search_LocationText(CSettingsFramework* settings, DWORD game, DWORD setCode) {
  std::string text;
  game_GetName(game, &text);
  // Example: 0xE0000003 has kind 0xE and low part 3, so the name is looked up in "Folders\3".
  switch (KindOf(setCode)) {
    case kKindInternet: return text + ", Internet Games";
    case kKindModification: {
      text += ", Internet Games";
      CModificationEntry entry;
      // When the catalogue has no such entry, the text stops after "Internet Games".
      if (!modcat_GetEntryCopy(setCode & kLowMask, &entry)) return text;
      if (entry.gameTypeRule == 0) return text + ", Modifications, " + entry.name;
      if (entry.gameTypeRule == 1) return text + ", Game Types, " + entry.name;
      return text;
    }
    case kKindStandard: return text + ", Internet Games, Standard / Other";
    case kKindLan: return text + ", LAN Games";
    case kKindFolder: {
      const std::string group = FolderGroup(setCode & kLowMask);
      // Checked first so that a folder without a stored name does not show as a pair of empty
      // quotes.
      if (!settings || !settings->Exists(group.c_str(), "Name")) return text;
      std::string name;
      settings->GetString(group.c_str(), "Name", &name, "", 0);
      return text + ", \"" + name + "\"";
    }
    default: return text;
  }
}

std::string search_UsersText(CServerRecord* server, int countBots, int* players) {
  int count = server->currentPlayers.load();
  if (!countBots) count -= server->bots.load();
  // The two counts are loaded separately and may not agree: 5 players less 7 bots would show as
  // -2.
  if (count < 0) count = 0;
  if (players) *players = count;
  return std::to_string(count) + "/" + std::to_string(server->maxPlayers.load());
}

// ---- order --------------------------------------------------------------------------

int search_CompareRows(const CSearchCompareSide& a, const CSearchCompareSide& b, int column, int ascending,
                       SearchCellTextFunction cellText) {
  // CompareSide reads through both server pointers, so null has to be caught before it.
  if (!a.server || !b.server) return 0;
  const int order = CompareSide(a, b, column, cellText);
  return ascending ? order : -order;
}

// ---- copy ---------------------------------------------------------------------------

std::string search_ConnectAddress(const std::string& addressKey, const std::string& connectPort) {
  if (connectPort.empty() || connectPort == "0") return addressKey;
  const size_t colon = addressKey.rfind(':');
  if (colon == std::string::npos) return addressKey + ":" + connectPort;
  return addressKey.substr(0, colon + 1) + connectPort;
}

void search_BuildCopyTexts(const std::vector<CServerRecord*>& servers, std::string* connectText, std::string* keys) {
  connectText->clear();
  keys->clear();
  for (CServerRecord* server : servers) {
    std::string key, port;
    // A server without a key is left out of both texts, so their lines stay paired.
    if (!server || !srv_GetAddressKey(server, &key)) continue;
    srv_GetText(server, SRV_TEXT_JOINPORT, &port);
    if (!keys->empty()) {
      *connectText += "\r\n";
      *keys += "\r\n";
    }
    *connectText += search_ConnectAddress(key, port);
    *keys += key;
  }
}

// ---- "Move to" ----------------------------------------------------------------------

std::vector<CSearchMoveEntry> search_MoveToEntries(CSettingsFramework* settings, DWORD game, DWORD ownFolder) {
  std::vector<CSearchMoveEntry> entries;
  if (!settings) return entries;
  const DWORD count = settings->GetDword("Folders", "Count", 0, 0);
  // The limit counts accepted entries, not slots, so skipped folders take no place in the menu.
  for (DWORD slot = 0; slot < count && static_cast<int>(entries.size()) < SEARCH_MOVETO_MAX; ++slot) {
    const std::string group = FolderGroup(slot);
    if (settings->GetInt(group.c_str(), "GameType", 0, 0) != static_cast<int>(game)) continue;
    CSearchMoveEntry entry;
    settings->GetString(group.c_str(), "Name", &entry.name, "", 0);
    // Builds the same code that search_LocationText takes apart: slot 3 becomes 0xE0000003.
    entry.folder = kFolderBase | slot;
    if (entry.name.empty() || entry.folder == ownFolder) continue;
    // Commands are numbered in slot order before the sort, so afterwards an entry's position no
    // longer tells its command; use the stored number.
    entry.command = SEARCH_MOVETO_FIRST + static_cast<UINT>(entries.size());
    entries.push_back(entry);
  }
  // Names that differ only in case count as equal and keep their slot order.
  std::stable_sort(entries.begin(), entries.end(), [](const CSearchMoveEntry& a, const CSearchMoveEntry& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return entries;
}

// ---- drag ---------------------------------------------------------------------------

int search_DragScrollDirection(int clientY, int treeHeight, int insideTree) {
  if (!insideTree) return 0;
  // The upper zone is tested first, so it wins in a tree too low for two separate zones.
  if (clientY < SEARCH_DRAG_SCROLL_ZONE) return -1;
  if (clientY >= treeHeight - SEARCH_DRAG_SCROLL_ZONE) return 1;
  return 0;
}

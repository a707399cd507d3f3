/*
 * Turns a server record into the value that one list column shows, and supplies the column's title
 * and width. A table indexed by the column id says whether the value is a number or a text; the
 * request then goes to one of two switches, and the return value tells the caller which output was
 * filled. User counts and pings also depend on program-wide settings, which are read again at each
 * call, so the same record can give another value after a setting changes.
 */
#include "core/columns.h"

#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/language.h"
#include "core/namechars.h"
#include "core/neighbours/display.h"
#include "core/neighbours/regions.h"
#include "core/records.h"
#include "core/settings.h"

// Defined with the core because the core reads it and cannot link the window
// side; the main frame writes it.
std::atomic<int> g_includeBotsInPlayerCount{0};

namespace {

struct ColumnInfo {
  unsigned stringId;  // the title's entry in the program's string table
  const char* title;
  int width;
  bool isNumber;
};

// The column id is the index, so the rows must stand in the order of SrvColumn. A row too many
// does not compile, but a forgotten one would leave the last row with a null title. isNumber must
// agree with the switch that has the column's case: a text column marked as a number would give 0.
const ColumnInfo kColumns[SRV_COLUMN_COUNT] = {
    {181, "Private Server", 16, true},
    {182, "Status", 19, true},
    {183, "Game", 22, false},
    {233, "Steam", 22, true},
    {184, "Server Name", 200, false},
    {185, "Map", 80, false},
    {186, "Users", 46, true},
    {187, "Address", 130, false},
    {189, "Ping", 44, true},
    {190, "Average Ping", 44, true},
    {228, "Response Time", 44, true},
    {229, "Average Response Time", 44, true},
    {225, "Region", 110, false},
    {191, "Mod", 50, false},
    {230, "Game Type", 46, false},
    {195, "Version", 80, false},
    {188, "KBits/s", 46, true},
    {192, "Fraglimit", 50, false},
    {193, "Timelimit", 50, false},
    {194, "Max Rank", 80, true},
    {196, "Comments", 140, false},
    {253, "Bots", 22, true},
};

bool IsColumn(int column) { return column >= 0 && column < SRV_COLUMN_COUNT; }

// The modification catalogue is not part of the core yet; until it is, no
// server shows a modification name behind its game.
int ModificationName(int /*modificationId*/, std::string* /*name*/) { return 0; }

int PingServersEnabled() {
  CSettingsFramework* settings = g_pSettingsFramework;
  // Without a settings object pinging counts as off, so response times stand in for missing pings.
  return settings && settings->GetBool("Settings\\Pings", "PingServers", FALSE, 0) == 1;
}

// A ping of -1 was never measured: with pinging on that is unknown, with it
// off the query's response time stands in (itself unknown while -1).
int PingOrStandIn(int ping, int responseTime) {
  // A ping of -1 with a response time of 80 gives 1000 while pinging is on and 80 while it is off.
  // A measured ping is returned as it is in both cases.
  if (ping != -1) return ping;
  if (PingServersEnabled()) return SRV_UNKNOWN_PING;
  return responseTime == -1 ? SRV_UNKNOWN_PING : responseTime;
}

// Sorted as a number, -1 would come before the fastest server; 1000 puts the unknown ones behind
// the usual values.
int KnownOrUnknown(int value) { return value == -1 ? SRV_UNKNOWN_PING : value; }

int IsSteamGame(int gameType) { return gameType == 13 || gameType == 79 || gameType == 121 || gameType == 126; }

int Users(CServerRecord* record) {
  int players = record->currentPlayers.load();
  if (g_includeBotsInPlayerCount.load() != 0) return players;
  // The two counts are loaded one after the other and need not match, so a negative difference is
  // shown as 0. With 12 players and 3 bots the result is 9, or 12 when bots are included.
  int users = players - record->bots.load();
  return users < 0 ? 0 : users;
}

void GameText(CServerRecord* record, std::string* text) {
  text->clear();
  game_GetName(static_cast<DWORD>(record->gameType.load()), text);
  int modificationId = record->modificationId.load();
  std::string modification;
  if (modificationId != 0 && ModificationName(modificationId, &modification)) *text += " - " + modification;
}

void PlainName(CServerRecord* record, std::string* text) {
  std::string name;
  srv_GetName(record, &name);
  // The codes are stripped in place, which needs a writable, terminated copy of the name. The
  // assignment below reads up to the terminator and so picks up the shortened length.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  game_StripColorCodes(static_cast<DWORD>(record->gameType.load()), buffer.data(), 1);
  text->assign(buffer.data());
}

void AddressText(CServerRecord* record, std::string* text) {
  std::string hostName;
  srv_GetText(record, SRV_TEXT_HOSTNAME, &hostName);
  // Without a host name the address key is the whole text. Otherwise the query port is added,
  // padded to five digits: 7777 becomes ":07777".
  if (hostName.empty()) {
    srv_GetAddressKey(record, text);
    return;
  }
  char port[16];
  std::snprintf(port, sizeof port, ":%05u", record->queryPort.load());
  *text = hostName + port;
}

void RegionText(CServerRecord* record, std::string* text) {
  text->clear();
  // Loaded once, so that the null test and the call below use the same pointer.
  CRegionFramework* regions = g_pRegionFramework.load();
  if (!regions) return;
  // A LAN server is placed in region 1 whatever its address says.
  int region = record->lanFlag.load() == 1 ? 1 : record->regionId.load();
  if (!regions->GetRegionName(region, text)) text->clear();
}

int NumberValue(int column, CServerRecord* record) {
  switch (column) {
    case SRV_COLUMN_PRIVATE: return record->passwordFlag.load() == 1 ? 1 : 0;
    case SRV_COLUMN_STATUS: return record->watchStatus.load();
    case SRV_COLUMN_STEAM: return IsSteamGame(record->gameType.load());
    case SRV_COLUMN_USERS: return Users(record);
    case SRV_COLUMN_PING: return PingOrStandIn(record->ping.load(), record->responseTime.load());
    case SRV_COLUMN_AVERAGE_PING:
      return PingOrStandIn(record->averagePing.load(), record->averageResponseTime.load());
    case SRV_COLUMN_RESPONSE_TIME: return KnownOrUnknown(record->responseTime.load());
    case SRV_COLUMN_AVERAGE_RESPONSE_TIME: return KnownOrUnknown(record->averageResponseTime.load());
    case SRV_COLUMN_BITRATE: return record->bitRate.load();
    case SRV_COLUMN_MAX_RANK: return record->maxRank.load();
    case SRV_COLUMN_BOTS: return record->bots.load();
  }
  // Reached by a column that has no case above.
  return 0;
}

void TextValue(int column, CServerRecord* record, std::string* text) {
  switch (column) {
    case SRV_COLUMN_GAME: GameText(record, text); return;
    case SRV_COLUMN_NAME: PlainName(record, text); return;
    case SRV_COLUMN_MAP: srv_GetMap(record, text); return;
    case SRV_COLUMN_ADDRESS: AddressText(record, text); return;
    case SRV_COLUMN_REGION: RegionText(record, text); return;
    case SRV_COLUMN_MOD: srv_GetText(record, SRV_TEXT_MODIFICATION, text); return;
    case SRV_COLUMN_GAME_TYPE: srv_GetText(record, SRV_TEXT_GAMETYPE, text); return;
    case SRV_COLUMN_VERSION: srv_GetText(record, SRV_TEXT_VERSION, text); return;
    case SRV_COLUMN_FRAGLIMIT: srv_GetText(record, SRV_TEXT_FRAGLIMIT, text); return;
    case SRV_COLUMN_TIMELIMIT: srv_GetText(record, SRV_TEXT_TIMELIMIT, text); return;
    case SRV_COLUMN_COMMENTS: srv_GetText(record, SRV_TEXT_COMMENTS, text); return;
  }
}

}  // namespace

// The language file's text when it has one, else the built-in title.
void util_GetServerColumnTitle(int flag, int column, std::string* title) {
  if (flag || !title || !IsColumn(column)) return;
  if (lang_GetCaptionById(kColumns[column].stringId, title)) return;
  *title = kColumns[column].title;
}

int util_GetServerColumnWidth(int flag, int column) {
  if (flag || !IsColumn(column)) return 0;
  return kColumns[column].width;
}

int srv_GetColumnValue(int column, CServerRecord* record, int* number, std::string* text) {
  // Both outputs must be given whichever kind the column is. Only one is written and the other
  // keeps its old content, so the caller has to look at the return value before reading either.
  if (!IsColumn(column) || !record || !number || !text) return 1;
  if (kColumns[column].isNumber) {
    *number = NumberValue(column, record);
    return 1;
  }
  TextValue(column, record, text);
  return 0;
}

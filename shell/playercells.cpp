/*
 * Turns a column id and a player record into a text and a sort number. list_GetPlayerCellText
 * checks its arguments, reads the game type from the server once and lets MakeCell choose the
 * helper for the column. Both parts travel together in one Cell and are handed to the out pointers
 * at the end. Some columns change their form with the game type, which game_HasFact decides.
 */
#include "shell/playercells.h"

#include <cstdio>

#include "core/colorcode.h"
#include "core/game.h"
#include "core/records.h"
#include "platform/sync.h"

namespace {

std::string Format(const char* format, long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string PlainName(CPlayerRecord* player, DWORD gameType) {
  // The refresh comes before nameLock is taken. The text is then copied under the lock, so the
  // result no longer depends on coloredName.
  srv_RefreshPlayerColoredName(player, static_cast<int>(gameType));
  std::string plain;
  if (!sync_Lock(player->nameLock)) return player->plainName.str();
  plain = player->coloredName ? std::string(player->coloredName->plainText) : player->plainName.str();
  sync_Unlock(player->nameLock);
  return plain;
}

// Tries the player's own colour text, then its team name, then the server's name for the slot, and
// last the two colour numbers. With bottomColor 20 the index is 4; a game counting from 1 looks up
// slot 3 and shows "Name (3)". Without a name and with topColor 17 the text is "1 4".
std::string TeamText(CPlayerRecord* player, CServerRecord* server, DWORD gameType) {
  if (!player->colorText.empty()) return player->colorText.str();
  if (!player->teamName.empty()) return player->teamName.str();
  const int index = player->bottomColor & 15;
  const int slot = list_PlayerTeamSlot(gameType, index);
  std::string name;
  srv_GetTeamName(server, slot, &name);
  char buffer[64];
  if (!name.empty())
    std::snprintf(buffer, sizeof buffer, "%s (%d)", name.c_str(), slot);
  else
    std::snprintf(buffer, sizeof buffer, "%u %u", static_cast<unsigned>(player->topColor & 15),
                  static_cast<unsigned>(index));
  return buffer;
}

const char* RankGrade(int rank) {
  switch (rank) {
    case 1: return "PVT";
    case 2: return "CPL";
    case 3: return "SGT";
    case 4: return "LT";
    default: return "";
  }
}

struct Cell {
  std::string text;
  // Stays -1.0 for a column that has no number.
  double value = -1.0;
};

Cell Number(const char* format, long long value) { return {Format(format, value), static_cast<double>(value)}; }

Cell PingCell(CPlayerRecord* player, DWORD gameType) {
  Cell cell = Number("%u", player->ping);
  // Only the text gains the loss: ping 50 with loss 3 shows "50/3" and still sorts as 50.
  if (game_HasFact(gameType, GAME_FACT_PING_WITH_LOSS)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u/%d", player->ping, player->packetLoss);
    cell.text = buffer;
  }
  return cell;
}

Cell TimeOnCell(CPlayerRecord* player) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%d:%d:%d", player->hours, player->minutes, player->seconds);
  // Sorts by total seconds: 1 hour, 2 minutes and 5 seconds give 3725, while the unpadded text
  // reads "1:2:5".
  return {buffer, static_cast<double>(player->hours * 3600LL + player->minutes * 60LL + player->seconds)};
}

Cell RankCell(CPlayerRecord* player, DWORD gameType) {
  // Grades are text only: rank 3 shows "SGT", and a rank outside 1 to 4 shows nothing.
  if (game_HasFact(gameType, GAME_FACT_RANK_GRADES)) return {RankGrade(player->rank), -1.0};
  return Number("%d", player->rank);
}

Cell ExperienceCell(CPlayerRecord* player) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(player->experience));
  return {buffer, static_cast<double>(player->experience)};
}

Cell MakeCell(int column, CPlayerRecord* player, CServerRecord* server, DWORD gameType) {
  switch (column) {
    case PLAYER_COL_NAME: return {PlainName(player, gameType), -1.0};
    case PLAYER_COL_COLOR: return {TeamText(player, server, gameType), -1.0};
    case PLAYER_COL_FRAGS:
    case PLAYER_COL_KILLS: return Number("%d", player->frags);
    case PLAYER_COL_PING: return PingCell(player, gameType);
    case PLAYER_COL_DEATHS: return Number("%d", player->deaths);
    case PLAYER_COL_TIMEON: return TimeOnCell(player);
    case PLAYER_COL_LEVEL: return Number("%d", player->level);
    case PLAYER_COL_SCORE: return Number("%d", player->score);
    case PLAYER_COL_HONOR: return Number("%d", player->honor);
    case PLAYER_COL_RATE: return Number("%u", static_cast<uint32_t>(player->rate));
    case PLAYER_COL_SKILL: return Number("%d", player->skill);
    case PLAYER_COL_HEROPOINTS: return Number("%d", player->heroPoints);
    // The values 1 and 0 keep bots together when the list is sorted by this column.
    case PLAYER_COL_BOT: return {player->isBot ? "Is Bot" : "", player->isBot ? 1.0 : 0.0};
    case PLAYER_COL_RANK: return RankCell(player, gameType);
    case PLAYER_COL_HEADSHOTS: return Number("%d", player->headshots);
    case PLAYER_COL_EXPERIENCE: return ExperienceCell(player);
    case PLAYER_COL_PLAYERID: return {std::string(player->playerIdText.view().substr(0, 32)), -1.0};
    // The unused id 12 passes the caller's range check and ends here as an empty text with -1.0,
    // so the caller still returns 1.
    default: return {};
  }
}

}  // namespace

int list_PlayerTeamSlot(DWORD gameType, int teamIndex) {
  // Where teams count from 1, index 4 gives slot 3, and index 0 would give -1, so it shares slot 0
  // with index 1.
  const int slot = game_HasFact(gameType, GAME_FACT_TEAMS_FROM_ONE) ? teamIndex - 1 : teamIndex;
  return slot < 0 ? 0 : slot;
}

int list_GetPlayerCellText(int column, CPlayerRecord* player, std::string* text, double* sortValue,
                           CServerRecord* server) {
  if (!player || !server || column < 0 || column > PLAYER_COL_MAX) return 0;
  const DWORD gameType = static_cast<DWORD>(server->gameType.load());
  Cell cell = MakeCell(column, player, server, gameType);
  if (text) *text = std::move(cell.text);
  if (sortValue) *sortValue = cell.value;
  return 1;
}

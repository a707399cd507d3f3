#pragma once
// What every cell of the players pane shows: its text and the number it
// sorts by, for one player record of one server.  Free of any window.
#include <string>

#include "platform/types.h"

struct CPlayerRecord;
struct CServerRecord;

// Player column ids (12 is not used).
enum PlayerColumnId {
  PLAYER_COL_NAME = 0,
  PLAYER_COL_COLOR = 1,
  PLAYER_COL_FRAGS = 2,
  PLAYER_COL_PING = 3,
  PLAYER_COL_DEATHS = 4,
  PLAYER_COL_TIMEON = 5,
  PLAYER_COL_LEVEL = 6,
  PLAYER_COL_SCORE = 7,
  PLAYER_COL_HONOR = 8,
  PLAYER_COL_RATE = 9,
  PLAYER_COL_SKILL = 10,
  PLAYER_COL_HEROPOINTS = 11,
  PLAYER_COL_UNUSED = 12,
  PLAYER_COL_BOT = 13,
  PLAYER_COL_RANK = 14,
  PLAYER_COL_HEADSHOTS = 15,
  PLAYER_COL_EXPERIENCE = 16,
  PLAYER_COL_KILLS = 17,
  PLAYER_COL_PLAYERID = 18,
};
constexpr int PLAYER_COL_MAX = 18;

// The team index a game counts from: the low four bits of the player's
// colours, less 1 for the games whose teams count from 1, never below 0.
int list_PlayerTeamSlot(DWORD gameType, int teamIndex);

// The text and the numeric sort value of one column (0..18) of a player of
// the server.  Either out pointer may be null; a column without a number
// leaves the value -1.0.  The caller holds the server's players lock (the
// player's fields are guarded by it).  Returns 1 for a known column and both
// records, else 0 (outputs untouched).
int list_GetPlayerCellText(int column, CPlayerRecord* player, std::string* text, double* sortValue,
                           CServerRecord* server);

#pragma once
// The 22 columns of the server list (ids 0 to 21): their titles, default
// widths and a server's value in each.  Text columns give a string; number
// columns give an integer that the list draws and sorts itself.
#include <string>

struct CServerRecord;

constexpr int SRV_COLUMN_COUNT = 22;

enum SrvColumn {
  SRV_COLUMN_PRIVATE = 0,
  SRV_COLUMN_STATUS = 1,
  SRV_COLUMN_GAME = 2,
  SRV_COLUMN_STEAM = 3,
  SRV_COLUMN_NAME = 4,
  SRV_COLUMN_MAP = 5,
  SRV_COLUMN_USERS = 6,
  SRV_COLUMN_ADDRESS = 7,
  SRV_COLUMN_PING = 8,
  SRV_COLUMN_AVERAGE_PING = 9,
  SRV_COLUMN_RESPONSE_TIME = 10,
  SRV_COLUMN_AVERAGE_RESPONSE_TIME = 11,
  SRV_COLUMN_REGION = 12,
  SRV_COLUMN_MOD = 13,
  SRV_COLUMN_GAME_TYPE = 14,
  SRV_COLUMN_VERSION = 15,
  SRV_COLUMN_BITRATE = 16,
  SRV_COLUMN_FRAGLIMIT = 17,
  SRV_COLUMN_TIMELIMIT = 18,
  SRV_COLUMN_MAX_RANK = 19,
  SRV_COLUMN_COMMENTS = 20,
  SRV_COLUMN_BOTS = 21,
};

// Stands for an unknown ping or response time in those columns.
constexpr int SRV_UNKNOWN_PING = 1000;

// Sets *title to the column's title; nothing when flag is set, title is null
// or the column is outside 0..21.
void util_GetServerColumnTitle(int flag, int column, std::string* title);
// Default width in pixels; 0 when flag is set or the column is outside 0..21.
int util_GetServerColumnWidth(int flag, int column);
// 0 when the value was written to *text (text column), 1 when it was written
// to *number (number column); also 1, writing nothing, for a column outside
// 0..21 or a missing argument.
int srv_GetColumnValue(int column, CServerRecord* record, int* number, std::string* text);

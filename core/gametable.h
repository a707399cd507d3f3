#pragma once
// The game table shared by the catalogue lookups and the query packets.  Only
// core/game*.cpp and core/querypackets.cpp include this; everyone else asks
// through core/game.h.
#include "core/game.h"

// Reply family of the games whose servers answer differently when queried as
// LAN servers: GameSpy v1 normally, Quake 2/3 with the LAN flag.
constexpr int GAME_REPLY_GAMESPY1_QUAKE_ON_LAN = 100;

struct GameTableRow {
  DWORD id;
  const char* name;     // display name
  const char* key;      // game key: icon files, gametypes.xml, filter folders
  WORD port;            // default query port
  WORD lanPort;         // query port of a LAN server, 0 when the same
  BYTE packet;          // packet kind of the query, 0 when nothing is sent
  BYTE packet2;         // a second kind sent after the first, else 0
  int family;           // GameReplyFamily or GAME_REPLY_GAMESPY1_QUAKE_ON_LAN
  const char* flags;    // L N P C A S, a dash where unset
};

// The row of an id from 1 to 126, null for any other id.
const GameTableRow* game_TableRow(DWORD id);

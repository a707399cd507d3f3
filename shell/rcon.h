#pragma once
// The remote console: which games have one, and the local address its log
// receiver binds to.  The games' facts are in their rows of the game table.
#include "core/game.h"

// The local address that the remote console binds its log receiver to.
// Until the console sessions are part of the program there is nothing to set.
inline void rcon_SetBindAddress(const char* /*address*/) {}

// 1 when the game has a remote console (the Administration tab, the server
// list's remote-administration command), else 0.
inline int rcon_IsSupported(int gameType) {
  return gameType > 0 && game_GetRconForm(static_cast<DWORD>(gameType)) != GAME_RCON_NONE ? 1 : 0;
}

// 1 when the game's server can send its log to the console's receiver.
inline int rcon_SupportsLogRedirect(int gameType) {
  return gameType > 0 && game_HasFact(static_cast<DWORD>(gameType), GAME_FACT_RCON_LOG_REDIRECT) ? 1 : 0;
}

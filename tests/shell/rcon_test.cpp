// Which games have a remote console and which can send their log to it:
// the games' rows against the lists of the console's protocol forms.
#include "shell/rcon.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RemoteConsoleGames, RowsMatchTheProtocolLists) {
  const std::set<int> supported = {5,  10, 13, 21, 22, 34, 39, 41,  42,  44,  55,  61,  62,  63,  66,  68,  70,  77,
                                   78, 79, 80, 85, 91, 94, 100, 101, 102, 108, 110, 111, 115, 119, 120, 121, 125, 126};
  const std::set<int> logRedirect = {13, 77, 79, 121, 126};
  for (int game = -1; game <= 260; ++game) {
    EXPECT_EQ(rcon_IsSupported(game), supported.count(game) ? 1 : 0) << "game " << game;
    EXPECT_EQ(rcon_SupportsLogRedirect(game), logRedirect.count(game) ? 1 : 0) << "game " << game;
  }
}

// The form decides the request bytes and the parser of a later console.
TEST(RemoteConsoleGames, RequestFormPerGame) {
  const struct {
    int game;
    int form;
  } cases[] = {{13, GAME_RCON_HALFLIFE}, {77, GAME_RCON_HALFLIFE}, {41, GAME_RCON_MOHAA},  {55, GAME_RCON_MOHAA},
               {70, GAME_RCON_MOHAA},    {78, GAME_RCON_DOOM3},    {85, GAME_RCON_DOOM3},  {91, GAME_RCON_DOOM3},
               {102, GAME_RCON_DOOM3},   {111, GAME_RCON_DOOM3},   {125, GAME_RCON_DOOM3}, {79, GAME_RCON_SOURCE},
               {121, GAME_RCON_SOURCE},  {126, GAME_RCON_SOURCE},  {21, GAME_RCON_QUAKE},  {115, GAME_RCON_QUAKE},
               {113, GAME_RCON_NONE},    {18, GAME_RCON_NONE}};
  for (const auto& c : cases) EXPECT_EQ(game_GetRconForm(static_cast<DWORD>(c.game)), c.form) << "game " << c.game;
}

}  // namespace

// The teams pane's rows without a window: players summed by team, rows
// named after the server's teams, totals from frags, scores or the
// server's own team scores, and rows that persist.
#include "shell/teamviewmodel.h"

#include <gtest/gtest.h>

#include "core/game.h"
#include "core/records.h"
#include "shell/playerviewmodel.h"

namespace {

constexpr COLORREF kNone = static_cast<COLORREF>(-1);

CServerRecord* NewServer(const char* key, int game) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0xE0000001, 0, game);
  server->gameType.store(game);
  for (auto& colour : server->teamColors) colour.store(kNone);
  return server;
}

// A player of a team index with an own team name (may be empty).
void AddPlayer(CServerRecord* server, int id, int team, const char* teamName, int frags, int score = 0) {
  srv_UpdatePlayer(server, "p", frags, 0, 0, teamName, 0, team, team, 0, 0, 0, 0, id, nullptr, -1, 0, 0, kNone, 1);
  srv_SetPlayerField(server, PLAYER_FIELD_SCORE, score, 0, nullptr, id, 1);
}

struct Shown {
  std::string name;
  int players;
  int total;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> RowsOf(const CTeamRows& rows) {
  std::vector<Shown> shown;
  for (const auto& r : rows.Rows()) shown.push_back({r->teamName, r->players, r->total});
  return shown;
}

// The players call their team "RED" while the server names it "Red": every
// rebuild renames the row to the server's name, and before the fix each
// rebuild (every 10 s) found no row named "RED" and added one more.
TEST(TeamRows, PlayerTeamNameThatMatchesNoRowJoinsItsIndexRow) {
  CServerRecord* server = NewServer("10.0.4.1:27960", 5);
  srv_SetTeamName(server, 1, "Red");
  srv_SetTeamName(server, 2, "Blue");
  AddPlayer(server, 1, 1, "RED", 3);
  AddPlayer(server, 2, 1, "RED", 4);
  AddPlayer(server, 3, 2, "", 5);
  CTeamRows rows;
  EXPECT_EQ(rows.Rebuild(server), 2);
  for (int rebuild = 0; rebuild < 3; ++rebuild) {
    EXPECT_EQ(rows.Rebuild(server), 0);
    EXPECT_EQ(RowsOf(rows), (std::vector<Shown>{{"Red", 2, 7}, {"Blue", 1, 5}}));
  }
}

TEST(TeamRows, TotalsFromFragsScoresOrTheServersTeamScores) {
  struct Case {
    int game;
    std::vector<Shown> expected;
  };
  // 5 counts frags, 17 takes the server's team scores, 8 (Unreal) has no
  // frags feature... and so sums scores where the row says so.
  const Case cases[] = {
      {5, {{"A", 2, 30}, {"B", 1, 5}}},
      {17, {{"A", 2, 100}, {"B", 1, 200}}},
  };
  for (const Case& c : cases) {
    CServerRecord* server = NewServer("10.0.4.2:28001", c.game);
    srv_SetTeamName(server, 0, "A");
    srv_SetTeamName(server, 1, "B");
    server->teamScores[0].store(100);
    server->teamScores[1].store(200);
    AddPlayer(server, 1, 0, "", 10, 1);
    AddPlayer(server, 2, 0, "", 20, 2);
    AddPlayer(server, 3, 1, "", 5, 3);
    CTeamRows rows;
    rows.Rebuild(server);
    EXPECT_EQ(RowsOf(rows), c.expected) << c.game;
  }
}

TEST(TeamRows, GamesWithoutFragsSumScoresAndTitleScore) {
  DWORD noFrags = 0;
  for (DWORD game = 1; game <= 126 && !noFrags; ++game)
    if (!game_HasFeature(game, GAME_FEATURE_FRAGS) && !game_HasFact(game, GAME_FACT_SERVER_TEAM_SCORES) &&
        !game_HasFact(game, GAME_FACT_TEAMS_FROM_ONE))
      noFrags = game;
  ASSERT_NE(noFrags, 0u);
  EXPECT_STREQ(teamview_TotalTitle(noFrags), "Score");
  EXPECT_STREQ(teamview_TotalTitle(5), "Frags");
  CServerRecord* server = NewServer("10.0.4.3:1", static_cast<int>(noFrags));
  AddPlayer(server, 1, 0, "X", 10, 4);
  AddPlayer(server, 2, 0, "X", 20, 6);
  CTeamRows rows;
  rows.Rebuild(server);
  EXPECT_EQ(RowsOf(rows), (std::vector<Shown>{{"X", 2, 10}}));
}

// Game 73 counts teams from 1: index 2 is the server's team 1, and the
// row takes that team's colour.
TEST(TeamRows, TeamsCountedFromOneTakeTheServersTeamBefore) {
  CServerRecord* server = NewServer("10.0.4.4:1", 73);
  srv_SetTeamName(server, 1, "Allies");
  server->teamColors[1].store(0x00AA00);
  AddPlayer(server, 1, 2, "", 1);
  AddPlayer(server, 2, 5, "", 1);
  CTeamRows rows;
  rows.Rebuild(server);
  ASSERT_EQ(rows.Rows().size(), 2u);
  EXPECT_EQ(rows.Rows()[0]->teamName, "Allies");
  EXPECT_EQ(rows.Rows()[0]->background, 0x00AA00u);
  EXPECT_EQ(rows.Rows()[1]->background, g_playerColorPalette[5]);
}

TEST(TeamRows, RowColoursFallBackToThePaletteAndItsEntry13) {
  CServerRecord* server = NewServer("10.0.4.5:1", 5);
  AddPlayer(server, 1, 3, "", 1);
  AddPlayer(server, 2, 14, "", 1);
  AddPlayer(server, 3, 15, "", 1);
  CTeamRows rows;
  rows.Rebuild(server);
  ASSERT_EQ(rows.Rows().size(), 3u);
  EXPECT_EQ(rows.Rows()[0]->background, g_playerColorPalette[3]);
  EXPECT_EQ(rows.Rows()[1]->background, 0xE01E2Au);
  EXPECT_EQ(rows.Rows()[2]->background, 0xE01E2Au);
}

TEST(TeamRows, ATeamThatLosesItsPlayersKeepsItsRowAt0) {
  CServerRecord* server = NewServer("10.0.4.6:1", 5);
  AddPlayer(server, 1, 0, "Red", 7);
  AddPlayer(server, 2, 1, "Blue", 8);
  CTeamRows rows;
  rows.Rebuild(server);
  srv_ClearPlayersSeen(server);
  srv_UpdatePlayer(server, "p", 9, 0, 0, "Red", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, -1, 0, 0, kNone, 1);
  srv_PurgeUnseenPlayers(server);
  rows.Rebuild(server);
  EXPECT_EQ(RowsOf(rows), (std::vector<Shown>{{"Red", 1, 9}, {"Blue", 0, 0}}));
  EXPECT_EQ(rows.Rebuild(nullptr), 0);
}

}  // namespace

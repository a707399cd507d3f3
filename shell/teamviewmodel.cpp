/*
 * Sums a server's players into team rows in two passes. Rebuild first zeroes the rows and
 * refreshes their names, then walks the players under the players lock, finds or makes a row for
 * each and counts the player there. Rows leave the vector only through Clear, so a caller can hold
 * row pointers from one rebuild to the next.
 */
#include "shell/teamviewmodel.h"

#include "core/game.h"
#include "core/records.h"
#include "shell/playercells.h"
#include "shell/playerviewmodel.h"

namespace {

constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);
// The palette's last entries stand for the teams past its team colours.
constexpr int kTeamPaletteEntries = 14;
constexpr int kTeamPaletteFallback = 13;

// The team slot of a player or row team index, as the server names teams.
int Slot(DWORD gameType, int teamIndex) { return list_PlayerTeamSlot(gameType, teamIndex); }

std::string ServerTeamName(CServerRecord* server, int slot) {
  std::string name;
  srv_GetTeamName(server, slot, &name);
  return name;
}

// The server's own colour wins unless it is kNoColour; otherwise the team index picks a palette
// entry. Indices 14 and 15 fail the palette test and take entry 13.
COLORREF TeamColour(CServerRecord* server, DWORD gameType, int teamIndex) {
  const int slot = Slot(gameType, teamIndex);
  if (teamIndex >= 0 && teamIndex < SRV_TEAM_COUNT && slot < SRV_TEAM_COUNT) {
    const COLORREF colour = server->teamColors[slot].load();
    if (colour != kNoColour) return colour;
  }
  if (teamIndex >= 0 && teamIndex < kTeamPaletteEntries) return g_playerColorPalette[teamIndex];
  return g_playerColorPalette[kTeamPaletteFallback];
}

int PlayerTotal(const CPlayerRecord& player, DWORD gameType) {
  return game_HasFeature(gameType, GAME_FEATURE_FRAGS) ? player.frags : player.score;
}

int ServerTeamScore(CServerRecord* server, int teamIndex) {
  return teamIndex >= 0 && teamIndex < SRV_TEAM_COUNT ? server->teamScores[teamIndex].load() : 0;
}

}  // namespace

const char* teamview_TotalTitle(DWORD gameType) {
  return game_HasFeature(gameType, GAME_FEATURE_FRAGS) ? "Frags" : "Score";
}

CTeamRow* CTeamRows::FindByName(const std::string& name) {
  for (auto& row : m_rows) {
    if (row->teamName == name) return row.get();
  }
  return nullptr;
}

CTeamRow* CTeamRows::FindByIndex(int teamIndex) {
  for (auto& row : m_rows) {
    if (row->teamIndex == teamIndex) return row.get();
  }
  return nullptr;
}

int CTeamRows::Rebuild(CServerRecord* server) {
  if (!server) return 0;
  const DWORD gameType = static_cast<DWORD>(server->gameType.load());
  const bool serverScores = game_HasFact(gameType, GAME_FACT_SERVER_TEAM_SCORES) != 0;
  for (auto& row : m_rows) {
    row->players = 0;
    row->total = 0;
    std::string name = ServerTeamName(server, Slot(gameType, row->teamIndex));
    // An empty server name leaves the row the name it already has.
    if (!name.empty()) row->teamName = std::move(name);
  }
  if (!srv_LockPlayers(server)) return 0;
  const size_t before = m_rows.size();
  for (const CPlayerRecord* player : server->players) {
    // The low four bits give an index from 0 to 15: 0x4D gives 13.
    const int teamIndex = player->bottomColor & 15;
    CTeamRow* row = player->teamName.empty() ? nullptr : FindByName(player->teamName.str());
    // A player's own team name may differ from the server's name of its
    // team: it joins that team's row rather than making a new one each time.
    if (!row) row = FindByIndex(teamIndex);
    if (!row) {
      auto made = std::make_unique<CTeamRow>();
      made->teamIndex = teamIndex;
      // A new row takes the player's team name, else the server's name for an index below
      // SRV_TEAM_COUNT, else stays unnamed.
      made->teamName = !player->teamName.empty() ? player->teamName.str()
                       : teamIndex < SRV_TEAM_COUNT ? ServerTeamName(server, Slot(gameType, teamIndex))
                                                    : std::string();
      made->background = TeamColour(server, gameType, teamIndex);
      row = made.get();
      m_rows.push_back(std::move(made));
    }
    ++row->players;
    // A score from the server is already the whole team's, so it is assigned for each player and
    // not added up. Otherwise the players' values are summed: 3 and 4 give 7.
    row->total = serverScores ? ServerTeamScore(server, row->teamIndex) : row->total + PlayerTotal(*player, gameType);
  }
  srv_UnlockPlayers(server);
  return static_cast<int>(m_rows.size() - before);
}

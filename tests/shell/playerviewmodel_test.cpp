// The players pane without a window: its cells, default column sets per
// game features, where layouts come from (per type, per server, damaged
// settings), the Color cell's two colours, the tooltip, the row order and
// the context menu.
#include "shell/playerviewmodel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "controls/headermodel.h"
#include "controls/listcolumns.h"
#include "core/colorcode.h"
#include "core/game.h"
#include "core/records.h"
#include "platform/recordingcanvas.h"
#include "tests/shell/test_settings.h"

namespace {

using Layout = std::vector<CPlayerColumnLayout>;
// All bits set, which lies outside the 24-bit RGB values and means that no colour is given.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

// Feature numbers are bit positions in a 32-bit mask, so they must lie in 0..31; a larger shift
// would be undefined.
uint32_t Mask(std::initializer_list<int> features) {
  uint32_t mask = 0;
  for (int f : features) mask |= 1u << f;
  return mask;
}

// Creates a server in folder 0xE0000001 and also stores the game in gameType. The tests pass
// different addresses, so their servers have different keys.
CServerRecord* NewServer(const char* key, int game) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0xE0000001, 0, game);
  server->gameType.store(game);
  return server;
}

// Goes through the same update call as a query result, with just the id, name, frags and ping
// filled in. Passing kNone gives the player no colour of its own.
CPlayerRecord* AddPlayer(CServerRecord* server, int id, const char* name, int frags, int ping) {
  return srv_UpdatePlayer(server, name, frags, 0, ping, nullptr, 0, 0, 0, 0, 0, 0, 0, id, nullptr, -1, 0, 0,
                          kNone, 1);
}

// Reads one cell while holding the player lock, so callers such as Names call it without holding
// the lock themselves.
std::string Cell(int column, CPlayerRecord* player, CServerRecord* server, double* value = nullptr) {
  std::string text;
  // Starts at -2, which differs from the -1 of a text cell, so a call that leaves the number unset
  // can be noticed.
  double v = -2;
  srv_LockPlayers(server);
  list_GetPlayerCellText(column, player, &text, &v, server);
  srv_UnlockPlayers(server);
  if (value) *value = v;
  return text;
}

// ---- columns ---------------------------------------------------------------------------

TEST(PlayerViewColumns, DefaultSetFollowsTheFeaturesInTableOrderAndWidths) {
  // The frags value picks which column stands in the frags place: with PLAYER_COL_LEVEL the
  // feature yields column 6 and with PLAYER_COL_KILLS column 17, at the same width of 50. Columns
  // 13 and 0 appear even with an empty mask.
  struct Case {
    uint32_t mask;
    int frags;
    Layout expected;
  };
  const Case cases[] = {
      {0, PLAYER_COL_FRAGS, {{13, 22}, {0, 184}}},
      {Mask({GAME_FEATURE_COLOR, GAME_FEATURE_FRAGS, GAME_FEATURE_TIMEON}), PLAYER_COL_FRAGS,
       {{13, 22}, {0, 184}, {1, 50}, {2, 50}, {5, 60}}},
      {Mask({GAME_FEATURE_FRAGS, GAME_FEATURE_PING}), PLAYER_COL_LEVEL, {{13, 22}, {0, 184}, {6, 50}, {3, 40}}},
      {Mask({GAME_FEATURE_FRAGS, GAME_FEATURE_SCORE}), PLAYER_COL_KILLS, {{13, 22}, {0, 184}, {17, 50}, {7, 40}}},
      // every feature: the whole table but Player Id, in its order
      {0xFFFFFFFFu, PLAYER_COL_FRAGS,
       {{13, 22}, {0, 184}, {1, 50}, {2, 50}, {7, 40}, {3, 40}, {5, 60}, {4, 60}, {8, 46}, {10, 46}, {11, 46},
        {9, 44}, {14, 44}, {15, 44}, {16, 64}}},
  };
  for (const Case& c : cases) EXPECT_EQ(playerview_DefaultColumns(c.mask, c.frags), c.expected) << c.mask;
}

TEST(PlayerViewColumns, FragsColumnComesFromTheGameRow) {
  EXPECT_EQ(playerview_FragsColumn(49), PLAYER_COL_LEVEL);
  EXPECT_EQ(playerview_FragsColumn(111), PLAYER_COL_KILLS);
  EXPECT_EQ(playerview_FragsColumn(1), PLAYER_COL_FRAGS);
  // Quake: colour, frags, time on
  EXPECT_EQ(playerview_DefaultColumnsForGame(1), (Layout{{13, 22}, {0, 184}, {1, 50}, {2, 50}, {5, 60}}));
  // Number 12 is a gap inside the range and 19 is one past the last column, 18. Both give null, so
  // callers must check the result before they use it.
  EXPECT_EQ(playerview_ColumnDef(12), nullptr);
  EXPECT_EQ(playerview_ColumnDef(19), nullptr);
  EXPECT_STREQ(playerview_ColumnDef(18)->title, "Player Id");
}

// The list shows exactly the wanted columns whatever it showed before.
TEST(PlayerViewColumns, ApplyingALayoutMovesRestoresAndRemoves) {
  CHeaderModel header;
  // The list columns keep working on this header, so it is declared first and outlives them.
  CListColumns columns{&header};
  // Creating makes the columns known without showing them: the count is 0, yet the format of the
  // Bot column can already be asked for.
  playerview_CreateColumns(&columns, nullptr);
  EXPECT_EQ(columns.GetColumnCount(), 0);
  EXPECT_EQ(columns.GetColumnFormat(PLAYER_COL_BOT), LIST_FORMAT_ICON);
  // Each layout is applied on top of the one before. The second moves and widens column 2, removes
  // 13 and 1 and adds 18; the third brings 13 back; the last leaves one column and changes just
  // its width, from 60 to 61.
  const Layout layouts[] = {
      {{13, 22}, {0, 184}, {1, 50}, {2, 50}},
      {{2, 70}, {0, 150}, {18, 64}},
      {{0, 184}, {13, 22}, {2, 70}, {3, 40}, {4, 60}},
      {{4, 61}},
  };
  for (const Layout& wanted : layouts) {
    playerview_ApplyColumns(&columns, wanted);
    Layout shown;
    // Only id and width are compared; the third value of a saved column is not part of a layout.
    for (const CPlayerColumnSave& c : playerview_ShownColumns(&columns)) shown.push_back({c.id, c.width});
    EXPECT_EQ(shown, wanted);
  }
}

// ---- settings --------------------------------------------------------------------------

class PlayerViewSettingsTest : public ::testing::Test {
 protected:
  // Declared before settings, which is built from it, so the folder exists first and is removed
  // last.
  TempDir dir;
  TestSettings settings{dir};
  const std::string key = "10.0.0.1:27960";
  const std::string other = "10.0.0.2:27960";
};

TEST_F(PlayerViewSettingsTest, GroupsPerTypeAndPerServer) {
  // The group for a type does not contain the address, and the group for a server does not contain
  // the game. The last argument is appended as it stands, so it has to bring its own backslash.
  EXPECT_EQ(playerview_SettingsGroup(53, key, 0, "\\Columns"), "Settings\\Window\\Servers\\Type\\53\\Players\\Columns");
  EXPECT_EQ(playerview_SettingsGroup(53, key, 1, ""), "Servers\\10.0.0.1:27960\\WindowAttributes\\Players");
}

TEST_F(PlayerViewSettingsTest, NothingSavedGivesTheGameDefaults) {
  COLORREF background = 0;
  colorcode_GetDefaultColors(1, nullptr, &background);
  const CPlayerViewSettings read = playerview_ReadSettings(settings.get(), 1, key, 0);
  EXPECT_EQ(read.perServer, 0);
  EXPECT_EQ(read.columns, playerview_DefaultColumnsForGame(1));
  EXPECT_EQ(read.background, background);
  // With no colour saved, the background is the game's default and counts as automatic.
  EXPECT_EQ(read.automaticColour, 1);
  EXPECT_EQ(read.sortColumn, 0);
  EXPECT_EQ(read.sortAscending, 0);
}

// A server window saves per server; reopening restores it, another server
// of the game keeps the defaults, and the docked pane (perServer 0) takes
// the server's own layout and from then on writes there.
TEST_F(PlayerViewSettingsTest, SavedPerServerThenResolved) {
  // Differs from the defaults in order, number and widths, so a fallback to the defaults cannot be
  // mistaken for the saved layout.
  const std::vector<CPlayerColumnSave> saved = {{2, 70, 0}, {0, 150, 0}, {13, 22, 0}};
  playerview_SaveColumns(settings.get(), 1, key, 1, saved, PLAYER_COL_FRAGS, 1);
  const Layout expected = {{2, 70}, {0, 150}, {13, 22}};
  const CPlayerViewSettings window = playerview_ReadSettings(settings.get(), 1, key, 1);
  EXPECT_EQ(window.columns, expected);
  EXPECT_EQ(window.sortColumn, PLAYER_COL_FRAGS);
  EXPECT_EQ(window.sortAscending, 1);
  // Asked for the type's settings, the read still returns the server's own and reports that
  // through perServer. Callers have to use the returned flag for later saves, not the one they
  // passed in.
  const CPlayerViewSettings docked = playerview_ReadSettings(settings.get(), 1, key, 0);
  EXPECT_EQ(docked.perServer, 1);
  EXPECT_EQ(docked.columns, expected);
  // The per-server save must not leak into the type: another server of the same game still gets
  // the defaults, even when it is asked for per server.
  const CPlayerViewSettings another = playerview_ReadSettings(settings.get(), 1, other, 1);
  EXPECT_EQ(another.columns, playerview_DefaultColumnsForGame(1));
  EXPECT_EQ(playerview_ReadSettings(settings.get(), 1, other, 0).perServer, 0);
}

TEST_F(PlayerViewSettingsTest, PerTypeLayoutAndSortUnderPerServerSort) {
  // Width 41 in place of the default 40 shows that the layout really comes from the type's
  // settings.
  playerview_SaveColumns(settings.get(), 1, key, 0, {{0, 200, 0}, {3, 41, 0}}, PLAYER_COL_PING, 1);
  // Saves a sort without a layout, so that the two can be resolved from different places for the
  // same server.
  playerview_SaveSort(settings.get(), 1, other, 1, PLAYER_COL_NAME, 0);
  const CPlayerViewSettings typed = playerview_ReadSettings(settings.get(), 1, key, 0);
  EXPECT_EQ(typed.perServer, 0);
  EXPECT_EQ(typed.columns, (Layout{{0, 200}, {3, 41}}));
  EXPECT_EQ(typed.sortColumn, PLAYER_COL_PING);
  // The server's own sort overrides the type's; its layout is the type's.
  const CPlayerViewSettings own = playerview_ReadSettings(settings.get(), 1, other, 0);
  EXPECT_EQ(own.columns, (Layout{{0, 200}, {3, 41}}));
  EXPECT_EQ(own.sortColumn, PLAYER_COL_NAME);
  EXPECT_EQ(own.sortAscending, 0);
}

// Damaged settings: ids outside 0..18 (and the unused 12) are skipped, a
// column without a width gets 50, a repeated id shows once, and a layout of
// nothing usable falls back to the defaults.
TEST_F(PlayerViewSettingsTest, BadIdsAreSkippedAndMissingWidthsAre50) {
  const std::string sequence = playerview_SettingsGroup(1, key, 1, "\\Columns\\Sequence");
  // Read by position: 0 is kept, 42 and -1 are out of range, 12 is unused, 4 is kept, the second 0
  // is a repeat and 19 is out of range. That leaves columns 0 and 4 in this order.
  const int ids[] = {0, 42, -1, 12, 4, 0, 19};
  for (int p = 0; p < 7; ++p) settings->SetInt((sequence + "\\" + std::to_string(p)).c_str(), "Id", ids[p]);
  settings->SetInt(sequence.c_str(), "Count", 8);  // one more than written: its id is missing
  // Widths are stored by column id, not by position in the sequence. Column 4 has none and
  // therefore gets 50.
  settings->SetInt(playerview_SettingsGroup(1, key, 1, "\\Columns\\Options\\0").c_str(), "Width", 111);
  EXPECT_EQ(playerview_ReadSettings(settings.get(), 1, key, 1).columns, (Layout{{0, 111}, {4, 50}}));

  const std::string typeSequence = playerview_SettingsGroup(1, key, 0, "\\Columns\\Sequence");
  // The only id of the type's sequence is unusable, and the other server has no layout of its own,
  // so the read ends at the game's defaults.
  settings->SetInt((typeSequence + "\\0").c_str(), "Id", 99);
  settings->SetInt(typeSequence.c_str(), "Count", 1);
  EXPECT_EQ(playerview_ReadSettings(settings.get(), 1, other, 0).columns, playerview_DefaultColumnsForGame(1));
}

TEST_F(PlayerViewSettingsTest, BackgroundPerTypeThenPerServerAndAutomatic) {
  COLORREF gameDefault = 0;
  colorcode_GetDefaultColors(1, nullptr, &gameDefault);
  // The return value is the automatic flag. A colour other than the game's default gives 0, and as
  // it is stored for the type, another server of the game sees it too.
  EXPECT_EQ(playerview_StoreBackground(settings.get(), 1, key, 0, 0x123456), 0);
  CPlayerViewSettings read = playerview_ReadSettings(settings.get(), 1, other, 0);
  EXPECT_EQ(read.background, 0x123456u);
  EXPECT_EQ(read.automaticColour, 0);
  EXPECT_EQ(read.perServer, 0);
  // Picking the game's default marks it automatic but keeps the value.
  EXPECT_EQ(playerview_StoreBackground(settings.get(), 1, key, 1, gameDefault), 1);
  read = playerview_ReadSettings(settings.get(), 1, key, 0);
  EXPECT_EQ(read.background, gameDefault);
  EXPECT_EQ(read.automaticColour, 1);
  // A stored background alone is enough to make the server count as having its own settings.
  EXPECT_EQ(read.perServer, 1);
  // Clears the type's colour and returns the game's default for immediate use. The check that
  // follows reads the other server, which has no colour of its own and so depends on the type's
  // entry.
  EXPECT_EQ(playerview_ClearBackground(settings.get(), 1, key, 0), gameDefault);
  EXPECT_EQ(playerview_ReadSettings(settings.get(), 1, other, 0).background, gameDefault);
}

// ---- cells, swatch, tooltip ------------------------------------------------------------

TEST(PlayerViewCells, TextsAndSortValues) {
  CServerRecord* server = NewServer("10.0.1.1:28001", 17);
  CPlayerRecord* p = AddPlayer(server, 1, "Bob", 12, 80);
  // Player fields are written under the player lock, as the cell code reads them under it.
  srv_LockPlayers(server);
  p->packetLoss = 3;
  p->hours = 1;
  p->minutes = 2;
  p->seconds = 3;
  p->experience = 1.5f;
  p->isBot = 1;
  p->teamName = "Blood Eagle";
  srv_UnlockPlayers(server);
  struct Case {
    int column;
    const char* text;
    double value;
  };
  // The number is what a column sorts by, and -1 marks a cell that sorts by its text. The ping
  // cell shows "80/3" with the packet loss but sorts by 80, and the time 1:2:3 sorts as 3600 + 120
  // + 3 = 3723 seconds.
  const Case cases[] = {
      {PLAYER_COL_NAME, "Bob", -1},    {PLAYER_COL_FRAGS, "12", 12},        {PLAYER_COL_KILLS, "12", 12},
      {PLAYER_COL_PING, "80/3", 80},   {PLAYER_COL_TIMEON, "1:2:3", 3723},  {PLAYER_COL_BOT, "Is Bot", 1},
      {PLAYER_COL_EXPERIENCE, "1.50", 1.5}, {PLAYER_COL_COLOR, "Blood Eagle", -1}, {PLAYER_COL_UNUSED, "", -1},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(Cell(c.column, p, server, &value), c.text) << c.column;
    EXPECT_EQ(value, c.value) << c.column;
  }
  // A column past the table returns 0 and leaves the text alone, while the unused column 12
  // produces an empty text. A null pointer for the number is accepted.
  std::string text = "kept";
  EXPECT_EQ(list_GetPlayerCellText(19, p, &text, nullptr, server), 0);
  EXPECT_EQ(text, "kept");
}

TEST(PlayerViewCells, TeamTextFromTheServerAndRankGrades) {
  CServerRecord* server = NewServer("10.0.1.2:23000", 53);
  srv_SetTeamName(server, 0, "Axis");
  // The two hex digits are the top colour and the team: 0x21 is colour 2 and team 1. This game
  // counts teams from 1, so team 1 is name slot 0, where "Axis" was stored.
  CPlayerRecord* p = srv_SetPlayerField(server, PLAYER_FIELD_COLORS, 0x21, 0, nullptr, 5, 1);
  EXPECT_EQ(Cell(PLAYER_COL_COLOR, p, server), "Axis (0)");  // team index 1, counted from 1
  // Team 3 leads to slot 2, which has no name, so the cell shows the two plain numbers instead.
  srv_SetPlayerField(server, PLAYER_FIELD_COLORS, 0x23, 0, nullptr, 5, 1);
  EXPECT_EQ(Cell(PLAYER_COL_COLOR, p, server), "2 3");

  CServerRecord* crysis = NewServer("10.0.1.3:64087", 116);
  // Rank 3 is shown as a grade and sorts as text, hence the -1. Rank 9 has no grade here and gives
  // an empty cell, not a number.
  CPlayerRecord* q = srv_SetPlayerField(crysis, PLAYER_FIELD_RANK, 3, 0, nullptr, 1, 1);
  double value = 0;
  EXPECT_EQ(Cell(PLAYER_COL_RANK, q, crysis, &value), "SGT");
  EXPECT_EQ(value, -1);
  srv_SetPlayerField(crysis, PLAYER_FIELD_RANK, 9, 0, nullptr, 1, 1);
  EXPECT_EQ(Cell(PLAYER_COL_RANK, q, crysis), "");
}

TEST(PlayerViewSwatch, ColoursByOwnTeamAndPalette) {
  COLORREF teams[SRV_TEAM_COUNT];
  // Slots without a colour must hold kNone. A zero would be a real colour, black, and would hide
  // the fallback to the palette.
  for (COLORREF& c : teams) c = kNone;
  teams[0] = 0x0000AA;
  teams[1] = 0x00BB00;
  struct Case {
    DWORD game;
    int top;
    int team;
    COLORREF own;
    COLORREF upper;
    COLORREF lower;
  };
  // The order of choice is the player's own colour, then the server's team colour, then the
  // palette. Only the palette can make the halves differ: in the row with top 3 and team 5 the
  // upper half is entry 3 and the lower half entry 5.
  const Case cases[] = {
      {53, 3, 1, kNone, 0x0000AA, 0x0000AA},   // team 1 of game 53 is the server's team 0
      {73, 3, 2, kNone, 0x00BB00, 0x00BB00},   // and team 2 of game 73 its team 1
      {1, 3, 1, kNone, 0x00BB00, 0x00BB00},    // other games count from 0
      {1, 3, 5, kNone, 0x1F8C7F, 0x307FAF},    // no team colour: the palette at top and team index
      {1, 3, 5, 0x445566, 0x445566, 0x445566}, // the player's own colour first
      {1, 14, 14, kNone, 0xFF0000, 0xFF0000},  // the palette's last entry
      // team 15 has no palette entry: 0xFF0000, never a read past the palette
      {1, 15, 15, kNone, 0xFF0000, 0xFF0000},
      {53, 0, 0, kNone, 0xD0D7D0, 0xD0D7D0},   // team 0 of game 53 is slot -1: no team colour
  };
  for (const Case& c : cases) {
    CPlayerRecord player;
    player.topColor = c.top;
    player.bottomColor = c.team;
    player.teamColor = c.own;
    const CPlayerSwatch swatch = playerview_SwatchColours(player, c.game, teams);
    EXPECT_EQ(swatch.upper, c.upper) << c.game << " " << c.team;
    EXPECT_EQ(swatch.lower, c.lower) << c.game << " " << c.team;
  }
}

TEST(PlayerViewSwatch, HalvesSplitAtHalfTheHeight) {
  CRecordingCanvas canvas;
  // The rectangle is 14 high, so the halves meet at 20 + 7 = 27. The upper fill ends one pixel
  // earlier on the right, at 59, while the lower one reaches the full 60.
  playerview_DrawSwatch(&canvas, RECT{10, 20, 60, 34}, {0x111111, 0x222222});
  const auto fills = canvas.CallsOf(CRecordingCanvas::kFill);
  // The count is asserted first because the lines below index both fills.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect.left, 10);
  EXPECT_EQ(fills[0].rect.top, 20);
  EXPECT_EQ(fills[0].rect.right, 59);
  EXPECT_EQ(fills[0].rect.bottom, 27);
  EXPECT_EQ(fills[0].colour, 0x111111u);
  EXPECT_EQ(fills[1].rect.top, 27);
  EXPECT_EQ(fills[1].rect.right, 60);
  EXPECT_EQ(fills[1].rect.bottom, 34);
  EXPECT_EQ(fills[1].colour, 0x222222u);
}

TEST(PlayerViewTooltip, AccountAndMaskedAddress) {
  CPlayerRecord player;
  player.extraText = "acct";
  player.extraText2 = "192.168.5.77";
  EXPECT_EQ(playerview_MaskAddress("192.168.5.77"), "192.168.5.x");
  // Only the part after the last dot is replaced, so a text without a dot comes back unchanged.
  EXPECT_EQ(playerview_MaskAddress("nodots"), "nodots");
  EXPECT_EQ(playerview_TooltipText(player, 1), "Ip: 192.168.5.x");  // Quake shows the address
  EXPECT_EQ(playerview_TooltipText(player, 2), "");
  // Goes through all game numbers and takes the expected text from the feature table, so a game
  // that gains or loses the address feature needs no change here. The account line comes before
  // the address.
  for (DWORD game = 1; game <= 126; ++game) {
    if (!game_HasFeature(game, GAME_FEATURE_TIP_ACCOUNT)) continue;
    const std::string expected = game_HasFeature(game, GAME_FEATURE_TIP_IP) ? "Account: acct\nIp: 192.168.5.x"
                                                                             : "Account: acct";
    EXPECT_EQ(playerview_TooltipText(player, game), expected) << game;
  }
}

// ---- rows and their order --------------------------------------------------------------

std::vector<std::string> Names(CPlayerRows& rows, CServerRecord* server) {
  std::vector<std::string> names;
  for (int i = 0; i < rows.Count(); ++i) names.push_back(Cell(PLAYER_COL_NAME, rows.At(i), server));
  return names;
}

TEST(PlayerViewRows, SortIsAStrictWeakOrderingAndStable) {
  // The three sorts work on the same rows, each starting from the order the last one left, which
  // is what makes stability visible. After the ping sort charlie stands before delta, as the name
  // sort had put them.
  CServerRecord* server = NewServer("10.0.2.1:27960", 18);
  AddPlayer(server, 1, "delta", 5, 100);
  AddPlayer(server, 2, "Alpha", 5, 20);
  AddPlayer(server, 3, "charlie", -3, 100);
  AddPlayer(server, 4, "bravo", 5, 9);
  CPlayerRows rows;
  ASSERT_EQ(rows.Reload(server), 1);
  ASSERT_EQ(rows.Count(), 4);
  rows.Sort(server, PLAYER_COL_NAME, 1);
  EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
  rows.Sort(server, PLAYER_COL_PING, 1);  // numbers, not texts: 9 before 20 before 100
  EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"bravo", "Alpha", "charlie", "delta"}));
  // Descending order must not reverse equal rows: bravo, Alpha and delta all have 5 frags and stay
  // in this order, and charlie with -3 goes last.
  rows.Sort(server, PLAYER_COL_FRAGS, 0);  // equal frags keep their order
  EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"bravo", "Alpha", "delta", "charlie"}));
}

// A cell whose number is -1 counts as a text cell.  Comparing such a cell
// by text and the others by number is no ordering at all: -2 < -0.5 by
// number, "-0.50" < "-1.00" and "-1.00" < "-2.00" by text, a cycle.  The
// rows with numbers come first, so every starting order sorts the same.
TEST(PlayerViewRows, MixedNumberAndTextCellsSortConsistently) {
  CServerRecord* server = NewServer("10.0.2.2:27960", 18);
  // The value -1 is the same number that marks a text cell, so this player sorts as text and the
  // other two as numbers.
  const float values[] = {-1.0f, -0.5f, -2.0f};
  const char* names[] = {"minus one", "minus half", "minus two"};
  for (int id = 0; id < 3; ++id)
    srv_SetPlayerField(server, PLAYER_FIELD_EXPERIENCE, 0, values[id], nullptr, id + 1, 1);
  for (int id = 0; id < 3; ++id) srv_SetPlayerField(server, PLAYER_FIELD_NAME, 0, 0, names[id], id + 1, 1);
  // The order has to start sorted, because next_permutation returns false after the last
  // arrangement; that way the loop covers all six.
  std::vector<int> order = {0, 1, 2};
  std::vector<CPlayerRecord*> original;
  srv_LockPlayers(server);
  original = server->players;
  srv_UnlockPlayers(server);
  do {
    srv_LockPlayers(server);
    // Rearranges the server's own list under the lock, so that the following Reload picks up this
    // starting order.
    for (size_t i = 0; i < 3; ++i) server->players[i] = original[static_cast<size_t>(order[i])];
    srv_UnlockPlayers(server);
    CPlayerRows rows;
    rows.Reload(server);
    rows.Sort(server, PLAYER_COL_EXPERIENCE, 1);
    // Ascending gives the numbers -2 and -0.5 and then the text cell. Descending turns the whole
    // sequence round, so the text cell comes first there.
    EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"minus two", "minus half", "minus one"}));
    rows.Sort(server, PLAYER_COL_EXPERIENCE, 0);
    EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"minus one", "minus half", "minus two"}));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PlayerViewRows, PlayersThatLeftAreDroppedByTheSort) {
  CServerRecord* server = NewServer("10.0.2.3:27960", 18);
  AddPlayer(server, 1, "stays", 0, 0);
  CPlayerRecord* leaves = AddPlayer(server, 2, "leaves", 0, 0);
  CPlayerRows rows;
  rows.Reload(server);
  srv_LockPlayers(server);
  // The purge removes players whose seen flag is 0. The rows still hold the removed player until
  // the next Sort or Reload, so nothing may read them in between.
  leaves->seen = 0;
  srv_UnlockPlayers(server);
  srv_PurgeUnseenPlayers(server);
  EXPECT_EQ(rows.Sort(server, PLAYER_COL_NAME, 1), 1);
  EXPECT_EQ(Names(rows, server), (std::vector<std::string>{"stays"}));
  // A null server empties the rows.
  rows.Reload(nullptr);
  EXPECT_EQ(rows.Count(), 0);
}

TEST(PlayerViewMenu, SpectateAndBackgroundChecks) {
  CPlayerMenuInput input;
  // Spectating is switched on but not possible. The item is then greyed and loses its check mark,
  // unlike in the server list's menu, where the greyed item stays checked.
  input.canSpectate = 0;
  input.spectateOn = 1;
  input.onRow = 0;
  input.automaticColour = 1;
  CMenuModel menu = playerview_ContextMenu(input);
  // This and the following references point into menu. Assigning a new menu further down
  // invalidates them, so the second half looks its popups up again.
  const CMenuItemModel& connect = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Connect"))];
  const CMenuItemModel& spectate = connect.popup[static_cast<size_t>(menu_FindModelItem(connect.popup, PLAYER_CMD_SPECTATE))];
  EXPECT_EQ(spectate.enabled, 0);
  EXPECT_EQ(spectate.checked, 0);
  const CMenuItemModel& friends = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Friends"))];
  EXPECT_EQ(friends.popup[0].enabled, 0);
  const CMenuItemModel& background = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Background Color"))];
  EXPECT_EQ(background.popup[0].id, PLAYER_CMD_AUTOMATICCOLOR);
  EXPECT_EQ(background.popup[0].checked, 1);
  input.canSpectate = 1;
  // The friends item depends on whether the menu was opened on a player's row, so it becomes
  // enabled here.
  input.onRow = 1;
  input.automaticColour = 0;
  menu = playerview_ContextMenu(input);
  const CMenuItemModel& connect2 = menu[static_cast<size_t>(menu_FindModelPopup(menu, "Connect"))];
  EXPECT_EQ(connect2.popup[static_cast<size_t>(menu_FindModelItem(connect2.popup, PLAYER_CMD_SPECTATE))].checked, 1);
  EXPECT_EQ(menu[static_cast<size_t>(menu_FindModelPopup(menu, "Friends"))].popup[0].enabled, 1);
  EXPECT_EQ(menu[static_cast<size_t>(menu_FindModelPopup(menu, "Background Color"))].popup[0].checked, 0);
}

}  // namespace

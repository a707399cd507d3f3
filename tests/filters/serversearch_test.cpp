// The server search without windows: matching a record against the
// criteria, the rows a match gives, the Location texts, the order of rows,
// the copy texts and the "Move to" entries.
#include "filters/serversearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/colorcode.h"
#include "core/game.h"
#include "core/modcatalog.h"
#include "tests/shell/folder_fixture.h"

namespace {

// Google Test takes ownership of the environment given to AddGlobalTestEnvironment, so it must not
// be deleted here. The constant exists to make the registration run during static initialisation,
// before main starts the tests. Its value is not read again.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;
constexpr DWORD kAllServers = 0xFFFFFF;
// Set codes carry their kind in the top hex digit and a number below it. For folders that number
// is the slot, so kFolder | 3 is 0xE0000003, the folder whose settings lie under Folders\3.
constexpr DWORD kFolder = 0xE0000000;

// The ids return in hex as the low part of the 0x5 set codes in LocationByKind: 301 is 0x12D and
// 302 is 0x12E. The first entry has a rule-type and the second has none, which there separates
// "Game Types" from "Modifications".
const char* const kCatalogue =
    "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n<server-side-filters>\r\n"
    "<modification id=\"301\" description=\"CTF\" game-type-compact=\"Quake3\" rule-type=\"GAMETYPE\"/>\r\n"
    "<modification id=\"302\" description=\"Rocket Arena\" game-type-compact=\"Quake3\"/>\r\n"
    "</server-side-filters>\r\n</sorvenix-data>\r\n";

// Gives each test a settings store, a two-entry catalogue and helpers that build servers, sets and
// folders. Sets are reached through g_pViewFramework, so a test has to put a server into a set
// with Include before search_Run can give a row for it.
class ServerSearch : public FolderFixture {
 protected:
  // The base class goes first because m_dir and m_settings are used right after it. The catalogue
  // has to be on disk before modcat_Load reads it.
  void SetUp() override {
    FolderFixture::SetUp();
    m_dir.Write("server-side-filters.xml", kCatalogue);
    modcat_Load(m_dir.File("server-side-filters.xml").c_str(), m_dir.File("icons").c_str(), 0, m_settings);
  }
  // Reverse order of SetUp: the catalogue is freed while the base fixture it was loaded through is
  // still up.
  void TearDown() override {
    modcat_FreeAll();
    FolderFixture::TearDown();
  }
  // Writes one folder as the settings hold it. The group name has the slot in hex, so slot 10 is
  // Folders\a. A null name leaves the Name value unwritten, which is a different case from an
  // empty name.
  void AddFolder(DWORD slot, int game, const char* name) {
    char group[32];
    std::snprintf(group, sizeof group, "Folders\\%x", static_cast<unsigned>(slot));
    m_settings->SetInt(group, "GameType", game);
    if (name) m_settings->SetString(group, "Name", name);
    // Count is one more than the highest slot and never shrinks here. Adding slots 3 and 5 gives 4
    // and then 6, and the slots between stay without a group, so readers have to cope with gaps.
    if (m_settings->GetDword("Folders", "Count", 0, 0) <= slot) m_settings->SetDword("Folders", "Count", slot + 1);
  }
  // A server of the game with its numbers; the texts through the setters.
  CServerRecord* Record(const char* key, const char* name, int players, int bots, int maximum) {
    // The code works out to 0xEFFFFFFF, a folder slot that no test uses. The row tests expect no
    // row for it, so a record shows up only through the sets a test names.
    CServerRecord* server = Server(kGame, key, kFolder | 0x0FFFFFFF);
    srv_SetName(server, name);
    server->currentPlayers = players;
    server->bots = bots;
    server->maxPlayers = maximum;
    return server;
  }
  // The set must exist before AddToSet names it by its code. The last argument 1 puts the server
  // in the set's filtered subset, the part a search gives rows for;
  // RowsOneForEachFolderAndListThatShowsTheServer passes 0 for the opposite case.
  void Include(CServerRecord* server, DWORD code) {
    m_sets.push_back(g_pViewFramework->GetOrCreateSet(code));
    g_pViewFramework->AddToSet(server, code, 1);
  }
  // Asks the game table for the name, so the expected Location texts do not depend on how it is
  // spelled there.
  std::string GameName() {
    std::string name;
    game_GetName(kGame, &name);
    return name;
  }
  std::vector<CServerSetPtr> m_sets;
};

// Each title passes through search_SetChoice, which sets a wanted and a used flag. An empty title,
// or one other than exactly "Yes" or "No", leaves the criterion out of use.
CSearchCriteria Choice(const char* bots, const char* password, const char* punkBuster) {
  CSearchCriteria c;
  search_SetChoice(bots, &c.botsWanted, &c.botsUsed);
  search_SetChoice(password, &c.passwordWanted, &c.passwordUsed);
  search_SetChoice(punkBuster, &c.punkBusterWanted, &c.punkBusterUsed);
  return c;
}

// ---- matching ---------------------------------------------------------------------------

TEST_F(ServerSearch, MatcherTable) {
  // A: coloured name, 6 players of which 2 bots, 10 slots, 2 reserved,
  // password and PunkBuster.  B: no bots, full, plain.
  CServerRecord* a = Record("10.0.0.12:27960", "^1Red ^7Arena", 6, 2, 10);
  // With 10 slots, 2 reserved and 6 players, A has 10 - 2 - 6 = 2 free slots, which is why 2
  // matches and 3 does not.
  a->reservedSlots = 2;
  a->passwordFlag = 1;
  a->punkBuster = 1;
  srv_SetMap(a, "q3dm17");
  srv_SetText(a, SRV_TEXT_VERSION, "ioq3 1.36");
  // coloredName is replaced between srv_LockName and srv_UnlockName, so a change to this step must
  // keep the assignment inside the pair. The name cases expect "RED ARENA" to match A and "^1" to
  // match nothing.
  srv_LockName(a);
  a->coloredName = colorcode_ParseName(kGame, "^1Red ^7Arena");
  srv_UnlockName(a);
  CServerRecord* b = Record("10.0.1.5:27960", "Blue Base", 8, 0, 8);

  // Each row runs the same criteria against both servers, so most rows prove a hit and a miss at
  // once. countBots is the caller's setting and not part of the criteria.
  struct Case {
    const char* what;
    CSearchCriteria criteria;
    int countBots;
    int matchesA;
    int matchesB;
  };
  // The pointer to member picks the one field to fill. All others keep their defaults, so a result
  // can be put down to that single criterion.
  auto text = [](std::string CSearchCriteria::*field, const char* value) {
    CSearchCriteria c;
    c.*field = value;
    return c;
  };
  auto number = [](int CSearchCriteria::*field, int value) {
    CSearchCriteria c;
    c.*field = value;
    return c;
  };
  // A is on q3dm17, so the map part holds. Its 6 players include 2 bots: without them 4 is below 5
  // and the whole match fails, with them 6 is enough. B fails on the map either way.
  CSearchCriteria both = text(&CSearchCriteria::map, "DM17");
  both.minimumPlayers = 5;
  const Case cases[] = {
      {"name on the plain text, any case", text(&CSearchCriteria::name, "RED ARENA"), 0, 1, 0},
      {"colour codes are not in the plain text", text(&CSearchCriteria::name, "^1"), 0, 0, 0},
      {"name part", text(&CSearchCriteria::name, "base"), 0, 0, 1},
      {"address 10.0.0", text(&CSearchCriteria::address, "10.0.0"), 0, 1, 0},
      {"address 10.0.0.1 inside 10.0.0.12", text(&CSearchCriteria::address, "10.0.0.1"), 0, 1, 0},
      {"address 10.0", text(&CSearchCriteria::address, "10.0"), 0, 1, 1},
      {"map any case", text(&CSearchCriteria::map, "Q3DM"), 0, 1, 0},
      {"version", text(&CSearchCriteria::version, "IOQ3"), 0, 1, 0},
      {"bots yes", Choice("Yes", "", ""), 0, 1, 0},
      {"bots no", Choice("No", "", ""), 0, 0, 1},
      {"password yes", Choice("", "Yes", ""), 0, 1, 0},
      {"password no", Choice("", "No", ""), 0, 0, 1},
      {"PunkBuster yes", Choice("", "", "Yes"), 0, 1, 0},
      {"PunkBuster no", Choice("", "", "No"), 0, 0, 1},
      {"choice titles compared exactly", Choice("yes", "NO", "Ignore"), 0, 0, 0},
      {"5 players, bots not counted", number(&CSearchCriteria::minimumPlayers, 5), 0, 0, 1},
      {"5 players, bots counted", number(&CSearchCriteria::minimumPlayers, 5), 1, 1, 1},
      // A: 10 - 2 reserved - 6 players (bots count) = 2 free; B: none.
      {"2 free slots counting bots", number(&CSearchCriteria::minimumFreeSlots, 2), 0, 1, 0},
      {"3 free slots", number(&CSearchCriteria::minimumFreeSlots, 3), 1, 0, 0},
      {"every used criterion must hold", both, 0, 0, 0},
      {"every used criterion holds", both, 1, 1, 0},
      {"nothing in use", CSearchCriteria{}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matchesA, search_MatchServer(a, c.criteria, c.countBots)) << c.what;
    EXPECT_EQ(c.matchesB, search_MatchServer(b, c.criteria, c.countBots)) << c.what;
  }
  // A null record is no match even when a criterion is in use.
  EXPECT_EQ(0, search_MatchServer(nullptr, text(&CSearchCriteria::name, "a"), 0));
}

TEST_F(ServerSearch, NothingInUseLeavesTheListUntouched) {
  // The server sits in a list that gives rows, as the named search further down proves. The empty
  // result therefore comes from the empty criteria and not from an empty framework.
  Include(Record("10.0.0.1:27960", "Any", 0, 0, 8), 0x20000000 | kGame);
  // Starts at 1 so that the check for 0 proves search_Run writes the flag even when it does
  // nothing.
  int ran = 1;
  EXPECT_TRUE(search_Run(g_pViewFramework, CSearchCriteria{}, 0, &ran).empty());
  EXPECT_EQ(0, ran);
  // A choice that is neither "Yes" nor "No" is no criterion either.
  EXPECT_EQ(0, search_CountInUse(Choice("Ignore", "", "yes")));
  CSearchCriteria name;
  name.name = "any";
  EXPECT_EQ(1u, search_Run(g_pViewFramework, name, 0, &ran).size());
  EXPECT_EQ(1, ran);
}

// ---- rows -------------------------------------------------------------------------------

TEST_F(ServerSearch, RowsOneForEachFolderAndListThatShowsTheServer) {
  CServerRecord* shown = Record("10.0.0.1:27960", "Shown", 0, 0, 8);
  // Seven sets hold the server but only three give rows: the 0x2 list and the two folders. The set
  // of all servers and the 0x1, 0x4 and 0x7 kinds are passed over, or one server would be listed
  // several times for the same game.
  for (DWORD code : {kAllServers, 0x10000000u | kGame, 0x20000000u | kGame, 0x40000000u | kGame,
                     0x70000000u | kGame, kFolder | 1, kFolder | 4})
    Include(shown, code);
  CServerRecord* everywhere = Record("10.0.0.2:27960", "Shown too", 0, 0, 8);
  // Its name matches "shown" too, yet it is only in the set of all servers. A match without a
  // folder or list to point at must give no row.
  Include(everywhere, kAllServers);
  // The unkeyed working set of changed servers is no folder.
  g_changedServers->Add(everywhere, 1);
  // Not included in its set's filtered subset: no row there.
  m_sets.push_back(g_pViewFramework->GetOrCreateSet(0x90000000u | kGame));
  g_pViewFramework->AddToSet(shown, 0x90000000u | kGame, 0);

  CSearchCriteria c;
  c.name = "shown";
  int ran = 0;
  const std::vector<CSearchRow> rows = search_Run(g_pViewFramework, c, 0, &ran);
  std::vector<DWORD> codes;
  for (const CSearchRow& row : rows) {
    EXPECT_EQ(shown, row.server);
    codes.push_back(row.setCode);
  }
  // Compares the order as well as the content: the game's list comes before the folders, and
  // folder 1 before folder 4.
  EXPECT_EQ((std::vector<DWORD>{0x20000000u | kGame, kFolder | 1, kFolder | 4}), codes);
  EXPECT_TRUE(search_RowsForServer(g_pViewFramework, everywhere).empty());
}

// The top digit of the code picks the wording. For kind 0x5 the rest is a catalogue id: 0x12D is
// 301, CTF, while 0x3E7 is 999, which the catalogue does not have, so the text stops at "Internet
// Games". Quotes inside a folder name stay as they are within the added pair, and a folder without
// a name leaves just the game.
TEST_F(ServerSearch, LocationByKind) {
  AddFolder(3, kGame, "Clan \"A\"");
  AddFolder(5, kGame, nullptr);
  const std::string game = GameName();
  const struct {
    DWORD code;
    std::string text;
  } cases[] = {
      {0x20000000u | kGame, game + ", Internet Games"},
      {0x5000012Du, game + ", Internet Games, Game Types, CTF"},
      {0x5000012Eu, game + ", Internet Games, Modifications, Rocket Arena"},
      {0x500003E7u, game + ", Internet Games"},
      {0x60000000u | kGame, game + ", Internet Games, Standard / Other"},
      {0x90000000u | kGame, game + ", LAN Games"},
      {kFolder | 3, game + ", \"Clan \"A\"\""},
      {kFolder | 5, game},
      {kAllServers, game},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, search_LocationText(m_settings, kGame, c.code)) << std::hex << c.code;
}

TEST_F(ServerSearch, UsersTextLeavesBotsOutUnlessCounted) {
  // There are more bots than players on purpose: 2 - 3 would be -1, and the text and the number
  // must both stop at 0. With bots counted the 2 is used unchanged.
  CServerRecord* server = Record("10.0.0.1:27960", "x", 2, 3, 16);
  int players = -1;
  EXPECT_EQ("0/16", search_UsersText(server, 0, &players));
  EXPECT_EQ(0, players);
  EXPECT_EQ("2/16", search_UsersText(server, 1, &players));
  EXPECT_EQ(2, players);
}

// ---- order ------------------------------------------------------------------------------

// A stand-in for the server list's cells: the name with its text only, the
// ping with its number (-1 when the server has none).
int FakeCells(int column, CServerRecord* server, std::string* text, double* value) {
  // A return of 1 says the column was filled in, and 0 that it is not known here. The value -1
  // tells the comparison to go by the text, so names are ordered as text.
  if (column == SEARCH_COLUMN_NAME) {
    srv_GetName(server, text);
    *value = -1.0;
    return 1;
  }
  if (column == SEARCH_COLUMN_PING) {
    *text = std::to_string(server->ping.load());
    *value = server->ping.load();
    return 1;
  }
  return 0;
}

TEST_F(ServerSearch, CompareRows) {
  CServerRecord* ten = Record("10.0.0.2:27960", "b-Server", 0, 0, 8);
  CServerRecord* nine = Record("9.0.0.1:27960", "A server", 0, 0, 8);
  CServerRecord* tenLowPort = Record("10.0.0.2:27950", "a_server", 0, 0, 8);
  ten->ping = 40;
  nine->ping = -1;
  tenLowPort->ping = 30;
  // The second member is the shown text. It stays null except in the Location case, where
  // FakeCells returns 0 and the two given texts decide: they agree up to "LAN" against "Internet",
  // ignoring case, so the first is greater.
  const CSearchCompareSide t{ten, nullptr}, n{nine, nullptr}, p{tenLowPort, nullptr};
  const struct {
    const char* what;
    CSearchCompareSide a, b;
    int column, ascending, sign;
  } cases[] = {
      {"address ascending", t, n, SEARCH_COLUMN_ADDRESS, 1, 1},
      {"address descending", t, n, SEARCH_COLUMN_ADDRESS, 0, -1},
      {"address the other way", n, t, SEARCH_COLUMN_ADDRESS, 1, -1},
      {"port breaks the tie", p, t, SEARCH_COLUMN_ADDRESS, 1, -1},
      {"same row", t, t, SEARCH_COLUMN_ADDRESS, 1, 0},
      {"numbers", p, t, SEARCH_COLUMN_PING, 1, -1},
      {"numbers descending", p, t, SEARCH_COLUMN_PING, 0, 1},
      // -1 on one side: texts, "-1" against "40" ignoring case.
      {"-1 falls back on the text", n, t, SEARCH_COLUMN_PING, 1, -1},
      // The name ignores punctuation and blanks: "aserver" == "aserver".
      {"name ignores punctuation", n, p, SEARCH_COLUMN_NAME, 1, 0},
      {"name order", p, t, SEARCH_COLUMN_NAME, 1, -1},
      {"shown text of an unknown column", {ten, "Quake, LAN"}, {nine, "quake, Internet"}, SEARCH_COLUMN_LOCATION, 1, 1},
  };
  for (const auto& c : cases) {
    const int result = search_CompareRows(c.a, c.b, c.column, c.ascending, FakeCells);
    // Reduces the result to -1, 0 or 1, because only its sign is promised and not its size.
    EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.what;
  }
}

// ---- copy -------------------------------------------------------------------------------

TEST(ServerSearchCopy, ConnectAddress) {
  // An empty port or "0" keeps the key. Any other port replaces what follows the last colon, so a
  // key with two colons keeps its first part, and a key without a colon gets the port appended.
  const struct {
    const char* key;
    const char* port;
    const char* address;
  } cases[] = {
      {"10.0.0.1:27960", "", "10.0.0.1:27960"},
      {"10.0.0.1:27960", "0", "10.0.0.1:27960"},
      {"10.0.0.1:27961", "27960", "10.0.0.1:27960"},
      {"00000001:0080c7a1b2c3:26900", "26901", "00000001:0080c7a1b2c3:26901"},
      {"game.example.org", "27960", "game.example.org:27960"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.address, search_ConnectAddress(c.key, c.port)) << c.key << " " << c.port;
}

TEST_F(ServerSearch, CopyTextsOneLinePerServer) {
  // The key says 27961 and the join port 27960, so the two output texts must differ for this
  // server. For b the join port "0" counts as none and both texts agree.
  CServerRecord* a = Record("10.0.0.1:27961", "a", 0, 0, 8);
  srv_SetText(a, SRV_TEXT_JOINPORT, "27960");
  CServerRecord* b = Record("10.0.0.2:27960", "b", 0, 0, 8);
  srv_SetText(b, SRV_TEXT_JOINPORT, "0");
  std::string text, keys;
  // The null entry must leave no blank line. The line break stands between entries only, with none
  // after the last.
  search_BuildCopyTexts({a, nullptr, b}, &text, &keys);
  EXPECT_EQ("10.0.0.1:27960\r\n10.0.0.2:27960", text);
  EXPECT_EQ("10.0.0.1:27961\r\n10.0.0.2:27960", keys);
  // Both strings still hold the earlier result, so this also checks that an empty selection clears
  // them.
  search_BuildCopyTexts({}, &text, &keys);
  EXPECT_EQ("", text);
  EXPECT_EQ("", keys);
}

// ---- "Move to" ---------------------------------------------------------------------------

TEST_F(ServerSearch, MoveToEntries) {
  // Three of the six are left out: slot 1 belongs to another game, slot 2 has an empty name and
  // slot 3 is the set passed as the current one.
  AddFolder(0, kGame, "zeta");
  AddFolder(1, GAME_QUAKE2, "Other game");
  AddFolder(2, kGame, "");
  AddFolder(3, kGame, "Own");
  AddFolder(4, kGame, "alpha");
  AddFolder(5, kGame, "Beta");
  const std::vector<CSearchMoveEntry> entries = search_MoveToEntries(m_settings, kGame, kFolder | 3);
  ASSERT_EQ(3u, entries.size());
  // The order ignores case, or "Beta" would come before "alpha". The command is 2024 plus the slot
  // and not the position in the menu, so alpha in slot 4 is 2025 only because the commands follow
  // the kept folders in slot order: 0, 4, 5.
  const struct {
    const char* name;
    UINT command;
    DWORD folder;
  } expected[] = {{"alpha", 2025, kFolder | 4}, {"Beta", 2026, kFolder | 5}, {"zeta", 2024, kFolder | 0}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(expected[i].name, entries[i].name);
    EXPECT_EQ(expected[i].command, entries[i].command);
    EXPECT_EQ(expected[i].folder, entries[i].folder);
  }
  EXPECT_TRUE(search_MoveToEntries(nullptr, kGame, 0).empty());
}

TEST_F(ServerSearch, MoveToEntriesStopAt127) {
  // Names run from F1000 to F1139, all with four digits, so text order equals slot order and the
  // cut is easy to predict. The current set 0 is no folder, so it removes none of them.
  for (DWORD slot = 0; slot < 140; ++slot) AddFolder(slot, kGame, ("F" + std::to_string(1000 + slot)).c_str());
  const std::vector<CSearchMoveEntry> entries = search_MoveToEntries(m_settings, kGame, 0);
  ASSERT_EQ(127u, entries.size());
  // With 127 entries the last is number 126 counted from 0, which gives command 2150 and the name
  // F1126.
  EXPECT_EQ(2024u + 126u, entries.back().command);
  EXPECT_EQ("F1126", entries.back().name);
}

TEST(ServerSearchDrag, ScrollZoneOf24Pixels) {
  // In a height of 200 the upper zone is 0 to 23 and the lower one starts at 200 - 24 = 176. Both
  // sides of each edge are tested, and y = 5 with inside 0 shows that a pointer outside does not
  // scroll.
  const struct {
    int y, inside, direction;
  } cases[] = {{0, 1, -1}, {23, 1, -1}, {24, 1, 0}, {175, 1, 0}, {176, 1, 1}, {199, 1, 1}, {5, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.direction, search_DragScrollDirection(c.y, 200, c.inside)) << c.y;
}

}  // namespace

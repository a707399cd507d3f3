// The server list's actions on the settings store and the sets (delete,
// move, paste), the clipboard texts, the command states and the drag
// scroll.
#include "shell/serveractions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/neighbours/mainframe.h"
#include "shell/addservermodel.h"
#include "shell/folderstore.h"
#include "tests/shell/folder_fixture.h"

namespace {

// Calls the list's actions directly, without a list window, and compares what they leave in the
// settings store with what they leave in the view sets and the server registry. The fixture writes
// folder entries and makes one record for each filled entry, so a test can follow a server from
// its entry to its set. Hooks answer the confirmation box and the host lookup, so no user and no
// network is needed. Pasted addresses are handled by a worker, which has to be waited for before
// the store is read. Copy texts, line splitting, command states and scroll directions are checked
// through their results alone.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;
// The game of the tests that store a QueryAsLAN value; the other folders of this kind use kGame.
constexpr int kLanFlagGame = 41;
constexpr DWORD kAllServers = 0xFFFFFF;

// Runs at the moment the confirmation box would be open, so besides choosing the answer it can
// change the sets under the action's feet. Empty means "Yes".
std::function<int()> g_box;
int AnswerBox(HWND, const char*, const char*, UINT) { return g_box ? g_box() : IDYES; }

// Knows a single host name. For anything else, numeric addresses included, it returns 0 and leaves
// the buffer untouched.
int FakeResolve(const char* host, char* buffer, int size) {
  if (std::strcmp(host, "game.example.org") != 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "192.0.2.10");
  return 1;
}

class ServerActions : public FolderFixture {
 protected:
  void SetUp() override {
    FolderFixture::SetUp();
    g_box = nullptr;
    app_SetMessageBoxHook(AnswerBox);
    g_srvResolveHost = FakeResolve;
    // These sets are made up front because tests use the result of FindSet without checking it for
    // null.
    for (DWORD id : {kAllServers, 0x10000000u | kGame, 0x20000000u | kGame, 0x90000000u | kGame})
      m_sets.push_back(g_pViewFramework->GetOrCreateSet(id));
  }
  void TearDown() override {
    // The worker goes first: it must not be busy with an address while the sets and the settings
    // are taken down.
    folder_StopAddressWorker();
    m_sets.clear();
    g_box = nullptr;
    FolderFixture::TearDown();
  }
  // A user folder of the game with stored entries, one record each.
  std::vector<CServerRecord*> Folder(DWORD slot, int game, const std::vector<std::string>& keys) {
    m_settings->SetInt(folder_Group(slot).c_str(), "GameType", game);
    m_settings->SetString(folder_Group(slot).c_str(), "Name", ("Folder " + std::to_string(slot)).c_str());
    // Count is only ever raised, so folders may be made in any order: slot 1 and then slot 0
    // leaves it at 2.
    if (m_settings->GetDword("Folders", "Count", 0, 0) <= slot) m_settings->SetDword("Folders", "Count", slot + 1);
    m_sets.push_back(g_pViewFramework->GetOrCreateSet(FOLDER_CODE_BASE | slot));
    std::vector<CServerRecord*> servers;
    for (DWORD e = 0; e < keys.size(); ++e) {
      CFolderEntry entry;
      entry.address = keys[e];
      folder_WriteEntry(m_settings, slot, e, entry, static_cast<DWORD>(game));
      servers.push_back(keys[e].empty() ? nullptr : Server(game, keys[e].c_str(), FOLDER_CODE_BASE | slot, e));
    }
    return servers;
  }
  std::vector<CServerSetPtr> m_sets;
  // Two results look alike but differ: an empty string is a freed entry that still holds its
  // number, "(absent)" is a value that does not exist in the store.
  std::string Entry(DWORD slot, const std::string& id) { return Value(folder_ServersGroup(slot), id); }
  // Compares pointers, so another record under the same address does not count. It reads the key
  // from the record even after a delete, which therefore must take the record out of the registry
  // without freeing it.
  bool Registered(CServerRecord* server) {
    std::string key;
    srv_GetAddressKey(server, &key);
    return srv_FindServerByAddress(server->gameType.load(), key.c_str()) == server;
  }
};

// ---- delete ---------------------------------------------------------------------------------

TEST_F(ServerActions, DeletingALanServerLeavesTheUserFolderOfItsGameIdAlone) {
  // The LAN code's low bits are the game id 21; user folder 21 must keep
  // its entry 0.
  Folder(kGame, kGame, {"192.0.2.1:27960"});
  // With game 21 the code is 0x90000015, and the record's entry number is 0 like that of the
  // stored server, so only the high bits keep the two apart.
  CServerRecord* lan = Server(kGame, "192.0.2.99:27960", 0x90000000u | kGame, 0);
  EXPECT_EQ(1, list_ConfirmAndDeleteServers(m_settings, g_pViewFramework, {lan}, 0));
  EXPECT_EQ("192.0.2.1:27960", Entry(kGame, "0"));
  EXPECT_FALSE(Registered(lan));
}

// A deleted server leaves the search window's results through the frame.
TEST_F(ServerActions, DeletedServersLeaveTheSearchResults) {
  // A main frame with no server windows open that notes each server it is told to drop from the
  // search results.
  struct Frame : CMainFrame {
    HWND FindServerWindow(const char*) override { return 0; }
    void RemoveFromSearchResults(CServerRecord* server) override { removed.push_back(server); }
    std::vector<CServerRecord*> removed;
  } frame;
  std::vector<CServerRecord*> servers = Folder(0, kGame, {"192.0.2.1:1", "192.0.2.2:2"});
  // Set just for this call, because the frame lives on the stack and the pointer must not outlast
  // it.
  g_pMainFrame = &frame;
  // The null is passed over and not counted, so three pointers give 2. The frame hears of the
  // servers in the order they were passed.
  EXPECT_EQ(2, list_DeleteServers(m_settings, g_pViewFramework, {servers[1], nullptr, servers[0]}));
  g_pMainFrame = nullptr;
  EXPECT_EQ((std::vector<CServerRecord*>{servers[1], servers[0]}), frame.removed);
}

TEST_F(ServerActions, DeleteTakesTheRecordsCollectedBeforeTheBoxWhateverTheRowsDidMeanwhile) {
  std::vector<CServerRecord*> servers = Folder(0, kGame, {"192.0.2.1:1", "192.0.2.2:2", "192.0.2.3:3",
                                                          "192.0.2.4:4", "192.0.2.5:5", "192.0.2.6:6"});
  CServerSetPtr shown = g_pViewFramework->FindSet(FOLDER_CODE_BASE);
  ASSERT_EQ(6, shown->GetIncludedCount());
  // Rows 3 and 5 as the list collects them.
  const std::vector<CServerRecord*> collected = {shown->GetIncludedAt(3, 1), shown->GetIncludedAt(5, 1)};
  // While the box is open an update takes row 0 out of the folder's set:
  // every later row moves up by one.
  g_box = [&] {
    // With row 0 gone, row 3 holds servers[4] and row 5 no longer exists. Row numbers kept across
    // the box would delete the wrong server, pointers do not.
    g_pViewFramework->RemoveFromSet(servers[0], FOLDER_CODE_BASE);
    return IDYES;
  };
  EXPECT_EQ(2, list_ConfirmAndDeleteServers(m_settings, g_pViewFramework, collected, 0));
  EXPECT_FALSE(Registered(servers[3]));
  EXPECT_FALSE(Registered(servers[5]));
  // servers[0] left the folder's set but was not deleted, so it is still registered.
  for (int i : {0, 1, 2, 4}) EXPECT_TRUE(Registered(servers[static_cast<size_t>(i)])) << i;
  EXPECT_EQ("", Entry(0, "3"));
  EXPECT_EQ("", Entry(0, "5"));
  EXPECT_EQ("192.0.2.5:5", Entry(0, "4"));
  // A delete empties entries and closes no gaps, so Count stays 6 and servers[4] keeps entry 4.
  EXPECT_EQ(6u, m_settings->GetDword("Folders\\0\\Servers", "Count", 0, 0));

  g_box = [] { return IDNO; };
  EXPECT_EQ(0, list_ConfirmAndDeleteServers(m_settings, g_pViewFramework, {servers[1]}, 0));
  EXPECT_TRUE(Registered(servers[1]));
}

// Stands in for the add dialog's surroundings: names go through FakeResolve, and requests to move
// or start a server are noted and not carried out, so the store shows the flow's own work.
class FakeAddHost : public IAddServerHost {
 public:
  int ResolveHost(const char* name, char* buffer, int size) override { return FakeResolve(name, buffer, size); }
  void MoveServerToFolder(CServerRecord* server, DWORD folder) override { moved.emplace_back(server, folder); }
  void StartNewServer(CServerRecord* server) override { started.push_back(server); }
  std::vector<std::pair<CServerRecord*, DWORD>> moved;
  std::vector<CServerRecord*> started;
};

TEST_F(ServerActions, AServerAddedIntoAFreedEntryShowsNothingOfTheOldOne) {
  std::vector<CServerRecord*> servers = Folder(0, kLanFlagGame, {"192.0.2.1:27960"});
  const std::string group = folder_ServersGroup(0);
  m_settings->SetString(group.c_str(), "0-Hostname", "old.example.org");
  m_settings->SetString(group.c_str(), "0-Comments", "the old server");
  m_settings->SetInt(group.c_str(), "0-Region", 44);
  m_settings->SetBool(group.c_str(), "0-QueryAsLAN", 1);
  // The four values were written to the store after the record was made, so the delete has to
  // clear them by entry number and can't rely on what the record holds.
  ASSERT_EQ(1, list_ConfirmAndDeleteServers(m_settings, g_pViewFramework, servers, 0));
  for (const char* id : {"0-Hostname", "0-Comments", "0-Region", "0-QueryAsLAN"})
    EXPECT_EQ("(absent)", Entry(0, id)) << id;

  // Values left by an older program in the freed entry go when the entry
  // is taken again.
  m_settings->SetString(group.c_str(), "0-Comments", "left over");
  m_settings->SetInt(group.c_str(), "0-Region", 45);
  FakeAddHost host;
  CAddServerFlow flow(m_settings, &host);
  CAddServerInput input;
  input.game = kLanFlagGame;
  input.chosenFolder = FOLDER_CODE_BASE;
  input.addressText = "192.0.2.7";
  input.portText = "27960";
  ASSERT_EQ(1, flow.Add(input).done);
  EXPECT_EQ("192.0.2.7:27960", Entry(0, "0"));
  for (const char* id : {"0-Hostname", "0-Comments", "0-Region", "0-QueryAsLAN"})
    EXPECT_EQ("(absent)", Entry(0, id)) << id;
  // Still 1: the freed entry 0 was taken again and nothing was appended.
  EXPECT_EQ(1u, m_settings->GetDword(group.c_str(), "Count", 0, 0));
}

// ---- move -----------------------------------------------------------------------------------

TEST_F(ServerActions, AMoveTakesTheFirstFreeEntryWithAllItsValues) {
  Folder(1, kLanFlagGame, {"192.0.2.1:1", "", "192.0.2.3:3"});  // entry 1 is free
  std::vector<CServerRecord*> source = Folder(0, kLanFlagGame, {"192.0.2.9:9"});
  CServerRecord* server = source[0];
  srv_SetText(server, SRV_TEXT_HOSTNAME, "game.example.org");
  srv_SetText(server, SRV_TEXT_COMMENTS, "fast");
  // Region, comments and the rest are set on the record and not in the source entry, so finding
  // them in folder 1 shows that the move writes the record's current values.
  server->regionId.store(12);
  server->queryAsLan.store(1);

  EXPECT_EQ(1, list_MoveServersToFolder(m_settings, g_pViewFramework, {server}, FOLDER_CODE_BASE | 1,
                                        FOLDER_CODE_BASE));
  EXPECT_EQ("192.0.2.9:9", Entry(1, "1"));
  EXPECT_EQ("game.example.org", Entry(1, "1-Hostname"));
  EXPECT_EQ("fast", Entry(1, "1-Comments"));
  EXPECT_EQ(12, m_settings->GetInt(folder_ServersGroup(1).c_str(), "1-Region", 0, 0));
  EXPECT_TRUE(m_settings->GetBool(folder_ServersGroup(1).c_str(), "1-QueryAsLAN", 0, 0));
  // The gap at entry 1 was filled, so the folder keeps its 3 entries; an append would have made 4.
  EXPECT_EQ(3u, m_settings->GetDword(folder_ServersGroup(1).c_str(), "Count", 0, 0));
  EXPECT_EQ(FOLDER_CODE_BASE | 1, server->treeItemCode.load());
  EXPECT_EQ(1u, server->folderSlot.load());
  EXPECT_EQ("", Entry(0, "0"));
  EXPECT_EQ("(absent)", Entry(0, "0-Comments"));
  EXPECT_FALSE(g_pViewFramework->FindSet(FOLDER_CODE_BASE)->IsIncluded(server));
  EXPECT_TRUE(g_pViewFramework->FindSet(FOLDER_CODE_BASE | 1)->IsIncluded(server));
}

TEST_F(ServerActions, AMoveWhileAllServersIsShownForgetsTheOldEntry) {
  Folder(1, kGame, {});
  CServerRecord* server = Folder(0, kGame, {"192.0.2.1:27960"})[0];
  // The last argument is the list on show, here all servers, which doesn't tell where the server
  // was stored. The old folder and entry have to come from the record itself.
  ASSERT_EQ(1, list_MoveServersToFolder(m_settings, g_pViewFramework, {server}, FOLDER_CODE_BASE | 1, kAllServers));
  EXPECT_EQ("", Entry(0, "0"));
  EXPECT_EQ("192.0.2.1:27960", Entry(1, "0"));
  EXPECT_TRUE(g_pViewFramework->FindSet(kAllServers)->IsIncluded(server));
  EXPECT_FALSE(g_pViewFramework->FindSet(FOLDER_CODE_BASE)->IsIncluded(server));
  // The next start loads it into the new folder only.
  EXPECT_EQ(0, list_MoveServersToFolder(m_settings, g_pViewFramework, {server}, 0x90000000u | kGame, kAllServers));
}

TEST_F(ServerActions, AMoveOfAnInternetServerLeavesTheListSets) {
  Folder(0, kGame, {});
  CServerRecord* server = Server(kGame, "192.0.2.30:27960", 0x20000000u | kGame, 0);
  // Server already put the record into the set of its code, so the 1 here makes the 0 after the
  // move meaningful.
  ASSERT_EQ(1, g_pViewFramework->FindSet(0x20000000u | kGame)->GetCount());
  list_MoveServersToFolder(m_settings, g_pViewFramework, {server}, FOLDER_CODE_BASE, 0x20000000u | kGame);
  EXPECT_EQ(0, g_pViewFramework->FindSet(0x20000000u | kGame)->GetCount());
  EXPECT_EQ("192.0.2.30:27960", Entry(0, "0"));
}

// ---- paste ----------------------------------------------------------------------------------

TEST_F(ServerActions, PasteStoresOnlyIntoAShownUserFolder) {
  Folder(kGame, kGame, {});  // the slot a LAN code's low bits would name
  Folder(0, kGame, {});
  // sizeof counts the closing NUL, as clipboard data may; the splitter ends at it, so it adds no
  // third line.
  const char text[] = "192.0.2.1:27960\r\ngame.example.org";
  for (DWORD shown : {0x90000000u | kGame, 0x20000000u | kGame, kAllServers, 0x10000000u | kGame})
    EXPECT_EQ(0, list_PasteLines(text, sizeof text, shown)) << std::hex << shown;
  // Waits although nothing was accepted, so that an address queued by mistake would have reached
  // the store before the check.
  folder_WaitForAddresses();
  EXPECT_EQ("(absent)", Entry(kGame, "0"));

  EXPECT_EQ(2, list_PasteLines(text, sizeof text, FOLDER_CODE_BASE));
  folder_WaitForAddresses();
  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "192.0.2.1:27960"));
  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "192.0.2.10:27960"));
  EXPECT_EQ(2u, m_settings->GetDword(folder_ServersGroup(0).c_str(), "Count", 0, 0));
}

// ---- clipboard ------------------------------------------------------------------------------

TEST_F(ServerActions, CopyGivesTemplateLinesAndAddressKeysWithoutATrailingBreak) {
  std::vector<CServerRecord*> servers = {Server(kGame, "192.0.2.1:27960", kAllServers),
                                         Server(kGame, "192.0.2.2:27961", kAllServers), nullptr,
                                         Server(kGame, "192.0.2.3:27962", kAllServers)};
  // Only the text lines follow the join port, 27000; the key line keeps 27962, because the key is
  // what identifies the server.
  srv_SetText(servers[3], SRV_TEXT_JOINPORT, "27000");  // the join port the server reported
  std::string text;
  std::string keys;
  clip_BuildCopyTexts(servers, "", &text, &keys);
  EXPECT_EQ("192.0.2.1:27960\r\n192.0.2.2:27961\r\n192.0.2.3:27000", text);
  EXPECT_EQ("192.0.2.1:27960\r\n192.0.2.2:27961\r\n192.0.2.3:27962", keys);
  // The square brackets mark a macro and vanish with it, while the round ones are plain text and
  // stay. Both strings are replaced, not extended: the three lines of the first call are gone from
  // text.
  clip_BuildCopyTexts({servers[0]}, "connect [$server_ip_address] ([$server_port_connect])", &text, &keys);
  EXPECT_EQ("connect 192.0.2.1 (27960)", text);
}

// A CR and an LF next to each other make one break in either order, while two equal characters
// make two breaks with an empty line between them. Empty lines are never returned, so a closing
// break adds nothing.
TEST(ClipboardSplitter, BreaksAtCrLfAndTheirPairs) {
  const struct {
    const char* data;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\nb", {"a", "b"}},  // the empty line between is left out
      {"a\r\n", {"a"}},
      {"last without break", {"last without break"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lines, clip_SplitLines(c.data, std::strlen(c.data))) << c.data;
  // Bounded by the size, and by a NUL inside it.
  EXPECT_EQ((std::vector<std::string>{"ab"}), clip_SplitLines("abc", 2));
  // The escape ends after the 0, as b is no octal digit, so the data is a, NUL, b. The size of 3
  // allows all of it and the NUL still ends the list after "a".
  EXPECT_EQ((std::vector<std::string>{"a"}), clip_SplitLines("a\0b", 3));
}

// ---- command states and drag ----------------------------------------------------------------

TEST_F(ServerActions, CommandStateTable) {
  CServerRecord* plain = Server(kGame, "192.0.2.1:27960", kAllServers);
  CServerRecord* watched = Server(kGame, "192.0.2.2:27960", kAllServers);
  watched->watchStatus.store(2);
  CServerRecord* noPassword = Server(46, "192.0.2.3:27960", kAllServers);
  // 33029, 32775, 32977, 33033, 33055, 33097; 0x8000 enabled, low bits the sender.
  const struct {
    CServerRecord* server;
    int rcon;
    std::vector<WPARAM> states;
  } cases[] = {
      {nullptr, 1, {0x3, 0x4, 0x4, 0x4, 0x4, 0x4}},
      {plain, 0, {0x8003, 0x8004, 0x4, 0x8004, 0x8004, 0x4}},
      {plain, 1, {0x8003, 0x8004, 0x8004, 0x8004, 0x8004, 0x4}},
      {watched, 0, {0x8003, 0x8004, 0x4, 0x8004, 0x4, 0x8004}},
      {noPassword, 0, {0x8003, 0x8004, 0x4, 0x4, 0x8004, 0x4}},
  };
  // The rows differ in one respect at a time. Without a server everything is disabled, even with
  // rcon 1. 32977 needs rcon, 33033 is off for game 46, and 33055 and 33097 swap when the watch
  // status is 2.
  for (const auto& c : cases) {
    std::vector<CListCommandState> states = list_CommandStates(c.server, c.rcon);
    ASSERT_EQ(6u, states.size());
    const UINT commands[] = {33029, 32775, 32977, 33033, 33055, 33097};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(commands[i], states[i].command);
      EXPECT_EQ(c.states[i], states[i].wParam) << i;
    }
  }
}

// The margins are 24 pixels high. With a height of 300, rows 0 to 23 scroll up (-1) and rows from
// 276 scroll down (1), while 24 and 275 are just outside them. A pointer not inside the list gives
// 0 even at y 10.
TEST(DragScroll, ScrollsWithinTheMarginsAndStopsElsewhere) {
  const struct {
    int y, height, inside, direction;
  } cases[] = {
      {0, 300, 1, -1},   {23, 300, 1, -1}, {24, 300, 1, 0},  {150, 300, 1, 0},
      {275, 300, 1, 0},  {276, 300, 1, 1}, {299, 300, 1, 1}, {10, 300, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.direction, list_DragScrollDirection(c.y, c.height, c.inside)) << c.y << " " << c.inside;
}

// ---- "Move to" ------------------------------------------------------------------------------

TEST_F(ServerActions, MoveToListsOtherNamedFoldersOfTheGameSortedAndCapped) {
  Folder(0, kGame, {});
  m_settings->SetString("Folders\\0", "Name", "zeta");
  Folder(1, kGame, {});
  m_settings->SetString("Folders\\1", "Name", "Alpha");
  Folder(2, kGame, {});  // the server's own folder
  Folder(3, 30, {});     // another game
  Folder(4, kGame, {});
  m_settings->SetString("Folders\\4", "Name", "");  // unnamed
  Folder(5, kGame, {});
  m_settings->SetString("Folders\\5", "Name", "beta");
  const std::vector<CMoveToEntry> entries = list_MoveToEntries(m_settings, kGame, FOLDER_CODE_BASE | 2);
  // Of the six folders, slot 2 is the server's own, slot 3 has another game and slot 4 has no
  // name, which leaves three.
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("Alpha", entries[0].name);
  // Ids are given before sorting: slots 0, 1 and 5 get 2024, 2025 and 2026, so the sorted list
  // shows them out of order and a command must be matched by id, not by position.
  EXPECT_EQ(2025u, entries[0].command);  // ids follow the slots
  EXPECT_EQ(FOLDER_CODE_BASE | 1, entries[0].folder);
  EXPECT_EQ("beta", entries[1].name);
  EXPECT_EQ(2026u, entries[1].command);
  EXPECT_EQ("zeta", entries[2].name);
  EXPECT_EQ(2024u, entries[2].command);

  // Adds 134 folders to the 3 already offered. That makes 137 candidates, 10 more than the list
  // takes. Settings alone are enough, as the entries are built from the store.
  for (DWORD slot = 6; slot < 140; ++slot) {
    m_settings->SetInt(folder_Group(slot).c_str(), "GameType", kGame);
    m_settings->SetString(folder_Group(slot).c_str(), "Name", "f");
  }
  m_settings->SetDword("Folders", "Count", 140);
  const std::vector<CMoveToEntry> capped = list_MoveToEntries(m_settings, kGame, FOLDER_CODE_BASE | 2);
  ASSERT_EQ(127u, capped.size());
  UINT highest = 0;
  for (const CMoveToEntry& entry : capped) highest = std::max(highest, entry.command);
  // 127 ids from 2024 on end at 2150. The maximum is searched for because the entries are ordered
  // by name.
  EXPECT_EQ(2150u, highest);
}

}  // namespace

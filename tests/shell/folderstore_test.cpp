// The folder store: slots, deleting a folder, the Query flag, import and
// export files, and loading a folder's servers.
#include "shell/folderstore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/passwords.h"
#include "shell/treestartup.h"
#include "tests/shell/folder_fixture.h"

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-scope constant registers it before main runs the tests, and its tear-down comes after
// the last of them.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;
constexpr int kLanFlagGame = 41;  // keeps the query-as-LAN flag

std::mutex g_boxLock;
std::vector<std::string> g_boxes;

// Stands in for the message box and answers IDOK at once, so a failing path cannot leave a test
// waiting for a click. A null text is stored as an empty string, because a std::string must not be
// built from a null pointer.
int RecordBox(HWND, const char* text, const char*, UINT) {
  std::lock_guard<std::mutex> guard(g_boxLock);
  g_boxes.push_back(text ? text : "");
  return IDOK;
}

// Knows a single name, so results do not depend on a name server. It returns 1 with the dotted
// address in the buffer, or 0 with the buffer untouched; snprintf cuts the text to the size and
// terminates it.
int FakeResolve(const char* host, char* buffer, int size) {
  static const std::map<std::string, std::string> names = {{"game.example.org", "192.0.2.10"}};
  auto it = names.find(host);
  if (it == names.end()) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
  return 1;
}

class FolderStore : public FolderFixture {
 protected:
  void SetUp() override {
    FolderFixture::SetUp();
    // The list lives outside the fixture object, so boxes from an earlier test would otherwise
    // still be in it.
    g_boxes.clear();
    app_SetMessageBoxHook(RecordBox);
  }
  DWORD Count() { return m_settings->GetDword("Folders", "Count", 0, 0); }
  std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> guard(g_boxLock);
    return g_boxes;
  }
};

// Count is the number of slots, not of living folders. After slot 0 is deleted it stays 2 and the
// next folder takes slot 0; with no gap left, the fourth folder gets slot 2 and Count becomes 3.
TEST_F(FolderStore, ADeletedFoldersSlotIsReusedAndCountStays) {
  EXPECT_EQ(0u, folder_Create(m_settings, kGame, "First"));
  EXPECT_EQ(1u, folder_Create(m_settings, kGame, "Second"));
  EXPECT_EQ(2u, Count());
  folder_Delete(m_settings, 0);
  EXPECT_EQ(0u, folder_Create(m_settings, kGame, "Third"));
  EXPECT_EQ(2u, Count());
  EXPECT_EQ("Third", Value("Folders\\0", "Name"));
  EXPECT_EQ(2u, folder_Create(m_settings, kGame, "Fourth"));
  EXPECT_EQ(3u, Count());
  // A game number of 0 and a null name are both refused, and the caller gets FOLDER_NONE instead
  // of a slot.
  EXPECT_EQ(FOLDER_NONE, folder_Create(m_settings, 0, "No game"));
  EXPECT_EQ(FOLDER_NONE, folder_Create(m_settings, kGame, nullptr));
}

TEST_F(FolderStore, DeleteRemovesTheWholeGroupAndTheCachedQueryFlag) {
  const DWORD slot = folder_Create(m_settings, kGame, "Mine");
  const std::string group = folder_Group(slot);
  const std::string servers = folder_ServersGroup(slot);
  m_settings->SetBool(group.c_str(), "AllowFiltering", 1);
  m_settings->SetString(group.c_str(), "CmdLine", "+set fov 110");
  m_settings->SetBool(group.c_str(), "IncludeGenerateServerList", 0);
  m_settings->SetDword(servers.c_str(), "Count", 1);
  m_settings->SetString(servers.c_str(), "0", "192.0.2.1:27960");
  m_settings->SetString(servers.c_str(), "0-Comments", "old");
  m_settings->SetBool(group.c_str(), "Query", 0);
  // This read matters for the end of the test: it puts a 0 in the cache, which would show up as
  // the new folder's flag if deleting cleared the settings alone.
  ASSERT_EQ(0, folder_GetQueryFlag(FOLDER_CODE_BASE | slot));  // now cached
  // A second folder's values stay.
  const DWORD other = folder_Create(m_settings, kGame, "Other");

  // The result is the number of values removed: six in the folder's group (GameType, Name,
  // AllowFiltering, CmdLine, IncludeGenerateServerList, Query) and three in its servers group
  // (Count, 0, 0-Comments), so 9.
  EXPECT_EQ(9, folder_Delete(m_settings, slot));
  for (const char* id : {"GameType", "Name", "AllowFiltering", "CmdLine", "IncludeGenerateServerList", "Query"})
    EXPECT_EQ("(absent)", Value(group, id)) << id;
  for (const char* id : {"Count", "0", "0-Comments"}) EXPECT_EQ("(absent)", Value(servers, id)) << id;
  EXPECT_EQ("Other", Value(folder_Group(other), "Name"));
  EXPECT_EQ(2u, Count());

  // The new folder of the slot starts with the default flag and no servers.
  EXPECT_EQ(slot, folder_Create(m_settings, kGame, "New"));
  EXPECT_EQ(1, folder_GetQueryFlag(FOLDER_CODE_BASE | slot));
  EXPECT_EQ(0, tree_LoadFolderServers(m_settings, slot, FakeResolve));
}

TEST_F(FolderStore, QueryWhenRefreshingRoundTrips) {
  const DWORD code = FOLDER_CODE_BASE | folder_Create(m_settings, kGame, "Mine");
  EXPECT_EQ(1, folder_GetQueryFlag(code));
  // Toggling returns the new flag and changes both the cached value and the stored one, which is
  // why each toggle is checked through folder_GetQueryFlag and through the settings.
  EXPECT_EQ(0, folder_ToggleQuery(m_settings, code));
  EXPECT_EQ(0, folder_GetQueryFlag(code));
  // The default passed here is the opposite of the expected value, so a flag that was not stored
  // would fail the check. The read after the second toggle does the same with 0.
  EXPECT_FALSE(m_settings->GetBool("Folders\\0", "Query", 1, 0));
  EXPECT_EQ(1, folder_ToggleQuery(m_settings, code));
  EXPECT_EQ(1, folder_GetQueryFlag(code));
  EXPECT_TRUE(m_settings->GetBool("Folders\\0", "Query", 0, 0));
  EXPECT_EQ(0, folder_ToggleQuery(m_settings, 0x90000000u | kGame));  // no user folder: nothing
}

TEST_F(FolderStore, ImportReadsEveryKindOfLine) {
  const std::string longLine(300, 'a');
  // One file mixes CRLF and LF endings, blank lines of both kinds, a line longer than one piece, a
  // lone CR and a last line with no break. Blank lines give no entry, and the 300 characters come
  // back as 255 and 45.
  m_dir.Write("servers.txt", "game.example.org:27960\r\n192.0.2.1\n\n\r\n" + longLine + "\n10.0.0.1:5\rlast");
  std::vector<std::string> lines;
  ASSERT_EQ(0, folder_ReadImportFile(m_dir.File("servers.txt").c_str(), &lines, 0));
  // A line is read in pieces of 255 characters; a lone CR is no break.
  const std::vector<std::string> expected = {"game.example.org:27960", "192.0.2.1", std::string(255, 'a'),
                                             std::string(45, 'a'), "10.0.0.1:5\rlast"};
  EXPECT_EQ(expected, lines);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FolderStore, FilesThatCannotBeOpenedAreReported) {
  std::vector<std::string> lines;
  EXPECT_EQ(-1, folder_ReadImportFile(m_dir.File("missing.txt").c_str(), &lines, 0));
  EXPECT_TRUE(lines.empty());
  CServerRecord* server = Server(kGame, "192.0.2.1:27960", FOLDER_CODE_BASE);
  // The parent folders do not exist, so the file cannot be created whatever rights the user
  // running the test has.
  EXPECT_EQ(-1, folder_ExportServers(m_dir.File("no/such/folder/servers.txt").c_str(), {server}, 0));
  const std::vector<std::string> boxes = Boxes();
  // One box for each failure, in the order of the calls: the import names its file, the export
  // says that it could not write.
  ASSERT_EQ(2u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find("missing.txt"));
  EXPECT_NE(std::string::npos, boxes[1].find("could not be written"));
}

TEST_F(FolderStore, ExportWritesHostNamesOrAddressesWithTheQueryPort) {
  CServerRecord* named = Server(kGame, "192.0.2.10:27961", FOLDER_CODE_BASE, 0);
  srv_SetText(named, SRV_TEXT_HOSTNAME, "game.example.org");
  CServerRecord* plain = Server(kGame, "192.0.2.1:27960", FOLDER_CODE_BASE, 1);
  ASSERT_EQ(0, folder_ExportServers(m_dir.File("servers.txt").c_str(), {named, plain}, 0));
  EXPECT_EQ("game.example.org:27961\n192.0.2.1:27960\n", m_dir.Read("servers.txt"));
  // What was exported imports again.
  std::vector<std::string> lines;
  ASSERT_EQ(0, folder_ReadImportFile(m_dir.File("servers.txt").c_str(), &lines, 0));
  EXPECT_EQ((std::vector<std::string>{"game.example.org:27961", "192.0.2.1:27960"}), lines);
}

// ---- loading a folder's servers -----------------------------------------------------------

TEST_F(FolderStore, LoadFolderServersCompletesAddressesAndLoadsEachServerOnce) {
  ASSERT_EQ(27960u, game_GetDefaultPort(kGame, 0));
  const char* servers = "Folders\\0\\Servers";
  m_settings->SetInt("Folders\\0", "GameType", kGame);
  m_settings->SetString(servers, "0", "192.0.2.1");             // no port
  m_settings->SetString(servers, "1", "192.0.2.2:000027960");   // three zeros go, the fourth stays
  m_settings->SetString(servers, "2", "192.0.2.3:27960");
  // Above the largest 16-bit value, so the loaded record must hold 65535.
  m_settings->SetInt(servers, "2-Region", 70000);
  m_settings->SetBool(servers, "2-QueryAsLAN", 1);              // not kept for this game
  std::string password;
  util_EncodeStoredPassword("secret", &password);
  // Passwords are kept under the server's address and not under its folder. Entry 2 has that
  // address and so loads with storedPassword set, while entry 0 has no such group and keeps 0.
  m_settings->SetString("Servers\\192.0.2.3:27960\\Passwords", "Connect", password.c_str());
  m_settings->SetString(servers, "3", "192.0.2.4:27960");
  m_settings->SetString(servers, "3-Hostname", "nowhere.invalid");  // unresolvable: the address stays
  m_settings->SetString(servers, "4", "10.0.0.1:27965");
  m_settings->SetString(servers, "4-Hostname", "game.example.org");  // resolved and written back
  m_settings->SetDword(servers, "Count", 5);
  m_settings->SetInt("Folders\\1", "GameType", kGame);
  m_settings->SetString("Folders\\1\\Servers", "0", "192.0.2.1:27960");  // already in folder 0
  m_settings->SetDword("Folders\\1\\Servers", "Count", 1);
  m_settings->SetInt("Folders\\2", "GameType", kLanFlagGame);
  m_settings->SetString("Folders\\2\\Servers", "0", "192.0.2.5:27960");
  m_settings->SetBool("Folders\\2\\Servers", "0-QueryAsLAN", 1);
  m_settings->SetDword("Folders\\2\\Servers", "Count", 1);
  m_settings->SetDword("Folders", "Count", 3);

  EXPECT_EQ(5, tree_LoadFolderServers(m_settings, 0, FakeResolve));
  EXPECT_EQ(0, tree_LoadFolderServers(m_settings, 1, FakeResolve));
  EXPECT_EQ(1, tree_LoadFolderServers(m_settings, 2, FakeResolve));

  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "192.0.2.1:27960"));
  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "192.0.2.2:027960"));
  CServerRecord* clamped = srv_FindServerByAddress(kGame, "192.0.2.3:27960");
  ASSERT_NE(nullptr, clamped);
  EXPECT_EQ(65535, clamped->regionId.load());
  EXPECT_EQ(0, clamped->queryAsLan.load());
  EXPECT_EQ(1, clamped->storedPassword.load()) << "its connect password is stored";
  EXPECT_EQ(0, srv_FindServerByAddress(kGame, "192.0.2.1:27960")->storedPassword.load());
  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "192.0.2.4:27960"));
  EXPECT_EQ("192.0.2.4:27960", Value(servers, "3"));
  EXPECT_EQ("192.0.2.10:27965", Value(servers, "4"));
  CServerRecord* resolved = srv_FindServerByAddress(kGame, "192.0.2.10:27965");
  ASSERT_NE(nullptr, resolved);
  // The slot is the entry's number in its Servers group, here "4", and not the number of the
  // folder.
  EXPECT_EQ(4u, resolved->folderSlot.load());
  CServerRecord* first = srv_FindServerByAddress(kGame, "192.0.2.1:27960");
  // The folder code is the base combined with the folder number, which for folder 0 is the base
  // itself. Loading folder 1 afterwards did not move the record there.
  EXPECT_EQ(FOLDER_CODE_BASE, first->treeItemCode.load());
  CServerRecord* lan = srv_FindServerByAddress(kLanFlagGame, "192.0.2.5:27960");
  ASSERT_NE(nullptr, lan);
  EXPECT_EQ(1, lan->queryAsLan.load());
}

TEST_F(FolderStore, LoadFolderServersLooksUpLocalhostForReal) {
  m_settings->SetInt("Folders\\0", "GameType", kGame);
  m_settings->SetString("Folders\\0\\Servers", "0", "10.0.0.1:27960");
  m_settings->SetString("Folders\\0\\Servers", "0-Hostname", "localhost");
  m_settings->SetDword("Folders\\0\\Servers", "Count", 1);
  // With the third argument left out the default resolver runs. The name localhost keeps the
  // lookup on this machine.
  EXPECT_EQ(1, tree_LoadFolderServers(m_settings, 0));
  EXPECT_EQ("127.0.0.1:27960", Value("Folders\\0\\Servers", "0"));
  EXPECT_NE(nullptr, srv_FindServerByAddress(kGame, "127.0.0.1:27960"));
}

// ---- the address worker ---------------------------------------------------------------------

std::mutex g_addedLock;
std::vector<std::string> g_added;

// The lines are handed over from the worker, so the list is appended to under the lock that the
// test also takes for reading.
int RecordAdd(const char* line, DWORD) {
  std::lock_guard<std::mutex> guard(g_addedLock);
  g_added.push_back(line);
  return 1;
}

TEST(FolderAddressWorker, HandsOverEveryLineInOrderOffTheCallingThread) {
  g_added.clear();
  folder_QueueAddresses({"a", "b"}, FOLDER_CODE_BASE, RecordAdd);
  folder_QueueAddresses({"c"}, FOLDER_CODE_BASE, RecordAdd);
  // Without this wait the comparison would race with the worker, which may still hold lines from
  // either call.
  folder_WaitForAddresses();
  {
    // The guard ends with this block. If it were still held at the next wait, RecordAdd would
    // block on the mutex while the test waited for the worker.
    std::lock_guard<std::mutex> guard(g_addedLock);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), g_added);
  }
  folder_StopAddressWorker();
  folder_QueueAddresses({"d"}, FOLDER_CODE_BASE, RecordAdd);  // a new worker after a stop
  folder_WaitForAddresses();
  folder_StopAddressWorker();
  std::lock_guard<std::mutex> guard(g_addedLock);
  EXPECT_EQ(4u, g_added.size());
}

}  // namespace

// Address helpers: adding typed addresses to user folders (with a fake name
// resolver), finding or creating the record of an address, the start-up
// action and the re-query with a ping.
#include "core/addresshelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Records outlive the single tests, as each fixture tears down only its registries and sets. They
// are freed once, after the last test of the program.
class FreeRecordsAtExit : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
// Initialising this global registers the environment before the tests start. The test library
// takes ownership of it, so nothing here deletes it.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;
// The top digit E marks a user folder and the low bits are its number, written in hex in the
// settings path: 0xE0000003 is "Folders\3" and 0xE000000A would be "Folders\a".
constexpr DWORD kFolder = 0xE0000003;
constexpr const char* kFolderGroup = "Folders\\3";
constexpr const char* kServersGroup = "Folders\\3\\Servers";

// ---- fakes of the query engine ----

std::mutex g_fakeLock;
// What the fakes were asked to do. The lists are guarded by g_fakeLock because one test calls the
// code from several threads at once.
std::vector<std::string> g_resolved;
std::vector<std::pair<CServerRecord*, int>> g_scheduled;
std::vector<std::pair<CServerRecord*, HWND>> g_pinged;

// Follows the resolver's contract as the code under test needs it: 1 with the dotted address in
// the buffer, or 0 with the buffer untouched for an unknown name. "1.2.3" is listed because it
// looks numeric but is no full dotted address.
int FakeResolve(const char* host, char* buffer, int size) {
  static const std::map<std::string, std::string> names = {
      {"game.example.org", "192.0.2.10"},
      {"other.example.org", "192.0.2.11"},
      {"1.2.3", "1.2.0.3"},
  };
  std::lock_guard guard(g_fakeLock);
  g_resolved.push_back(host);
  auto it = names.find(host);
  if (it == names.end()) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
  return 1;
}
// Accepts every server and notes which scheduler number it was queued with.
int FakeSchedule(CServerRecord* server, int scheduler) {
  std::lock_guard guard(g_fakeLock);
  g_scheduled.emplace_back(server, scheduler);
  return 1;
}
int FakePing(CServerRecord* server, HWND window) {
  std::lock_guard guard(g_fakeLock);
  g_pinged.emplace_back(server, window);
  return 1;
}

// A tree view without a window: its handle is that of a recording target, so what the code posts
// to the tree can be read back.
class FakeTreeView : public CSorvenixView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};
class FakeServerList : public CContentsView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

std::string Text(CServerRecord* record, SrvTextField field) {
  std::string out;
  srv_GetText(record, field, &out);
  return out;
}

// Builds the global state that the helpers work on: settings in a temporary directory, the view
// framework with its sets, the registries, the fake query engine and the two fake views. Each test
// starts with one user folder, kFolder, that has a game type and no entries.
class AddressHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can give the variable back to the rest of the program.
    if (const char* old = std::getenv("SV_REGISTRY_DIR")) m_oldRegistryDir = old;
    setenv("SV_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    // The set of changed servers comes from the framework, so the framework has to exist first.
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    g_srvResolveHost = FakeResolve;
    g_srvAddToScheduler = FakeSchedule;
    g_srvQueuePing = FakePing;
    g_pTreeView = &m_tree;
    g_pContentsView = &m_list;
    {
      // The lists are globals and would otherwise still hold the calls of the test before.
      std::lock_guard guard(g_fakeLock);
      g_resolved.clear();
      g_scheduled.clear();
      g_pinged.clear();
    }
    // A folder without a valid game type refuses addresses, so this is needed before anything can
    // be added.
    m_settings->SetInt(kFolderGroup, "GameType", kGame);
    m_folderSet = g_pViewFramework->GetOrCreateSet(kFolder);
  }
  void TearDown() override {
    // Undone from the outside in: the hooks and views go first, then the set pointers are released
    // before the framework that made them is deleted. The settings go last, with the global
    // pointer cleared first.
    g_pStartupAction = nullptr;
    g_pTreeView = nullptr;
    g_pContentsView = nullptr;
    g_srvResolveHost = nullptr;
    g_srvAddToScheduler = nullptr;
    g_srvQueuePing = nullptr;
    m_folderSet.reset();
    srv_FreeRegistries();
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }

  std::string Entry(const std::string& id) {
    // The preset tells a missing entry from one that is stored but empty.
    std::string value = "(absent)";
    m_settings->GetString(kServersGroup, id.c_str(), &value, nullptr, 0);
    return value;
  }
  DWORD Count() { return m_settings->GetDword(kServersGroup, "Count", 0, 0); }
  // Returns a copy made under the lock, so a test can look through it without holding the lock.
  std::vector<std::pair<CServerRecord*, int>> Scheduled() {
    std::lock_guard guard(g_fakeLock);
    return g_scheduled;
  }
  std::vector<std::pair<CServerRecord*, HWND>> Pinged() {
    std::lock_guard guard(g_fakeLock);
    return g_pinged;
  }

  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
  CServerSetPtr m_folderSet;
  FakeTreeView m_tree;
  FakeServerList m_list;
};

// ---- srv_AddAddressToFolder ----

TEST_F(AddressHelpers, AddAddressTable) {
  // The table below spells out 27960 as the default port, so it stops here if the game's default
  // is another one.
  ASSERT_EQ(game_GetDefaultPort(kGame, 0), 27960u);
  struct Case {
    const char* text;
    int result;
    const char* key;       // of the stored entry and the record; null: nothing added
    const char* hostName;  // stored beside the entry; null: none
  };
  const Case cases[] = {
      {"192.0.2.1:27961", 1, "192.0.2.1:27961", nullptr},
      {"192.0.2.2", 1, "192.0.2.2:27960", nullptr},          // the game's default port
      {"  192.0.2.3 :0", 1, "192.0.2.3:27960", nullptr},     // blanks trimmed, port 0 is the default
      {"192.0.2.4: 28000 x", 1, "192.0.2.4:28000", nullptr}, // the port is read like "%u"
      {"192.0.2.5:abc", 1, "192.0.2.5:27960", nullptr},
      {"game.example.org:27962", 1, "192.0.2.10:27962", "game.example.org"},
      {"\tgame.example.org\r", 1, "192.0.2.10:27960", "game.example.org"},
      {"1.2.3:27960", 1, "1.2.0.3:27960", "1.2.3"},          // not a dotted address: resolved
      {"unknown.example.org:27960", 0, nullptr, nullptr},  // never stored as ":27960"
      {"192.0.2.6:65536", 0, nullptr, nullptr},
      {"192.0.2.6:4294967297", 0, nullptr, nullptr},
      {"192.0.2.6:-1", 0, nullptr, nullptr},
      {"", 0, nullptr, nullptr},
      {"  :27960", 0, nullptr, nullptr},
      {"192.0.2.6:65535", 1, "192.0.2.6:65535", nullptr},
  };
  // Counts the additions that worked. It is therefore both the expected Count and the number of
  // the next slot, since the folder starts empty and nothing is removed.
  DWORD slots = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_list.target.Clear();
    const size_t scheduledBefore = Scheduled().size();
    EXPECT_EQ(srv_AddAddressToFolder(c.text, kFolder), c.result);
    if (!c.key) {
      // A refused address must leave no trace: no new slot, no message to the list and no query.
      EXPECT_EQ(Count(), slots);
      EXPECT_TRUE(m_list.target.Messages().empty());
      EXPECT_EQ(Scheduled().size(), scheduledBefore);
      continue;
    }
    char slot[16];
    // Slot names are hex. The counter moves on here, so the first address is checked as slot "0"
    // with a Count of 1, and later lines use slots - 1 for the slot just filled.
    std::snprintf(slot, sizeof(slot), "%x", slots++);
    EXPECT_EQ(Count(), slots);
    EXPECT_EQ(Entry(slot), c.key);
    EXPECT_EQ(Entry(std::string(slot) + "-Hostname"), c.hostName ? c.hostName : "(absent)");

    CServerRecord* record = srv_FindServerByAddress(kGame, c.key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->treeItemCode.load(), kFolder);
    EXPECT_EQ(record->folderSlot.load(), slots - 1);
    EXPECT_EQ(record->gameType.load(), kGame);
    EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), c.hostName ? c.hostName : "");
    // A new server has to be in the folder's own set and also among the changed ones.
    EXPECT_TRUE(m_folderSet->IsIncluded(record));
    EXPECT_TRUE(g_changedServers->IsIncluded(record));
    const auto posted = m_list.target.Messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_SV_SERVERADDED);
    EXPECT_EQ(posted[0].wParam, 0u);
    // The message carries the record's address itself, not a key or an index.
    EXPECT_EQ(posted[0].lParam, reinterpret_cast<LPARAM>(record));
    ASSERT_EQ(Scheduled().size(), scheduledBefore + 1);
    EXPECT_EQ(Scheduled().back(), std::make_pair(record, 1));
  }
}

TEST_F(AddressHelpers, AddressAlreadyInTheFolderOnlyTakesTheNewHostName) {
  ASSERT_EQ(srv_AddAddressToFolder("192.0.2.10:27960", kFolder), 1);
  CServerRecord* record = srv_FindServerByAddress(kGame, "192.0.2.10:27960");
  ASSERT_NE(record, nullptr);
  // Emptied so that finding the record in it below proves that the host name change marked it.
  g_changedServers->RemoveAll();
  m_list.target.Clear();

  EXPECT_EQ(srv_AddAddressToFolder("game.example.org:27960", kFolder), 0);
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "game.example.org");
  EXPECT_EQ(Entry("0-Hostname"), "game.example.org");
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(g_changedServers->IsIncluded(record));
  EXPECT_TRUE(m_list.target.Messages().empty());

  // The same address typed as digits names no host: nothing changes.
  g_changedServers->RemoveAll();
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.10", kFolder), 0);
  EXPECT_EQ(Text(record, SRV_TEXT_HOSTNAME), "game.example.org");
  EXPECT_EQ(g_changedServers->GetCount(), 0);
}

TEST_F(AddressHelpers, SlotIsTheLastEmptyOneElseANewOne) {
  // Count 4 means slots 0 to 3, of which 1 and 2 are free. The last free one is taken first, so
  // the additions go to 2, then 1, and then to a new slot 4, which raises Count to 5.
  m_settings->SetDword(kServersGroup, "Count", 4);
  m_settings->SetString(kServersGroup, "0", "192.0.2.50:27960");
  m_settings->SetString(kServersGroup, "1", "");
  m_settings->SetString(kServersGroup, "3", "192.0.2.53:27960");  // slot 2 absent: read as empty
  ASSERT_EQ(srv_AddAddressToFolder("192.0.2.60", kFolder), 1);
  EXPECT_EQ(Entry("2"), "192.0.2.60:27960");
  EXPECT_EQ(Count(), 4u);
  ASSERT_EQ(srv_AddAddressToFolder("192.0.2.61", kFolder), 1);
  EXPECT_EQ(Entry("1"), "192.0.2.61:27960");
  ASSERT_EQ(srv_AddAddressToFolder("192.0.2.62", kFolder), 1);
  EXPECT_EQ(Entry("4"), "192.0.2.62:27960");
  EXPECT_EQ(Count(), 5u);

  // An entry of the folder without a record is still a duplicate.
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.53:27960", kFolder), 0);
  EXPECT_EQ(Count(), 5u);
  // The entry in slot 3 was written straight to the settings, so only the stored entries can
  // reveal the duplicate. Refusing it must not create a record either.
  EXPECT_EQ(srv_FindServerByAddress(kGame, "192.0.2.53:27960"), nullptr);
}

TEST_F(AddressHelpers, KnownRecordIsMovedInUnlessAnotherUserFolderHasIt) {
  // One record belongs to no user folder, the other to user folder 4. Only the first may be taken
  // over.
  CServerRecord* internet = srv_Create(nullptr, nullptr, "192.0.2.70:27960", nullptr, nullptr, nullptr,
                                       0x20000000 | kGame, 0, kGame);
  CServerRecord* otherFolder = srv_Create(nullptr, nullptr, "192.0.2.71:27960", nullptr, nullptr, nullptr,
                                          0xE0000004, 2, kGame);
  srv_RegisterServer(kGame, internet, 1);
  srv_RegisterServer(kGame, otherFolder, 1);

  // Refused without touching the record or the settings, so a server never ends up in two user
  // folders.
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.71:27960", kFolder), 0);
  EXPECT_EQ(otherFolder->treeItemCode.load(), 0xE0000004u);
  EXPECT_EQ(Count(), 0u);

  g_srvResolveHost = nullptr;  // no resolver: host names are refused, digits still work
  EXPECT_EQ(srv_AddAddressToFolder("game.example.org", kFolder), 0);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.70:27960", kFolder), 1);
  EXPECT_EQ(Entry("0"), "192.0.2.70:27960");
  // The known record itself moves: its folder code and slot are replaced, and lookups by address
  // still give the same pointer.
  EXPECT_EQ(internet->treeItemCode.load(), kFolder);
  EXPECT_EQ(internet->folderSlot.load(), 0u);
  EXPECT_TRUE(m_folderSet->IsIncluded(internet));
  EXPECT_EQ(srv_FindServerByAddress(kGame, "192.0.2.70:27960"), internet) << "no second record";
}

TEST_F(AddressHelpers, FolderWithoutGameTypeOrNoUserFolderRefuses) {
  // Folder 9 has no game type yet. Reading it stores the default 0, and the address is refused all
  // the same.
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.80", 0xE0000009), 0);
  EXPECT_TRUE(m_settings->Exists("Folders\\9", "GameType")) << "the default is stored";
  EXPECT_EQ(m_settings->GetInt("Folders\\9", "GameType", -1, 0), 0);

  // The low bits of another kind name some user folder: never touch it.
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.80", 0x20000003), 0);
  EXPECT_EQ(Count(), 0u);
  m_settings->SetInt("Folders\\a", "GameType", 999);
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.80", 0xE000000A), 0);
  EXPECT_EQ(srv_AddAddressToFolder(nullptr, kFolder), 0);
  // Only the global pointer is cleared; the fixture still holds the object and deletes it.
  g_pSettingsFramework = nullptr;
  EXPECT_EQ(srv_AddAddressToFolder("192.0.2.80", kFolder), 0);
}

// ---- srv_OpenByAddress, srv_RequeryAndPing ----

TEST_F(AddressHelpers, OpenByAddressCreatesATemporaryRecordOnceAndQueuesIt) {
  // The new record gets the code 0x20000000 with the game in the low bits and slot 0, so it
  // belongs to no user folder and can be moved into one later.
  CServerRecord* record = srv_OpenByAddress(kGame, "192.0.2.90", 27960);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), "192.0.2.90:27960");
  EXPECT_EQ(record->treeItemCode.load(), 0x20000000u | kGame);
  EXPECT_EQ(record->folderSlot.load(), 0u);
  EXPECT_EQ(record->gameType.load(), kGame);
  EXPECT_EQ(record->discoveryGameType.load(), kGame);
  EXPECT_EQ(record->ipFlag.load(), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_JOINPORT), "27960");
  EXPECT_EQ(srv_FindServerByAddress(kGame, "192.0.2.90:27960"), record);

  // The second call finds the record by its key and makes no new one, but it is scheduled and
  // pinged again, which gives two entries in each list.
  EXPECT_EQ(srv_OpenByAddress(kGame, "192.0.2.90", 27960, 1), record);
  const auto scheduled = Scheduled();
  const auto pinged = Pinged();
  ASSERT_EQ(scheduled.size(), 2u);
  ASSERT_EQ(pinged.size(), 2u);
  EXPECT_EQ(scheduled[1], std::make_pair(record, 1));
  // The ping is queued with window 0.
  EXPECT_EQ(pinged[1], std::make_pair(record, HWND{0}));
}

// Ports from 1 to 65535 are valid, so 0, 65536 and -1 fall just outside. A refusal comes before
// any query or ping is queued.
TEST_F(AddressHelpers, OpenByAddressRefusesMissingHostOrPort) {
  struct Case {
    int game;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {kGame, nullptr, 27960}, {kGame, "", 27960}, {kGame, "192.0.2.91", 0},
      {kGame, "192.0.2.91", 65536}, {kGame, "192.0.2.91", -1}, {999, "192.0.2.91", 27960},
  };
  for (const Case& c : cases) EXPECT_EQ(srv_OpenByAddress(c.game, c.host, c.port), nullptr);
  EXPECT_TRUE(Scheduled().empty());
  EXPECT_TRUE(Pinged().empty());
}

// Finding and creating the record must act as one step: if two threads could both miss it and
// create it, the pointers would differ.
TEST_F(AddressHelpers, OpenByAddressFromSeveralThreadsSharesOneRecord) {
  constexpr int kThreads = 6;
  // Each thread writes only its own element and the array is read after all have been joined, so
  // it needs no lock.
  CServerRecord* opened[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&opened, t] { opened[t] = srv_OpenByAddress(kGame, "192.0.2.92", 27960); });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(opened[0], nullptr);
  for (CServerRecord* record : opened) EXPECT_EQ(record, opened[0]);
  EXPECT_EQ(srv_FindServerByAddress(kGame, "192.0.2.92:27960"), opened[0]);
}

// Three calls, of which only the first may have an effect: the second passes null and the third
// runs with no scheduler or ping installed. The lists therefore hold exactly one entry each.
TEST_F(AddressHelpers, RequeryAndPingUsesWhatIsInstalled) {
  CServerRecord* record = srv_Create(nullptr, nullptr, "192.0.2.93:27960", nullptr, nullptr, nullptr, 0, 0, kGame);
  srv_RequeryAndPing(record);
  srv_RequeryAndPing(nullptr);
  g_srvAddToScheduler = nullptr;
  g_srvQueuePing = nullptr;
  srv_RequeryAndPing(record);
  EXPECT_EQ(Scheduled(), (std::vector<std::pair<CServerRecord*, int>>{{record, 1}}));
  EXPECT_EQ(Pinged(), (std::vector<std::pair<CServerRecord*, HWND>>{{record, 0}}));
}

// ---- start-up action ----

TEST_F(AddressHelpers, StartupActionSelectsAndConnectsUnlessShowOnly) {
  struct Case {
    int showOnly;
    bool connect;
  };
  // Both rounds use the same address, so the second one finds the record that the first created.
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.showOnly);
    m_list.target.Clear();
    m_tree.target.Clear();
    CStartupAction action;
    action.address = "192.0.2.94";
    action.port = 27960;
    action.gameType = kGame;
    action.showOnly = c.showOnly;
    // The action is a local variable, so the global pointer is cleared again at the end of each
    // round, before the action goes out of scope.
    g_pStartupAction = &action;
    srv_RunStartupAction();
    ASSERT_NE(action.server.load(), nullptr);
    EXPECT_EQ(srv_FindServerByAddress(kGame, "192.0.2.94:27960"), action.server.load());
    const auto list = m_list.target.Messages();
    ASSERT_EQ(list.size(), 1u);
    // The list is told to select the server in both cases; showOnly holds back only the connect
    // message to the tree.
    EXPECT_EQ(list[0].message, WM_SV_SELECTSERVER);
    EXPECT_EQ(list[0].wParam, 0u);
    EXPECT_EQ(list[0].lParam, reinterpret_cast<LPARAM>(action.server.load()));
    const auto tree = m_tree.target.Messages();
    ASSERT_EQ(tree.size(), c.connect ? 1u : 0u);
    if (c.connect) {
      EXPECT_EQ(tree[0].message, WM_SV_CONNECT);
      EXPECT_EQ(tree[0].lParam, reinterpret_cast<LPARAM>(action.server.load()));
    }
    g_pStartupAction = nullptr;
  }
}

// With no address there is nothing to open, so server stays null and the list hears nothing. The
// connect message still goes to the tree, with 0 in place of a record.
TEST_F(AddressHelpers, StartupActionWithoutAddressSelectsNothingButStillConnects) {
  CStartupAction action;
  action.gameType = kGame;
  g_pStartupAction = &action;
  srv_RunStartupAction();
  EXPECT_EQ(action.server.load(), nullptr);
  EXPECT_TRUE(m_list.target.Messages().empty());
  const auto tree = m_tree.target.Messages();
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].message, WM_SV_CONNECT);
  EXPECT_EQ(tree[0].lParam, 0);

  // With no action installed the call must do nothing, so the tree's messages are cleared first to
  // make the last check meaningful.
  g_pStartupAction = nullptr;
  m_tree.target.Clear();
  srv_RunStartupAction();
  EXPECT_TRUE(m_tree.target.Messages().empty());
}

}  // namespace

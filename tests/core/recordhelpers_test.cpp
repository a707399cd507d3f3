// Record helpers: the changed-servers queue, the ping from replies, the folder
// "Query" cache, folders and their colours, the LAN expiry with the detach it
// does, the found-LAN-server event and the tray icons.
#include "core/recordhelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "core/neighbours/watches.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Records live until exit, as in the program.
class FreeRecordsAtExit : public testing::Environment {
 public:
  // Runs once after the last test. Until then records left behind by finished tests stay
  // allocated, so pointers kept to them remain valid through the whole run.
  void TearDown() override { srv_FreeAll(); }
};
// Initialising this pointer registers the environment before main runs the tests. GoogleTest takes
// ownership of the object, so nothing here may delete it.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = 21;
// Code of the game's LAN node: the top digit 9 marks the kind and the low bits carry the game, so
// game 21 (0x15) gives 0x90000015.
constexpr DWORD kLanSet = 0x90000000 | kGame;

// ---- recording neighbours ----

class FakeMainFrame : public CMainFrame {
 public:
  // A server without an opened window yields 0. A null key is looked up as the empty string,
  // because constructing a std::string from null would be undefined.
  HWND FindServerWindow(const char* addressKey) override {
    std::lock_guard guard(m_lock);
    auto it = m_windows.find(addressKey ? addressKey : "");
    return it == m_windows.end() ? 0 : it->second;
  }
  void Open(const std::string& key, HWND window) {
    std::lock_guard guard(m_lock);
    m_windows[key] = window;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, HWND> m_windows;
};

class FakeFriends : public CFriendFramework {
 public:
  void OnServerQueried(CServerRecord*) override {}
  // Records the call and returns 7, a value unlikely to turn up by accident, so a test can tell
  // that the caller passed this very result on.
  int RemoveServer(CServerRecord* server) override {
    std::lock_guard guard(m_lock);
    m_removed.push_back(server);
    return 7;
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the lock.
  std::vector<CServerRecord*> Removed() {
    std::lock_guard guard(m_lock);
    return m_removed;
  }

 private:
  std::mutex m_lock;
  std::vector<CServerRecord*> m_removed;
};

class FakeTreeView : public CSorvenixView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

class FakeEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override { fired.push_back(trigger); }
  std::vector<int> fired;
};

// Additions and removals go into one list, so a test sees their order as well as their arguments.
// A removal has only an id; the other fields are filled with neutral values.
class FakeTrayHost : public ITrayIconHost {
 public:
  struct Call {
    bool add;
    UINT id;
    UINT message;
    std::string tip;
    HICON icon;
  };
  // The tip becomes a std::string, so it must not be null here; util_AddTrayIcon has to turn a
  // null tip into text first.
  void AddTrayIcon(UINT iconId, UINT callbackMessage, const char* tip, HICON icon) override {
    calls.push_back({true, iconId, callbackMessage, tip, icon});
  }
  void RemoveTrayIcon(UINT iconId) override { calls.push_back({false, iconId, 0, "", nullptr}); }
  std::vector<Call> calls;
};

// The removal hook is a free function with no object to store into, so its list is global. It
// outlives each test and has to be emptied by the fixture that uses it.
std::mutex g_watchLock;
std::vector<CServerRecord*> g_watchRemoved;
void* RecordWatchRemoval(CServerRecord* server) {
  std::lock_guard guard(g_watchLock);
  g_watchRemoved.push_back(server);
  return nullptr;
}

// Attempt limit handed out by ReadAttempts, which the LAN expiry asks through g_srvQueryAttempts.
// Tests change it between runs.
std::atomic<DWORD> g_attempts{1};
DWORD ReadAttempts() { return g_attempts.load(); }

// Walks the positions until GetAt returns null. It finds a member whether or not the set includes
// it at present; IsIncluded answers that second question.
bool IsMember(const CServerSetPtr& set, CServerRecord* record) {
  for (int i = 0; CServerRecord* member = set->GetAt(i); ++i)
    if (member == record) return true;
  return false;
}

// A settings store in a temporary folder with its own registry files, a
// folder store with the changed-servers set and the per-game registries.
class RecordHelpers : public testing::Test {
 protected:
  // The registry directory is redirected before any settings or registries are created, which
  // keeps the test away from the user's own files. The changed-servers set is the one with code 0.
  // The query flags are reset last, since a flag cached by an earlier test would otherwise answer
  // in place of this test's settings.
  void SetUp() override {
    // Remembered for TearDown. An empty value is treated like an absent one and ends up unset.
    if (const char* old = std::getenv("SV_REGISTRY_DIR")) m_oldRegistryDir = old;
    setenv("SV_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    folder_ResetQueryFlags();
  }
  // The neighbour pointers are cleared before anything is released, so that no later step can call
  // into a fake. The changed-servers reference goes before the folder store that created it, and
  // the global settings pointer is cleared before the object behind it is deleted.
  void TearDown() override {
    g_pMainFrame = nullptr;
    g_pFriendFramework = nullptr;
    g_pTreeView = nullptr;
    g_pEventsFramework = nullptr;
    g_pTrayIconHost = nullptr;
    g_watchRemoveServer = nullptr;
    g_srvQueryAttempts = nullptr;
    srv_FreeRegistries();
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }

  // The code becomes the record's folder code and the 0 its folder slot. The record is not freed
  // by the test; it stays until the environment's TearDown.
  static CServerRecord* Make(const std::string& key, DWORD code, int game = kGame) {
    return srv_Create("s", nullptr, key.c_str(), nullptr, nullptr, nullptr, code, 0, game);
  }
  bool Stored(const char* group, const char* id) { return m_settings->Exists(group, id) != 0; }

  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
};

// ---- changed servers ----

TEST_F(RecordHelpers, NotifyChangedQueuesTheRecordOnceForTheServerList) {
  CServerRecord* record = Make("10.0.0.1:27960", SRV_NO_FOLDER);
  EXPECT_EQ(srv_NotifyChanged(record), record);
  EXPECT_EQ(srv_NotifyChanged(record), record);
  // Two notifications leave a single entry, so a drain handles the record once however many
  // replies arrived in between.
  EXPECT_EQ(g_changedServers->GetCount(), 1);
  EXPECT_EQ(g_changedServers->GetIncludedAt(0, 1), record);
  EXPECT_EQ(srv_NotifyChanged(nullptr), nullptr);

  g_changedServers.reset();
  EXPECT_EQ(srv_NotifyChanged(record), record);  // no drain yet: nothing to do
}

// ---- ping from replies ----

TEST_F(RecordHelpers, PingFromReplyTable) {
  // One row feeds all its receive times to the same record in turn. The expected values hold after
  // the last one, but the maximum and the average also depend on those before it.
  struct Case {
    const char* what;
    int ipFlag;
    int lanFlag;
    uint32_t baseTime;
    uint32_t broadcastTime;
    std::vector<uint32_t> receiveTimes;
    int result;  // of the last call
    int ping;
    int maxPing;
    int average;
  };
  // Example: from base time 5000, replies at 5300 and 5100 are round trips of 300 and 100. Ping
  // becomes 100, the maximum stays 300 and the average is (300 + 100) / 2 = 200, which is also the
  // result. For 5001 and 5002 the average (1 + 2) / 2 is 1. An average of 0 counts as none yet, so
  // 80 after 0 gives 80 and not 40. A LAN reply at 980 for a broadcast at 1000 counts as 20, while
  // 4990 against base 5000 is clamped to 0.
  const Case cases[] = {
      {"LAN IPX 30 ms after the broadcast", 0, 1, 0, 1000, {1030}, 30, 30, 30, 30},
      {"then 50 ms: average 40", 0, 1, 0, 1000, {1030, 1050}, 40, 50, 50, 40},
      {"LAN reply before the broadcast time", 0, 1, 0, 1000, {980}, 20, 20, 20, 20},
      {"over IP: ICMP measures it", 1, 0, 1000, 0, {1030}, 0, -1, -1, -1},
      {"from the base time", 0, 0, 5000, 0, {5100}, 100, 100, 100, 100},
      {"1500 ms is stored as 999", 0, 0, 5000, 0, {6500}, 999, 999, 999, 999},
      {"a negative round trip is 0", 0, 0, 5000, 0, {4990}, 0, 0, 0, 0},
      {"the maximum stays, the average halves", 0, 0, 5000, 0, {5300, 5100}, 200, 100, 300, 200},
      {"the average rounds toward zero", 0, 0, 5000, 0, {5001, 5002}, 1, 2, 2, 1},
      {"an average of 0 starts again", 0, 0, 5000, 0, {5000, 5080}, 80, 80, 80, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each row starts with ping values of -1, so no average is carried over from
    // the row before.
    CServerRecord* record = Make("10.0.1.1:5", SRV_NO_FOLDER);
    record->ipFlag = c.ipFlag;
    record->lanFlag = c.lanFlag;
    record->pingBaseTime = c.baseTime;
    record->lastPingTime = 0;
    // The broadcast time is a global shared by all records, so each row sets it, even where the
    // base time is the one that counts.
    g_lastBroadcastTime = c.broadcastTime;
    // No row expects -2, so it cannot pass for a real result.
    int result = -2;
    for (uint32_t time : c.receiveTimes) result = srv_SetPingFromReply(record, time);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(record->ping.load(), c.ping);
    EXPECT_EQ(record->maxPing.load(), c.maxPing);
    EXPECT_EQ(record->averagePing.load(), c.average);
    // With ipFlag set the reply leaves even the time stamp alone, so it keeps the 0 set above.
    // Otherwise it holds the last receive time.
    EXPECT_EQ(record->lastPingTime.load(), c.ipFlag ? 0u : c.receiveTimes.back());
  }
  EXPECT_EQ(srv_SetPingFromReply(nullptr, 5), 0);
}

// Replies of one server are parsed on several worker threads at once while
// the window thread draws the values.
TEST_F(RecordHelpers, PingStatisticsFromManyThreadsKeepTheirMaximum) {
  CServerRecord* record = Make("10.0.1.2:5", SRV_NO_FOLDER);
  // With a base time of 0 the receive time passed in is itself the round trip.
  record->pingBaseTime = 0;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      // The reader checks that no intermediate value above the cap of 999 ever becomes visible,
      // even while four writers update the statistics.
      const int ping = record->ping.load();
      EXPECT_LE(ping, 999);
      EXPECT_LE(record->averagePing.load(), 999);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([record, t] {
      // The times run from 1 to 900, and the peak is rare: thread 0 reaches it only at i = 257
      // (1799 % 900 + 1) and thread 3 only at i = 128 (899 % 900 + 1). If another thread could
      // overwrite the maximum with a smaller value, the check for 900 below would fail.
      for (uint32_t i = 1; i <= 500; ++i) srv_SetPingFromReply(record, (i * 7 + t) % 900 + 1);
    });
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();
  EXPECT_EQ(record->maxPing.load(), 900);
  EXPECT_GE(record->averagePing.load(), 1);
}

// ---- folder "Query" flags ----

TEST_F(RecordHelpers, QueryFlagIsReadOnceStoredWhenAbsentAndInvalidatedOnRequest) {
  // The folder index comes from the low bits of the code and names the settings group in
  // hexadecimal. The first read of an absent flag yields 1 and writes that default to the group.
  EXPECT_EQ(folder_GetQueryFlag(0xE0000004), 1);
  EXPECT_TRUE(Stored("Folders\\4", "Query"));

  // Written before the first read, so the 0 is what gets cached. The later change to 1 goes past
  // the cache and shows only once the flag is invalidated.
  m_settings->SetBool("Folders\\5", "Query", 0);
  EXPECT_EQ(folder_GetQueryFlag(0xE0000005), 0);
  m_settings->SetBool("Folders\\5", "Query", 1);
  EXPECT_EQ(folder_GetQueryFlag(0xE0000005), 0) << "cached until invalidated";
  folder_InvalidateQueryFlag(0xE0000005);
  EXPECT_EQ(folder_GetQueryFlag(0xE0000005), 1);

  // 0x3ff is 1023, the last index the cache covers; its stored 0 still has to be honoured.
  m_settings->SetBool("Folders\\3ff", "Query", 0);
  EXPECT_EQ(folder_GetQueryFlag(0xE00003FF), 0) << "index 1023 is cached";
}

TEST_F(RecordHelpers, QueryFlagAboveIndex1023IsAlwaysOn) {
  // 0x7d0 is 2000, beyond the cached range, so the stored 0 is never consulted.
  m_settings->SetBool("Folders\\7d0", "Query", 0);
  EXPECT_EQ(folder_GetQueryFlag(0xE00007D0), 1);  // index 2000
  folder_InvalidateQueryFlag(0xE00007D0);        // ignored
  EXPECT_EQ(folder_GetQueryFlag(0xE0000400), 1);
  // 0x400 is 1024, the first index past the cache. Reading it gives 1 without writing a default
  // into the settings.
  EXPECT_FALSE(Stored("Folders\\400", "Query"));
}

// ---- folders ----

TEST_F(RecordHelpers, SetFolderTakesColoursOnlyFromTheUserFoldersOwnGroup) {
  // Only group 3 has colours. Several rows below use codes of other kinds with the same low bits,
  // which would pick these colours up if the kind were ignored.
  m_settings->SetDword("Folders\\3", "TextColor_Normal", 0x112233);
  m_settings->SetDword("Folders\\3", "BackgroundColor_Normal", 0x445566);
  struct Case {
    const char* what;
    DWORD code;
    COLORREF text;
    COLORREF background;
  };
  const Case cases[] = {
      {"user folder 3", 0xE0000003, 0x112233, 0x445566},
      {"user folder 7 without colours", 0xE0000007, 0xFFFFFFFF, 0xFFFFFFFF},
      {"internet node whose low bits are 3", 0x20000003, 0xFFFFFFFF, 0xFFFFFFFF},
      {"modification 3", 0x50000003, 0xFFFFFFFF, 0xFFFFFFFF},
      {"LAN node of game 5", 0x90000005, 0xFFFFFFFF, 0xFFFFFFFF},
      {"All Servers", SRV_NO_FOLDER, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CServerRecord* record = Make("10.0.2.1:5", SRV_NO_FOLDER);
    // Both colours start at 1, so a row expecting 0xFFFFFFFF proves that the call wrote the value
    // and did not merely leave the creation default.
    record->textColor = 1;
    record->backgroundColor = 1;
    srv_SetFolder(record, c.code, 9);
    EXPECT_EQ(record->treeItemCode.load(), c.code);
    EXPECT_EQ(record->folderSlot.load(), 9u);
    EXPECT_EQ(record->textColor.load(), c.text);
    EXPECT_EQ(record->backgroundColor.load(), c.background);
  }
  // The user folder's defaults are stored in its own group; no other code
  // stored anything anywhere.
  EXPECT_TRUE(Stored("Folders\\7", "TextColor_Normal"));
  EXPECT_TRUE(Stored("Folders\\7", "BackgroundColor_Normal"));
  // Groups that would appear if a code of another kind were taken for a user folder, either by its
  // low bits (5 for the LAN node) or by its whole value (50000003).
  for (const char* group : {"Folders\\5", "Folders\\ffffff", "Folders\\20000003", "Folders\\50000003"})
    EXPECT_FALSE(Stored(group, "TextColor_Normal")) << group;
  EXPECT_EQ(m_settings->GetDword("Folders\\3", "TextColor_Normal", 0, 0), 0x112233u);
}

TEST_F(RecordHelpers, SetFolderPutsTheRecordIntoTheSetsOfItsKind) {
  // Being a member and being included are separate: a set may hold a record in its list while
  // leaving it out of the included ones.
  struct Expect {
    DWORD set;
    bool member;
    bool included;
  };
  struct Case {
    const char* what;
    DWORD code;
    std::vector<Expect> sets;
  };
  const DWORD g = kGame;
  // Example: user folder 0xE0000002 puts the record into its own set, All Servers and 0x10000015,
  // but not into 0x20000015. Modification 0x50000042 includes it in its own set only; 0x20000015
  // and 0x40000015 list it without including it, and All Servers does not get it.
  const Case cases[] = {
      {"user folder",
       0xE0000002,
       {{0xE0000002, true, true}, {SET_ALL_SERVERS, true, true}, {g | 0x10000000, true, true},
        {g | 0x20000000, false, false}}},
      {"one modification",
       0x50000042,
       {{0x50000042, true, true}, {g | 0x20000000, true, false}, {g | 0x40000000, true, false},
        {SET_ALL_SERVERS, false, false}}},
      {"game types", 0x70000000 | g, {{0x70000000 | g, true, true}, {g | 0x20000000, true, false},
                                       {g | 0x40000000, false, false}}},
      {"LAN node", kLanSet, {{kLanSet, true, true}, {g | 0x20000000, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CServerRecord* record = Make("10.0.3.1:5", SRV_NO_FOLDER);
    std::vector<CServerSetPtr> sets;
    // The sets are created before the call, so that srv_SetFolder finds them in the store.
    for (const Expect& e : c.sets) sets.push_back(g_pViewFramework->GetOrCreateSet(e.set));
    srv_SetFolder(record, c.code, 1);
    for (size_t i = 0; i < sets.size(); ++i) {
      SCOPED_TRACE(testing::Message() << std::hex << c.sets[i].set);
      EXPECT_EQ(IsMember(sets[i], record), c.sets[i].member);
      EXPECT_EQ(sets[i]->IsIncluded(record) != 0, c.sets[i].included);
    }
    // Rows reuse codes such as SET_ALL_SERVERS, so the sets are deleted to give the next row new
    // ones.
    for (const Expect& e : c.sets) g_pViewFramework->DeleteSet(e.set);
  }
  srv_SetFolder(nullptr, 0xE0000002, 1);
}

TEST_F(RecordHelpers, SetFolderWithoutStoreOrSettingsOnlyStoresCodeAndSlot) {
  g_pSettingsFramework = nullptr;
  // The store is put aside and restored below, since TearDown has to delete it through the global.
  // The settings pointer need not come back, because TearDown uses m_settings.
  CViewFramework* store = g_pViewFramework;
  g_pViewFramework = nullptr;
  CServerRecord* record = Make("10.0.3.2:5", SRV_NO_FOLDER);
  srv_SetFolder(record, 0xE0000003, 4);
  g_pViewFramework = store;
  EXPECT_EQ(record->treeItemCode.load(), 0xE0000003u);
  EXPECT_EQ(record->folderSlot.load(), 4u);
  // Without settings there is no group to read, so the colour keeps the value it was created with.
  EXPECT_EQ(record->textColor.load(), 0xFFFFFFFFu);
}

// ---- LAN expiry ----

class LanExpiry : public RecordHelpers {
 protected:
  // The base set-up has to come first, because it creates the folder store from which the LAN set
  // is taken. The fakes are members of the fixture and therefore outlive the base TearDown, which
  // clears the pointers to them.
  void SetUp() override {
    RecordHelpers::SetUp();
    g_pMainFrame = &m_frame;
    g_pFriendFramework = &m_friends;
    g_pTreeView = &m_tree;
    g_watchRemoveServer = RecordWatchRemoval;
    g_srvQueryAttempts = ReadAttempts;
    g_attempts = 1;
    {
      std::lock_guard guard(g_watchLock);
      // The list is global and may still hold records of the test before.
      g_watchRemoved.clear();
    }
    m_lanSet = g_pViewFramework->GetOrCreateSet(kLanSet);
  }
  // Creates and registers a server as if it had replied to a LAN broadcast. Afterwards it is in
  // the LAN set of its game and can be found by address. The answer count matters: expiry passes
  // over a record whose count is 0.
  CServerRecord* Answered(const std::string& key, int game = kGame) {
    CServerRecord* record = Make(key, 0x90000000 | game, game);
    record->answerCount = 1;
    record->lanFlag = 1;
    srv_RegisterServer(game, record, 1);
    return record;
  }
  std::vector<CRecordingTarget::Message> TreeMessages() { return m_tree.target.Messages(); }

  FakeMainFrame m_frame;
  FakeFriends m_friends;
  FakeTreeView m_tree;
  CServerSetPtr m_lanSet;
};

TEST_F(LanExpiry, ServerIsDetachedOnTheSecondRunAfterItsLastReply) {
  CServerRecord* server = Answered("10.0.4.1:27960");
  ASSERT_TRUE(IsMember(m_lanSet, server));
  CRecordingTarget serverWindow;
  m_frame.Open("10.0.4.1:27960", serverWindow.Handle());

  // With one attempt the limit is 1. This run raises the miss count from 0 to 1 and keeps the
  // server; the next one finds the limit reached and detaches it.
  srv_ExpireLanServers();
  EXPECT_TRUE(IsMember(m_lanSet, server));
  EXPECT_EQ(server->lanMissCount.load(), 1);
  EXPECT_TRUE(serverWindow.Messages().empty());

  srv_ExpireLanServers();
  EXPECT_EQ(m_lanSet->GetCount(), 0);
  // Besides the LAN set, no other set of the store may still include the server.
  std::vector<CServerSetPtr> including;
  EXPECT_EQ(g_pViewFramework->FindSetsIncluding(server, &including), 0);
  EXPECT_EQ(srv_FindServerByAddress(kGame, "10.0.4.1:27960"), nullptr);
  // Detached like a deleted server: window closed, watch removed, friends told.
  const auto closed = serverWindow.Messages();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].message, WM_CLOSE);
  EXPECT_EQ(m_friends.Removed(), std::vector<CServerRecord*>{server});
  {
    std::lock_guard guard(g_watchLock);
    EXPECT_EQ(g_watchRemoved, std::vector<CServerRecord*>{server});
  }
  // The game's last LAN server went: the tree view greys the node.
  const auto tree = TreeMessages();
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].message, WM_SV_FOLDERNOTEMPTY);
  // wParam 0 tells the tree view that the folder is now empty; lParam names the folder by its set
  // code.
  EXPECT_EQ(tree[0].wParam, 0u);
  EXPECT_EQ(tree[0].lParam, static_cast<LPARAM>(kLanSet));
  // The record itself stays.
  std::string key;
  // Detaching removes references to the record, not the record: its address key can still be read.
  EXPECT_EQ(srv_GetAddressKey(server, &key), 1);
  EXPECT_EQ(key, "10.0.4.1:27960");

  srv_ExpireLanServers();  // an empty set reports nothing again
  EXPECT_EQ(TreeMessages().size(), 1u);
}

TEST_F(LanExpiry, OnlyAnsweredServersThatKeepMissingAreDropped) {
  CServerRecord* silent = Answered("10.0.5.1:27960");
  silent->answerCount = 0;  // never answered: nothing to expire
  CServerRecord* answering = Answered("10.0.5.2:27960");
  CServerRecord* gone1 = Answered("10.0.5.3:27960");
  // Two neighbouring servers expire together. A walk by position that moved on after removing one
  // would skip the next, and gone2 would survive the run.
  CServerRecord* gone2 = Answered("10.0.5.4:27960");  // right behind: both go in one run
  for (int run = 0; run < 3; ++run) {
    srv_ExpireLanServers();
    // Resetting the count is what a reply does for a server, so this one never reaches the limit
    // although it goes through as many runs as the others.
    answering->lanMissCount = 0;  // a reply between the runs
  }
  EXPECT_TRUE(IsMember(m_lanSet, silent));
  EXPECT_TRUE(IsMember(m_lanSet, answering));
  EXPECT_FALSE(IsMember(m_lanSet, gone1));
  EXPECT_FALSE(IsMember(m_lanSet, gone2));
  EXPECT_EQ(m_lanSet->GetCount(), 2);
  EXPECT_EQ(silent->lanMissCount.load(), 0);
  EXPECT_TRUE(TreeMessages().empty()) << "the set still holds servers";
  EXPECT_EQ(m_friends.Removed().size(), 2u);
}

TEST_F(LanExpiry, TheLimitIsTheQueryAttemptsAndAtLeastOne) {
  struct Case {
    DWORD attempts;
    int runsKept;  // runs after which the server is still there
  };
  // With 3 attempts the miss count reaches 3 after three runs and the fourth removes the server. A
  // setting of 0 behaves like 1, so a server is never dropped on the first run after a reply.
  const Case cases[] = {{0, 1}, {1, 1}, {3, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attempts);
    g_attempts = c.attempts;
    CServerRecord* server = Answered("10.0.6." + std::to_string(++n) + ":27960");
    for (int run = 0; run < c.runsKept; ++run) srv_ExpireLanServers();
    EXPECT_TRUE(IsMember(m_lanSet, server));
    srv_ExpireLanServers();
    EXPECT_FALSE(IsMember(m_lanSet, server));
  }
  // The hook is absent, so the limit falls back to 1 and the server survives exactly one run.
  g_srvQueryAttempts = nullptr;  // no query engine: 1
  CServerRecord* server = Answered("10.0.6.9:27960");
  srv_ExpireLanServers();
  EXPECT_TRUE(IsMember(m_lanSet, server));
  srv_ExpireLanServers();
  EXPECT_FALSE(IsMember(m_lanSet, server));
}

TEST_F(LanExpiry, RecordWhoseGameChangedLeavesTheRegistryItWasFoundIn) {
  // Found as game 1 on the LAN, then recognised as game 3 by its protocol.
  CServerSetPtr quakeLan = g_pViewFramework->GetOrCreateSet(0x90000001);
  CServerRecord* server = Answered("10.0.7.1:26000", 1);
  server->gameType = 3;
  // The record is now registered under both games while its LAN set is still that of game 1.
  srv_RegisterServer(3, server, 1);
  srv_ExpireLanServers();
  // The second run must clear both registries. Going by the current gameType alone would leave an
  // entry for the detached server under game 1.
  srv_ExpireLanServers();
  EXPECT_FALSE(IsMember(quakeLan, server));
  EXPECT_EQ(srv_FindServerByAddress(1, "10.0.7.1:26000"), nullptr);
  EXPECT_EQ(srv_FindServerByAddress(3, "10.0.7.1:26000"), nullptr);
}

TEST_F(LanExpiry, WithoutFolderStoreNothingHappens) {
  CServerRecord* server = Answered("10.0.8.1:27960");
  CViewFramework* store = g_pViewFramework;
  g_pViewFramework = nullptr;
  srv_ExpireLanServers();
  g_pViewFramework = store;
  // A run without the store does not count as a miss, so the server is not closer to expiry when
  // the store returns.
  EXPECT_EQ(server->lanMissCount.load(), 0);
}

// ---- detaching ----

TEST_F(LanExpiry, ReleaseReferencesReturnsTheFriendsResultAndSkipsMissingNeighbours) {
  CServerRecord* server = Make("10.0.9.1:27960", SRV_NO_FOLDER);
  // The 7 comes from FakeFriends::RemoveServer and is passed through unchanged. Without a record
  // or a friends list the result is 0.
  EXPECT_EQ(srv_ReleaseReferences(server), 7);
  EXPECT_EQ(srv_ReleaseReferences(nullptr), 0);
  g_pMainFrame = nullptr;
  g_pFriendFramework = nullptr;
  g_watchRemoveServer = nullptr;
  EXPECT_EQ(srv_ReleaseReferences(server), 0);
  // Only the first call reached the friends: neither the null record nor the call without
  // neighbours added an entry.
  EXPECT_EQ(m_friends.Removed().size(), 1u);
}

// ---- events and tray icons ----

TEST_F(RecordHelpers, FoundLanServerEventIsFiredWhenTheEventsManagerExists) {
  // Without a manager the call returns without effect; the single entry checked below shows that
  // the event is not kept for later either.
  srv_FireFoundLanServerEvent();  // none yet
  FakeEvents events;
  g_pEventsFramework = &events;
  srv_FireFoundLanServerEvent();
  EXPECT_EQ(events.fired, std::vector<int>{600});
}

TEST_F(RecordHelpers, TrayIconsGoToTheMainFrameWithTheTipCut) {
  // Calls made before a host exists are dropped, not queued: the host below records four calls,
  // not six.
  util_AddTrayIcon(3, "no host yet", nullptr);
  util_RemoveTrayIcon(3);
  FakeTrayHost host;
  g_pTrayIconHost = &host;
  // Only the address is used, as an icon handle to compare; nothing draws it.
  int iconStandIn = 0;
  const std::string longTip(200, 'x');
  util_AddTrayIcon(3, "Sorvenix Friends", &iconStandIn);
  util_AddTrayIcon(4, longTip.c_str(), nullptr);
  util_AddTrayIcon(5, nullptr, nullptr);
  util_RemoveTrayIcon(3);
  ASSERT_EQ(host.calls.size(), 4u);
  EXPECT_TRUE(host.calls[0].add);
  EXPECT_EQ(host.calls[0].id, 3u);
  EXPECT_EQ(host.calls[0].message, WM_USER);
  EXPECT_EQ(host.calls[0].tip, "Sorvenix Friends");
  EXPECT_EQ(host.calls[0].icon, &iconStandIn);
  // Of the 200 characters 127 are passed on.
  EXPECT_EQ(host.calls[1].tip, std::string(127, 'x'));
  // A null tip reaches the host as an empty string.
  EXPECT_EQ(host.calls[2].tip, "");
  EXPECT_FALSE(host.calls[3].add);
  EXPECT_EQ(host.calls[3].id, 3u);
}

}  // namespace

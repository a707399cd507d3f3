// The server list's column titles, widths and cell values.
#include "core/columns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/neighbours/display.h"
#include "core/neighbours/regions.h"
#include "core/records.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Records live until exit, as in the program.
class FreeRecordsAtExit : public testing::Environment {
 public:
  // Runs once after all tests have finished, so records made by one test stay valid during the
  // later ones.
  void TearDown() override { srv_FreeAll(); }
};
// The initialiser registers the environment before the tests start. GoogleTest takes ownership and
// deletes the object, so it must not be freed here.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

TEST(ServerColumns, TitlesAndWidths) {
  struct Row {
    int column;
    const char* title;
    int width;
  };
  const Row rows[] = {
      {0, "Private Server", 16}, {1, "Status", 19},        {2, "Game", 22},
      {3, "Steam", 22},          {4, "Server Name", 200},  {5, "Map", 80},
      {6, "Users", 46},          {7, "Address", 130},      {8, "Ping", 44},
      {9, "Average Ping", 44},   {10, "Response Time", 44}, {11, "Average Response Time", 44},
      {12, "Region", 110},       {13, "Mod", 50},          {14, "Game Type", 46},
      {15, "Version", 80},       {16, "KBits/s", 46},      {17, "Fraglimit", 50},
      {18, "Timelimit", 50},     {19, "Max Rank", 80},     {20, "Comments", 140},
      {21, "Bots", 22},
  };
  for (const Row& row : rows) {
    // The preset text shows whether the function wrote a title at all.
    std::string title = "unchanged";
    util_GetServerColumnTitle(0, row.column, &title);
    EXPECT_EQ(title, row.title);
    EXPECT_EQ(util_GetServerColumnWidth(0, row.column), row.width) << row.column;
  }
  // 22 is one past the last column. An unknown column leaves the title as it was and has width 0.
  for (int column : {-1, 22, 1000}) {
    std::string title = "unchanged";
    util_GetServerColumnTitle(0, column, &title);
    EXPECT_EQ(title, "unchanged");
    EXPECT_EQ(util_GetServerColumnWidth(0, column), 0);
  }
  // Column 4 exists in list 0, so here it is the first argument, 1, that makes the lookup find
  // nothing.
  std::string title = "unchanged";
  util_GetServerColumnTitle(1, 4, &title);
  EXPECT_EQ(title, "unchanged");
  EXPECT_EQ(util_GetServerColumnWidth(1, 4), 0);
  util_GetServerColumnTitle(0, 4, nullptr);
}

class FakeRegions : public CRegionFramework {
 public:
  // Knows two ids only. For others it returns 0 and leaves the name alone, which the "unknown
  // region" row relies on. Id 1 is there for the LAN row, whose record has region 7 but must show
  // "Local network".
  int GetRegionName(int regionId, std::string* name) override {
    if (regionId == 1) *name = "Local network";
    else if (regionId == 7) *name = "Europe";
    else return 0;
    return 1;
  }
  void GetActiveRegionIds(std::vector<uint16_t>*) override {}
};

// A settings store in a temporary folder with its own registry files, so the
// legacy look-ups never reach the user's.
class ColumnValues : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SV_REGISTRY_DIR");
    // Copied into a string because the setenv call below may invalidate the pointer from getenv.
    if (old) m_oldRegistryDir = old;
    // Set before the store is created, so that anything it looks up while being built or given its
    // path already uses the temporary folder.
    setenv("SV_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    m_settings = new CSettingsFramework;
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    // The globals only borrow these objects. The store belongs to the fixture and the region model
    // is one of its members, so TearDown has to clear both pointers.
    g_pSettingsFramework = m_settings;
    g_pRegionFramework = &m_regions;
    g_includeBotsInPlayerCount = 0;
    m_record = srv_Create("^1Red^7 Base", nullptr, "10.0.0.5:27960", "no camping", nullptr, "OSP", 0xE0000001, 1, 21);
    // If this fails the test body is skipped, but TearDown still runs and restores the
    // environment.
    ASSERT_NE(m_record, nullptr);
  }
  void TearDown() override {
    // Both globals are cleared before the store is deleted, so neither is left pointing at a
    // destroyed object.
    g_pRegionFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    // Puts the variable back for later tests; an empty old value is treated like one that was not
    // set.
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }

  // Decides what the ping columns show when no ping was measured: the response time when off, 1000
  // when on.
  void SetPingServers(int on) { m_settings->SetBool("Settings\\Pings", "PingServers", on); }

  // Members are destroyed after TearDown, so the folder object outlasts the store that keeps its
  // file there.
  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
  FakeRegions m_regions;
  CServerRecord* m_record = nullptr;  // lives until exit, like every record
};

struct ValueCase {
  const char* what;
  int column;
  // Changes the fresh record, or the fixture and globals, just before the value is read.
  std::function<void(ColumnValues*, CServerRecord*)> setUp;
  // Selects which of the next two fields is compared, and is also the expected return value: 1 for
  // a number, 0 for text.
  int isNumber;
  int number;
  // Null in the numeric rows, where it is not read.
  const char* text;
};

void ExpectValue(CServerRecord* record, const ValueCase& c) {
  // Both outputs start with marker values, because a column must write only the one that matches
  // its kind and leave the other alone.
  int number = -12345;
  std::string text = "untouched";
  EXPECT_EQ(srv_GetColumnValue(c.column, record, &number, &text), c.isNumber ? 1 : 0);
  if (c.isNumber) {
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(text, "untouched");
  } else {
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(number, -12345);
  }
}

// The row lambdas hold a ColumnValues pointer, through which a derived test may not call a
// protected method. This class makes SetPingServers public, and the lambdas cast to it first.
class ColumnValuesTable : public ColumnValues {
 public:
  using ColumnValues::SetPingServers;
};

TEST_F(ColumnValuesTable, EveryColumn) {
  using S = ColumnValues*;
  using R = CServerRecord*;
  auto none = [](S, R) {};
  const ValueCase cases[] = {
      {"password flag", 0, [](S, R r) { r->passwordFlag = 1; }, 1, 1, nullptr},
      {"no password", 0, none, 1, 0, nullptr},
      {"only the second copy", 0, [](S, R r) { r->passwordFlag2 = 1; }, 1, 0, nullptr},
      {"watched", 1, [](S, R r) { r->watchStatus = 2; }, 1, 2, nullptr},
      {"game alone without modification", 2, none, 0, 0, "Quake III Arena"},
      {"game unknown to the table", 2, [](S, R r) { r->gameType = 500; }, 0, 0, ""},
      {"not steam", 3, none, 1, 0, nullptr},
      {"steam 13", 3, [](S, R r) { r->gameType = 13; }, 1, 1, nullptr},
      {"steam 79", 3, [](S, R r) { r->gameType = 79; }, 1, 1, nullptr},
      {"steam 121", 3, [](S, R r) { r->gameType = 121; }, 1, 1, nullptr},
      {"steam 126", 3, [](S, R r) { r->gameType = 126; }, 1, 1, nullptr},
      {"name without codes", 4, none, 0, 0, "Red Base"},
      {"map", 5, [](S, R r) { srv_SetMap(r, "q3dm17"); }, 0, 0, "q3dm17"},
      {"users less bots", 6, [](S, R r) { r->currentPlayers = 10; r->bots = 3; }, 1, 7, nullptr},
      {"users with bots", 6,
       [](S, R r) {
         // With the global set the bots stay in the count, giving 10; without it the same record
         // gives 10 - 3 = 7. The difference stops at zero, so 2 players and 3 bots show 0.
         r->currentPlayers = 10;
         r->bots = 3;
         g_includeBotsInPlayerCount = 1;
       },
       1, 10, nullptr},
      {"more bots than players", 6, [](S, R r) { r->currentPlayers = 2; r->bots = 3; }, 1, 0, nullptr},
      {"address key", 7, none, 0, 0, "10.0.0.5:27960"},
      {"host name and padded port", 7,
       [](S, R r) {
         // A host name takes the place of the address key, and the port then comes from queryPort,
         // padded to five digits: 80 becomes 00080.
         srv_SetText(r, SRV_TEXT_HOSTNAME, "q3.example.org");
         r->queryPort = 80;
       },
       0, 0, "q3.example.org:00080"},
      {"ping", 8, [](S, R r) { r->ping = 42; }, 1, 42, nullptr},
      {"no ping, pings off: response time", 8, [](S, R r) { r->responseTime = 55; }, 1, 55, nullptr},
      {"no ping, pings on", 8,
       [](S s, R r) {
         // The response time of 55 is there to be ignored: with pings on, a missing ping counts as
         // 1000. The row before has the same record with pings off and expects 55.
         r->responseTime = 55;
         static_cast<ColumnValuesTable*>(s)->SetPingServers(1);
       },
       1, 1000, nullptr},
      {"nothing measured", 8, none, 1, 1000, nullptr},
      {"average ping", 9, [](S, R r) { r->averagePing = 30; }, 1, 30, nullptr},
      {"no average, pings off", 9, [](S, R r) { r->averageResponseTime = 61; }, 1, 61, nullptr},
      {"no average, pings on", 9,
       [](S s, R r) {
         // The average follows the same rule with its own fallback: 61 with pings off, 1000 with
         // pings on.
         r->averageResponseTime = 61;
         static_cast<ColumnValuesTable*>(s)->SetPingServers(1);
       },
       1, 1000, nullptr},
      {"response time", 10, [](S, R r) { r->responseTime = 12; }, 1, 12, nullptr},
      {"no response time", 10, none, 1, 1000, nullptr},
      {"average response time", 11, [](S, R r) { r->averageResponseTime = 14; }, 1, 14, nullptr},
      {"no average response time", 11, none, 1, 1000, nullptr},
      {"region", 12, [](S, R r) { r->regionId = 7; }, 0, 0, "Europe"},
      {"unknown region", 12, [](S, R r) { r->regionId = 99; }, 0, 0, ""},
      {"LAN server's region", 12, [](S, R r) { r->regionId = 7; r->lanFlag = 1; }, 0, 0, "Local network"},
      {"no region model", 12, [](S, R r) { r->regionId = 7; g_pRegionFramework = nullptr; }, 0, 0, ""},
      {"mod", 13, none, 0, 0, "osp"},
      {"game type", 14, [](S, R r) { srv_SetText(r, SRV_TEXT_GAMETYPE, "CTF"); }, 0, 0, "CTF"},
      {"version", 15, [](S, R r) { srv_SetText(r, SRV_TEXT_VERSION, "1.32"); }, 0, 0, "1.32"},
      {"bit rate", 16, [](S, R r) { r->bitRate = 128; }, 1, 128, nullptr},
      {"frag limit", 17, [](S, R r) { srv_SetText(r, SRV_TEXT_FRAGLIMIT, "30"); }, 0, 0, "30"},
      {"time limit", 18, [](S, R r) { srv_SetText(r, SRV_TEXT_TIMELIMIT, "20"); }, 0, 0, "20"},
      {"rank", 19, [](S, R r) { r->maxRank = 8; }, 1, 8, nullptr},
      {"comments", 20, none, 0, 0, "no camping"},
      {"bots", 21, [](S, R r) { r->bots = 4; }, 1, 4, nullptr},
  };
  for (const ValueCase& c : cases) {
    // Names the row in failure messages, which would otherwise all point to the same lines in
    // ExpectValue.
    SCOPED_TRACE(c.what);
    // Each row gets a new record, so fields set by one row can't affect the next. They are not
    // freed here but together at exit.
    CServerRecord* record =
        srv_Create("^1Red^7 Base", nullptr, "10.0.0.5:27960", "no camping", nullptr, "OSP", 0xE0000001, 1, 21);
    ASSERT_NE(record, nullptr);
    // Earlier rows may have counted bots, removed the region model or turned pings on. These
    // resets must come before the row's own setUp, or they would undo it.
    g_includeBotsInPlayerCount = 0;
    g_pRegionFramework = &m_regions;
    SetPingServers(0);
    c.setUp(this, record);
    ExpectValue(record, c);
  }
}

TEST_F(ColumnValues, MissingArgumentsWriteNothing) {
  int number = 5;
  std::string text = "x";
  // Returning 1 does not prove that a number was written: a bad column or a missing argument gives
  // 1 too and leaves both outputs alone.
  EXPECT_EQ(srv_GetColumnValue(22, m_record, &number, &text), 1);
  EXPECT_EQ(srv_GetColumnValue(-1, m_record, &number, &text), 1);
  EXPECT_EQ(srv_GetColumnValue(4, nullptr, &number, &text), 1);
  // Both output pointers are required, even the one the column would not use: column 4 is text and
  // still writes nothing without a number pointer.
  EXPECT_EQ(srv_GetColumnValue(4, m_record, nullptr, &text), 1);
  EXPECT_EQ(srv_GetColumnValue(0, m_record, &number, nullptr), 1);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(text, "x");
}

TEST_F(ColumnValues, NoSettingsStoreMeansPingsOff) {
  // Only the global is cleared; TearDown deletes the store through m_settings. With no ping on the
  // record, the value falls back to the response time, 77.
  g_pSettingsFramework = nullptr;
  m_record->responseTime = 77;
  int number = 0;
  std::string text;
  EXPECT_EQ(srv_GetColumnValue(SRV_COLUMN_PING, m_record, &number, &text), 1);
  EXPECT_EQ(number, 77);
}

}  // namespace

// The master client's pure parts: list and submit lines into records and
// entries, the challenge text and the filter path.
#include "query/masterclient.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/settings.h"
#include "query/refreshjob.h"
#include "tests/support/tempdir.h"

namespace {

// Serves as the job's own game and as the fallback in the list tables. The rows that expect 13 or
// 126 prove something only while this differs from those numbers.
constexpr int kJobGame = GAME_QUAKE3;

struct Callbacks {
  std::vector<CServerRecord*> seen;
};

// The context pointer must be a Callbacks. SetUp sets the function and the context together, so a
// test that replaces one has to replace the other.
void Remember(CServerRecord* record, void* context) { static_cast<Callbacks*>(context)->seen.push_back(record); }

class MasterLines : public ::testing::Test {
 protected:
  // The order matters: the environment variable and the settings global are in place before the
  // registries start up, and the job is created last. TearDown undoes this backwards.
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    // The final 1 overwrites a value inherited from the shell, so a run does not pick up the
    // user's own directory.
    setenv("SV_REGISTRY_DIR", m_dir->File("registry").c_str(), 1);
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir->File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
    str_InternInit();
    srv_InitRegistries();
    job = refresh_CreateJob();
    job->gameType = kJobGame;
    // The top hex digit is the kind of tree node and the low bits carry the game.
    job->treeItemCode = 0x20000000u | kJobGame;
    job->serverCallback = Remember;
    // The callbacks object is a fixture member, so it is still alive when TearDown frees the job
    // that points to it.
    job->callbackContext = &callbacks;
  }
  void TearDown() override {
    refresh_FreeJob(job);
    srv_FreeRegistries();
    // The global is cleared before the store it points to is destroyed, so it does not dangle
    // between the two steps.
    g_pSettingsFramework = nullptr;
    m_store.reset();
    m_dir.reset();
    unsetenv("SV_REGISTRY_DIR");
  }

  // Each case gets addresses of its own, so the registries never mix cases.
  static std::string Address(int n) { return "198.51.100." + std::to_string(n); }

  std::unique_ptr<TempDir> m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
  // Owned by the fixture, but released through refresh_FreeJob and not by delete, which is why it
  // is a bare pointer.
  CRefreshJob* job = nullptr;
  Callbacks callbacks;
};

// The result of srv_GetText is dropped. If nothing is written the text stays empty, and the
// comparison in the calling test fails with that.
std::string Text(CServerRecord* record, SrvTextField field) {
  std::string text;
  srv_GetText(record, field, &text);
  return text;
}

// ---- internet list lines -------------------------------------------------------------------

struct ListCase {
  // Counting the IP as field 1 and the port as field 2, the text starts at field 3. Field 4 is the
  // region, 5 the modification, 7 the alternative query, 8 a second region and 9 the game.
  const char* fields;  // after "IP\tport"
  int game;            // registry the record lands in
  int region;
  int modification;
  // Stored as 0 or 1: the row with 9 in field 7 expects 1.
  int alternative;
};

TEST_F(MasterLines, ListLineFieldsTable) {
  // In the last row 4294967295 is 2^32 - 1, which reads back as -1 from the signed id. Its field 8
  // is 4, so region 3 gives way to 4, and field 9 sends the record to registry 13.
  const ListCase cases[] = {
      {"", kJobGame, 0, 0, 0},                                // address only
      {"\tx\t3\t77", kJobGame, 3, 77, 0},                     // fewer than 9 fields: the job's game
      {"\tx\t3\t77\tx\t1", kJobGame, 3, 77, 1},               // alternative query
      {"\tx\t3\t0\tx\t9\t12", kJobGame, 12, 0, 1},            // field 8 replaces field 4
      {"\tx\t3\t0\tx\t0\t0", kJobGame, 0, 0, 0},              // even with 0
      {"\tx\t3\t0\tx\t0\t4\t13", 13, 4, 0, 0},                // field 9 names the game
      {"\tx\t3\t0\tx\t0\t4\t0", kJobGame, 4, 0, 0},           // 0: the job's
      {"\tx\t3\t0\tx\t0\t4\t126", 126, 4, 0, 0},              // the last game
      {"\tx\t3\t0\tx\t0\t4\t127", kJobGame, 4, 0, 0},         // past the last game: the job's
      {"\tx\t3\t0\tx\t0\t4\t300", kJobGame, 4, 0, 0},
      {"\tx\t3\t0\tx\t0\t4\t-3", kJobGame, 4, 0, 0},
      {"\tx\t3\t4294967295\tx\t0\t4\t13\textra", 13, 4, -1, 0},  // unsigned id, extra fields ignored
  };
  int n = 1;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string key = Address(n++) + ":27960";
    const std::string line = Address(n - 1) + "\t27960" + c.fields;
    CServerRecord* record = master_ParseListLine(job, line.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(srv_FindServer(c.game, key), record);
    EXPECT_EQ(record->gameType.load(), c.game);
    // Stays the job's game even when field 9 moves the record into another registry.
    EXPECT_EQ(record->discoveryGameType.load(), kJobGame);
    EXPECT_EQ(record->regionId.load(), c.region);
    EXPECT_EQ(record->modificationId.load(), c.modification);
    EXPECT_EQ(record->alternativeQuery.load(), c.alternative);
    EXPECT_EQ(record->queryPort.load(), 27960u);
    // These rows leave the job's grouping as refresh_CreateJob set it, so even modification 77
    // keeps the job's own item. TreeItemOfANewServer covers the grouped case.
    EXPECT_EQ(record->treeItemCode.load(), job->treeItemCode.load());
    EXPECT_EQ(job->GetServers().back(), record);
    EXPECT_EQ(callbacks.seen.back(), record);
  }
  // One entry for each row, so no line was dropped or listed twice.
  EXPECT_EQ(job->GetServerCount(), static_cast<int>(std::size(cases)));
}

TEST_F(MasterLines, LinesWithoutAnAddressAreIgnored) {
  // The inputs are an empty line, an IP without a port field, an empty IP, an empty port and
  // nothing but separators. Both parts must be present and non-empty, and a rejected line must
  // leave the job and the callback untouched.
  for (const char* line : {"", "198.51.100.1", "\t27960", "198.51.100.1\t", "\t\t\t\t"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(master_ParseListLine(job, line), nullptr);
  }
  EXPECT_EQ(job->GetServerCount(), 0);
  EXPECT_TRUE(callbacks.seen.empty());
}

TEST_F(MasterLines, AKnownServerIsReusedAndKeepsItsRegion) {
  CServerRecord* known = srv_Create(nullptr, nullptr, "198.51.100.50:27960", nullptr, nullptr, nullptr,
                                    SRV_NO_FOLDER, SRV_NO_FOLDER, kJobGame);
  // A region set before the line arrives wins over the 3 in field 4, while the modification and
  // the alternative query are still taken from the line.
  known->regionId = 7;
  srv_RegisterServer(kJobGame, known, 1);
  EXPECT_EQ(master_ParseListLine(job, "198.51.100.50\t27960\tx\t3\t42\tx\t1"), known);
  EXPECT_EQ(known->regionId.load(), 7);
  EXPECT_EQ(known->modificationId.load(), 42);
  EXPECT_EQ(known->alternativeQuery.load(), 1);
  // the same line again finds the same record
  EXPECT_EQ(master_ParseListLine(job, "198.51.100.50\t27960\tx\t3\t42\tx\t0"), known);
  // Going from 1 back to 0 shows that the value is overwritten by each line and not merely
  // switched on.
  EXPECT_EQ(known->alternativeQuery.load(), 0);
  EXPECT_EQ(srv_GetServerCount(kJobGame), 1);
  EXPECT_EQ(job->GetServerCount(), 2);  // the job lists what the master sent
}

// The folder item 0xE0000003 becomes folder 3 in the settings path, and the server id 0x1A becomes
// the lower-case hex prefix of the value name.
TEST_F(MasterLines, AUserFolderServerStoresTheRegionItTakes) {
  CServerRecord* known = srv_Create(nullptr, nullptr, "198.51.100.60:27960", nullptr, nullptr, nullptr,
                                    0xE0000003u, 0x1Au, kJobGame);
  srv_RegisterServer(kJobGame, known, 1);
  master_ParseListLine(job, "198.51.100.60\t27960\tx\t9");
  EXPECT_EQ(known->regionId.load(), 9);
  // The default of -1 keeps a value that was not written from passing as the region.
  EXPECT_EQ(m_store->GetInt("Folders\\3\\Servers", "1a-Region", -1, 0), 9);
}

struct ItemCase {
  DWORD jobItem;
  int grouping;
  // Kept as text because it is pasted into field 5 of the line, which also lets a row exceed the
  // signed range.
  const char* modification;
  DWORD expected;
};

TEST_F(MasterLines, TreeItemOfANewServer) {
  const DWORD game = kJobGame;
  // A grouped job puts 0x5 in the top digit and the modification id below it: 77 is 0x4D, giving
  // 0x5000004D. The id 4026531841 is 0xF0000001, and masking off its top four bits leaves 1, so it
  // cannot spill into the node kind.
  const ItemCase cases[] = {
      {0x20000000u | game, 1, "77", 0x5000004Du},             // under its modification
      {0x40000000u | game, 1, "77", 0x5000004Du},
      {0x70000000u | game, 1, "77", 0x5000004Du},
      {0x20000000u | game, 1, "0", 0x60000000u | game},       // the standard servers
      {0x20000000u | game, 1, "4026531841", 0x50000001u},     // only the low 28 bits
      {0x20000000u | game, 0, "77", 0x20000000u | game},      // not grouped: the job's item
      {0x50000000u | 77, 1, "77", 0x50000000u | 77},          // a modification node is no group
      {0x60000000u | game, 1, "0", 0x60000000u | game},
  };
  // Each row needs an address not used before, since a repeated one would find the earlier record
  // and no longer test a new server.
  int n = 100;
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(n);
    job->treeItemCode = c.jobItem;
    job->groupByModification = c.grouping;
    const std::string line = Address(n++) + "\t27960\tx\t0\t" + c.modification;
    CServerRecord* record = master_ParseListLine(job, line.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->treeItemCode.load(), c.expected);
  }
}

TEST_F(MasterLines, MusicLines) {
  // The game type selects the field layout. For music, fields 3 to 9 are name, genre, source, bit
  // rate, current players, maximum players and path.
  job->gameType = GAME_MUSIC;
  job->treeItemCode = 0x20000012u;
  const char* line = "203.0.113.5\t8000\tJazz Radio\tgenre text\tsource text\t128\t17\t250\tlive/jazz.mp3";
  CServerRecord* record = master_ParseListLine(job, line);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record, SRV_TEXT_NAME), "Jazz Radio");
  EXPECT_EQ(Text(record, SRV_TEXT_WEBSITE), "live/jazz.mp3");
  EXPECT_EQ(Text(record, SRV_TEXT_ADDRESSKEY), "203.0.113.5:8000");
  EXPECT_EQ(Text(record, SRV_TEXT_COMMENTS), "genre text");
  EXPECT_EQ(Text(record, SRV_TEXT_SOURCE), "source text");
  EXPECT_EQ(record->bitRate.load(), 128);
  EXPECT_EQ(record->currentPlayers.load(), 17);
  EXPECT_EQ(record->maxPlayers.load(), 250);
  // Neither this flag nor the answer count comes from a field of the line; the parser sets both to
  // 1 itself.
  EXPECT_EQ(record->ipFlag.load(), 1);
  EXPECT_EQ(record->answerCount.load(), 1);
  EXPECT_EQ(record->discoveryGameType.load(), GAME_MUSIC);
  EXPECT_EQ(record->treeItemCode.load(), 0x20000012u);
  // The registry key includes the path, with a slash put in front when the line has none, while
  // the address key text above stops at the port. That lets one host and port carry several
  // streams.
  EXPECT_EQ(srv_FindServer(GAME_MUSIC, "203.0.113.5:8000/live/jazz.mp3"), record);

  // the next list finds the stream again; another path is another stream
  EXPECT_EQ(master_ParseListLine(job, line), record);
  CServerRecord* other =
      master_ParseListLine(job, "203.0.113.5\t8000\tJazz Two\tg\ts\t64\t1\t9\t/second.mp3");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, record);
  EXPECT_EQ(srv_GetServerCount(GAME_MUSIC), 2);
  // The job counts lines, including the repeated one, while the registry counts the two distinct
  // streams.
  EXPECT_EQ(job->GetServerCount(), 3);
}

// ---- submit lines ---------------------------------------------------------------------------

struct SubmitCase {
  // Uses the same field positions as the internet list, but the result is an address entry on the
  // job and not a server record.
  const char* line;
  const char* ip;
  int port;
  int region;
  int second;
  int flag;
  int game;
};

TEST_F(MasterLines, SubmitLinesTable) {
  // With the job's game at 0, a line that names no valid game must give 0, as the row with 200 in
  // field 9 does.
  job->gameType = 0;
  // The third row shows the overrides together: region 5 is replaced by the 8 in field 8, a flag
  // of 2 is stored as 1, and field 9 gives game 13. The last row shows that a host name is kept as
  // written, without being resolved.
  const SubmitCase cases[] = {
      {"198.51.100.7\t27960", "198.51.100.7", 27960, 0, 0, 0, 0},
      {"198.51.100.7\t27960\tx\t5\t6\tx\t1", "198.51.100.7", 27960, 5, 6, 1, 0},
      {"198.51.100.7\t27960\tx\t5\t6\tx\t2\t8\t13", "198.51.100.7", 27960, 8, 6, 1, 13},
      {"198.51.100.7\t27960\tx\t5\t6\tx\t0\t8\t200", "198.51.100.7", 27960, 8, 6, 0, 0},
      {"HOST.example\t1\tx\t5", "HOST.example", 1, 5, 0, 0, 0},
  };
  for (const SubmitCase& c : cases) {
    SCOPED_TRACE(c.line);
    CServerAddressEntry* entry = master_ParseSubmitLine(job, c.line);
    ASSERT_NE(entry, nullptr);
    // The returned pointer is the entry already appended to the job's list, so the caller must not
    // free it separately.
    EXPECT_EQ(job->listEntries.back(), entry);
    EXPECT_STREQ(entry->ipText, c.ip);
    EXPECT_EQ(entry->queryPort, c.port);
    EXPECT_EQ(entry->value1, c.region);
    EXPECT_EQ(entry->value2, c.second);
    EXPECT_EQ(entry->flag, c.flag);
    EXPECT_EQ(entry->gameType, c.game);
  }
  EXPECT_EQ(master_ParseSubmitLine(job, "no port"), nullptr);
  // The line without a port must return null and also leave the list at its earlier size.
  EXPECT_EQ(job->listEntries.size(), std::size(cases));
}

// ---- challenge text ---------------------------------------------------------------------------

std::string ThreeWide(const BYTE bytes[16]) {
  std::string text;
  // Each byte is padded with spaces to three characters, so 9 becomes two spaces and a 9. Sixteen
  // bytes give 48 characters, and values of 100 and more still do not run together ambiguously.
  for (int i = 0; i < 16; ++i) {
    char piece[8];
    std::snprintf(piece, sizeof(piece), "%3u", static_cast<unsigned>(bytes[i]));
    text += piece;
  }
  return text;
}

TEST(MasterChallenge, FormatsTable) {
  // The values cover one, two and three digits, both sides of 127, and a leading zero byte that
  // would cut the text short if it were handled as a C string.
  const BYTE bytes[16] = {0, 1, 2, 9, 10, 99, 100, 127, 128, 200, 254, 255, 0x41, 0x42, 0x7F, 0x20};
  const std::string standard = ThreeWide(bytes);
  ASSERT_EQ(standard.size(), 48u);
  ASSERT_EQ(std::string(MASTER_DEFAULT_CHALLENGE_FORMAT).size(), 48u);
  std::string hex;
  for (BYTE b : bytes) {
    char piece[4];
    std::snprintf(piece, sizeof(piece), "%02x", b);
    hex += piece;
  }
  const std::string sixteenX = [] {
    std::string f;
    for (int i = 0; i < 16; ++i) f += "%02x";
    return f;
  }();
  // Both members are std::string, since the %c row expects a zero byte inside the text and gives
  // its length explicitly.
  struct Case {
    std::string format;
    // In the flags row the bytes 0, 1, 2 and 9 become "0   ", "+1", "02" and "009". A format that
    // is refused yields the complete standard text, not the part converted before the bad piece.
    std::string expected;
  } cases[] = {
      {MASTER_DEFAULT_CHALLENGE_FORMAT, standard},
      {sixteenX, hex},
      {"%u-%u", "0-1"},                 // fewer conversions take the first bytes
      {"a%%b%X", "a%b0"},               // a literal percent sign
      {"%-4d|%+d|%#o|%.3u", "0   |+1|02|009"},
      {"%c%c", std::string("\0\x01", 2)},  // a zero byte belongs to the text
      {"%s", standard},                 // not an integer conversion
      {"%n%u", standard},
      {"%*u", standard},
      {"%123u", standard},              // widths beyond two digits
      {"%lu", standard},
      {"%", standard},
      {"%u%", standard},
      {sixteenX + "%u", standard},      // a 17th conversion
      {std::string(300, 'a'), standard},  // too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(master_ChallengeText(c.format.c_str(), bytes), c.expected);
  }
  EXPECT_EQ(master_ChallengeText(nullptr, bytes), standard);
}

// ---- filter path ------------------------------------------------------------------------------

TEST(MasterFilterPath, Table) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*fill)(CMasterFilters& f);
    const char* expected;
  };
  // Locations share one comma-separated section, while the other lists repeat their key for each
  // value. A password setting alone gives no path: it is added only alongside another filter.
  const Case cases[] = {
      {"none", [](CMasterFilters&) {}, ""},
      {"password alone", [](CMasterFilters& f) { f.passwordFilter = 1; f.passwordProtected = 1; }, ""},
      {"locations", [](CMasterFilters& f) { f.regionLocations = {3, 7}; }, "/rloc/3,7/"},
      {"one location", [](CMasterFilters& f) { f.regionLocations = {65535}; }, "/rloc/65535/"},
      {"regions", [](CMasterFilters& f) {
         f.regionIds[0] = 4;
         f.regionIds[1] = 200;
         f.regionCount = 2;
       }, "/region/4/region/200/"},
      {"region count past the table", [](CMasterFilters& f) {
         for (int i = 0; i < 16; ++i) f.regionIds[i] = static_cast<BYTE>(i + 1);
         // The count exceeds the sixteen slots filled above, so the builder must stop at 16 and
         // not read on to 40.
         f.regionCount = 40;
       }, "/region/1/region/2/region/3/region/4/region/5/region/6/region/7/region/8/region/9/region/10"
          "/region/11/region/12/region/13/region/14/region/15/region/16/"},
      {"include filter with password", [](CMasterFilters& f) {
         f.includeFilters = {5};
         f.passwordFilter = 1;
         f.passwordProtected = 0;
       }, "/ssf/5/password_protected/0/"},
      {"every list in order", [](CMasterFilters& f) {
         // The lists are filled in a different order from the expected path, so the order has to
         // come from the builder. It puts excluded filters before included ones, and the password
         // value 7 is written as 1.
         f.includeFilters = {5, 6};
         f.excludeFilters = {9};
         f.includeModifications = {"osp"};
         f.excludeModifications = {"cpma", "defrag"};
         f.addresses = {"192.0.2.1"};
         f.regionLocations = {2};
         f.regionIds[0] = 1;
         f.regionCount = 1;
         f.passwordFilter = 1;
         f.passwordProtected = 7;
       }, "/rloc/2/region/1/ip/192.0.2.1/modification/osp/-modification/cpma/-modification/defrag/-ssf/9"
          "/ssf/5/ssf/6/password_protected/1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new job for each row keeps the filters of one row out of the next.
    CRefreshJob job;
    c.fill(job.filters);
    EXPECT_EQ(master_BuildFilterPath(&job), c.expected);
  }
  EXPECT_EQ(master_BuildFilterPath(nullptr), "");
}

}  // namespace

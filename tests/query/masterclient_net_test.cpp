// The master client against fake masters on loopback addresses: the
// handshake bytes, the filter path, the list as it arrives in pieces, every
// way a master can break the exchange, the rotation over the masters, the
// stop, submit mode, and an internet refresh from the list to answered
// records.  The client finds the fakes through its settings (hosts, port).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/md5.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "query/jobevents.h"
#include "query/masterclient.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"
#include "tests/support/fakemaster.h"
#include "tests/support/fakeserver.h"
#include "tests/support/tempdir.h"

namespace {

using namespace fakemaster;

// Returns the digest as 16 raw bytes, not as hex digits, so it can be compared directly with a
// slice of the client's answer. The length is passed to the string because a digest may contain
// zero bytes.
std::string Md5(const std::string& text) {
  MD5Context context;
  md5_Init(&context);
  md5_Update(&context, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  uint8_t digest[16];
  md5_Final(&context, digest);
  return std::string(reinterpret_cast<char*>(digest), 16);
}

// Builds the text the client is expected to hash: the challenge bytes, each run through the
// format, with nothing between them. A byte of 7 gives two blanks and a 7 with %3u, and 07 with
// %02x.
std::string Formatted(const char* pieceFormat) {
  std::string text;
  for (BYTE b : kChallenge) {
    char piece[8];
    std::snprintf(piece, sizeof(piece), pieceFormat, static_cast<unsigned>(b));
    text += piece;
  }
  return text;
}

// ---- events --------------------------------------------------------------------------------

struct Event {
  // Holds plain copies of an event's code and value, so whole sequences can be compared after the
  // queue's own objects are deleted.
  int code;
  int value;
  bool operator==(const Event& other) const { return code == other.code && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Event& e) { return out << "{" << e.code << "," << e.value << "}"; }

// Empties the queue and deletes each event, which belongs to whoever pops it. A second call in the
// same test therefore returns just what came after the first.
std::vector<Event> PopAll() {
  std::vector<Event> events;
  while (CJobEvent* event = query_PopEvent()) {
    events.push_back({event->code, event->value});
    delete event;
  }
  return events;
}

std::vector<int> Codes(const std::vector<Event>& events) {
  std::vector<int> codes;
  for (const Event& e : events) codes.push_back(e.code);
  return codes;
}

int CountOf(const std::vector<Event>& events, int code) {
  int n = 0;
  for (const Event& e : events) n += e.code == code ? 1 : 0;
  return n;
}

// Keeps the order of the job's list, so comparing the result also checks the order in which
// servers were taken.
std::vector<std::string> Keys(const CRefreshJob* job) {
  std::vector<std::string> keys;
  for (CServerRecord* record : job->GetServers()) {
    std::string key;
    srv_GetAddressKey(record, &key);
    keys.push_back(key);
  }
  return keys;
}

// ---- fixture -------------------------------------------------------------------------------

class MasterClientNet : public ::testing::Test {
 protected:
  // The temporary directory and both environment variables come first, so that the settings and
  // the list files made later land inside it. The old TMPDIR is remembered for TearDown.
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    setenv("SV_REGISTRY_DIR", m_dir->File("registry").c_str(), 1);
    if (const char* old = std::getenv("TMPDIR")) m_oldTmp = old;
    setenv("TMPDIR", m_dir->Path().c_str(), 1);
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir->File("Settings.xml").c_str());
    m_store->StartLoad(0);
    // The global is a plain pointer to the store that the fixture owns, so TearDown clears it
    // before the store is destroyed.
    g_pSettingsFramework = m_store.get();
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    // Removes events that may remain from an earlier test, since the tests compare complete event
    // sequences.
    query_ClearEvents();
    g_shutdown = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    master_InstallClient();
  }
  void TearDown() override {
    // Threads are joined before anything else because they may still use the jobs, settings and
    // registries released below.
    query_JoinAll();
    master_SetDownloadFunction(nullptr);
    master_SetSubmitResultFunction(nullptr);
    query_ClearEvents();
    // The jobs go before the registries because their lists point at server records.
    for (CRefreshJob* job : m_jobs) refresh_FreeJob(job);
    g_changedServers.reset();
    srv_FreeRegistries();
    g_pSettingsFramework = nullptr;
    m_store.reset();
    m_dir.reset();
    unsetenv("SV_REGISTRY_DIR");
    // An empty string here stands for a TMPDIR that was not set before, in which case the variable
    // is removed rather than set to an empty path.
    if (m_oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_oldTmp.c_str(), 1);
  }

  // Writes the master list the way the client reads it. The host keys count from 1 while Current
  // counts from 0, so Current 0 means the host stored under master1. One port serves all hosts.
  void UseMasters(const std::vector<std::string>& hosts, uint16_t port, int current = 0) {
    m_store->SetDword(MASTER_SETTINGS_GROUP, "Count", static_cast<DWORD>(hosts.size()));
    for (size_t i = 0; i < hosts.size(); ++i)
      m_store->SetString(MASTER_SETTINGS_GROUP, ("master" + std::to_string(i + 1)).c_str(), hosts[i].c_str());
    m_store->SetDword(MASTER_SETTINGS_GROUP, "Port", port);
    m_store->SetInt(MASTER_SETTINGS_GROUP, "Current", current);
  }
  // The default of -99 makes a missing value stand out from the indexes the tests store and
  // expect.
  int Current() { return m_store->GetInt(MASTER_SETTINGS_GROUP, "Current", -99, 0); }

  // Makes a job that TearDown will free. A test that frees such a job itself must also take it out
  // of m_jobs, and a job whose thread frees it must not be made here.
  CRefreshJob* Job(int game = GAME_QUAKE3) {
    CRefreshJob* job = refresh_CreateJob();
    m_jobs.push_back(job);
    job->gameType = game;
    job->treeItemCode = 0x20000000u | static_cast<DWORD>(game);
    job->owner = this;
    job->state = JOBSTATE_BUILDING;
    return job;
  }

  // Lists the entries directly inside the test's directory that begin with the prefix. TMPDIR
  // points there, so this shows which list files exist; a directory that cannot be opened gives an
  // empty result.
  std::vector<std::string> TempFiles(const char* prefix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(m_dir->Path().c_str())) {
      while (dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) names.push_back(entry->d_name);
      closedir(dir);
    }
    return names;
  }

  std::unique_ptr<TempDir> m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
  std::string m_oldTmp;
  std::vector<CRefreshJob*> m_jobs;
};

// ---- the exchange ----------------------------------------------------------------------------

TEST_F(MasterClientNet, HandshakeFilterPathAndAListInPieces) {
  // Port 0 lets the system pick a free port, which is then read back from the fake and written
  // into the settings.
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 3;
  // CR LF lines; the second server's line is split across two reads
  script.pieces = {"198.51.100.1\t27960\tx\t1\t0\r\n198.51.100.2\t27961\tx\t2\t0\r\n198.51.10",
                   "0.3\t27962\tx\t3\t0\r\n"};
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());

  CRefreshJob* job = Job();
  job->filters.regionLocations = {3, 7};
  job->filters.includeFilters = {5};
  Callbacks callbacks;
  job->serverCallback = Remember;
  job->callbackContext = &callbacks;
  master_DownloadList(job);

  const std::vector<Seen> seen = master.Connections();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hello, kHello);
  // The answer is 4 header bytes, the 16 bytes of the MD5 digest, and then a zero, the filter
  // flag, the game and another zero, which makes 24.
  ASSERT_EQ(seen[0].answer.size(), 24u);
  EXPECT_EQ(seen[0].answer.substr(0, 4), kAnswerHeader);
  EXPECT_EQ(seen[0].answer.substr(4, 16), Md5(Formatted("%3u")));
  EXPECT_EQ(seen[0].answer[20], '\0');
  // The flag is 0x80 here because a path message follows; the next test, which sends no path,
  // expects 0 in this place.
  EXPECT_EQ(static_cast<BYTE>(seen[0].answer[21]), 0x80);
  EXPECT_EQ(static_cast<BYTE>(seen[0].answer[22]), GAME_QUAKE3);
  EXPECT_EQ(seen[0].answer[23], '\0');
  const std::string path = "/rloc/3,7/ssf/5/";
  // The length in front of the path counts its closing zero as well: the path has 16 characters,
  // so the little-endian prefix says 17.
  EXPECT_EQ(seen[0].pathMessage, Le32(static_cast<uint32_t>(path.size() + 1)) + path + std::string(1, '\0'));

  // The third address arrives as "198.51.10" and "0.3" in separate reads, so the client has to
  // keep an unfinished line and join it with the next piece.
  EXPECT_EQ(Keys(job), (std::vector<std::string>{"198.51.100.1:27960", "198.51.100.2:27961", "198.51.100.3:27962"}));
  EXPECT_EQ(callbacks.seen, job->GetServers());
  // The region comes from the fourth column of the server's line.
  EXPECT_EQ(job->GetServerAt(2)->regionId.load(), 3);
  // 5027 carries the announced count. 5028 carries the running number of servers, once for each
  // line and once more at the end of the list, so its last value appears twice. The 0 in 5029 says
  // the list was not cut.
  const std::vector<Event> expected = {{5024, 0}, {5025, 0}, {5026, 0}, {5027, 3}, {5028, 1},
                                       {5028, 2}, {5028, 3}, {5028, 3}, {5029, 0}};
  EXPECT_EQ(PopAll(), expected);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_NONE);
  EXPECT_EQ(job->state.load(), JOBSTATE_LIST_RETRIEVED);
  EXPECT_EQ(job->total.load(), 3);
  EXPECT_EQ(job->taskbarTotal.load(), 9);  // the job pings: list, query and ping
  EXPECT_EQ(job->finished.load(), 3);
  // With a single master the step to the next one wraps back to 0.
  EXPECT_EQ(Current(), 0);
}

TEST_F(MasterClientNet, TheChallengeFormatIsASettingAndNoFilterSendsNoPath) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.pieces = {"198.51.100.1\t27960\n"};
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());
  std::string hexFormat;
  // The setting holds one conversion for each of the sixteen challenge bytes in a single format,
  // while Formatted applies one conversion byte by byte. Both have to yield the same text for the
  // digests to match.
  for (int i = 0; i < 16; ++i) hexFormat += "%02x";
  m_store->SetString(MASTER_SETTINGS_GROUP, "ChallengeFormat", hexFormat.c_str());

  CRefreshJob* job = Job(GAME_MUSIC);
  job->filters.passwordFilter = 1;  // alone it asks for no path
  job->pingFlag = 0;
  master_DownloadList(job);
  const std::vector<Seen> seen = master.Connections();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].answer.substr(4, 16), Md5(Formatted("%02x")));
  EXPECT_EQ(seen[0].answer[21], '\0');
  EXPECT_EQ(static_cast<BYTE>(seen[0].answer[22]), GAME_MUSIC);
  EXPECT_TRUE(seen[0].pathMessage.empty());
  // A server is taken although the announced count is 0, so the count does not limit what is read
  // from the list.
  EXPECT_EQ(job->GetServerCount(), 1);
  EXPECT_EQ(job->taskbarTotal.load(), 0);  // count 0 announced, no ping: 0 x 2
  EXPECT_EQ(job->stopped.load(), JOBSTOP_NONE);
}

TEST_F(MasterClientNet, LinesLongerThanTheBufferAreDropped) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  // Pads a server line with filler to exactly the given length, not counting the line end. The
  // length has to be at least that of the address and port with their tabs.
  const auto lineOf = [](const std::string& address, size_t length) {
    std::string line = address + "\t27960\t";
    line += std::string(length - line.size(), 'p');
    return line;
  };
  const std::string fits = lineOf("198.51.100.1", MASTER_LINE_BUFFER - 2) + "\r\n";  // with CR: 4095 bytes
  // One character longer than the line above, which together with its CR makes 4096 bytes: the
  // shortest line that must be dropped.
  const std::string tooLong = lineOf("198.51.100.2", MASTER_LINE_BUFFER - 1) + "\r\n";
  const std::string huge = lineOf("198.51.100.3", 20000) + "\n";
  Script script;
  script.count = 4;
  // the long lines come in several reads
  script.pieces = {fits.substr(0, 1000), fits.substr(1000), tooLong, huge.substr(0, 9000), huge.substr(9000),
                   "198.51.100.4\t27960\r\n"};
  script.pauseMs = 10;
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());

  CRefreshJob* job = Job();
  master_DownloadList(job);
  // The fourth server has to be found although it follows an oversized line that arrived in two
  // reads, so dropping must go on up to the line end and then let normal reading resume.
  EXPECT_EQ(Keys(job), (std::vector<std::string>{"198.51.100.1:27960", "198.51.100.4:27960"}));
  // The progress counts accepted servers, so it ends at 2 even though four were announced.
  EXPECT_EQ(job->finished.load(), 2);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_NONE);
  const std::vector<Event> events = PopAll();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], (Event{5028, 2}));
  EXPECT_EQ(events.back(), (Event{5029, 0}));
}

// A master reply longer than the list limit: the servers up to the limit are
// taken, the rest is dropped unread, and the completion event says where the
// list was cut.
TEST_F(MasterClientNet, AReplyOverTheListLimitIsCutThere) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 7;
  std::string lines;
  for (int i = 1; i <= 7; ++i) lines += "198.51.100." + std::to_string(i) + "\t27960\n";
  script.pieces = {lines};
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());
  // The limit of 5 is below the 7 servers sent, and it is also the value expected in the closing
  // 5029 event.
  m_store->SetDword(MASTER_SETTINGS_GROUP, "ListLimit", 5);
  EXPECT_EQ(master_ReadListLimit(), 5);

  CRefreshJob* job = Job();
  master_DownloadList(job);
  EXPECT_EQ(job->GetServerCount(), 5);
  EXPECT_EQ(Keys(job).back(), "198.51.100.5:27960");
  EXPECT_EQ(job->finished.load(), 5);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_NONE);
  const std::vector<Event> events = PopAll();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{5029, 5}));

  // exactly the limit is no cut
  m_store->SetDword(MASTER_SETTINGS_GROUP, "ListLimit", 7);
  CRefreshJob* whole = Job();
  master_DownloadList(whole);
  EXPECT_EQ(whole->GetServerCount(), 7);
  EXPECT_EQ(PopAll().back(), (Event{5029, 0}));
  // A stored 0 does not mean unlimited; the default limit is used in its place.
  m_store->SetDword(MASTER_SETTINGS_GROUP, "ListLimit", 0);
  EXPECT_EQ(master_ReadListLimit(), MASTER_DEFAULT_LIST_LIMIT);
}

struct BrokenCase {
  const char* name;
  // Changes one thing in a script that is otherwise good, so the failure can be traced to that
  // change. The lambdas in the table capture nothing, which is why they fit a plain function
  // pointer.
  void (*breakIt)(Script& script);
  int stopped;
  std::vector<int> perAttempt;  // the events of one attempt
};

TEST_F(MasterClientNet, AMasterThatBreaksTheExchange) {
  // The codes show how far an attempt got. A bad challenge ends after 5025, a wrong list header
  // after 5026, both with 5225. A missing count has no 5225 and is told apart by its own stop
  // reason.
  const BrokenCase cases[] = {
      {"wrong challenge header", [](Script& s) { s.wrongChallengeHeader = true; }, JOBSTOP_EXCHANGE_BROKEN,
       {5024, 5025, 5225}},
      {"closed after the hello", [](Script& s) { s.closeAfterHello = true; }, JOBSTOP_EXCHANGE_BROKEN,
       {5024, 5025, 5225}},
      {"wrong list header", [](Script& s) { s.wrongListHeader = true; }, JOBSTOP_EXCHANGE_BROKEN,
       {5024, 5025, 5026, 5225}},
      {"count missing", [](Script& s) { s.omitCount = true; }, JOBSTOP_COUNT_MISSING, {5024, 5025, 5026}},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMaster master("127.0.0.1", 0);
    ASSERT_TRUE(master.Listening());
    Script script;
    script.count = 1;
    script.pieces = {"198.51.100.1\t27960\n"};
    c.breakIt(script);
    master.SetScript(script);
    UseMasters({"127.0.0.1"}, master.Port());
    CRefreshJob* job = Job();
    const Clock::time_point start = Clock::now();
    master_DownloadList(job);
    // The bound covers all three attempts together, so a broken exchange has to be noticed at once
    // and not by waiting for silence to time out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    // every attempt goes to the next master: here the same one, three times
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), c.perAttempt.begin(), c.perAttempt.end());
    EXPECT_EQ(Codes(PopAll()), expected);
    EXPECT_EQ(master.WaitForConnections(3).size(), 3u);
    EXPECT_EQ(job->stopped.load(), c.stopped);
    // The state is the same as after a good download; the failure shows in the stop reason and the
    // empty list.
    EXPECT_EQ(job->state.load(), JOBSTATE_LIST_RETRIEVED);
    EXPECT_EQ(job->GetServerCount(), 0);
  }
}

TEST_F(MasterClientNet, EveryMasterRefusingEndsTheJobOnceFromItsThread) {
  // Current starts at 2, so the attempts go to masters 0, 1 and 2. The 5024 events carry the index
  // before the step, hence 2, 0, 1, and three steps bring the stored value back to 2.
  UseMasters({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, RefusedPort(), 2);
  CRefreshJob* job = Job();
  master_JobThread(job);
  // 5224 only reports; the controller's completion is the one ending
  const std::vector<Event> expected = {{5024, 2}, {5024, 0}, {5024, 1}, {5224, 0}, {5126, 0}};
  EXPECT_EQ(PopAll(), expected);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_CONNECT_FAILED);
  EXPECT_EQ(job->state.load(), JOBSTATE_DONE);
  EXPECT_EQ(Current(), 2);
}

TEST_F(MasterClientNet, CurrentRotatesOverTheMasters) {
  auto trio = MakeTrio();
  ASSERT_EQ(trio.size(), 3u);
  Script good;
  good.pieces = {"198.51.100.1\t27960\n"};
  for (auto& master : trio) master->SetScript(good);

  // Each attempt moves on before it connects. From a stored 2 the first event reports 2, the
  // master used is (2 + 1) mod 3 = 0, and 0 is stored. A value outside the list, such as 3 or -4,
  // is treated as 0, so master 1 is used.
  struct Case {
    int current;      // stored before the job
    int firstValue;   // of the first 5024
    size_t used;      // the master that served
    int storedAfter;
  } cases[] = {
      {0, 0, 1, 1},    // the first attempt uses the master after the one used last
      {1, 1, 2, 2},
      {2, 2, 0, 0},    // wraps
      {3, 0, 1, 1},    // past the end counts as 0
      {-4, 0, 1, 1},
  };
  // The fakes keep all their connections over the cases, so the totals seen so far are remembered
  // and the difference tells which master this case used.
  size_t before[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    UseMasters({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, trio[0]->Port(), c.current);
    CRefreshJob* job = Job();
    master_DownloadList(job);
    const std::vector<Event> events = PopAll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (Event{5024, c.firstValue}));
    EXPECT_EQ(CountOf(events, 5024), 1);
    for (size_t m = 0; m < 3; ++m) {
      const size_t now = trio[m]->Connections().size();
      EXPECT_EQ(now - before[m], m == c.used ? 1u : 0u) << "master " << m;
      before[m] = now;
    }
    EXPECT_EQ(Current(), c.storedAfter);
    EXPECT_EQ(job->GetServerCount(), 1);
  }

  // a "Current" kept as a dword (taken over from an older version) moves on too
  UseMasters({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, trio[0]->Port(), 0);
  // UseMasters has just stored the value as an int, so it is deleted before being written again
  // with the other type.
  m_store->Delete(MASTER_SETTINGS_GROUP, "Current");
  m_store->SetDword(MASTER_SETTINGS_GROUP, "Current", 1);
  master_DownloadList(Job());
  EXPECT_EQ(PopAll().front(), (Event{5024, 1}));
  EXPECT_EQ(Current(), 2);
  master_DownloadList(Job());
  EXPECT_EQ(PopAll().front(), (Event{5024, 2}));
  EXPECT_EQ(Current(), 0);

  // a master that fails hands over to the next one
  Script broken;
  broken.wrongChallengeHeader = true;
  trio[1]->SetScript(broken);
  // Starting from 0 the first attempt goes to master 1, which is now the broken one and gives
  // 5225. The second goes to master 2 and succeeds, so 2 is what stays stored.
  UseMasters({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, trio[0]->Port(), 0);
  CRefreshJob* job = Job();
  master_DownloadList(job);
  const std::vector<int> expected = {5024, 5025, 5225, 5024, 5025, 5026, 5027, 5028, 5028, 5029};
  EXPECT_EQ(Codes(PopAll()), expected);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_NONE);
  EXPECT_EQ(job->GetServerCount(), 1);
}

TEST_F(MasterClientNet, StopDuringTheList) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 100;
  script.pieces = {"198.51.100.1\t27960\n198.51.100.2\t27960\n"};
  script.holdOpen = true;  // the rest of the list never comes
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());
  CRefreshJob* job = Job();

  CRecordingTarget window;  // one message per event
  query_SetEventWindow(window.Handle());
  // master_JobThread runs on the test's own thread and does not return before the job ends, so the
  // stop has to be requested from a second thread. It waits for six messages, by which time both
  // servers have been reported.
  std::thread stopper([job, &window] {
    // 5024, 5025, 5026, 5027, then the progress of the second line
    window.WaitForCount(6, 5000);
    job->stopRequested = 1;
  });
  const Clock::time_point start = Clock::now();
  master_JobThread(job);
  stopper.join();
  // The window is detached while it still exists, so that no later event is sent to a target that
  // is gone. The queue keeps its events, and PopAll reads them afterwards.
  query_SetEventWindow(0);
  EXPECT_GE(job->finished.load(), 2);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));  // not the 5 s of silence
  const std::vector<Event> events = PopAll();
  EXPECT_EQ(CountOf(events, 5030), 1);
  EXPECT_EQ(CountOf(events, 5029), 0);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{5226, 0}));
  // A job has exactly one ending event, either the stopped one or the completed one, but not both.
  EXPECT_EQ(CountOf(events, 5226) + CountOf(events, 5126), 1);
  EXPECT_EQ(job->stopped.load(), JOBSTOP_STOPPED);
  EXPECT_EQ(job->state.load(), JOBSTATE_DONE);
  EXPECT_EQ(job->GetServerCount(), 2);  // what was read stays
}

TEST_F(MasterClientNet, EachJobGetsAListFileOfItsOwn) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.pieces = {"198.51.100.1\t27960\n"};
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());
  // two jobs handed one and the same name
  const std::string shared = m_dir->File("updlist.txt");
  m_dir->Write("updlist.txt", "");
  CRefreshJob* first = Job();
  CRefreshJob* second = Job();
  first->listFile = shared;
  second->listFile = shared;
  master_DownloadList(first);
  master_DownloadList(second);
  EXPECT_NE(first->listFile, shared);
  EXPECT_NE(second->listFile, shared);
  EXPECT_NE(first->listFile, second->listFile);
  for (CRefreshJob* job : {first, second}) {
    EXPECT_EQ(job->listFile.rfind(m_dir->Path() + "/SVL", 0), 0u) << job->listFile;
    EXPECT_EQ(access(job->listFile.c_str(), F_OK), 0);
  }
  EXPECT_EQ(TempFiles("SVL").size(), 2u);
  refresh_FreeJob(first);
  // The job has just been freed, so it is removed from the list to keep TearDown from freeing it
  // again. It stands at the front because it was created first.
  m_jobs.erase(m_jobs.begin());
  EXPECT_EQ(access(second->listFile.c_str(), F_OK), 0);  // freeing one job leaves the other's file
}

// ---- submit mode ---------------------------------------------------------------------------------

TEST_F(MasterClientNet, SubmitModeAppliesTheRegions) {
  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 3;
  // the first reply line of .21 has no region; the next one's counts
  script.pieces = {"198.51.100.21\t27960\tx\t0\t0\n198.51.100.21\t27960\tx\t0\t0\tx\t0\t5\r\n",
                   "198.51.100.22\t27961\tx\t6\n"};
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());

  // This record belongs to folder 2, from the low part of its tree code, and is entry 4 there. Its
  // region therefore also has to be saved in the settings, under Folders\2\Servers as 4-Region.
  CServerRecord* inFolder = srv_Create(nullptr, nullptr, "198.51.100.21:27960", nullptr, nullptr, nullptr,
                                       0xE0000002u, 4, GAME_QUAKE3);
  CServerRecord* plain = srv_Create(nullptr, nullptr, "198.51.100.22:27961", nullptr, nullptr, nullptr,
                                    0x20000000u | GAME_QUAKE3, SRV_NO_FOLDER, GAME_QUAKE3);
  CServerRecord* unknown = srv_Create(nullptr, nullptr, "198.51.100.23:27962", nullptr, nullptr, nullptr,
                                      0x20000000u | GAME_QUAKE3, SRV_NO_FOLDER, GAME_QUAKE3);
  srv_RegisterServer(GAME_QUAKE3, inFolder, 1);
  srv_RegisterServer(GAME_QUAKE3, plain, 1);
  srv_RegisterServer(GAME_QUAKE3, unknown, 1);
  // A region set beforehand makes it visible that a server missing from the reply is reset to 0
  // and not left as it was.
  unknown->regionId = 9;
  const std::vector<CServerRecord*> servers = {inFolder, plain, unknown};

  Callbacks callbacks;
  // Made directly and not through Job(), because the submit thread frees it and an entry in m_jobs
  // would free it a second time.
  CRefreshJob* job = refresh_CreateJob();
  job->owner = this;  // the submit job is made quiet
  job->gameType = GAME_QUAKE3;
  job->serverCallback = Remember;
  job->callbackContext = &callbacks;
  ASSERT_EQ(master_SubmitServers(job, &servers), 1);
  // The results are checked after the join, when the thread has finished writing them. The job
  // pointer must not be used from here on.
  query_JoinAll();  // the submit thread frees the job

  const std::vector<Seen> seen = master.Connections();
  ASSERT_EQ(seen.size(), 1u);
  // The game byte is 0 although the job has a game type, because a submission names its servers by
  // address in the path.
  EXPECT_EQ(seen[0].answer[22], '\0');  // game 0
  const std::string path = "/ip/198.51.100.21/ip/198.51.100.22/ip/198.51.100.23/";
  EXPECT_EQ(seen[0].pathMessage.substr(4), path + std::string(1, '\0'));
  EXPECT_EQ(inFolder->regionId.load(), 5);
  EXPECT_EQ(plain->regionId.load(), 6);
  EXPECT_EQ(unknown->regionId.load(), 0);  // the master did not name it
  EXPECT_EQ(m_store->GetInt("Folders\\2\\Servers", "4-Region", -1, 0), 5);
  // The callback is expected for all submitted servers in the order given, including the one the
  // master did not name.
  EXPECT_EQ(callbacks.seen, servers);
  EXPECT_TRUE(PopAll().empty());
  EXPECT_TRUE(TempFiles("SVL").empty());  // the list file went with the job
  EXPECT_EQ(srv_GetServerCount(GAME_QUAKE3), 3);  // reply lines make no records
}

TEST_F(MasterClientNet, SubmitIgnoresMissingArguments) {
  const std::vector<CServerRecord*> none;
  EXPECT_EQ(master_SubmitServers(nullptr, &none), 0);
  CRefreshJob* job = Job();
  // A refused job is not taken over: it stays in m_jobs and TearDown frees it.
  EXPECT_EQ(master_SubmitServers(job, nullptr), 0);
  EXPECT_EQ(query_GetRunningThreadCount(), 0);
}

// ---- end to end ------------------------------------------------------------------------------------

TEST_F(MasterClientNet, AnInternetRefreshFillsAndQueriesTheListedServers) {
  // The query limits are global and SetUp does not touch them, so the test sets the ones it
  // depends on. One attempt per server keeps the expected answer count at 1.
  g_queryLimits.bytesPerSecond = 0;
  g_queryLimits.serverQueryTimeout = 1000;
  g_queryLimits.serverQueryAttempts = 1;
  g_queryLimits.concurrentQueries = 16;
  g_queryLimits.limitServerQueries = FALSE;
  const std::string oob = "\xff\xff\xff\xff";
  fakeserver::FakeServers fleet(3);
  fakeserver::Rule rule;
  rule.prefix = oob + "getstatus";
  // The reply carries the index of the fake that sent it, so the name in a record proves that the
  // answer was matched to the right port.
  rule.script = [oob](int server, const std::string&, int) {
    return fakeserver::Reply({oob + "statusResponse\n\\sv_hostname\\Listed " + std::to_string(server) +
                              "\\mapname\\q3dm17\\sv_maxclients\\8\n"});
  };
  fleet.AddRule(-1, rule);

  FakeMaster master("127.0.0.1", 0);
  ASSERT_TRUE(master.Listening());
  Script script;
  script.count = 3;
  // The three servers share one address and differ by port alone, so they stay apart only if the
  // port is part of the key.
  for (int i = 0; i < 3; ++i) script.pieces.push_back("127.0.0.1\t" + std::to_string(fleet.Port(i)) + "\tx\t2\t0\r\n");
  master.SetScript(script);
  UseMasters({"127.0.0.1"}, master.Port());

  CRefreshJob* job = Job();
  job->pingFlag = 0;
  master_JobThread(job);
  const std::vector<Event> events = PopAll();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{5126, 0}));
  EXPECT_EQ(CountOf(events, 5029), 1);
  EXPECT_EQ(CountOf(events, 5033), 1);
  EXPECT_EQ(CountOf(events, 5037), 1);
  ASSERT_EQ(job->GetServerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Looks the server up in the registry rather than in the job's list, which shows that the
    // download also registered it under its address.
    CServerRecord* record = srv_FindServer(GAME_QUAKE3, fleet.AddressKey(i));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->answerCount.load(), 1);
    std::string name;
    srv_GetName(record, &name);
    EXPECT_EQ(name, "Listed " + std::to_string(i));
    // The region came with the master's list and has to survive the server's own answer, which
    // does not mention it.
    EXPECT_EQ(record->regionId.load(), 2);
  }
  g_queryLimits.bytesPerSecond = 7000;
  g_queryLimits.serverQueryTimeout = 768;
  g_queryLimits.concurrentQueries = 4;
}

}  // namespace

// The query worker against fake servers on 127.0.0.1: the exchange of each
// row of the step table, resends, the time cap, datagrams from strangers and
// the response time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "platform/waitgate.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/queryphase.h"
#include "query/queryworker.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/worker_fixture.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserver.h"

using fakeserver::Answer;
using fakeserver::FakeServers;
using fakeserver::Reply;
using fakeserver::Rule;
using fakeserver::When;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kOob = "\xff\xff\xff\xff";

std::string Quake3Status(const std::string& name) {
  return kOob + "statusResponse\n\\sv_hostname\\" + name +
         "\\mapname\\q3dm17\\sv_maxclients\\16\\g_needpass\\1\n5 40 \"Alpha\"\n";
}

// A test parser for the families whose parser is built later: the reply's
// text after the out-of-band header names what it brings ("info", "rules",
// "players", "all"), and the record's flags follow it.
struct SeenReply {
  int gameType;
  std::string data;
};
std::mutex g_seenLock;
std::vector<SeenReply> g_seen;

int FlagParser(CServerReply* reply, DWORD gameType) {
  const std::string data(reinterpret_cast<const char*>(reply->data), static_cast<size_t>(reply->length));
  {
    std::lock_guard<std::mutex> guard(g_seenLock);
    g_seen.push_back({static_cast<int>(gameType), data});
  }
  CServerRecord* record = reply->server;
  if (record != nullptr) {
    ++record->answerCount;
    if (data.find("info") != std::string::npos || data.find("all") != std::string::npos) record->infoReceived = 1;
    if (data.find("rules") != std::string::npos || data.find("all") != std::string::npos) record->rulesReceived = 1;
    if (data.find("players-last") != std::string::npos || data.find("all") != std::string::npos)
      record->playersReceived = 1;
  }
  return query_DropReply(reply) + 1;
}

std::vector<SeenReply> Seen() {
  std::lock_guard<std::mutex> guard(g_seenLock);
  return g_seen;
}

class QueryWorkerNetTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    g_queryLimits.serverQueryTimeout = 150;
    g_queryTimeLimits.workerMs = 5000;
    std::lock_guard<std::mutex> guard(g_seenLock);
    g_seen.clear();
  }
  void TearDown() override {
    query_SetDispatchHook(nullptr);
    g_queryLimits.serverQueryAttempts = 1;
    g_queryTimeLimits.workerMs = 5000;
    WorkerTest::TearDown();
  }

  CServerRecord* Record(const FakeServers& fleet, int index, int gameType) {
    return srv_Create(nullptr, nullptr, fleet.AddressKey(index).c_str(), nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                      SRV_NO_FOLDER, gameType);
  }

  // Waits (at most 10 s) for the worker to set done: it wakes the context's
  // gate when it does.  Set the gate before the worker starts.
  static bool WaitForDone(CServerQuery* query) {
    const uint32_t end = timeGetTime() + 10000;
    while (!query->done.load())
      if (query->doneGate->WaitUntil(end) == GATE_DEADLINE) return query->done.load() == 1;
    return true;
  }
  static std::unique_ptr<CServerQuery> NewQuery(CServerRecord* record) {
    std::unique_ptr<CServerQuery> query(query_NewContext(record));
    query->doneGate = std::make_shared<CWaitGate>();
    return query;
  }

  // Runs one worker to its end and returns its context (bounded wait).
  std::unique_ptr<CServerQuery> Query(CServerRecord* record, int modeOverride = 0) {
    std::unique_ptr<CServerQuery> query = NewQuery(record);
    query->modeOverride = modeOverride;
    started = Clock::now();
    EXPECT_EQ(query_StartWorker(query.get()), 1);
    EXPECT_TRUE(WaitForDone(query.get()));
    elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    return query;
  }

  Clock::time_point started;
  long long elapsedMs = 0;
};

// ---- the step table ----------------------------------------------------------------

TEST_F(QueryWorkerNetTest, Quake3StatusIsOneExchangeParsedIntoTheRecord) {
  FakeServers fleet(1);
  fleet.AddRule(-1, When(kOob + "getstatus", Reply({Quake3Status("Fake Arena")})));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  auto query = Query(record);

  EXPECT_EQ(fleet.RequestCount(0), 1);
  EXPECT_EQ(fleet.Requests(0)[0].rfind(kOob + "getstatus", 0), 0u);
  std::string name, map;
  srv_GetName(record, &name);
  srv_GetMap(record, &map);
  EXPECT_EQ(name, "Fake Arena");
  EXPECT_EQ(map, "q3dm17");
  EXPECT_EQ(record->maxPlayers.load(), 16);
  EXPECT_EQ(record->answerCount.load(), 1);
  EXPECT_EQ(query->finished.load(), QUERY_FINISHED);
  EXPECT_EQ(g_changedServers->GetCount(), 1);  // queued for the server list
}

TEST_F(QueryWorkerNetTest, HalfLifeChallengeRoundTripCarriesTheChallenge) {
  query_SetDispatchHook(FlagParser);
  FakeServers fleet(1);
  fleet.AddRule(-1, When(kOob + "TSource Engine Query", Reply({kOob + "I-info"})));
  // the challenge 0x11223344, least significant byte first
  fleet.AddRule(-1, When(kOob + "W", Reply({kOob + "A\x44\x33\x22\x11"})));
  fleet.AddRule(-1, When(kOob + "V", Reply({kOob + "E-rules"})));
  fleet.AddRule(-1, When(kOob + "U", Reply({kOob + "D-players-last"})));
  CServerRecord* record = Record(fleet, 0, GAME_HALFLIFE);
  Query(record);

  const std::vector<std::string> requests = fleet.Requests(0);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], kOob + "TSource Engine Query" + std::string(1, '\0'));
  EXPECT_EQ(requests[1], kOob + "W");
  EXPECT_EQ(requests[2], kOob + "V\x44\x33\x22\x11");
  EXPECT_EQ(requests[3], kOob + "U\x44\x33\x22\x11");
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(record->playersReceived.load(), 1);
  EXPECT_EQ(record->alternativeQuery.load(), 1);  // set by the answered challenge request
  EXPECT_EQ(Seen().size(), 3u);                   // the challenge itself is not dispatched
}

TEST_F(QueryWorkerNetTest, QuakePlayersAreAskedForOneIndexAfterAnother) {
  query_SetDispatchHook(FlagParser);
  const std::string info("\x80\x00\x00\x0c\x02", 5);
  const std::string rules("\x80\x00\x00\x06\x04", 5);
  const std::string players("\x80\x00\x00\x06\x03", 5);
  FakeServers fleet(1);
  fleet.AddRule(-1, When(info, Reply({"info"})));
  fleet.AddRule(-1, When(rules, Reply({"rules"})));
  // the third player is the last one
  fleet.AddRule(-1, When(players + std::string(1, '\x02'), Reply({"players-last"})));
  fleet.AddRule(-1, When(players, Reply({"players"})));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE);
  Query(record);

  const std::vector<std::string> requests = fleet.Requests(0);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].substr(0, 5), info);
  EXPECT_EQ(requests[1], rules + std::string(1, '\0'));  // an empty challenge text is one zero byte
  for (int index = 0; index < 3; ++index) EXPECT_EQ(requests[2 + index], players + std::string(1, char(index)));
  EXPECT_EQ(record->playersReceived.load(), 1);
}

TEST_F(QueryWorkerNetTest, GameSpy3ChallengeIsSentBackMostSignificantByteFirst) {
  query_SetDispatchHook(FlagParser);
  FakeServers fleet(1);
  fleet.AddRule(-1, When("\xfe\xfd\x09", Reply({std::string("\x09\xf9\xa0\x00\x00" "305419896\0", 15)})));
  // one single-part reply: "splitnum" header, index 0 with the last bit, kind 0
  const std::string reply = std::string("\x00\x5d\xac\x81\x00splitnum\x00\x80\x00", 16) + "all";
  fleet.AddRule(-1, When("\xfe\xfd\x00", Reply({reply})));
  CServerRecord* record = Record(fleet, 0, GAME_BATTLEFIELD2142);
  Query(record);

  const std::vector<std::string> requests = fleet.Requests(0);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, 5), "\xfe\xfd\x09\xf9\xa0");
  // 305419896 is 0x12345678
  EXPECT_EQ(requests[1].substr(7, 4), "\x12\x34\x56\x78");
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(record->infoReceived.load(), 1);
}

struct StepCase {
  const char* name;
  int gameType;
  std::vector<std::string> replies;  // the n-th request gets the n-th reply (the last one repeats)
  int expectedRequests;
};

// The rows whose next step depends only on the flags the replies set.
TEST_F(QueryWorkerNetTest, RowsWalkTheirStepsUntilTheirFlagsAreIn) {
  query_SetDispatchHook(FlagParser);
  const StepCase cases[] = {
      // 38/76: info, then rules until they are in
      {"tribes2", 38, {"info", "-", "rules"}, 3},
      // 101/108: info, then players until they are in
      {"warsow", 101, {"info", "-", "players-last"}, 3},
      // 98: info, then rules and players, each flag set by its answered mode
      {"redorchestra", 98, {"info", "-"}, 3},
      // 77: info, rules (set by the answered mode), players until the parser has them
      {"halflife-won", 77, {"info", "-", "players-last"}, 3},
      // 115: info in the status mode, then rules once
      {"cod4", 115, {"info", "-"}, 2},
      // without info the exchange ends
      {"no info", 38, {"-"}, 1},
      // any other: one status exchange
      {"quake2-like", 5, {"all"}, 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServers fleet(1);
    Rule rule;
    rule.script = [&c](int, const std::string&, int matched) {
      const size_t n = std::min(static_cast<size_t>(matched), c.replies.size() - 1);
      return Reply({kOob + "x" + c.replies[n]});
    };
    fleet.AddRule(-1, rule);
    CServerRecord* record = Record(fleet, 0, c.gameType);
    Query(record);
    EXPECT_EQ(fleet.RequestCount(0), c.expectedRequests);
  }
}

TEST_F(QueryWorkerNetTest, AttemptsDecideHowOftenASilentServerIsAsked) {
  const struct {
    DWORD attempts;
    int sends;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attempts);
    g_queryLimits.serverQueryAttempts = c.attempts;
    g_queryLimits.serverQueryTimeout = 60;
    FakeServers fleet(1);
    CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
    record->answerCount = 3;  // answered before; silent now
    auto query = Query(record);
    EXPECT_EQ(fleet.RequestCount(0), c.sends);
    EXPECT_EQ(record->answerCount.load(), 0);
    EXPECT_EQ(record->responseTime.load(), -1);
    EXPECT_EQ(query->finished.load(), QUERY_FINISHED);
  }
}

TEST_F(QueryWorkerNetTest, ADroppedAnswerIsMadeUpByTheResend) {
  FakeServers fleet(1);
  Rule rule = When(kOob + "getstatus", Reply({Quake3Status("Second Try")}));
  rule.dropFirst = 1;
  fleet.AddRule(-1, rule);
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  EXPECT_EQ(fleet.RequestCount(0), 2);
  EXPECT_EQ(record->answerCount.load(), 1);
}

TEST_F(QueryWorkerNetTest, HalfLifeProtocol47GetsOneForcedAlternativeRetry) {
  g_queryLimits.serverQueryTimeout = 60;
  FakeServers fleet(1);
  CServerRecord* record = Record(fleet, 0, GAME_HALFLIFE);
  srv_SetText(record, SRV_TEXT_PROTOCOL, "47");
  Query(record, GAME_QUERY_CHALLENGE);
  const std::vector<std::string> requests = fleet.Requests(0);
  // two challenge requests (attempts 1), then the retry twice in the alternative form
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], kOob + "W");
  EXPECT_EQ(requests[1], kOob + "W");
  EXPECT_EQ(requests[2].substr(0, 5), kOob + "V");
  EXPECT_EQ(requests[3].substr(0, 5), kOob + "V");
}

TEST_F(QueryWorkerNetTest, TheTimeCapEndsEndlessRequeriesButTheServerIsStillListed) {
  // Pariah (88) is asked again in the same mode until all three flags are in;
  // this server never sends its players.
  query_SetDispatchHook(FlagParser);
  g_queryTimeLimits.workerMs = 300;
  FakeServers fleet(1);
  fleet.AddRule(-1, When("", Reply({kOob + "info rules"})));
  CServerRecord* record = Record(fleet, 0, GAME_PARIAH);
  auto query = Query(record);
  EXPECT_GE(fleet.RequestCount(0), 3);
  EXPECT_GE(elapsedMs, 300);
  EXPECT_LT(elapsedMs, 1500);
  EXPECT_EQ(query->stop.load(), 0);
  EXPECT_EQ(g_changedServers->GetCount(), 1);
}

// ---- the receive loop -----------------------------------------------------------------

TEST_F(QueryWorkerNetTest, StrayDatagramsBeforeTheAnswerAreIgnored) {
  g_queryLimits.serverQueryTimeout = 400;
  FakeServers fleet(1);
  Answer answer = Reply({Quake3Status("Patient")});
  answer.strays = {Quake3Status("Impostor"), "junk"};
  answer.delayMs = 30;
  fleet.AddRule(-1, When(kOob + "getstatus", answer));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  std::string name;
  srv_GetName(record, &name);
  EXPECT_EQ(name, "Patient");
  EXPECT_EQ(fleet.RequestCount(0), 1);  // no resend: the strays did not end the wait
  EXPECT_GE(record->responseTime.load(), 1);
}

TEST_F(QueryWorkerNetTest, AFloodOfStraysEndsWithTheWaitsTimeOut) {
  g_queryLimits.serverQueryTimeout = 100;
  g_queryLimits.serverQueryAttempts = 0;
  FakeServers fleet(1);
  Answer answer;
  answer.strays.assign(40, "stray");
  fleet.AddRule(-1, When("", answer));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  EXPECT_EQ(record->responseTime.load(), -1);
  EXPECT_LT(elapsedMs, 1000);
}

// A "server" that answers every query with noise is not alive: its replies
// lack the family's header and are no answers.
TEST_F(QueryWorkerNetTest, NoiseFromTheServersAddressIsNoAnswer) {
  FakeServers fleet(1);
  std::string noise;
  for (int i = 0; i < 96; ++i) noise += static_cast<char>((i * 37 + 11) & 0x7F);
  noise += "\\sv_hostname\\Junk\n0 5 \"ghost\"\n";
  fleet.AddRule(-1, When(kOob + "getstatus", Reply({noise})));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  EXPECT_EQ(fleet.RequestCount(0), 1);
  EXPECT_EQ(record->answerCount.load(), 0);
  EXPECT_EQ(record->rulesReceived.load(), 0);
  std::string name;
  srv_GetName(record, &name);
  EXPECT_NE(name, "Junk");
}

// The bandwidth gate's meter counts what the queried server sent, never a
// stranger's flood to the query's port (which would hold back every query).
// The clock stands still, so nothing leaves the meter's one-second window.
uint32_t g_frozenNow = 0;
uint32_t FrozenNow() { return g_frozenNow; }

TEST_F(QueryWorkerNetTest, AFloodFromAForeignPortIsNotMetered) {
  g_queryLimits.serverQueryTimeout = 2000;
  g_frozenNow = timeGetTime() + 10000000u;  // every older record is out of the window
  clock_SetSource(FrozenNow);
  ASSERT_EQ(net_sp_GetReceiveRate(), 0);
  FakeServers fleet(1);
  const std::string status = Quake3Status("Flooded");
  Answer answer = Reply({status});
  answer.strays.assign(40, std::string(1000, 'x'));
  fleet.AddRule(-1, When(kOob + "getstatus", answer));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  const int metered = net_sp_GetReceiveRate();
  clock_SetSource(nullptr);
  EXPECT_EQ(record->answerCount.load(), 1);
  EXPECT_EQ(metered, static_cast<int>(status.size()));
}

TEST_F(QueryWorkerNetTest, ResponseTimeIsReceiveTimeMinusLastSendAndAveraged) {
  FakeServers fleet(1);
  Answer answer = Reply({Quake3Status("Slow")});
  answer.delayMs = 60;
  answer.duplicates = 2;  // the copies must not be measured again
  fleet.AddRule(-1, When(kOob + "getstatus", answer));
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  const int first = record->responseTime.load();
  EXPECT_GE(first, 60);
  EXPECT_LT(first, 600);
  EXPECT_EQ(record->averageResponseTime.load(), first);

  Query(record);
  const int second = record->responseTime.load();
  EXPECT_GE(second, 60);
  EXPECT_EQ(record->averageResponseTime.load(), (first + second) / 2);
}

TEST_F(QueryWorkerNetTest, AStoppedWorkerEndsAfterItsWaitAndIsNotListed) {
  g_queryLimits.serverQueryTimeout = 200;
  g_queryLimits.serverQueryAttempts = 5;
  FakeServers fleet(1);
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  std::unique_ptr<CServerQuery> query = NewQuery(record);
  ASSERT_EQ(query_StartWorker(query.get()), 1);
  ASSERT_TRUE(fleet.WaitForRequests(1));  // the worker waits for the answer
  query->stop = 1;
  const Clock::time_point stopAt = Clock::now();
  ASSERT_TRUE(WaitForDone(query.get()));
  EXPECT_LT(Clock::now() - stopAt, std::chrono::milliseconds(600));
  EXPECT_LE(fleet.RequestCount(0), 2);
  EXPECT_EQ(g_changedServers->GetCount(), 0);
}

// ---- the bandwidth gate ------------------------------------------------------------

// The worker waits in its gate until the meter's records have aged out far
// enough for the budget; the test's clock decides when that is.
TEST_F(QueryWorkerNetTest, TheBandwidthGateHoldsTheQueryUntilTheBudgetAllowsIt) {
  FakeClock clock(5000000);
  FakeServers fleet(1);
  fleet.AddRule(-1, When(kOob + "getstatus", Reply({Quake3Status("Budgeted")})));
  net_sp_CountReceived(3000);
  clock.Advance(400);
  net_sp_CountReceived(500);  // 3500 bytes in the window; 500 once the first goes at +1001
  g_queryLimits.bytesPerSecond = 1000;
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  std::unique_ptr<CServerQuery> query = NewQuery(record);
  ASSERT_EQ(query_StartWorker(query.get()), 1);
  clock.Advance(600);  // one millisecond short
  Sleep(50);           // a worker that ignored its gate would have sent by now
  EXPECT_EQ(fleet.TotalRequests(), 0);
  clock.Advance(1);
  ASSERT_TRUE(fleet.WaitForRequests(1));
  ASSERT_TRUE(WaitForDone(query.get()));
  EXPECT_EQ(record->answerCount.load(), 1);
}

TEST_F(QueryWorkerNetTest, AStopEndsTheBandwidthWaitAtOnce) {
  FakeClock clock(6000000);
  FakeServers fleet(1);
  net_sp_CountReceived(5000);
  g_queryLimits.bytesPerSecond = 1000;
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  std::unique_ptr<CServerQuery> query = NewQuery(record);
  ASSERT_EQ(query_StartWorker(query.get()), 1);
  Sleep(50);  // let it reach its wait (a stop seen before the wait ends it as well)
  query->stop = 1;
  query_WakeBandwidthWaiters();
  // the clock never moves, so only the wake-up can end the wait
  ASSERT_TRUE(WaitForDone(query.get()));
  EXPECT_EQ(record->answerCount.load(), 0);
}

// A pooled socket handed out again carries nothing of its last query: a
// duplicate of the previous answer, still queued in the socket, is drained,
// and a datagram from another address during the wait is dropped.
TEST_F(QueryWorkerNetTest, AReusedSocketIsDrainedAndHearsOnlyTheQueriedServer) {
  g_queryLimits.serverQueryTimeout = 400;
  net_sp_EnableSocketPool(1);
  net_sp_SetSocketPoolMax(1);
  FakeServers fleet(1);
  Rule rule;
  rule.prefix = kOob + "getstatus";
  rule.script = [](int, const std::string&, int matched) {
    if (matched == 0) {
      Answer first = Reply({Quake3Status("Old")});
      first.duplicates = 1;  // the second copy stays in the socket
      return first;
    }
    Answer second = Reply({Quake3Status("New")}, 30);
    second.strays = {Quake3Status("Impostor")};
    return second;
  };
  fleet.AddRule(-1, rule);
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  Query(record);
  std::string name;
  srv_GetName(record, &name);
  ASSERT_EQ(name, "Old");
  Query(record);  // the same pooled socket, after its reuse delay
  srv_GetName(record, &name);
  EXPECT_EQ(name, "New");
  EXPECT_EQ(fleet.RequestCount(0), 2);
  EXPECT_EQ(net_sp_GetPooledSocketCount(), 1);
}

TEST_F(QueryWorkerNetTest, AContextWithoutServerIsDoneAtOnce) {
  std::unique_ptr<CServerQuery> query(query_NewContext(nullptr));
  EXPECT_EQ(query_WorkerThread(query.get()), 0);
  EXPECT_EQ(query->done.load(), 1);
}

TEST_F(QueryWorkerNetTest, DefaultModesFollowTheGame) {
  const struct {
    int type;
    int alternative;
    int mode;
  } cases[] = {{1, 0, 1}, {13, 0, 1}, {126, 0, 1}, {104, 0, 4}, {118, 0, 4}, {89, 0, 0},
               {89, 1, 4}, {21, 0, 0},  {88, 0, 0},   {115, 0, 0}};
  for (const auto& c : cases) {
    CServerRecord* record =
        srv_Create(nullptr, nullptr, "192.0.2.1:1", nullptr, nullptr, nullptr, SRV_NO_FOLDER, SRV_NO_FOLDER, c.type);
    record->alternativeQuery = c.alternative;
    EXPECT_EQ(query_GetDefaultMode(record), c.mode) << c.type << "/" << c.alternative;
  }
}

TEST_F(QueryWorkerNetTest, JoinAllWaitsForEveryRegisteredThread) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 8; ++i)
    ASSERT_EQ(query_StartThread([&ran] {
                Sleep(30);
                ++ran;
              }),
              1);
  query_JoinAll();
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(query_GetRunningThreadCount(), 0);
}

TEST_F(QueryWorkerNetTest, ReleasedContextsAreFreedOnlyAfterTheirWorkerIsDone) {
  g_queryLimits.serverQueryTimeout = 100;
  FakeServers fleet(1);
  CServerRecord* record = Record(fleet, 0, GAME_QUAKE3);
  CServerQuery* query = query_NewContext(record);
  ASSERT_EQ(query_StartWorker(query), 1);
  query_ReleaseContext(query);  // still running: kept until done (ASan proves no early free)
  query_JoinAll();
  EXPECT_EQ(fleet.RequestCount(0), 2);
}

}  // namespace

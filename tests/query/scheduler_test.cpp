// Re-query schedulers: the one-shot queue, the 2000 ms skip, the interval
// between cycles (on an injected clock), the stop of a query that runs too
// long, pausing, and the list that finds schedulers by id.
//
// The servers are DirectPlay games at 127.0.0.1: their query is sent and
// never waited for (their answers go to the LAN listener), so a query is a
// few milliseconds and nothing leaves the machine.  The one slow query is a
// Quake 3 server on a closed loopback port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "query/netsocket.h"
#include "query/pingframework.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/scheduler.h"
#include "query/stopflags.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirectPlayGame = GAME_JEDIKNIGHT;

// The injected clock: starts far from 0 and moves only when told.
std::atomic<uint32_t> g_now{1000000};
uint32_t FakeNow() { return g_now.load(); }

class CountingIcmp : public IIcmpLayer {
 public:
  std::atomic<int> echoes{0};
  IcmpHandle Open() override { return 7; }
  void Close(IcmpHandle) override {}
  int SendEcho(IcmpHandle, uint32_t, int, int, int, IcmpEchoReply* reply) override {
    ++echoes;
    reply->status = ICMP_STATUS_SUCCESS;
    reply->roundTripTime = 9;
    return 1;
  }
};

// Waits (bounded) until the condition holds.
template <typename Condition>
bool WaitFor(Condition condition, int limitMs = 3000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    Sleep(2);
  }
  return true;
}

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryAttempts = 0;
    g_queryLimits.serverQueryTimeout = 300;
    g_queryTimeLimits.schedulerQueryMs = 60000;
    g_now = 1000000;
    clock_SetSource(FakeNow);
  }
  void TearDown() override {
    clock_SetSource(nullptr);
    query_JoinAll();
    g_changedServers.reset();
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryAttempts = 1;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryTimeLimits.schedulerQueryMs = 60000;
  }

  static CServerRecord* Server(int gameType = kDirectPlayGame, const char* key = "127.0.0.1:9") {
    return srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, SRV_NO_FOLDER, SRV_NO_FOLDER, gameType);
  }
  static bool Queried(CServerRecord* server) { return g_changedServers->IsIncluded(server) == 1; }
};

TEST_F(SchedulerTest, TheOneShotQueueQueriesEachServerOnceAndDropsIt) {
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  CServerRecord* a = Server();
  CServerRecord* b = Server();
  EXPECT_EQ(scheduler.AddServer(a), 1);
  EXPECT_EQ(scheduler.AddServer(a), 0);  // already queued
  EXPECT_EQ(scheduler.AddServer(b), 1);
  EXPECT_EQ(scheduler.AddServer(nullptr), 0);
  ASSERT_TRUE(WaitFor([&] { return Queried(a) && Queried(b); }));
  EXPECT_EQ(scheduler.GetServerCount(), 0);
  EXPECT_EQ(a->lastSendTime.load(), g_now.load());
}

TEST_F(SchedulerTest, AServerAskedLessThanTwoSecondsAgoIsSkippedAndLeavesTheQueue) {
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  CServerRecord* recent = Server();
  recent->lastSendTime = g_now.load() - (SCHEDULER_SKIP_MS - 1);
  CServerRecord* old = Server();
  old->lastSendTime = g_now.load() - SCHEDULER_SKIP_MS;
  scheduler.AddServer(recent);
  scheduler.AddServer(old);
  ASSERT_TRUE(WaitFor([&] { return Queried(old); }));
  EXPECT_FALSE(Queried(recent));
  EXPECT_EQ(scheduler.ContainsServer(recent), 0);
}

TEST_F(SchedulerTest, TheNextCycleStartsTheIntervalAfterTheLastOneEnded) {
  CRefreshScheduler scheduler(5);
  CServerRecord* server = Server();
  scheduler.AddServer(server);
  // The first cycle starts at once; on the frozen clock every later cycle
  // skips the server (asked 0 ms ago) and ends at the same time.
  ASSERT_TRUE(WaitFor([&] { return Queried(server) && query_GetRunningThreadCount() == 0; }));
  scheduler.SetInterval(5);
  Sleep(40);
  const uint32_t cycleEnd = g_now.load();
  EXPECT_EQ(server->lastSendTime.load(), cycleEnd);

  g_now = cycleEnd + 4999;
  Sleep(60);  // several ticks
  EXPECT_EQ(server->lastSendTime.load(), cycleEnd);
  EXPECT_EQ(scheduler.GetServerCount(), 1);  // a cycle keeps its servers

  g_now = cycleEnd + 5000;
  EXPECT_TRUE(WaitFor([&] { return server->lastSendTime.load() == cycleEnd + 5000; }));
}

TEST_F(SchedulerTest, AQueryThatRunsTooLongIsStoppedAndItsContextFreedWhenDone) {
  // 25 sends of 300 ms each if nobody stopped it; the scheduler stops it after
  // 100 ms and the worker ends after its current wait.
  g_queryLimits.serverQueryAttempts = 24;
  g_queryTimeLimits.schedulerQueryMs = 100;
  clock_SetSource(nullptr);
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  CServerRecord* silent = Server(GAME_QUAKE3, "127.0.0.1:1");
  CServerRecord* next = Server();
  const Clock::time_point start = Clock::now();
  scheduler.AddServer(silent);
  scheduler.AddServer(next);
  ASSERT_TRUE(WaitFor([&] { return Queried(next); }, 5000));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_FALSE(Queried(silent));  // a stopped query does not reach the list
}

TEST_F(SchedulerTest, PausedSchedulersWaitAndAreDeletedPromptly) {
  auto scheduler = std::make_unique<CRefreshScheduler>(1);
  scheduler->SetOneShot(1);
  scheduler->Pause();
  EXPECT_EQ(scheduler->IsPaused(), 1);
  CServerRecord* server = Server();
  scheduler->AddServer(server);
  Sleep(50);
  EXPECT_FALSE(Queried(server));
  scheduler->Resume();
  ASSERT_TRUE(WaitFor([&] { return Queried(server); }));

  scheduler->Pause();
  const Clock::time_point start = Clock::now();
  scheduler.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(SchedulerTest, PingTooQueuesAPing) {
  CountingIcmp icmp;
  CPingFramework pinger(&icmp);
  g_pPingFramework = &pinger;
  {
    CRefreshScheduler scheduler(2);
    scheduler.SetOneShot(1);
    scheduler.SetPingToo(1);
    EXPECT_EQ(scheduler.IsPingToo(), 1);
    CServerRecord* server = Server();
    scheduler.AddServer(server);
    EXPECT_TRUE(WaitFor([&] { return server->ping.load() == 9; }));
  }
  g_pPingFramework = nullptr;
  EXPECT_GE(icmp.echoes.load(), 1);
}

TEST_F(SchedulerTest, TheListFindsSchedulersById) {
  CRefreshSchedulerList list;
  CServerRecord* server = Server();
  EXPECT_EQ(list.AddServer(server, 1), 0);  // no scheduler 1 yet
  CRefreshScheduler* one = list.GetScheduler(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(list.GetScheduler(1), one);
  EXPECT_EQ(one->GetId(), 1);
  one->Pause();
  EXPECT_EQ(list.AddServer(server, 1), 1);
  EXPECT_EQ(list.ContainsServer(server, 1), 1);
  EXPECT_EQ(list.ContainsServer(server, 2), 0);
  list.PauseScheduler(0);  // no scheduler 0: nothing happens
  list.ResumeScheduler(1);
  EXPECT_EQ(one->IsPaused(), 0);
  list.PauseScheduler(1);
  EXPECT_EQ(one->IsPaused(), 1);
}

TEST_F(SchedulerTest, CoreHooksReachTheQueryEngine) {
  CRefreshSchedulerList* list = new CRefreshSchedulerList;
  list->GetScheduler(SRV_ONESHOT_SCHEDULER)->Pause();
  g_pRefreshSchedulers = list;
  query_InstallCoreHooks();
  CServerRecord* server = Server();
  EXPECT_EQ(g_srvAddToScheduler.load()(server, SRV_ONESHOT_SCHEDULER), 1);
  EXPECT_EQ(list->ContainsServer(server, SRV_ONESHOT_SCHEDULER), 1);
  g_queryLimits.serverQueryAttempts = 3;
  EXPECT_EQ(g_srvQueryAttempts.load()(), 3u);
  char address[32];
  EXPECT_EQ(g_srvResolveHost.load()("127.0.0.1", address, sizeof address), 1);
  EXPECT_EQ(g_srvQueuePing.load()(server, 0), 0);  // no ping service
  g_pRefreshSchedulers = nullptr;
  delete list;
  EXPECT_EQ(g_srvAddToScheduler.load()(server, SRV_ONESHOT_SCHEDULER), 0);
}

}  // namespace

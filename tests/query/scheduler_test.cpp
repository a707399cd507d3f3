// Re-query schedulers, stepped by a test clock: the one-shot queue, the
// 2000 ms skip, the interval between cycles, the stop of a query that runs
// too long, pausing and stopping, and the list that finds schedulers by id.
//
// The servers are DirectPlay games at 127.0.0.1: their query is sent and
// never waited for (their answers go to the LAN listener), so a query is a
// few milliseconds and nothing leaves the machine.  The one slow query is a
// Quake 3 server on a closed loopback port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverset.h"
#include "query/netsocket.h"
#include "query/pingframework.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "tests/support/fakeclock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirectPlayGame = GAME_JEDIKNIGHT;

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

// The ping service's result callback, waited for.
struct PingResults {
  std::mutex lock;
  std::condition_variable arrived;
  int count = 0;
  static void Note(void* context, CServerRecord*) {
    auto* self = static_cast<PingResults*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    ++self->count;
    self->arrived.notify_all();
  }
  bool WaitForOne() {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(10), [this] { return count > 0; });
  }
};

// A UDP socket on loopback that reads requests and never answers.
class SilentPeer {
 public:
  SilentPeer() {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    const timeval limit{10, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~SilentPeer() {
    if (m_socket >= 0) close(m_socket);
  }
  int Port() const { return m_port; }
  // Blocks until a request arrives (at most 10 s).
  bool WaitForRequest() {
    char buffer[2048];
    return recv(m_socket, buffer, sizeof buffer, 0) > 0;
  }

 private:
  int m_socket = -1;
  int m_port = 0;
};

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
  }
  void TearDown() override {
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
  // Moves the clock and waits for the scheduler's step at the new time.
  void Step(CRefreshScheduler& scheduler, uint32_t milliseconds = SCHEDULER_TICK_MS) {
    m_clock.Advance(milliseconds);
    ASSERT_EQ(scheduler.WaitUntilSettled(), 1);
  }

  FakeClock m_clock;  // the schedulers' steps follow it
};

TEST_F(SchedulerTest, TheOneShotQueueQueriesOneServerPerTickAndDropsIt) {
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  scheduler.Pause();  // the queue is filled before its first step
  CServerRecord* a = Server();
  CServerRecord* b = Server();
  EXPECT_EQ(scheduler.AddServer(a), 1);
  EXPECT_EQ(scheduler.AddServer(a), 0);  // already queued
  EXPECT_EQ(scheduler.AddServer(b), 1);
  EXPECT_EQ(scheduler.AddServer(nullptr), 0);
  scheduler.Resume();
  const uint32_t start = m_clock.Now();
  ASSERT_EQ(scheduler.WaitUntilSettled(), 1);
  EXPECT_TRUE(Queried(a));
  EXPECT_FALSE(Queried(b));
  Step(scheduler, SCHEDULER_TICK_MS - 1);
  EXPECT_FALSE(Queried(b));
  Step(scheduler, 1);
  EXPECT_TRUE(Queried(b));
  EXPECT_EQ(scheduler.GetServerCount(), 0);
  EXPECT_EQ(a->lastSendTime.load(), start);
  EXPECT_EQ(b->lastSendTime.load(), start + SCHEDULER_TICK_MS);
}

TEST_F(SchedulerTest, AServerAskedLessThanTwoSecondsAgoIsSkippedAndLeavesTheQueue) {
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  CServerRecord* recent = Server();
  recent->lastSendTime = m_clock.Now() - (SCHEDULER_SKIP_MS - 1);
  CServerRecord* old = Server();
  old->lastSendTime = m_clock.Now() - SCHEDULER_SKIP_MS;
  scheduler.Pause();
  scheduler.AddServer(recent);
  scheduler.AddServer(old);
  scheduler.Resume();
  ASSERT_EQ(scheduler.WaitUntilSettled(), 1);
  Step(scheduler);
  EXPECT_TRUE(Queried(old));
  EXPECT_FALSE(Queried(recent));
  EXPECT_EQ(scheduler.ContainsServer(recent), 0);
}

TEST_F(SchedulerTest, TheNextCycleStartsTheIntervalAfterTheLastOneEnded) {
  CRefreshScheduler scheduler(5);
  CServerRecord* server = Server();
  scheduler.AddServer(server);
  // the first cycle starts at once and ends with its only server
  ASSERT_EQ(scheduler.WaitUntilSettled(), 1);
  const uint32_t cycleEnd = m_clock.Now();
  EXPECT_EQ(server->lastSendTime.load(), cycleEnd);
  scheduler.SetInterval(5);
  ASSERT_EQ(scheduler.WaitUntilSettled(), 1);

  Step(scheduler, 4999);
  EXPECT_EQ(server->lastSendTime.load(), cycleEnd);
  EXPECT_EQ(scheduler.GetServerCount(), 1);  // a cycle keeps its servers

  Step(scheduler, 1);
  EXPECT_EQ(server->lastSendTime.load(), cycleEnd + 5000);
}

TEST_F(SchedulerTest, AQueryPastItsLimitIsStoppedAndWaitedForBeforeTheNext) {
  // A Quake 3 server that never answers: 25 sends of 300 ms each if nobody
  // stopped it.  The scheduler stops it 100 ms after its start and waits for
  // the worker, which ends after its current wait.
  g_queryLimits.serverQueryAttempts = 24;
  g_queryTimeLimits.schedulerQueryMs = 100;
  SilentPeer peer;
  ASSERT_GT(peer.Port(), 0);
  CRefreshScheduler scheduler(1);
  scheduler.SetOneShot(1);
  const std::string key = "127.0.0.1:" + std::to_string(peer.Port());
  CServerRecord* silent = Server(GAME_QUAKE3, key.c_str());
  CServerRecord* next = Server(kDirectPlayGame, "127.0.0.1:19");
  const Clock::time_point start = Clock::now();
  scheduler.Pause();
  scheduler.AddServer(silent);
  scheduler.AddServer(next);
  scheduler.Resume();
  ASSERT_TRUE(peer.WaitForRequest());  // the silent query has started
  Step(scheduler, 100);                // its limit: stopped, and its worker waited for
  EXPECT_FALSE(Queried(next));
  Step(scheduler);
  EXPECT_TRUE(Queried(next));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));
  EXPECT_FALSE(Queried(silent));  // a stopped query does not reach the list
}

TEST_F(SchedulerTest, APausedSchedulerResumesWithinOneStepAndStopsAtOnce) {
  // The pause and the server come while the thread is past its pause check
  // and about to take its first step: held at its reading of the clock.
  CServerRecord* server = Server();
  m_clock.HoldNextReader();
  auto scheduler = std::make_unique<CRefreshScheduler>(1);
  scheduler->SetOneShot(1);
  ASSERT_EQ(m_clock.WaitForHeldReader(), 1);
  scheduler->Pause();
  EXPECT_EQ(scheduler->IsPaused(), 1);
  scheduler->AddServer(server);
  m_clock.ReleaseHeldReader();
  ASSERT_EQ(scheduler->WaitUntilSettled(), 1);
  EXPECT_FALSE(Queried(server));
  Step(*scheduler, 60000);
  EXPECT_FALSE(Queried(server));
  scheduler->Resume();
  ASSERT_EQ(scheduler->WaitUntilSettled(), 1);
  EXPECT_TRUE(Queried(server));

  // paused, or waiting for a step far ahead: the stop ends the thread without
  // the clock moving
  scheduler->Pause();
  scheduler.reset();
  auto waiting = std::make_unique<CRefreshScheduler>(2);
  waiting->SetInterval(3600);
  waiting->AddServer(Server());
  ASSERT_EQ(waiting->WaitUntilSettled(), 1);
  Step(*waiting);  // the cycle is over: the next one is an hour away
  waiting.reset();
}

TEST_F(SchedulerTest, PingTooQueuesAPing) {
  CountingIcmp icmp;
  CPingFramework pinger(&icmp);
  PingResults results;
  pinger.SetResultCallback(PingResults::Note, &results);
  g_pPingFramework = &pinger;
  {
    CRefreshScheduler scheduler(2);
    scheduler.SetOneShot(1);
    scheduler.SetPingToo(1);
    EXPECT_EQ(scheduler.IsPingToo(), 1);
    CServerRecord* server = Server();
    scheduler.AddServer(server);
    ASSERT_TRUE(results.WaitForOne());
    EXPECT_EQ(server->ping.load(), 9);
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

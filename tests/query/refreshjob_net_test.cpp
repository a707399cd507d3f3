// Refresh jobs against fake servers on 127.0.0.1 and a scripted ICMP layer:
// the events of each controller, stops in every phase, progress steps,
// concurrency and the rate limit, and the hand-over of the servers to ping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/neighbours/events.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "platform/clock.h"
#include "platform/waitgate.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/pingframework.h"
#include "query/querylimits.h"
#include "query/queryphase.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"
#include "tests/support/fakeserver.h"

using fakeserver::Answer;
using fakeserver::FakeServers;
using fakeserver::Rule;
using fakeserver::When;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a job's controller or a single phase, on the test's own thread or a worker, and compares
// the events left in one global queue with literal code and value pairs. Where a test has to act
// while the job runs, an EventPump drains that queue on a thread of its own and calls the test's
// reaction, so a later PopAll shows only what followed the completion. The pump is built before
// the job starts, because its window must be registered when the first event is posted. Limits,
// stop flags, pinger and download function are process-wide, so the fixture sets them up per test
// and joins all workers before it takes them down.
const std::string kOob = "\xff\xff\xff\xff";

// Every echo answers after a pause.
class FakeIcmp : public IIcmpLayer {
 public:
  // Atomic because the test sets or reads these while pings may run on worker threads.
  std::atomic<int> delayMs{0};
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  // Handles start at 101 and differ per call, so a handle is not 0; closed only counts and does
  // not check which handle comes back.
  IcmpHandle Open() override { return 100 + ++opened; }
  void Close(IcmpHandle) override { ++closed; }
  // Sleeps in the calling thread, so with concurrentPings at 1 the echoes run strictly one after
  // another. The fixed 7 is what the tests expect in a record's ping, easily told from the -1 of a
  // server that was not pinged.
  int SendEcho(IcmpHandle, uint32_t, int, int, int, IcmpEchoReply* reply) override {
    if (delayMs.load() > 0) Sleep(static_cast<uint32_t>(delayMs.load()));
    reply->status = ICMP_STATUS_SUCCESS;
    reply->roundTripTime = 7;
    return 1;
  }
};

// The triggers come from whichever thread runs the controller, while the test may read them before
// that thread is joined; hence the mutex and the copy that Fired returns.
class RecordingEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override {
    std::lock_guard<std::mutex> guard(lock);
    fired.push_back(trigger);
  }
  std::vector<int> Fired() {
    std::lock_guard<std::mutex> guard(lock);
    return fired;
  }
  std::mutex lock;
  std::vector<int> fired;
};

// A plain copy of the two compared fields, so the heap event can be deleted as soon as it is
// popped. Equality lets whole sequences be compared with one EXPECT_EQ, and the stream operator
// makes a mismatch readable.
struct Event {
  int code;
  int value;
  bool operator==(const Event& other) const { return code == other.code && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Event& e) { return out << "{" << e.code << "," << e.value << "}"; }

// The caller of query_PopEvent owns the event, so it is deleted here. The loop ends at the first
// null: called while a job still runs, it returns just what was posted so far and removes it from
// later results.
std::vector<Event> PopAll() {
  std::vector<Event> events;
  while (CJobEvent* event = query_PopEvent()) {
    events.push_back({event->code, event->value});
    delete event;
  }
  return events;
}

// Keeps the order of the events, so progress values can be checked as a sequence.
std::vector<Event> WithCode(const std::vector<Event>& events, int code) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.code == code) out.push_back(e);
  return out;
}

// Adds both kinds of completion, so a result of 1 also rules out a job that posts done and stopped
// together.
int Completions(const std::vector<Event>& events) {
  return static_cast<int>(WithCode(events, JOBEVENT_JOB_DONE).size() + WithCode(events, JOBEVENT_JOB_STOPPED).size());
}

// Plays the tree view: pops the events as they come and lets the test react
// to one of them; ends with the completion event.
class EventPump {
 public:
  using Reaction = std::function<void(const Event&)>;
  // The window is registered before the thread starts, and both happen before the test starts its
  // job; an event posted without a registered window would give Run no message to count.
  explicit EventPump(Reaction react) : m_react(std::move(react)) {
    query_SetEventWindow(m_window.Handle());
    m_thread = std::thread([this] { Run(); });
  }
  // Joins first, since Run still waits on m_window and writes m_events. The window is then
  // unregistered before the members are destroyed, so no later post reaches a dead window.
  ~EventPump() {
    m_thread.join();
    query_SetEventWindow(0);
  }
  // The list is read without a lock, which the join permits. An empty thread then takes the place
  // of the finished one, because joining a thread twice throws and the destructor joins again.
  std::vector<Event> Events() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_events;
  }

 private:
  // One event per WM_SV_JOBEVENT, as the tree view pops them.
  void Run() {
    // Waits for the first message, then the second and so on, up to 20 seconds for each. A
    // time-out ends the loop without a completion event, which the tests notice in the last
    // element of the list.
    for (size_t posted = 1; m_window.WaitForCount(posted, 20000); ++posted) {
      CJobEvent* event = query_PopEvent();
      if (event == nullptr) continue;
      const Event e{event->code, event->value};
      delete event;
      m_events.push_back(e);
      // Runs on the pump thread after the event was recorded and before the next one is popped. A
      // reaction may therefore block until the fake servers have been asked, while the controller
      // goes on.
      m_react(e);
      if (e.code == JOBEVENT_JOB_DONE || e.code == JOBEVENT_JOB_STOPPED) return;
    }
  }
  Reaction m_react;
  std::vector<Event> m_events;
  CRecordingTarget m_window;  // the event window
  std::thread m_thread;
};

class RefreshJobNetTest : public ::testing::Test {
 protected:
  // The defaults favour undisturbed runs: a long time-out, one attempt, high concurrency and no
  // per-server limits. A test that needs tight limits changes them before it starts its job.
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    net_sp_Initialize();
    net_sp_EnableSocketPool(0);
    query_InitEventQueue();
    query_ClearEvents();
    g_shutdown = 0;
    g_stopRequested = 0;
    g_changedServers = std::make_shared<CServerSet>(0);
    g_queryLimits.bytesPerSecond = 0;
    g_queryLimits.serverQueryTimeout = 1000;
    g_queryLimits.serverQueryAttempts = 1;
    g_queryLimits.concurrentQueries = 256;
    g_queryLimits.concurrentPings = 16;
    g_queryLimits.limitServerQueries = FALSE;
    g_queryLimits.limitServerIcmp = FALSE;
    g_queryLimits.limitIcmpPool = TRUE;
    g_queryLimits.icmpPoolMax = 15;
    g_queryTimeLimits.phaseIdleMs = 30000;
    g_queryTimeLimits.handOverMs = 10000;
    // The pinger keeps working through the fixture's icmp object and is registered globally as a
    // raw pointer, so TearDown has to unregister it before destroying it.
    pinger = std::make_unique<CPingFramework>(&icmp);
    query_SetPinger(pinger.get());
    g_pEventsFramework = &events;
  }
  // The join comes first because workers may still use the pinger, the events object and the jobs.
  // It also runs after a failed ASSERT, when a controller may not have been waited for by the
  // test.
  void TearDown() override {
    query_JoinAll();
    // The download function of the internet tests reads a pointer to a vector local to the test,
    // which is gone by now.
    master_SetDownloadFunction(nullptr);
    query_SetPinger(nullptr);
    pinger.reset();
    g_pEventsFramework = nullptr;
    g_queryLimits.bytesPerSecond = 7000;
    g_queryLimits.serverQueryTimeout = 768;
    g_queryLimits.concurrentQueries = 4;
    g_queryLimits.concurrentPings = 4;
    g_queryLimits.limitServerIcmp = TRUE;
    g_queryTimeLimits.phaseIdleMs = 30000;
    g_changedServers.reset();
    query_ClearEvents();
    // Jobs go last, once no thread and no queued event is left that could refer to them.
    for (CRefreshJob* job : jobs) refresh_FreeJob(job);
  }
  static void TearDownTestSuite() { srv_FreeRegistries(); }

  // Record i belongs to fake server i, so servers[0] is the one that a rule added for index 0
  // answers. A rule added for -1 serves the whole fleet.
  std::vector<CServerRecord*> Records(const FakeServers& fleet, int gameType = GAME_QUAKE3) {
    std::vector<CServerRecord*> records;
    for (int i = 0; i < fleet.Count(); ++i)
      records.push_back(srv_Create(nullptr, nullptr, fleet.AddressKey(i).c_str(), nullptr, nullptr, nullptr,
                                   SRV_NO_FOLDER, SRV_NO_FOLDER, gameType));
    return records;
  }

  // The fixture keeps the job and frees it in TearDown; tests must not free it themselves. The
  // owner only has to be non-null for events to be posted, and a test that wants a quiet job
  // clears it.
  CRefreshJob* Job(const std::vector<CServerRecord*>& servers, int ping) {
    CRefreshJob* job = refresh_CreateJob();
    jobs.push_back(job);
    job->SetServers(servers);
    job->pingFlag = ping;
    job->owner = this;
    job->state = JOBSTATE_BUILDING;
    return job;
  }

  // Declared before pinger, so that it is destroyed after the object that holds its address.
  FakeIcmp icmp;
  RecordingEvents events;
  std::unique_ptr<CPingFramework> pinger;
  std::vector<CRefreshJob*> jobs;
};

// ---- event order ------------------------------------------------------------------------

TEST_F(RefreshJobNetTest, RefreshWithPingPostsItsEventsInOrderAndOneCompletionLast) {
  FakeServers fleet(3);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  std::vector<CServerRecord*> servers = Records(fleet);
  CRefreshJob* job = Job(servers, 1);
  // Called directly, the controller returns only when the job has ended, so no pump is needed and
  // PopAll gets the full sequence.
  refresh_JobThread(job);

  // With three servers progress is posted per server and each phase repeats its final count: 1, 2,
  // 3, 3. The values are counts, not server numbers, so the list is the same whichever server
  // answers first.
  const std::vector<Event> expected = {{5035, 3}, {5036, 1}, {5036, 2}, {5036, 3}, {5036, 3}, {5039, 3},
                                       {5040, 1}, {5040, 2}, {5040, 3}, {5040, 3}, {5126, 0}};
  EXPECT_EQ(PopAll(), expected);
  EXPECT_EQ(job->state.load(), JOBSTATE_DONE);
  EXPECT_EQ(job->finished.load(), 6);  // both phases count every server
  EXPECT_EQ(events.Fired(), std::vector<int>{EVENT_PING_COMPLETED});
  for (CServerRecord* server : servers) {
    EXPECT_EQ(server->answerCount.load(), 1);
    EXPECT_EQ(server->ping.load(), 7);
  }
  EXPECT_EQ(icmp.closed.load(), icmp.opened.load());  // the pool is closed at the end
}

TEST_F(RefreshJobNetTest, ServersThatDidNotAnswerAreNotPinged) {
  // The silent server costs the whole time-out; a short one would also cut
  // off the answer of the other on a loaded machine.
  FakeServers fleet(2);
  // Only server 0 gets a rule; server 1 receives its requests and stays silent.
  fleet.AddRule(0, fakeserver::Quake3StatusRule());
  std::vector<CServerRecord*> servers = Records(fleet);
  refresh_JobThread(Job(servers, 1));
  EXPECT_EQ(servers[0]->ping.load(), 7);
  EXPECT_EQ(servers[1]->ping.load(), -1);
  EXPECT_EQ(Completions(PopAll()), 1);
}

TEST_F(RefreshJobNetTest, AQuietJobPostsNothing) {
  FakeServers fleet(1);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  CRefreshJob* job = Job(Records(fleet), 1);
  // Without an owner the job runs through all its phases and still reaches JOBSTATE_DONE, but
  // nothing enters the queue.
  job->owner = nullptr;
  refresh_JobThread(job);
  EXPECT_TRUE(PopAll().empty());
  EXPECT_EQ(job->state.load(), JOBSTATE_DONE);
}

TEST_F(RefreshJobNetTest, AMusicJobSkipsTheQueryPhase) {
  CServerRecord* stream = srv_Create(nullptr, nullptr, "192.0.2.9:8000", nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                     SRV_NO_FOLDER, GAME_MUSIC);
  CRefreshJob* job = Job({stream}, 0);
  // The phase is called without its controller, so the state it leaves behind can be seen:
  // queried, without even a begin event.
  refresh_QueryPhase(job);
  EXPECT_EQ(job->state.load(), JOBSTATE_QUERIED);
  EXPECT_TRUE(PopAll().empty());
}

// ---- stops ------------------------------------------------------------------------------------

TEST_F(RefreshJobNetTest, StopBeforeTheStartPostsOnlyTheStoppedCompletion) {
  FakeServers fleet(2);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  CRefreshJob* job = Job(Records(fleet), 1);
  // Set before the controller runs, so the stop must be noticed ahead of the begin event and of
  // the first request.
  job->stopRequested = 1;
  refresh_JobThread(job);
  EXPECT_EQ(PopAll(), (std::vector<Event>{{5226, 0}}));
  EXPECT_EQ(fleet.TotalRequests(), 0);
}

TEST_F(RefreshJobNetTest, StopDuringTheQueryPhase) {
  // Two queries fill the limit and the other eight servers wait for a free place, so the stop has
  // starts to prevent.
  g_queryLimits.concurrentQueries = 2;
  g_queryLimits.serverQueryTimeout = 150;
  FakeServers fleet(10);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule(400));  // slower than the time-out: nobody answers in time
  CRefreshJob* job = Job(Records(fleet), 1);
  // stopped while the first two queries wait for their answers
  EventPump pump([job, &fleet](const Event& e) {
    if (e.code != JOBEVENT_QUERY_BEGINS) return;
    // Blocks the pump, not the job, until both first requests have arrived; the stop thus falls
    // while these queries are running.
    fleet.WaitForRequests(2);
    job->stopRequested = 1;
  });
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(refresh_StartJobThread(refresh_JobThread, job), 1);
  const std::vector<Event> seen = pump.Events();
  // Far below the idle limit of 30 seconds, so a controller that ignored the stop and waited for
  // that limit would fail here.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (Event{5035, 10}));
  EXPECT_EQ(WithCode(seen, JOBEVENT_QUERY_STOPPED).size(), 1u);
  EXPECT_TRUE(WithCode(seen, JOBEVENT_PING_BEGINS).empty());
  EXPECT_EQ(Completions(seen), 1);
  EXPECT_EQ(seen.back(), (Event{5226, 0}));
  // Two queries were running and each sends at most twice with attempts at 1, which gives 2 to 4
  // requests. A fifth would mean that a third server was started.
  EXPECT_GE(fleet.TotalRequests(), 2);
  EXPECT_LE(fleet.TotalRequests(), 4);  // no server starts after the stop
  query_JoinAll();
  EXPECT_TRUE(PopAll().empty());        // nothing follows the completion
}

TEST_F(RefreshJobNetTest, StopDuringThePingPhase) {
  FakeServers fleet(4);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  // One ping at a time and 100 ms per echo make the four pings take at least 400 ms, so a stop set
  // at the begin event finds servers that are still waiting.
  g_queryLimits.concurrentPings = 1;
  icmp.delayMs = 100;
  CRefreshJob* job = Job(Records(fleet), 1);
  EventPump pump([job](const Event& e) {
    if (e.code == JOBEVENT_PING_BEGINS) job->stopRequested = 1;
  });
  ASSERT_EQ(refresh_StartJobThread(refresh_JobThread, job), 1);
  const std::vector<Event> seen = pump.Events();
  EXPECT_EQ(WithCode(seen, JOBEVENT_PING_STOPPED).size(), 1u);
  EXPECT_EQ(Completions(seen), 1);
  EXPECT_EQ(seen.back(), (Event{5226, 0}));
  // Read before the join, so the controller has to fire the abort trigger before it posts its
  // completion.
  EXPECT_EQ(events.Fired(), std::vector<int>{EVENT_PING_ABORTED});
  query_JoinAll();
  EXPECT_TRUE(PopAll().empty());
}

TEST_F(RefreshJobNetTest, ShutdownEndsTheJobAsStopped) {
  g_queryLimits.serverQueryTimeout = 150;
  FakeServers fleet(3);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule(400));
  CRefreshJob* job = Job(Records(fleet), 1);
  EventPump pump([&fleet](const Event& e) {
    if (e.code != JOBEVENT_QUERY_BEGINS) return;
    fleet.WaitForRequests(3);
    g_shutdown = 1;
  });
  ASSERT_EQ(refresh_StartJobThread(refresh_JobThread, job), 1);
  const std::vector<Event> seen = pump.Events();
  query_JoinAll();
  // Cleared only after the join; a worker still running would otherwise see the flag fall and
  // carry on.
  g_shutdown = 0;
  EXPECT_EQ(Completions(seen), 1);
  EXPECT_EQ(seen.back(), (Event{5226, 0}));
  EXPECT_EQ(query_GetRunningThreadCount(), 0);
}

// The controller waits in the job's gate while paused: nothing starts, and
// the resume or the stop takes effect in its next step.
TEST_F(RefreshJobNetTest, APausedJobResumesWithinOneStepAndAStopEndsItsWait) {
  // One query at a time leaves two of the three servers unstarted during the pause, so a start
  // that should not happen shows up as a second request.
  g_queryLimits.concurrentQueries = 1;
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume);
    FakeServers fleet(3);
    fleet.AddRule(-1, fakeserver::Quake3StatusRule());
    const std::vector<CServerRecord*> servers = Records(fleet);
    CRefreshJob* job = Job(servers, 0);
    job->paused = 1;
    ASSERT_EQ(refresh_StartJobThread(refresh_JobThread, job), 1);
    // the first pass started one query before it held
    ASSERT_EQ(job->gate->WaitUntilSettled(), 1);
    // A wake-up without any change: the controller must look at its state, find itself still
    // paused and settle again.
    gate_WakeAll();
    ASSERT_EQ(job->gate->WaitUntilSettled(), 1);
    // that query ends during the pause, and the pause takes its wake-up: the
    // resume must not wait for another one
    for (int waited = 0; servers[0]->answerCount.load() == 0 && waited < 10000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop gives up after about 10 seconds, so a lost answer fails here instead of hanging the
    // test.
    ASSERT_GT(servers[0]->answerCount.load(), 0);
    ASSERT_EQ(job->gate->WaitUntilSettled(), 1);
    EXPECT_LE(fleet.TotalRequests(), 1);
    // Also empties the queue, so the list read after the join holds only what the resume or the
    // stop brought about.
    EXPECT_EQ(Completions(PopAll()), 0);
    if (resume)
      job->paused = 0;
    else
      job->stopRequested = 1;
    query_JoinAll();  // the controller has ended
    const std::vector<Event> events = PopAll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{resume ? 5126 : 5226, 0}));
    if (resume)
      EXPECT_EQ(fleet.TotalRequests(), 3);
    else
      EXPECT_LE(fleet.TotalRequests(), 1);  // nothing started after the stop
  }
}

TEST_F(RefreshJobNetTest, APingEndingDuringAPauseLetsTheResumedPhaseGoOn) {
  g_queryLimits.concurrentPings = 1;
  FakeServers fleet(3);
  std::vector<CServerRecord*> servers = Records(fleet);
  // An answer count above zero is what makes a server eligible for a ping; setting it by hand
  // saves the query phase.
  for (CServerRecord* server : servers) server->answerCount = 1;
  CRefreshJob* job = Job(servers, 1);
  job->state = JOBSTATE_PINGING;
  job->paused = 1;
  ASSERT_EQ(refresh_StartJobThread(refresh_PingPhase, job), 1);
  ASSERT_EQ(job->gate->WaitUntilSettled(), 1);
  // the first ping ends during the pause, which takes its wake-up
  for (int waited = 0; servers[0]->ping.load() < 0 && waited < 10000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The record holds -1 until its ping ends, so 7 shows that the first echo finished while the job
  // was still paused.
  ASSERT_EQ(servers[0]->ping.load(), 7);
  ASSERT_EQ(job->gate->WaitUntilSettled(), 1);
  job->paused = 0;
  query_JoinAll();
  const std::vector<Event> events = PopAll();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{5126, 0}));
  for (CServerRecord* server : servers) EXPECT_EQ(server->ping.load(), 7);
}

TEST_F(RefreshJobNetTest, PingJobsPostTheirOwnCompletion) {
  FakeServers fleet(2);
  std::vector<CServerRecord*> servers = Records(fleet);
  for (CServerRecord* server : servers) server->answerCount = 1;
  CRefreshJob* job = Job(servers, 1);
  // Puts the job where the query phase would have left it, since the ping phase is run here on its
  // own.
  job->state = JOBSTATE_PINGING;
  refresh_PingPhase(job);
  // Two servers give 1, 2 and the final 2. The phase itself adds the completion, with no
  // controller around it to do so.
  const std::vector<Event> expected = {{5039, 2}, {5040, 1}, {5040, 2}, {5040, 2}, {5126, 0}};
  EXPECT_EQ(PopAll(), expected);
  EXPECT_EQ(fleet.TotalRequests(), 0);  // a ping job queries nothing
}

// ---- the internet controller ----------------------------------------------------------------------

struct MasterList {
  // Static because Download receives nothing but the job and has no other way to the test's
  // records. It must be set before the job starts.
  static std::vector<CServerRecord*>* servers;
  // Stands in for the master client: it adds the servers, sets the total that the query phase
  // announces, and marks the list as retrieved.
  static void Download(CRefreshJob* job) {
    for (CServerRecord* server : *servers) job->AddServer(server);
    job->total = static_cast<int>(servers->size());
    job->state = JOBSTATE_LIST_RETRIEVED;
  }
};
std::vector<CServerRecord*>* MasterList::servers = nullptr;

TEST_F(RefreshJobNetTest, InternetJobHandsOverTheServersToPingBeforeItPings) {
  FakeServers fleet(3);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  std::vector<CServerRecord*> servers = Records(fleet);
  MasterList::servers = &servers;
  master_SetDownloadFunction(MasterList::Download);
  // The job starts empty; its servers arrive through the download function.
  CRefreshJob* job = Job({}, 1);
  job->gameType = GAME_QUAKE3;
  std::vector<CServerRecord*> shown = {servers[2]};  // what passes the filters
  EventPump pump([job, &shown](const Event& e) {
    if (e.code == JOBEVENT_REPLACE_SERVERS) {
      // Runs on the pump thread while the controller waits for the list. The result 1 means that a
      // waiting job took it.
      EXPECT_EQ(refresh_HandOverServers(job, &shown), 1);
    }
  });
  ASSERT_EQ(refresh_StartJobThread(master_JobThread, job), 1);
  const std::vector<Event> seen = pump.Events();

  // The query phase counts all three downloaded servers, the ping phase only the one handed over,
  // so its total is 1 and its progress is 1 followed by the final 1.
  const std::vector<Event> expected = {{5033, 0}, {5035, 3}, {5036, 1}, {5036, 2}, {5036, 3}, {5036, 3},
                                       {5037, 0}, {5125, 9999}, {5039, 1}, {5040, 1}, {5040, 1}, {5126, 0}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(servers[2]->ping.load(), 7);
  EXPECT_EQ(servers[0]->ping.load(), -1);
  EXPECT_EQ(refresh_HandOverServers(job, &shown), 0);  // nobody waits any more
}

TEST_F(RefreshJobNetTest, StopWhileWaitingForTheHandOver) {
  FakeServers fleet(2);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  std::vector<CServerRecord*> servers = Records(fleet);
  MasterList::servers = &servers;
  master_SetDownloadFunction(MasterList::Download);
  CRefreshJob* job = Job({}, 1);
  EventPump pump([job](const Event& e) {
    if (e.code == JOBEVENT_REPLACE_SERVERS) job->stopRequested = 1;  // no answer
  });
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(refresh_StartJobThread(master_JobThread, job), 1);
  const std::vector<Event> seen = pump.Events();
  // The hand-over limit is 10 seconds, so ending within 3 shows that the stop cut the wait short.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(WithCode(seen, JOBEVENT_PING_BEGINS).empty());
  EXPECT_EQ(Completions(seen), 1);
  EXPECT_EQ(seen.back(), (Event{5226, 0}));
  EXPECT_EQ(job->state.load(), JOBSTATE_DONE);
}

TEST_F(RefreshJobNetTest, InternetJobWithoutMasterClientEndsAtOnce) {
  CRefreshJob* job = Job({}, 1);
  master_JobThread(job);
  // No download function is set, so the job ends without a query phase. It still posts the
  // ordinary completion 5126 rather than 5226; the failure is visible only in the job's stopped
  // field.
  EXPECT_EQ(PopAll(), (std::vector<Event>{{5126, 0}}));
  EXPECT_EQ(job->stopped.load(), JOBSTOP_CONNECT_FAILED);
}

// The submit thread frees the job and the submit record, so whatever the test wants to check has
// to be copied out during the callbacks. The fields are atomic because that thread writes them.
struct SubmitRecorder {
  static std::atomic<int> submitFlag;
  static std::atomic<int> entries;
  static void Download(CRefreshJob* job) { submitFlag = job->submitFlag.load(); }
  static void Apply(CSubmitServers* submit) { entries = static_cast<int>(submit->entries.size()); }
};
std::atomic<int> SubmitRecorder::submitFlag{0};
std::atomic<int> SubmitRecorder::entries{0};

TEST_F(RefreshJobNetTest, TheSubmitThreadRunsTheExchangeAppliesItAndFreesEverything) {
  master_SetDownloadFunction(SubmitRecorder::Download);
  master_SetSubmitResultFunction(SubmitRecorder::Apply);
  CSubmitServers* submit = new CSubmitServers;
  // Created directly and not through Job(), because the thread takes ownership; the fixture's list
  // would free it a second time. No owner is set, which keeps the job quiet.
  submit->job = refresh_CreateJob();
  submit->entries.push_back(srv_NewAddressEntry("127.0.0.1", 27960, 0));
  submit->entries.push_back(srv_NewAddressEntry("127.0.0.2", 27960, 0));
  ASSERT_EQ(query_StartThread([submit] { master_SubmitServersThread(submit); }), 1);
  query_JoinAll();  // ASan: the thread freed the entries, the record and the job
  master_SetSubmitResultFunction(nullptr);
  EXPECT_EQ(SubmitRecorder::submitFlag.load(), 1);
  EXPECT_EQ(SubmitRecorder::entries.load(), 2);
  EXPECT_TRUE(PopAll().empty());  // a quiet job
}

// ---- progress, concurrency, rate limit --------------------------------------------------------------

TEST_F(RefreshJobNetTest, ProgressStepsFollowTheTotal) {
  const struct {
    int servers;
    // The expected steps fit the total divided by 180, rounded down: 181 / 180 is 1 and 360 / 180
    // is 2.
    int step;
  } cases[] = {{180, 1}, {181, 1}, {360, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.servers);
    FakeServers fleet(c.servers);
    fleet.AddRule(-1, fakeserver::Quake3StatusRule());
    CRefreshJob* job = Job(Records(fleet), 0);
    refresh_JobThread(job);
    const std::vector<Event> progress = WithCode(PopAll(), JOBEVENT_QUERY_PROGRESS);
    // One event per full step and one for the final count: 360 servers with step 2 give 180 + 1 =
    // 181 events, 181 servers with step 1 give 182.
    ASSERT_EQ(static_cast<int>(progress.size()), c.servers / c.step + 1);
    for (size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].value, static_cast<int>(i + 1) * c.step);
    EXPECT_EQ(progress.back().value, c.servers);  // the final count
    EXPECT_EQ(job->finished.load(), c.servers);
  }
}

TEST_F(RefreshJobNetTest, PingProgressOfAThousandServersEveryFifthServer) {
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < 1000; ++i)
    servers.push_back(srv_Create(nullptr, nullptr, "192.0.2.8:1", nullptr, nullptr, nullptr, SRV_NO_FOLDER,
                                 SRV_NO_FOLDER, GAME_QUAKE3));  // none answered: none is pinged
  CRefreshJob* job = Job(servers, 1);
  // Servers that are skipped count as finished too, so progress still runs up to 1000 although no
  // echo is sent.
  refresh_PingPhase(job);
  const std::vector<Event> progress = WithCode(PopAll(), JOBEVENT_PING_PROGRESS);
  // A step of 5 gives 1000 / 5 = 200 events, and the final count repeats 1000 as the last one.
  ASSERT_EQ(progress.size(), 201u);
  EXPECT_EQ(progress[0].value, 5);
  EXPECT_EQ(progress[199].value, 1000);
  EXPECT_EQ(progress[200].value, 1000);
}

TEST_F(RefreshJobNetTest, ConcurrencyLimitsTheQueriesInFlight) {
  // The first `inFlight` queries are answered only once all of them were
  // asked, so they are all in flight at once; a query started beyond the
  // limit would show as one more.
  const struct {
    // The outer cases cover the clamping: a setting of 0 still runs one query at a time, and 1000
    // is held to 256.
    int setting;
    int servers;
    int inFlight;
  } cases[] = {{0, 4, 1}, {1, 4, 1}, {256, 260, 256}, {1000, 260, 256}};
  // Held answers wait for up to 256 requests, so the time-out must outlast the start of them all,
  // or resends would add to the request count.
  g_queryLimits.serverQueryTimeout = 4000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    g_queryLimits.concurrentQueries = c.setting;
    FakeServers fleet(c.servers);
    Rule rule = fakeserver::Quake3StatusRule();
    // Takes a copy of the original script before replacing it. Requests are numbered from 0: with
    // 256 in flight, numbers 0 to 255 are held until the 256th request is in, and 256 to 259 are
    // answered as usual.
    rule.script = [inner = rule.script, &c](int server, const std::string& request, int matched) {
      Answer answer = inner(server, request, matched);
      // held until every one of them was asked (one query in flight: a
      // short delay shows it as pending)
      if (matched < c.inFlight) {
        answer.afterRequests = c.inFlight;
        answer.delayMs = c.inFlight > 1 ? 0 : 30;
      }
      return answer;
    };
    fleet.AddRule(-1, rule);
    CRefreshJob* job = Job(Records(fleet), 0);
    refresh_JobThread(job);
    // The peak must match exactly: a lower one means the limit was not used fully, a higher one
    // that it was exceeded.
    EXPECT_EQ(fleet.MaxPendingReplies(), c.inFlight);
    EXPECT_EQ(fleet.TotalRequests(), c.servers);
    EXPECT_EQ(job->finished.load(), c.servers);
    query_ClearEvents();
  }
}

TEST_F(RefreshJobNetTest, ASilentServerWithAnAlternativeQueryIsAskedAgainAndCountedOnce) {
  // No rule is added, so all four sends run into the time-out; 50 ms keeps that to about 200 ms.
  g_queryLimits.serverQueryTimeout = 50;
  FakeServers fleet(1);
  std::vector<CServerRecord*> servers = Records(fleet, GAME_HALFLIFE_WON2);
  CRefreshJob* job = Job(servers, 0);
  refresh_JobThread(job);
  const std::vector<std::string> requests = fleet.Requests(0);
  ASSERT_EQ(requests.size(), 4u);  // attempts 1: two sends per query
  // The zero byte is appended as a separate string, because a literal converted to std::string
  // ends at its first zero.
  EXPECT_EQ(requests[0], kOob + "info" + std::string(1, '\0'));
  // A result of 0 from rfind with start position 0 means that the request begins with this text.
  EXPECT_EQ(requests[2].rfind(kOob + "TSource Engine Query", 0), 0u);
  EXPECT_EQ(servers[0]->alternativeQuery.load(), 1);
  const std::vector<Event> progress = WithCode(PopAll(), JOBEVENT_QUERY_PROGRESS);
  EXPECT_EQ(progress, (std::vector<Event>{{5036, 1}, {5036, 1}}));
  EXPECT_EQ(job->finished.load(), 1);
}

TEST_F(RefreshJobNetTest, ThePhaseWaitsForServersThatTheRateLimitHoldsBack) {
  // Two starts per second; the phase gives up on running queries 100 ms after
  // its last start, but must not leave the held-back servers unqueried.
  g_queryLimits.limitServerQueries = TRUE;
  g_queryLimits.limitServerQueriesSeconds = 1;
  g_queryLimits.limitServerQueriesCount = 2;
  g_queryTimeLimits.phaseIdleMs = 100;
  FakeServers fleet(5);
  fleet.AddRule(-1, fakeserver::Quake3StatusRule());
  CRefreshJob* job = Job(Records(fleet), 0);
  const Clock::time_point start = Clock::now();
  refresh_JobThread(job);
  g_queryLimits.limitServerQueries = FALSE;
  // Five servers at two per second start at about 0, 1 and 2 seconds, so the job cannot end before
  // the third window; 1900 ms leaves a little room for timing.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(fleet.TotalRequests(), 5);
  const std::vector<Event> progress = WithCode(PopAll(), JOBEVENT_QUERY_PROGRESS);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().value, 5);
}

TEST_F(RefreshJobNetTest, ThePhaseGivesUpOnHungQueriesAfterItsLimit) {
  // The workers outlast the phase's limit; their contexts are freed later,
  // once they are done (ASan checks that no context is freed early).
  g_queryLimits.serverQueryTimeout = 400;
  g_queryTimeLimits.phaseIdleMs = 100;
  FakeServers fleet(3);
  CRefreshJob* job = Job(Records(fleet), 0);
  const Clock::time_point start = Clock::now();
  refresh_JobThread(job);
  // The phase has to return before the first time-out at 400 ms, so it ended by its own idle limit
  // and not because the queries had finished.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(390));
  EXPECT_GT(query_GetRunningThreadCount(), 0);
  query_JoinAll();
  // The abandoned workers complete their queries: three servers with two sends each make 6
  // requests.
  EXPECT_EQ(fleet.TotalRequests(), 6);
}

TEST_F(RefreshJobNetTest, FreeJobDeletesTheListFile) {
  CRefreshJob* job = refresh_CreateJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state.load(), JOBSTATE_CREATED);
  EXPECT_EQ(job->pingFlag.load(), 1);
  // A writable array, because mkstemp replaces the X characters in place with the name it picked.
  char path[] = "/tmp/SVLXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  job->listFile = path;
  // The result is the index of the added filter, counted from 0, or -1 when there is no job.
  EXPECT_EQ(refresh_AddIncludeFilter(job, 7), 0);
  EXPECT_EQ(refresh_AddIncludeFilter(job, 9), 1);
  EXPECT_EQ(refresh_AddIncludeFilter(nullptr, 9), -1);
  // This job was not made through Job(), so the test frees it itself, and the file named in
  // listFile has to go with it.
  refresh_FreeJob(job);
  EXPECT_NE(access(path, F_OK), 0);
  refresh_FreeJob(nullptr);
}

}  // namespace

#include "query/queryphase.h"

#include <array>
#include <deque>
#include <new>

#include "core/game.h"
#include "core/records.h"
#include "platform/clock.h"
#include "query/jobevents.h"
#include "query/querylimits.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"

namespace {

constexpr int kSlotCount = 256;
// A start held back for want of memory is tried again this soon.
constexpr uint32_t kRetryMs = 10;

// Active slots: "ConcurrentQueries" read anew each pass; 0 runs one query at
// a time, a value above 256 (also a negative one, read unsigned) runs 256.
int ActiveSlots() {
  const unsigned value = static_cast<unsigned>(g_queryLimits.concurrentQueries.load());
  if (value == 0) return 1;
  return value > kSlotCount ? kSlotCount : static_cast<int>(value);
}

int ProgressStep(int total) { return total > 180 ? total / 180 : 1; }

// A silent server of some games gets a second query with its alternative
// request.
bool WantsSecondQuery(CServerRecord* server) {
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  return game_HasFact(type, GAME_FACT_SECOND_QUERY) && server->alternativeQuery.load() == 0 &&
         server->answerCount.load() == 0;
}

struct Phase {
  CRefreshJob* job = nullptr;
  void* owner = nullptr;
  int count = 0;  // servers of the job, never cut short
  int next = 0;   // the next server to start
  int step = 1;
  int counter = 0;  // finished servers
  bool stopSeen = false;
  bool passAgain = false;  // the last pass left a slot to fill at once
  bool heldBack = false;   // the last pass could not make a context
  std::array<CServerQuery*, kSlotCount> slots{};
  std::deque<uint32_t> starts;  // recent start times for the rate limit
  uint32_t lastStart = timeGetTime();

  bool AllStarted() const { return stopSeen || next >= count; }
};

void Post(const Phase& p, int code, int value) {
  if (p.owner != nullptr) query_PostEvent(code, value, p.job);
}

void SeeStop(Phase& p) {
  if (p.stopSeen || (!p.job->stopRequested.load() && !g_shutdown.load())) return;
  p.stopSeen = true;
  Post(p, JOBEVENT_QUERY_STOPPED, 0);
  p.job->stopped = JOBSTOP_STOPPED;
  for (CServerQuery* query : p.slots)
    if (query != nullptr) query->stop = 1;
  query_WakeBandwidthWaiters();
}

void CountFinished(Phase& p, CServerQuery* query) {
  if (query->finished.load() != QUERY_FINISHED) return;
  query->finished = QUERY_COUNTED;
  // its second query is counted when that one ends
  if (WantsSecondQuery(query->server) && !p.stopSeen) return;
  ++p.counter;
  ++p.job->finished;
  if (p.counter % p.step == 0) Post(p, JOBEVENT_QUERY_PROGRESS, p.counter);
}

void StartSecondQuery(CServerQuery* query) {
  CServerRecord* server = query->server;
  query_ClearReplyProgress(server);
  server->lastSendTime = timeGetTime();
  server->alternativeQuery = 1;
  query->ResetForQuery(static_cast<int>(g_queryLimits.serverQueryAttempts.load()));
  query_StartWorker(query);
}

void ServeSlot(Phase& p, int index) {
  CServerQuery* query = p.slots[index];
  if (query == nullptr) return;
  CountFinished(p, query);
  if (!query->done.load()) return;
  if (!p.stopSeen && WantsSecondQuery(query->server)) {
    StartSecondQuery(query);
    return;
  }
  delete query;
  p.slots[index] = nullptr;
}

bool RateLimitAllows(Phase& p) {
  if (!g_queryLimits.limitServerQueries.load()) return true;
  const uint32_t now = timeGetTime();
  const uint32_t window = static_cast<uint32_t>(g_queryLimits.limitServerQueriesSeconds.load()) * 1000u;
  while (!p.starts.empty() && now - p.starts.front() > window) p.starts.pop_front();
  return static_cast<int>(p.starts.size()) < g_queryLimits.limitServerQueriesCount.load();
}

void StartNextServer(Phase& p, int index) {
  CServerRecord* server = p.job->GetServerAt(p.next);
  if (server == nullptr) {
    ++p.next;  // a hole in the array leaves the slot empty
    p.passAgain = true;
    return;
  }
  CServerQuery* query = query_NewContext(server);
  if (query == nullptr) {
    p.heldBack = true;  // tried again in a later pass
    return;
  }
  ++p.next;
  const uint32_t now = timeGetTime();
  if (g_queryLimits.limitServerQueries.load()) p.starts.push_back(now);
  query_ClearReplyProgress(server);
  server->lastSendTime = now;
  p.lastStart = now;
  query->doneGate = p.job->gate;
  p.slots[index] = query;
  query_StartWorker(query);
}

// When the phase gives up on its running queries (once every server was
// started).
uint32_t GiveUpTime(const Phase& p) {
  const int limit = p.job->stopRequested.load() ? g_queryTimeLimits.phaseStopMs.load()
                                                 : g_queryTimeLimits.phaseIdleMs.load();
  return p.lastStart + static_cast<uint32_t>(limit);
}

// One pass over the slots; true when the phase is over.
bool RunPass(Phase& p) {
  const int active = ActiveSlots();
  SeeStop(p);
  int idle = 0;
  bool running = false;
  p.passAgain = false;
  p.heldBack = false;
  for (int i = 0; i < kSlotCount; ++i) {
    ServeSlot(p, i);
    if (p.slots[i] == nullptr && i < active) {
      if (p.AllStarted()) {
        ++idle;
      } else if (RateLimitAllows(p)) {
        StartNextServer(p, i);
      }
    }
    if (p.slots[i] != nullptr) running = true;
  }
  bool held = false;
  p.job->gate->WaitWhile([&p, &held] {
    const bool paused = p.job->paused.load() && !p.job->stopRequested.load() && !g_shutdown.load();
    held = held || paused;
    return paused;
  });
  // the pause took every wake-up that came meanwhile (a worker done): the
  // next pass must not wait for one
  if (held) p.passAgain = true;
  if (idle >= active && !running) return true;
  // Queries that outlast their workers' own limits are given up, but never a
  // server that still waits for its start (the rate limit may hold it back
  // for longer than this).
  if (!p.AllStarted()) return false;
  return static_cast<int32_t>(timeGetTime() - GiveUpTime(p)) >= 0;
}

// Waits in the job's gate for what makes the next pass worth running: a
// worker done (it wakes the gate), the stop or the pause, the rate limit's
// next free start, a retry, or the time to give up.
void AwaitPass(const Phase& p) {
  if (p.passAgain) return;
  const uint32_t now = timeGetTime();
  uint32_t deadline = GiveUpTime(p);
  bool hasDeadline = p.AllStarted();
  auto sooner = [&](uint32_t time) {
    if (!hasDeadline || static_cast<int32_t>(time - deadline) < 0) deadline = time;
    hasDeadline = true;
  };
  if (p.heldBack) sooner(now + kRetryMs);
  if (!p.AllStarted() && g_queryLimits.limitServerQueries.load() && !p.starts.empty()) {
    const uint32_t window = static_cast<uint32_t>(g_queryLimits.limitServerQueriesSeconds.load()) * 1000u;
    sooner(p.starts.front() + window + 1);
  }
  if (hasDeadline)
    p.job->gate->WaitUntil(deadline, GATE_BUSY);
  else
    p.job->gate->Wait(GATE_BUSY);
}

}  // namespace

void CServerQuery::ResetForQuery(int queryAttempts) {
  stop = 0;
  done = 0;
  modeOverride = 0;
  assembly.Reset();
  bytesReceived = 0;
  attempts = queryAttempts;
  finished = QUERY_RUNNING;
  result = 0;
}

void query_MarkDone(CServerQuery* query) {
  const std::shared_ptr<CWaitGate> gate = query->doneGate;
  query->done = 1;
  if (gate) gate->Wake();
}

CServerQuery* query_NewContext(CServerRecord* server, int attempts) {
  CServerQuery* query = new (std::nothrow) CServerQuery;
  if (query == nullptr) return nullptr;
  query->server = server;
  query->attempts = attempts >= 0 ? attempts : static_cast<int>(g_queryLimits.serverQueryAttempts.load());
  return query;
}

void query_ClearReplyProgress(CServerRecord* server) {
  if (server == nullptr) return;
  server->infoReceived = 0;
  server->rulesReceived = 0;
  server->playersReceived = 0;
  server->lanMissCount = 0;
  server->replyCount = 0;
  server->splitId = 0;
}

int refresh_QueryPhase(CRefreshJob* job) {
  if (job == nullptr) return 0;
  Phase p;
  p.job = job;
  p.count = job->GetServerCount();
  if (p.count > 0) {
    CServerRecord* first = job->GetServerAt(0);
    // streams are probed when they are listed, not queried here
    if (first != nullptr && first->gameType.load() == GAME_MUSIC) {
      job->state = JOBSTATE_QUERIED;
      return 0;
    }
  }
  job->state = JOBSTATE_QUERYING;
  p.owner = job->owner.load();
  p.step = ProgressStep(job->total.load());
  Post(p, JOBEVENT_QUERY_BEGINS, job->total.load());
  while (!RunPass(p)) AwaitPass(p);
  for (CServerQuery*& query : p.slots) {
    query_ReleaseContext(query);
    query = nullptr;
  }
  if (job->stopped.load() == JOBSTOP_NONE) {
    if (job->gameType.load() != GAME_MUSIC) Post(p, JOBEVENT_QUERY_PROGRESS, p.counter);
    job->state = JOBSTATE_QUERIED;
  }
  if (job->stopRequested.load()) job->state = JOBSTATE_DONE;
  return 0;
}

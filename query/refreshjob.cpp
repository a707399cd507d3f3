/*
 * Runs the background work of server refresh jobs. A refresh job queries its servers and then
 * pings them; an internet job downloads its list first and, before the ping, lets its owner
 * replace the servers. Between phases a stop request or a recorded stop reason skips what is left,
 * and a job with an owner still ends with one completion event. The ping phase is a loop on the
 * job's own thread: it fills slots with pings, then sleeps in the job's gate until something can
 * change. One mutex guards both the server list and the hand-over state.
 */
#include "query/refreshjob.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <deque>
#include <new>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/neighbours/events.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "platform/clock.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/pingframework.h"
#include "query/querylimits.h"
#include "query/queryphase.h"
#include "query/queryworker.h"
#include "query/scheduler.h"
#include "query/stopflags.h"

namespace {

constexpr int kSlotCount = 256;
constexpr int kHandOverValue = 9999;
constexpr int kPingAttempts = 3;
// A start held back by a missing handle or memory is tried again this soon.
constexpr uint32_t kRetryMs = 10;

// Event triggers of the events manager.
constexpr int kTriggerPingCompleted = 501;
constexpr int kTriggerPingAborted = 502;

// Moves from NONE to WAITING to ANSWERED and back to NONE under the job's lock. An answer is
// accepted only in WAITING.
enum HandOverState { HANDOVER_NONE = 0, HANDOVER_WAITING = 1, HANDOVER_ANSWERED = 2 };

std::atomic<CPingFramework*> g_pinger{nullptr};
std::atomic<MasterDownloadFunction> g_masterDownload{nullptr};
std::atomic<MasterSubmitResultFunction> g_masterSubmitResult{nullptr};

// True for a request from outside, on this job or on the whole program. MayGoOn below also looks
// at the recorded stop reason, so it turns false after a failed download that nobody asked to
// stop.
bool Stopping(const CRefreshJob* job) { return job->stopRequested.load() != 0 || g_shutdown.load() != 0; }

bool MayGoOn(const CRefreshJob* job) { return !job->stopRequested.load() && job->stopped.load() == JOBSTOP_NONE; }

// The job's one completion event; the caller must not touch the job after it.
void PostCompletion(CRefreshJob* job, void* owner) {
  if (owner == nullptr) return;
  // Other stop reasons, such as JOBSTOP_CONNECT_FAILED, still post JOBEVENT_JOB_DONE.
  const bool stopped = job->stopRequested.load() || job->stopped.load() == JOBSTOP_STOPPED;
  query_PostEvent(stopped ? JOBEVENT_JOB_STOPPED : JOBEVENT_JOB_DONE, 0, job);
}

void FireEvent(int trigger) {
  if (CEventsFramework* events = g_pEventsFramework.load()) events->FireEvent(trigger);
}

// ---- the ping phase --------------------------------------------------------------------

struct PoolEntry {
  IcmpHandle handle = ICMP_INVALID_HANDLE;
  bool inUse = false;
  uint32_t time = 0;
};

// State of one ping phase, used by the job's thread alone and therefore without a lock. Ping
// threads report back only through a context's done flag and the job's gate.
struct PingPhase {
  CRefreshJob* job = nullptr;
  void* owner = nullptr;
  CPingFramework* pinger = nullptr;
  int count = 0;
  // Position of the next server to start; it moves on only when a context was made, so a held-back
  // server is tried again.
  int next = 0;
  int step = 1;
  int counter = 0;
  bool stopSeen = false;
  bool heldBack = false;  // a start of the last pass must be tried again
  bool passAgain = false;  // the last pass held for a pause: run the next at once
  std::array<CServerQuery*, kSlotCount> slots{};
  std::deque<PoolEntry> pool;  // the handle used last at the end
  // Start times in ascending order, kept while the rate limit is on.
  std::deque<uint32_t> starts;
};

void PostPing(const PingPhase& p, int code, int value) {
  if (p.owner != nullptr) query_PostEvent(code, value, p.job);
}

// Limits the setting to the range 1 to 256: 0 gives 1, so the phase can always advance, and 300
// gives 256, the number of slots.
int ActivePings() {
  const unsigned value = static_cast<unsigned>(g_queryLimits.concurrentPings.load());
  if (value == 0) return 1;
  return value > kSlotCount ? kSlotCount : static_cast<int>(value);
}

// Moves the entry to the end of the pool. TakePoolHandle searches from the front, so the handle
// that has rested longest is used next.
void FreePoolHandle(PingPhase& p, IcmpHandle handle) {
  for (auto it = p.pool.begin(); it != p.pool.end(); ++it) {
    if (it->handle != handle || !it->inUse) continue;
    PoolEntry entry = *it;
    entry.inUse = false;
    p.pool.erase(it);
    p.pool.push_back(entry);
    return;
  }
}

// A pooled handle, or a new one while the pool may grow; -1 when none.
IcmpHandle TakePoolHandle(PingPhase& p) {
  const uint32_t now = timeGetTime();
  for (auto it = p.pool.begin(); it != p.pool.end(); ++it) {
    if (it->inUse) continue;
    PoolEntry entry = *it;
    entry.inUse = true;
    entry.time = now;
    // Erasing invalidates the iterator, which is why the entry is copied first and the function
    // returns right after.
    p.pool.erase(it);
    p.pool.push_back(entry);
    return entry.handle;
  }
  const int limit = g_queryLimits.limitIcmpPool.load() ? g_queryLimits.icmpPoolMax.load() : 0;
  if (limit > 0 && static_cast<int>(p.pool.size()) >= limit) return ICMP_INVALID_HANDLE;
  const IcmpHandle handle = p.pinger->OpenIcmp();
  if (handle == ICMP_INVALID_HANDLE) return ICMP_INVALID_HANDLE;
  p.pool.push_back(PoolEntry{handle, true, now});
  return handle;
}

// Sliding window over the recent starts. With 10 starts allowed in 2 seconds, a start at tick 1000
// counts up to tick 3000 and drops out at 3001. The unsigned difference stays right when the tick
// counter wraps.
bool PingRateAllows(PingPhase& p) {
  if (!g_queryLimits.limitServerIcmp.load()) return true;
  const uint32_t now = timeGetTime();
  const uint32_t window = static_cast<uint32_t>(g_queryLimits.limitServerIcmpSeconds.load()) * 1000u;
  while (!p.starts.empty() && now - p.starts.front() > window) p.starts.pop_front();
  return static_cast<int>(p.starts.size()) < g_queryLimits.limitServerIcmpCount.load();
}

// Clears a slot whose ping has ended. Until done is set another thread may still write to the
// context, so neither the context nor its handle may be released earlier.
void ServePingSlot(PingPhase& p, int index) {
  CServerQuery* query = p.slots[index];
  if (query == nullptr || !query->done.load()) return;
  if (p.pinger != nullptr) FreePoolHandle(p, query->icmpHandle.load());
  delete query;
  p.slots[index] = nullptr;
  ++p.counter;
  ++p.job->finished;
  if (p.counter % p.step == 0) PostPing(p, JOBEVENT_PING_PROGRESS, p.counter);
}

// False when the start is held back (no handle or no memory): tried again in
// a later pass.
bool StartPing(PingPhase& p, int index) {
  IcmpHandle handle = ICMP_INVALID_HANDLE;
  if (p.pinger != nullptr) {
    handle = TakePoolHandle(p);
    if (handle == ICMP_INVALID_HANDLE) return false;
  }
  // The context comes before any change to the phase, so on failure only the handle has to go back
  // to the pool.
  CServerQuery* query = query_NewContext(p.job->GetServerAt(p.next), kPingAttempts);
  if (query == nullptr) {
    if (p.pinger != nullptr) FreePoolHandle(p, handle);
    return false;
  }
  ++p.next;
  if (g_queryLimits.limitServerIcmp.load()) p.starts.push_back(timeGetTime());
  query->icmpHandle = handle;
  query->doneGate = p.job->gate;
  p.slots[index] = query;
  CServerRecord* server = query->server;
  // servers that did not answer their query are not pinged
  if (p.pinger != nullptr && server != nullptr && server->answerCount.load() != 0)
    p.pinger->PingOnce(server, handle, &query->done, query->doneGate);
  else
    query_MarkDone(query);
  return true;
}

// One pass over the slots; true when the phase is over. A stop prevents new starts, but the pings
// under way are still waited for because they use contexts and handles of this phase.
bool RunPingPass(PingPhase& p) {
  const int active = ActivePings();
  if (!p.stopSeen && Stopping(p.job)) {
    p.stopSeen = true;
    PostPing(p, JOBEVENT_PING_STOPPED, 0);
    p.job->stopped = JOBSTOP_STOPPED;
  }
  int idle = 0;
  bool running = false;
  p.heldBack = false;
  // Goes over all 256 slots even when fewer may be active, so that pings in higher slots are still
  // collected after the setting was lowered.
  for (int i = 0; i < kSlotCount; ++i) {
    ServePingSlot(p, i);
    // A slot emptied just above can be filled again in the same pass.
    if (p.slots[i] == nullptr && i < active) {
      if (p.stopSeen || p.next >= p.count)
        ++idle;
      else if (PingRateAllows(p) && !StartPing(p, i))
        p.heldBack = true;
    }
    if (p.slots[i] != nullptr) running = true;
  }
  bool held = false;
  // A paused job stays here without starting or collecting pings; a stop ends the pause.
  p.job->gate->WaitWhile([&p, &held] {
    const bool paused = p.job->paused.load() && !Stopping(p.job);
    held = held || paused;
    return paused;
  });
  // the pause took every wake-up that came meanwhile (a ping done): the
  // next pass must not wait for one
  p.passAgain = held;
  return idle >= active && !running;
}

// Waits in the job's gate until a ping ends (its thread wakes the gate), a
// held-back start may go (a handle or the rate limit), or the stop.
void AwaitPingPass(const PingPhase& p) {
  if (p.passAgain) return;
  const uint32_t now = timeGetTime();
  uint32_t deadline = 0;
  bool hasDeadline = p.heldBack;
  if (hasDeadline) deadline = now + kRetryMs;
  // The oldest start leaves the window first, so its expiry is the earliest moment the rate limit
  // can allow another ping.
  if (!p.stopSeen && p.next < p.count && g_queryLimits.limitServerIcmp.load() && !p.starts.empty()) {
    const uint32_t window = static_cast<uint32_t>(g_queryLimits.limitServerIcmpSeconds.load()) * 1000u;
    const uint32_t free = p.starts.front() + window + 1;
    // Takes the earlier of the two deadlines. At tick 1000 a retry is due at 1010 and a window
    // ending at 3001 does not delay it. The signed difference keeps the order right across a wrap
    // of the tick counter.
    if (!hasDeadline || static_cast<int32_t>(free - deadline) < 0) deadline = free;
    hasDeadline = true;
  }
  if (hasDeadline)
    p.job->gate->WaitUntil(deadline, GATE_BUSY);
  else
    p.job->gate->Wait(GATE_BUSY);
}

// The ping phase without its completion event.
void RunPingPhase(CRefreshJob* job) {
  PingPhase p;
  p.job = job;
  p.owner = job->owner.load();
  p.pinger = g_pinger.load();
  p.count = job->GetServerCount();
  job->state = JOBSTATE_PINGING;
  // Thins out the progress events of long lists: 900 servers give a step of 5 and so 180 events.
  p.step = job->total.load() > 180 ? job->total.load() / 180 : 1;
  PostPing(p, JOBEVENT_PING_BEGINS, job->total.load());
  while (!RunPingPass(p)) AwaitPingPass(p);
  if (job->stopped.load() != JOBSTOP_NONE) {
    FireEvent(kTriggerPingAborted);
  } else {
    // Reports the final count, which the steps can miss: with 907 servers and a step of 5 the last
    // regular event says 905.
    if (job->gameType.load() != GAME_MUSIC) PostPing(p, JOBEVENT_PING_PROGRESS, p.counter);
    job->state = JOBSTATE_DONE;
    FireEvent(kTriggerPingCompleted);
  }
  // every ping ended (all slots are empty), so no thread holds a handle
  for (const PoolEntry& entry : p.pool) p.pinger->CloseIcmp(entry.handle);
}

// ---- the internet controller ---------------------------------------------------------------

void FailedDownload(CRefreshJob* job) { job->stopped = JOBSTOP_CONNECT_FAILED; }

// Without an installed function the download counts as a failed connection, and the job ends
// through its normal path.
void DownloadList(CRefreshJob* job) {
  MasterDownloadFunction download = g_masterDownload.load();
  (download != nullptr ? download : FailedDownload)(job);
}

// Music jobs go straight to JOBSTATE_QUERIED and post no JOBEVENT_LIST_LOADED.
void FinishListLoad(CRefreshJob* job, void* owner) {
  if (job->stopped.load() != JOBSTOP_NONE) return;
  if (job->gameType.load() == GAME_MUSIC) {
    job->state = JOBSTATE_QUERIED;
    return;
  }
  job->state = JOBSTATE_FILLED;
  if (owner != nullptr) query_PostEvent(JOBEVENT_LIST_LOADED, 0, job);
}

// Asks the tree view for the servers to ping and waits for its answer; a job
// without an owner has nobody to ask.
void HandOverServers(CRefreshJob* job, void* owner) {
  if (owner == nullptr) return;
  // Opened before the event is posted, since an answer that arrives while the state is not WAITING
  // is refused.
  job->OpenHandOver();
  if (query_PostEvent(JOBEVENT_REPLACE_SERVERS, kHandOverValue, job) >= 0)
    job->WaitForHandOver(g_queryTimeLimits.handOverMs.load());
  // From here a late answer is refused, so it cannot swap the list during the ping phase. If no
  // answer came, the job pings the servers it already has.
  job->CloseHandOver();
}

// ---- core hooks --------------------------------------------------------------------------------

DWORD ReadQueryAttempts() { return g_queryLimits.serverQueryAttempts.load(); }

int AddToScheduler(CServerRecord* server, int scheduler) {
  CRefreshSchedulerList* list = g_pRefreshSchedulers.load();
  return list != nullptr ? list->AddServer(server, scheduler) : 0;
}

int QueuePing(CServerRecord* server, HWND window) {
  CPingFramework* pinger = g_pPingFramework.load();
  return pinger != nullptr ? pinger->QueuePing(server, window) : 0;
}

}  // namespace

// ---- CRefreshJob ----------------------------------------------------------------------------------

int CRefreshJob::GetServerCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_servers.size());
}

// Returns null for a position outside the list, which can happen when the list was replaced after
// it was counted.
CServerRecord* CRefreshJob::GetServerAt(int position) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (position < 0 || static_cast<size_t>(position) >= m_servers.size()) return nullptr;
  return m_servers[static_cast<size_t>(position)];
}

// Returns a copy, so the caller can walk it without the lock; the records themselves are not
// copied. Empty when memory runs out.
std::vector<CServerRecord*> CRefreshJob::GetServers() const {
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    return m_servers;
  } catch (...) {
    return {};
  }
}

// Leaves total as it is; SetServers and an accepted hand-over set it from the list.
int CRefreshJob::AddServer(CServerRecord* server) {
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    m_servers.push_back(server);
  } catch (...) {
    return 0;
  }
  return 1;
}

void CRefreshJob::SetServers(const std::vector<CServerRecord*>& servers) {
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    m_servers = servers;
  } catch (...) {
    m_servers.clear();
  }
  total = static_cast<int>(m_servers.size());
}

void CRefreshJob::OpenHandOver() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handOverState = HANDOVER_WAITING;
}

int CRefreshJob::HandOverState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_handOverState;
}

int CRefreshJob::WaitForHandOver(int limitMs) {
  // The end is fixed once, so wake-ups for other reasons do not extend the wait.
  const uint32_t end = timeGetTime() + static_cast<uint32_t>(limitMs);
  // woken by the answer, the stop request or the shut-down (gate_WakeAll)
  while (HandOverState() == HANDOVER_WAITING) {
    if (Stopping(this) || gate->WaitUntil(end) != GATE_WOKEN) break;
  }
  // Reads the state again, so an answer that came just as the time ran out still counts.
  return HandOverState() == HANDOVER_ANSWERED ? 1 : 0;
}

void CRefreshJob::CloseHandOver() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handOverState = HANDOVER_NONE;
}

// Null accepts the hand-over and keeps the present list. Returns 0 when nobody waits or the list
// could not be copied.
int CRefreshJob::AnswerHandOver(const std::vector<CServerRecord*>* servers) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_handOverState != HANDOVER_WAITING) return 0;
    if (servers != nullptr) {
      try {
        m_servers = *servers;
      } catch (...) {
        return 0;
      }
      total = static_cast<int>(m_servers.size());
    }
    m_handOverState = HANDOVER_ANSWERED;
  }
  // Wakes after the lock is released, because the waiting thread takes the same lock to read the
  // state.
  gate->Wake();
  return 1;
}

// ---- jobs ----------------------------------------------------------------------------------------

CRefreshJob* refresh_CreateJob() {
  try {
    return new CRefreshJob;
  } catch (...) {
    return nullptr;  // the job or its gate could not be made
  }
}

// Deletes the list file and the address entries along with the job. The server records are only
// referenced by the job and stay alive.
void refresh_FreeJob(CRefreshJob* job) {
  if (job == nullptr) return;
  if (!job->listFile.empty()) unlink(job->listFile.c_str());
  for (CServerAddressEntry* entry : job->listEntries) delete entry;
  job->listEntries.clear();
  delete job;
}

// Returns the new filter's index, 0 for the first one, or -1 on failure.
int refresh_AddIncludeFilter(CRefreshJob* job, uint32_t filterId) {
  if (job == nullptr) return -1;
  try {
    job->filters.includeFilters.push_back(filterId);
  } catch (...) {
    return -1;
  }
  return static_cast<int>(job->filters.includeFilters.size()) - 1;
}

void query_SetPinger(CPingFramework* pinger) { g_pinger.store(pinger); }

// The core reaches the query engine through these function pointers. AddToScheduler and QueuePing
// look up their object on each call and return 0 while there is none.
void query_InstallCoreHooks() {
  g_srvQueryAttempts = ReadQueryAttempts;
  g_srvResolveHost = net_sp_ResolveHost;
  g_srvAddToScheduler = AddToScheduler;
  g_srvQueuePing = QueuePing;
}

// A job stopped before its thread ran skips both phases but still posts its completion event,
// which its owner may be waiting for.
int refresh_JobThread(CRefreshJob* job) {
  if (job == nullptr) return 0;
  // Read once at the start, so all events of this run depend on the same owner.
  void* owner = job->owner.load();
  if (!job->stopRequested.load()) {
    if (job->stopped.load() == JOBSTOP_NONE) refresh_QueryPhase(job);
    if (MayGoOn(job) && job->pingFlag.load() == 1 && job->GetServerCount() > 0) RunPingPhase(job);
  }
  PostCompletion(job, owner);
  return 0;
}

int master_JobThread(CRefreshJob* job) {
  if (job == nullptr) return 0;
  void* owner = job->owner.load();
  query_ClearEvents();
  DownloadList(job);
  if (MayGoOn(job)) FinishListLoad(job, owner);
  if (MayGoOn(job)) {
    refresh_QueryPhase(job);
    if (job->stopped.load() == JOBSTOP_NONE) {
      job->state = JOBSTATE_QUERIED;
      if (owner != nullptr) query_PostEvent(JOBEVENT_QUERY_DONE, 0, job);
    }
  }
  if (MayGoOn(job) && job->pingFlag.load() == 1 && job->GetServerCount() > 0) {
    HandOverServers(job, owner);
    // Checked again because the wait can take seconds, in which a stop may have come, and the
    // owner may have handed over an empty list.
    if (MayGoOn(job) && job->GetServerCount() > 0) RunPingPhase(job);
  }
  job->state = JOBSTATE_DONE;
  PostCompletion(job, owner);
  return 0;
}

int refresh_PingPhase(CRefreshJob* job) {
  if (job == nullptr) return 0;
  void* owner = job->owner.load();
  RunPingPhase(job);
  PostCompletion(job, owner);
  return 0;
}

// On 0 no thread runs and no completion event follows, so the job stays with the caller. Otherwise
// it must outlive the thread's use of it.
int refresh_StartJobThread(int (*entry)(CRefreshJob*), CRefreshJob* job) {
  if (entry == nullptr || job == nullptr) return 0;
  return query_StartThread([entry, job] { entry(job); });
}

int refresh_HandOverServers(CRefreshJob* job, const std::vector<CServerRecord*>* servers) {
  return job != nullptr ? job->AnswerHandOver(servers) : 0;
}

void master_SetDownloadFunction(MasterDownloadFunction download) { g_masterDownload.store(download); }

void master_SetSubmitResultFunction(MasterSubmitResultFunction apply) { g_masterSubmitResult.store(apply); }

// Takes ownership of submit, its entries and its job, and frees them at the end. The result
// function runs before that, while all of them still exist. No completion event is posted here.
int master_SubmitServersThread(CSubmitServers* submit) {
  if (submit == nullptr) return 0;
  if (submit->job != nullptr) {
    submit->job->submitFlag = 1;
    DownloadList(submit->job);
    if (MasterSubmitResultFunction apply = g_masterSubmitResult.load()) apply(submit);
  }
  for (CServerAddressEntry* entry : submit->entries) delete entry;
  refresh_FreeJob(submit->job);
  delete submit;
  return 0;
}

#include "query/scheduler.h"

#include <new>

#include "core/records.h"
#include "platform/clock.h"
#include "query/pingframework.h"
#include "query/queryphase.h"
#include "query/queryworker.h"

std::atomic<CRefreshSchedulerList*> g_pRefreshSchedulers{nullptr};

// ---- CRefreshScheduler ------------------------------------------------------------

CRefreshScheduler::CRefreshScheduler(int id) : m_id(id), m_servers(0) {
  m_servers.SetIncludeAll(1);
  try {
    m_gate = std::make_shared<CWaitGate>();
    m_thread = std::thread([this] { ThreadMain(); });
  } catch (...) {
    // no thread: the set is kept but never served
  }
}

CRefreshScheduler::~CRefreshScheduler() {
  if (m_gate) m_gate->SetStopped(1);
  if (m_thread.joinable()) m_thread.join();
  m_servers.RemoveAll();
}

void CRefreshScheduler::Pause() {
  if (m_gate) m_gate->SetPaused(1);
}
void CRefreshScheduler::Resume() {
  if (m_gate) m_gate->SetPaused(0);
}
int CRefreshScheduler::IsPaused() const { return m_gate ? m_gate->IsPaused() : 0; }
void CRefreshScheduler::SetInterval(int64_t seconds) {
  m_interval = seconds;
  Wake();
}
int64_t CRefreshScheduler::GetInterval() const { return m_interval.load(); }
void CRefreshScheduler::SetOneShot(int flag) { m_oneShot = flag; }
int CRefreshScheduler::IsOneShot() const { return m_oneShot.load(); }
void CRefreshScheduler::SetPingToo(int flag) { m_pingToo = flag; }
int CRefreshScheduler::IsPingToo() const { return m_pingToo.load(); }

int CRefreshScheduler::AddServer(CServerRecord* server) {
  const int added = m_servers.Add(server, 1) >= 0 ? 1 : 0;
  if (added) Wake();
  return added;
}
void CRefreshScheduler::RemoveServer(CServerRecord* server) { m_servers.Remove(server, 1); }
int CRefreshScheduler::GetServerCount() { return m_servers.GetCount(); }
CServerRecord* CRefreshScheduler::GetServerAt(int position) { return m_servers.GetAt(position); }
int CRefreshScheduler::ContainsServer(CServerRecord* server) { return server ? m_servers.IsIncluded(server) : 0; }
void CRefreshScheduler::RemoveAllServers() { m_servers.RemoveAll(); }

int CRefreshScheduler::WaitUntilSettled() { return m_gate ? m_gate->WaitUntilSettled() : 0; }

void CRefreshScheduler::Wake() {
  if (m_gate) m_gate->Wake();
}

void CRefreshScheduler::ThreadMain() {
  m_threadRunning = 1;
  CWaitGate& gate = *m_gate;
  while (gate.WaitWhile([&gate] { return gate.IsPaused() != 0; })) {
    uint32_t deadline = 0;
    if (Step(timeGetTime(), &deadline))
      gate.WaitUntil(deadline);
    else
      gate.Wait();
  }
  m_threadRunning = 0;
}

int CRefreshScheduler::Step(uint32_t now, uint32_t* deadline) {
  // woken early (an added server): still one query per tick
  if (m_queried && now - m_lastQuery < SCHEDULER_TICK_MS) {
    *deadline = m_lastQuery + SCHEDULER_TICK_MS;
    return 1;
  }
  if (!m_inCycle) {
    const uint64_t interval = static_cast<uint64_t>(m_interval.load()) * 1000u;
    // No cycle has ended yet, so the first one starts at once.
    if (m_cycleEnded && now - m_cycleEnd < interval) {
      *deadline = m_cycleEnd + static_cast<uint32_t>(interval);
      return 1;
    }
    if (m_servers.GetCount() == 0) {
      m_cycleEnded = true;
      m_cycleEnd = now;
      // only an added server (or a new interval) makes the next step due
      if (interval == 0) return 0;
      *deadline = now + static_cast<uint32_t>(interval);
      return 1;
    }
    m_inCycle = true;
    m_position = 0;
  }
  CServerRecord* server = m_servers.GetAt(m_position);
  // The pause is read after the pick: a server added after Pause returned is
  // seen here only together with the pause, so it waits for the resume (a
  // check before the step would miss a pause made while the step began).
  if (server != nullptr && m_gate->IsPaused()) return 0;
  if (server != nullptr && m_oneShot.load())
    m_servers.Remove(server, 1);
  else
    ++m_position;
  if (server != nullptr) QueryServer(server);
  if (server == nullptr || m_position >= m_servers.GetCount()) {
    // the interval runs from the end of the cycle's last query
    m_inCycle = false;
    m_cycleEnded = true;
    m_cycleEnd = timeGetTime();
  }
  m_queried = true;
  m_lastQuery = timeGetTime();
  *deadline = m_lastQuery + SCHEDULER_TICK_MS;
  return 1;
}

void CRefreshScheduler::QueryServer(CServerRecord* server) {
  const uint32_t now = timeGetTime();
  if (now - server->lastSendTime.load() < SCHEDULER_SKIP_MS) return;
  if (m_pingToo.load()) {
    if (CPingFramework* pinger = g_pPingFramework.load()) pinger->QueuePing(server, 0);
  }
  CServerQuery* query = query_NewContext(server);
  if (query == nullptr) return;
  // the info flag and the split identifier stay: the list shows the server as
  // answered until this query says otherwise
  server->rulesReceived = 0;
  server->playersReceived = 0;
  server->lanMissCount = 0;
  server->replyCount = 0;
  server->lastSendTime = now;
  query->doneGate = m_gate;
  query_StartWorker(query);
  AwaitQuery(query, now + static_cast<uint32_t>(g_queryTimeLimits.schedulerQueryMs.load()));
}

void CRefreshScheduler::AwaitQuery(CServerQuery* query, uint32_t deadline) {
  CWaitGate& gate = *m_gate;
  // The worker wakes the gate when it is done.  A query past its time is
  // stopped and still waited for (a stopped worker ends after its current
  // wait), so queries never overlap; the scheduler's own stop leaves the
  // context to be freed once its worker is done.
  while (!query->done.load()) {
    if (gate.IsStopped()) {
      query->stop = 1;
      query_WakeBandwidthWaiters();
      query_ReleaseContext(query);
      return;
    }
    if (query->stop.load())
      gate.Wait(GATE_BUSY);
    else if (gate.WaitUntil(deadline, GATE_BUSY) == GATE_DEADLINE) {
      query->stop = 1;
      query_WakeBandwidthWaiters();
    }
  }
  delete query;
}

// ---- CRefreshSchedulerList ----------------------------------------------------------

CRefreshSchedulerList::~CRefreshSchedulerList() {
  std::vector<std::unique_ptr<CRefreshScheduler>> schedulers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    schedulers.swap(m_schedulers);
  }
  // each destructor waits for its thread, outside the list's lock
  schedulers.clear();
}

CRefreshScheduler* CRefreshSchedulerList::Find(int id) {
  for (const auto& scheduler : m_schedulers)
    if (scheduler->GetId() == id) return scheduler.get();
  return nullptr;
}

CRefreshScheduler* CRefreshSchedulerList::GetScheduler(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (CRefreshScheduler* found = Find(id)) return found;
  std::unique_ptr<CRefreshScheduler> scheduler(new (std::nothrow) CRefreshScheduler(id));
  if (!scheduler) return nullptr;
  try {
    m_schedulers.push_back(std::move(scheduler));
  } catch (...) {
    return nullptr;
  }
  return m_schedulers.back().get();
}

int CRefreshSchedulerList::AddServer(CServerRecord* server, int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  CRefreshScheduler* scheduler = Find(id);
  return scheduler != nullptr ? scheduler->AddServer(server) : 0;
}

int CRefreshSchedulerList::ContainsServer(CServerRecord* server, int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  CRefreshScheduler* scheduler = Find(id);
  return scheduler != nullptr ? scheduler->ContainsServer(server) : 0;
}

void CRefreshSchedulerList::PauseScheduler(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (CRefreshScheduler* scheduler = Find(id)) scheduler->Pause();
}

void CRefreshSchedulerList::ResumeScheduler(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (CRefreshScheduler* scheduler = Find(id)) scheduler->Resume();
}

#include "query/scheduler.h"

#include <chrono>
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
    m_thread = std::thread([this] { ThreadMain(); });
  } catch (...) {
    m_run = 0;  // no thread: the set is kept but never served
  }
}

CRefreshScheduler::~CRefreshScheduler() {
  m_run = 0;
  if (m_thread.joinable()) m_thread.join();
  m_servers.RemoveAll();
}

void CRefreshScheduler::Pause() { m_paused = 1; }
void CRefreshScheduler::Resume() { m_paused = 0; }
int CRefreshScheduler::IsPaused() const { return m_paused.load(); }
void CRefreshScheduler::SetInterval(int64_t seconds) { m_interval = seconds; }
int64_t CRefreshScheduler::GetInterval() const { return m_interval.load(); }
void CRefreshScheduler::SetOneShot(int flag) { m_oneShot = flag; }
int CRefreshScheduler::IsOneShot() const { return m_oneShot.load(); }
void CRefreshScheduler::SetPingToo(int flag) { m_pingToo = flag; }
int CRefreshScheduler::IsPingToo() const { return m_pingToo.load(); }

int CRefreshScheduler::AddServer(CServerRecord* server) { return m_servers.Add(server, 1) >= 0 ? 1 : 0; }
void CRefreshScheduler::RemoveServer(CServerRecord* server) { m_servers.Remove(server, 1); }
int CRefreshScheduler::GetServerCount() { return m_servers.GetCount(); }
CServerRecord* CRefreshScheduler::GetServerAt(int position) { return m_servers.GetAt(position); }
int CRefreshScheduler::ContainsServer(CServerRecord* server) { return server ? m_servers.IsIncluded(server) : 0; }
void CRefreshScheduler::RemoveAllServers() { m_servers.RemoveAll(); }

void CRefreshScheduler::ThreadMain() {
  m_threadRunning = 1;
  bool inCycle = false;
  int position = 0;
  // No cycle has ended yet, so the first one starts at once.
  bool cycleEnded = false;
  uint32_t cycleEnd = 0;
  while (m_run.load()) {
    if (!m_paused.load()) {
      if (!inCycle) {
        const uint64_t interval = static_cast<uint64_t>(m_interval.load()) * 1000u;
        if (!cycleEnded || timeGetTime() - cycleEnd >= interval) {
          if (m_servers.GetCount() == 0) {
            cycleEnded = true;
            cycleEnd = timeGetTime();
          } else {
            inCycle = true;
            position = 0;
          }
        }
      }
      if (inCycle) {
        CServerRecord* server = m_servers.GetAt(position);
        if (server != nullptr && m_oneShot.load())
          m_servers.Remove(server, 1);
        else
          ++position;
        if (server != nullptr) QueryServer(server);
        if (server == nullptr || position >= m_servers.GetCount()) {
          // the interval runs from the end of the cycle's last query
          inCycle = false;
          cycleEnded = true;
          cycleEnd = timeGetTime();
        }
      }
    }
    Sleep(SCHEDULER_TICK_MS);
  }
  m_threadRunning = 0;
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
  query_StartWorker(query);
  const auto start = std::chrono::steady_clock::now();
  // The context is freed only once its worker is done, also after the stop:
  // a stopped worker ends after its current wait.
  while (!query->done.load()) {
    Sleep(SCHEDULER_TICK_MS);
    if (query->stop.load()) continue;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!m_run.load() || elapsed >= std::chrono::milliseconds(g_queryTimeLimits.schedulerQueryMs.load()))
      query->stop = 1;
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

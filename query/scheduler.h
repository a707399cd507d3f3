#pragma once
// Re-query schedulers: a set of servers queried again and again, one at a
// time, on a thread of the scheduler's own; in cycles separated by an
// interval, or as a queue that drops each server when its turn comes.
// Scheduler 1 is the one-shot query queue that the program fills whenever it
// wants a server queried soon; the friends engine keeps one of its own.
//
// Threads: any thread may add and remove servers (the set has its own lock)
// and change the flags (atomics).  The thread waits in its gate
// (platform/waitgate.h) between its steps: an added server, a new interval,
// a resume, the finished query and the stop wake it.  The destructor stops
// the thread at once and waits for it; a query still running then is
// stopped, and its context is freed once its worker is done (query_JoinAll).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/serverset.h"
#include "platform/waitgate.h"

struct CServerRecord;
struct CServerQuery;

// A server whose last query was sent less than this long ago is skipped.
constexpr uint32_t SCHEDULER_SKIP_MS = 2000;
// A scheduler queries at most one server every this many milliseconds.
constexpr uint32_t SCHEDULER_TICK_MS = 8;

class CRefreshScheduler {
 public:
  // Empty, running, not paused, interval 0, one-shot and ping-too off.
  explicit CRefreshScheduler(int id);
  ~CRefreshScheduler();
  CRefreshScheduler(const CRefreshScheduler&) = delete;
  CRefreshScheduler& operator=(const CRefreshScheduler&) = delete;

  int GetId() const { return m_id; }
  void Pause();
  void Resume();
  int IsPaused() const;
  // Seconds between the end of one cycle and the start of the next.
  void SetInterval(int64_t seconds);
  int64_t GetInterval() const;
  // 1: each server leaves the set when its turn comes.
  void SetOneShot(int flag);
  int IsOneShot() const;
  // 1: each re-query also queues an ICMP ping of the server.
  void SetPingToo(int flag);
  int IsPingToo() const;

  // 1 when added, 0 for null or a server the set holds already.
  int AddServer(CServerRecord* server);
  void RemoveServer(CServerRecord* server);
  int GetServerCount();
  CServerRecord* GetServerAt(int position);
  int ContainsServer(CServerRecord* server);
  void RemoveAllServers();
  // 1 while the thread is inside its loop.
  int IsThreadRunning() const { return m_threadRunning.load(); }
  // For tests that drive the scheduler with their own clock: blocks until
  // the thread has taken its step after every change so far (see
  // CWaitGate::WaitUntilSettled).  0 without a thread.
  int WaitUntilSettled();

 private:
  void Wake();
  void ThreadMain();
  // One step at now; 1 with the time of the next step in *deadline, 0 when
  // only a wake-up makes it due.
  int Step(uint32_t now, uint32_t* deadline);
  void QueryServer(CServerRecord* server);
  void AwaitQuery(CServerQuery* query, uint32_t deadline);

  const int m_id;
  std::atomic<int> m_threadRunning{0};
  std::atomic<int> m_oneShot{0};
  std::atomic<int> m_pingToo{0};
  std::atomic<int64_t> m_interval{0};
  CServerSet m_servers;
  // The thread's own state between its steps.
  bool m_inCycle = false;
  int m_position = 0;
  bool m_cycleEnded = false;
  uint32_t m_cycleEnd = 0;
  bool m_queried = false;
  uint32_t m_lastQuery = 0;  // the end of the last query step
  // Shared: a query worker keeps it until it has woken it.
  std::shared_ptr<CWaitGate> m_gate;
  std::thread m_thread;
};

class CRefreshSchedulerList {
 public:
  CRefreshSchedulerList() = default;
  // Deletes every scheduler (each waits for its thread).
  ~CRefreshSchedulerList();
  CRefreshSchedulerList(const CRefreshSchedulerList&) = delete;
  CRefreshSchedulerList& operator=(const CRefreshSchedulerList&) = delete;

  // The scheduler with that id, made (and started) when there is none; null
  // when memory runs out.  The list keeps ownership.
  CRefreshScheduler* GetScheduler(int id);
  // The scheduler's add result; 0 when no scheduler has that id.
  int AddServer(CServerRecord* server, int id);
  int ContainsServer(CServerRecord* server, int id);
  // No effect for an id that no scheduler has.
  void PauseScheduler(int id);
  void ResumeScheduler(int id);

 private:
  CRefreshScheduler* Find(int id);  // with m_lock held

  std::mutex m_lock;
  std::vector<std::unique_ptr<CRefreshScheduler>> m_schedulers;
};

// Created at start-up (with scheduler 1, the one-shot queue), deleted at
// exit before the friends engine and the ICMP service.
extern std::atomic<CRefreshSchedulerList*> g_pRefreshSchedulers;

#pragma once
// The main frame's two long-running workers, free of the window toolkit:
//
// - the status counter counts the servers, active servers, players and
//   player slots of the set the server list shows and hands the caption of
//   the "Contents" view to its sink;
// - the selected-server worker feeds the server selected in the server list
//   to the Players, Rules and Mapshot panes (posted messages, in that order)
//   and has it re-queried about every 10 s.
//
// The frame owns both objects: each owns its queue and its thread, and Stop
// (also the destructor) wakes the thread and joins it before anything it
// uses is freed.  Neither ever waits for the window thread.
//
// Both wait in a CWaitGate (platform/waitgate.h) on the monotonic
// timeGetTime() clock: a wall clock set back cannot stop the re-queries, and
// tests drive the workers with their own clock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serverset.h"
#include "platform/waitgate.h"
#include "platform/winmsg.h"

struct CServerRecord;

// The thread, gate and stop flag both workers share.  A derived worker
// calls StopThread in its own destructor, before its members go.
class CFrameWorker {
 public:
  virtual ~CFrameWorker() = default;
  // Tests: waits until the thread has taken its step.
  int WaitUntilSettled() { return m_gate.WaitUntilSettled(); }

 protected:
  // Starts Run on a thread of its own; 0 when it could not be started.
  int StartThread();
  // Wakes the thread and joins it.  Idempotent.
  void StopThread();
  bool Running() const { return m_running.load() != 0; }
  // The worker's own stop or the program's shut-down.
  bool Stopping() const;
  virtual void Run() = 0;

  std::atomic<int> m_stop{0};
  CWaitGate m_gate;

 private:
  std::atomic<int> m_running{0};
  std::thread m_thread;
};

// ---- status counter ---------------------------------------------------------------------

struct CStatusCounts {
  int servers = 0;
  int active = 0;   // answered their last query
  int players = 0;  // less bots unless bots count, never below 0 per server
  int slots = 0;    // less reserved slots when they are excluded (not clamped)
};

// Counts the set's included records; stops early when *stop becomes
// non-zero (null: never).
CStatusCounts frame_CountServers(CServerSet* set, const std::atomic<int>* stop);
// "Servers: %d (active: %d)  Active players: %d  Player slots: %d".
std::string frame_StatusCaption(const CStatusCounts& counts);

class CStatusCounter : public CFrameWorker {
 public:
  using CaptionSink = std::function<void(const std::string& caption)>;
  explicit CStatusCounter(CaptionSink sink);
  ~CStatusCounter();
  CStatusCounter(const CStatusCounter&) = delete;
  CStatusCounter& operator=(const CStatusCounter&) = delete;

  // Starts the thread; 0 when it could not be started.
  int Start();
  // Wakes the thread, joins it and frees the waiting requests.  Idempotent.
  void Stop();
  // Queues a count of the set: 0 (dropped) for a null set, at shut-down,
  // when the thread does not run, or when that set already waits.  The
  // request shares ownership of the set, so the set outlives it.
  int Queue(const CServerSetPtr& set);

 private:
  void Run() override;
  CServerSetPtr TakeRequest();

  CaptionSink m_sink;
  std::mutex m_lock;
  std::deque<CServerSetPtr> m_requests;  // under m_lock
};

// ---- selected-server worker ----------------------------------------------------------------

// At most one pass a 16 ms, so bursts of selections collapse into the last.
constexpr uint32_t FRAME_SELECTED_PASS_MS = 16;
// The re-query rule is tested every 16 passes.
constexpr uint32_t FRAME_REQUERY_CHECK_MS = 16 * FRAME_SELECTED_PASS_MS;
constexpr uint32_t FRAME_REQUERY_INTERVAL_MS = 10000;

// What the worker reaches.  A window of 0 is skipped.  New selection:
// WM_SV_SERVERUPDATED (1, record) to the players and the rules pane, then
// WM_SV_MAPSERVER (1, record) to the map view (null record: nothing is
// selected).  Update of the same server: WM_SV_SERVERUPDATED (0, 0) to the
// players and the rules pane, WM_SV_MAPSERVER (0, record) to the map view,
// and refreshServerWindow for the record.
struct CSelectedServerTargets {
  HWND players = 0;
  HWND rules = 0;
  HWND map = 0;
  // Has the open per-server window of the record refresh its panes (may be
  // empty).  Called on the worker thread: it only posts.
  std::function<void(CServerRecord* record)> refreshServerWindow;
  // Adds the record to the one-shot re-query scheduler; 1 when queued.
  // Empty: there is no tree view, nothing is re-queried.
  std::function<int(CServerRecord* record)> requery;
  // "RefreshSelectedServer" (null: on).
  const std::atomic<int>* refreshSelected = nullptr;
};

class CSelectedServerWorker : public CFrameWorker {
 public:
  explicit CSelectedServerWorker(CSelectedServerTargets targets);
  ~CSelectedServerWorker();
  CSelectedServerWorker(const CSelectedServerWorker&) = delete;
  CSelectedServerWorker& operator=(const CSelectedServerWorker&) = delete;

  int Start();
  // Wakes the thread and joins it; the queue is emptied.  Idempotent.
  void Stop();

  // Any thread, never waiting for the worker: a record or null (nothing
  // selected).  Dropped at shut-down.
  void QueueSelectedServer(CServerRecord* record);
  // Queues the record when it is the selected server (a reply changed it).
  void RequeueIfSelected(CServerRecord* record);
  CServerRecord* GetSelectedServer() const { return m_selected.load(); }

 private:
  struct CTaken {
    bool any = false;
    CServerRecord* record = nullptr;
  };
  void Run() override;
  CTaken Take();
  void CheckRequery(uint32_t now);
  void Deliver(CServerRecord* record, bool newSelection);

  CSelectedServerTargets m_targets;
  std::mutex m_lock;
  std::vector<CServerRecord*> m_queue;  // under m_lock
  std::atomic<CServerRecord*> m_selected{nullptr};
  // Worker thread only.
  bool m_requeryDue = false;  // a new selection re-queries at the next check
  uint32_t m_lastRequery = 0;
  uint32_t m_nextCheck = 0;
  uint32_t m_nextPass = 0;
};

#pragma once
// The ICMP ping service: measures the ICMP round trip to game servers.
// - A queue of single pings (QueuePing) served by one worker thread, which
//   reports each result to the caller's window with WM_SV_PINGDONE.
// - One-shot pings (PingOnce) that the ping phase of a refresh job runs on a
//   thread each, with an ICMP handle from its own pool.
// - A trace route (StartTraceRoute) whose lines go to a text output window
//   as CTextOutputLine records with WM_SV_TRACEROUTETEXT.
//
// The service writes only the ping statistics of a record (last, maximum and
// average ping, the cached IPv4 address, the clock stamp); every one of them
// is an atomic, so the windows may read them while a ping runs.  Without
// ICMP (IsAvailable 0) nothing is pinged and the statistics stay as they
// are; the list then shows the query engine's response time.
//
// Threads: any thread may queue pings, start one-shot pings and trace
// routes.  Stop (also run by the destructor) ends and joins the worker and
// every one-shot and trace-route thread; after RequestStop no callback and
// no message follows.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp.h"
#include "platform/sync.h"
#include "platform/waitgate.h"
#include "platform/winmsg.h"

struct CServerRecord;

// Called with the context value and the record after every answered queued
// or one-shot ping, on the thread that pinged.
using PingResultCallback = void (*)(void* context, CServerRecord* server);

struct CPingRequest {
  CServerRecord* server = nullptr;  // not owned
  HWND window = 0;                  // 0: nobody is told
};

class CPingFramework {
 public:
  // Uses the operating system's ICMP layer.
  CPingFramework();
  // Uses the given layer (not owned; it must outlive the service); null
  // means ICMP is unavailable.
  explicit CPingFramework(IIcmpLayer* icmp);
  ~CPingFramework();
  CPingFramework(const CPingFramework&) = delete;
  CPingFramework& operator=(const CPingFramework&) = delete;

  // 1 when echoes can be sent; 0 when ICMP is unavailable (no worker runs
  // and no ping is ever measured).
  int IsAvailable() const;

  // The main frame calls this when it closes: the worker and the other
  // threads end at their next step and post nothing more.  Returns at once.
  void RequestStop();
  // Ends the worker and every one-shot and trace-route thread, waits for
  // them and deletes the queued requests.  Called by the destructor.
  void Stop();

  // Waits until no call of the previous callback is in progress, so a
  // caller may free the old context as soon as this returns.  Never call it
  // from the callback itself.
  void SetResultCallback(PingResultCallback callback, void* context);

  // Queues one ping of the server, unless it is queued already; the result
  // goes to window (0: nobody) as WM_SV_PINGDONE.  1 when queued; 0 for a
  // null server, a server already queued, or when no worker serves the
  // queue (ICMP unavailable, or stopped).
  int QueuePing(CServerRecord* server, HWND window);
  // The oldest request, now the caller's (free with delete); null when none.
  CPingRequest* PopRequest();

  // ICMP_INVALID_HANDLE (-1) when no handle can be opened, 0 without ICMP.
  IcmpHandle OpenIcmp();
  // Ignores -1 and 0.
  void CloseIcmp(IcmpHandle handle);
  // One echo; 0 without ICMP (see IIcmpLayer::SendEcho).
  int SendEcho(IcmpHandle handle, uint32_t destination, int ttl, int dataSize, int timeoutMs,
               IcmpEchoReply* reply);

  // Three echoes to the server with the handle, or with one opened for this
  // ping when handle is -1; each answered echo updates the statistics.  1
  // when at least one echo answered.
  int PingServer(CServerRecord* server, IcmpHandle handle);
  // Pings the server on a thread of its own with the caller's handle (which
  // it does not close), calls the result callback when it answered and then
  // sets *done to 1 and wakes the gate (may be null).  1 when the thread was
  // started; otherwise *done is set at once and 0 returned.  The ping phase
  // passes its ping context's server, ICMP handle, done flag and its gate.
  int PingOnce(CServerRecord* server, IcmpHandle handle, std::atomic<int>* done,
               std::shared_ptr<CWaitGate> wake = nullptr);
  // Traces the route to the server on a thread of its own, posting its lines
  // to window.  1 when the thread was started; 0 when the server or the
  // window is missing or the service is stopped.
  int StartTraceRoute(CServerRecord* server, HWND window);

  // The text for an echo status as the trace route shows it.
  static const char* GetStatusText(uint32_t status);

 private:
  struct CHelperThread {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  bool IsStopping() const;
  uint32_t GetTargetAddress(CServerRecord* server);
  void WorkerThread();
  void TraceRouteThread(CServerRecord* server, HWND window);
  void TraceHops(IcmpHandle handle, uint32_t destination, HWND window, std::vector<uint32_t>* hopAddresses);
  void NotifyResult(CServerRecord* server);
  void PostLine(HWND window, const std::string& text, int bold, int lineIndex, int newLine);
  template <typename Function>
  bool StartHelper(Function function);

  IIcmpLayer* const m_icmp;
  SyncHandle m_mutex = nullptr;  // guards the queue
  std::deque<CPingRequest*> m_requests;
  std::mutex m_callbackLock;  // guards the callback, its context and the count
  std::condition_variable m_callbackIdle;
  PingResultCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;
  int m_callbacksRunning = 0;
  std::atomic<int> m_stop{0};
  std::atomic<int> m_run{1};
  std::atomic<int> m_workerRunning{0};
  CWaitGate m_gate;  // the worker's: woken by QueuePing and the stop
  std::thread m_worker;
  std::mutex m_helpersLock;  // guards m_helpers
  std::list<std::unique_ptr<CHelperThread>> m_helpers;
};

// Created at start-up after the settings store, deleted at exit; null until
// then.
extern std::atomic<CPingFramework*> g_pPingFramework;

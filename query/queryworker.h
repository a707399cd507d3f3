#pragma once
// The query worker: query_WorkerThread serves one CServerQuery on one of
// the engine's pooled worker threads.  It takes a pooled UDP
// socket, sends the server's game query, receives and dispatches the replies
// (reassembly and parsers: query/serverreply.h), walks the game's
// multi-step exchange (challenge, info, rules, players) and marks the
// context done.  Music streams (type 18) are probed over HTTP instead.
//
// Also here: the engine's thread registry.  Every job controller, query
// worker and other engine thread is a joinable std::thread kept in it, so the
// exit can join them all (query_JoinAll) before it deletes the socket layer,
// the ICMP service and the records they use.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/types.h"
#include "query/queryphase.h"

struct CServerRecord;

// Time limits of the engine.  The program keeps the defaults; tests shorten
// them so that a run takes milliseconds.
struct CQueryTimeLimits {
  // A worker stops after an answered exchange once this long has passed
  // since it began.
  std::atomic<int> workerMs{5000};
  // The query phase stops waiting for running queries this long after its
  // last start (once every server was started), or after stopMs when the
  // job is being stopped.
  std::atomic<int> phaseIdleMs{30000};
  std::atomic<int> phaseStopMs{5000};
  // A re-query scheduler stops its query in progress after this long.
  std::atomic<int> schedulerQueryMs{60000};
  // The internet controller waits at most this long for the tree view to
  // hand over the servers to ping (event 5125).
  std::atomic<int> handOverMs{10000};
};
extern CQueryTimeLimits g_queryTimeLimits;

// The local port of the DirectPlay reply listener that enumeration requests
// carry; the LAN listener sets it (0 while there is none).
extern std::atomic<WORD> g_listenPort;

// The query mode a server's query starts with (0 status, 1 info, 2 players,
// 3 rules, 4 challenge), without a context's override.
int query_GetDefaultMode(CServerRecord* server);

// Thread entry of one query; the context's done flag is its last write.
// Returns 0.
int query_WorkerThread(CServerQuery* query);

// Receives the replies of one exchange: waits up to timeoutMs per wait,
// ignores datagrams from any address but the server's (the wait goes on until
// its time-out), measures the response time on the first answer, reassembles
// and dispatches.  challenge is the worker's challenge value (in/out).  1
// when at least one datagram from the server arrived, else 0 (also when the
// only complete reply could not be unpacked), or QUERY_RECEIVE_CHALLENGED.
int query_ReceiveReplies(CServerQuery* query, int socket, int timeoutMs, int attempts, int mode, int32_t* challenge);
// The server answered with a challenge (now in *challenge) instead of the
// reply: the same request goes out again with it.
constexpr int QUERY_RECEIVE_CHALLENGED = 2;

// ---- the thread registry -------------------------------------------------------

// Runs the function on a new registered thread; 1 when it started, 0 when no
// thread could be made (nothing runs then).
int query_StartThread(std::function<void()> function);
// Hands the context to the worker pool, which runs query_WorkerThread on it
// at once: an idle pool thread takes it, or a new one is made (pool threads
// stay until query_JoinAll, so no query costs a thread of its own).  When no
// thread can serve it the context gets result -1 and done at once, so its
// owner frees it as usual.
int query_StartWorker(CServerQuery* query);
// Wakes the workers that wait for the bandwidth budget, so that a context's
// stop flag set meanwhile ends their wait now.
void query_WakeBandwidthWaiters();
// Frees the context now when its worker is done, else as soon as it is
// (checked at each thread start and in query_JoinAll).  For owners that stop
// waiting; null is ignored.
void query_ReleaseContext(CServerQuery* query);
// Joins every registered thread and every pool thread (after they served the
// contexts queued to them), also those started meanwhile, then frees the
// released contexts.  Set g_shutdown first: workers and phases end on it.
void query_JoinAll();
// Registered threads that have not ended yet, plus the contexts the pool
// serves or has queued (idle pool threads do not count).
int query_GetRunningThreadCount();

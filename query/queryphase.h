#pragma once
// The query phase of a refresh job: every server of the job is queried by
// the engine's worker pool (query/queryworker.h), with a bounded number of
// queries in flight, an optional rate limit on query starts, progress events
// and an orderly stop.  It runs on the job's controller thread.
//
// CServerQuery, the context of one query, is also used by the ping phase, the
// re-query schedulers and the tree view's single-server queries.
//
// Threads: a context belongs to whoever made it, except while a worker (or a
// one-shot ping) runs on it.  The worker's last access is setting done (then
// it wakes the owner's gate through its own reference); the owner frees the
// context only after that (query_ReleaseContext does it for an owner that
// cannot wait).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/icmp.h"
#include "platform/waitgate.h"
#include "query/serverreply.h"

struct CServerRecord;
class CRefreshJob;

// A context's finished marker.
enum QueryFinishedMarker {
  QUERY_RUNNING = 0,
  QUERY_FINISHED = 1,  // set by the worker
  QUERY_COUNTED = 128, // taken into account by the phase
};

struct CServerQuery {
  std::atomic<int> socket{-1};                     // the pooled UDP socket in use
  std::atomic<IcmpHandle> icmpHandle{ICMP_INVALID_HANDLE};  // ping contexts only
  CServerRecord* server = nullptr;                 // not owned
  std::atomic<int> stop{0};                        // 1: end after the current wait
  std::atomic<int> done{0};                        // the worker's last write
  std::vector<uint32_t> sendTimes;                 // timeGetTime() before each send (worker only)
  std::atomic<int> responseMeasured{0};
  // Resends after unanswered exchanges, and empty waits a receive call allows
  // after its first answer.
  std::atomic<int> attempts{1};
  std::atomic<int> result{0};                      // -1: no socket could be had
  std::atomic<uint8_t> finished{QUERY_RUNNING};
  std::atomic<int> modeOverride{0};                // non-zero: the first query mode
  CReplyAssembly assembly;                         // the worker's split-reply state
  uint32_t bytesReceived = 0;                      // worker only
  std::atomic<int> connectAfterQuery{0};           // tree-view single queries
  // The owner's gate, woken once done is set (null: nobody waits in a gate).
  // Set before the worker starts; the worker keeps its own reference, since
  // the owner may be gone as soon as done is set.
  std::shared_ptr<CWaitGate> doneGate;

  // Clears everything a second query on the same context must not inherit.
  void ResetForQuery(int queryAttempts);
};

// Sets the context's done flag, then wakes its owner's gate: the last thing a
// worker does with a context.
void query_MarkDone(CServerQuery* query);

// A context for the server with attempts "ServerQueryAttempts" (or the given
// count when it is 0 or more); null when memory runs out.
CServerQuery* query_NewContext(CServerRecord* server, int attempts = -1);

// The reply-progress fields of a server, cleared before a query: info, rules
// and players flags, LAN miss counter, reply counter, split identifier.
void query_ClearReplyProgress(CServerRecord* server);

// Runs the query phase of the job and returns when it ends: when every
// server was queried and every query ended, when the job is stopped (or the
// program shuts down) and the running queries ended, or when the running
// queries outlast the phase's time limit after the last start (their
// contexts are then freed once their workers are done).  Returns 0.
int refresh_QueryPhase(CRefreshJob* job);

#include "query/queryworker.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "platform/clock.h"
#include "platform/waitgate.h"
#include "query/netsocket.h"
#include "query/querylimits.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "query/streamprobe.h"

CQueryTimeLimits g_queryTimeLimits;
std::atomic<WORD> g_listenPort{0};

namespace {

using SteadyClock = std::chrono::steady_clock;

// A receive call ends after this many passes whatever the server sends.
constexpr int kMaxReceivePasses = 32;

bool HasFact(int type, GameFact fact) { return game_HasFact(static_cast<DWORD>(type), fact) != 0; }

// The program's shut-down ends a worker like its own stop flag, so the exit
// never waits for a full round of resends.
bool Stopping(const CServerQuery* query) { return query->stop.load() != 0 || g_shutdown.load() != 0; }

int ElapsedMs(SteadyClock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

struct WorkerState {
  int mode = 0;
  int32_t challenge = -1;     // -1 until a challenge reply gave one
  std::string argument;       // the text argument of the packet builder
  int playerIndex = 0;        // game type 1 asks for its players one by one
  int pass = 0;               // unanswered exchanges in a row
  bool forcedRetryMade = false;  // type 13: the sends from then on use the alternative form
  bool timeLimitReached = false;
  SteadyClock::time_point start = SteadyClock::now();
};

// ---- the exchange ------------------------------------------------------------------

void ResetServerForQuery(CServerRecord* server) {
  srv_SetText(server, SRV_TEXT_CHALLENGE, "");
  server->queryScratch[0] = 0;
  server->queryScratch[1] = 0;
  server->replyCount = 0;
  if (server->gameType.load() == GAME_ENEMYTERRITORYQUAKEWARS) server->alternativeQuery = 0;
}

// Workers that wait for the bandwidth budget, each in its own thread's gate,
// so that a stop reaches them before their deadline.
struct BandwidthWaiters {
  std::mutex lock;
  std::vector<CWaitGate*> gates;
};

BandwidthWaiters& Waiters() {
  static BandwidthWaiters* waiters = new BandwidthWaiters;  // never destroyed: workers may outlive statics
  return *waiters;
}

class WaiterEntry {
 public:
  explicit WaiterEntry(CWaitGate* gate) : m_gate(gate) {
    BandwidthWaiters& w = Waiters();
    std::lock_guard<std::mutex> guard(w.lock);
    w.gates.push_back(gate);
  }
  ~WaiterEntry() {
    BandwidthWaiters& w = Waiters();
    std::lock_guard<std::mutex> guard(w.lock);
    std::erase(w.gates, m_gate);
  }
  WaiterEntry(const WaiterEntry&) = delete;
  WaiterEntry& operator=(const WaiterEntry&) = delete;

 private:
  CWaitGate* m_gate;
};

// The meter says when enough of the last second's bytes have aged out for
// the budget to allow the next query; the worker sleeps in its gate until
// then.  A received byte only moves that time later, so the wait never ends
// too late; the stop and the shut-down wake it.
void WaitForBandwidth(const CServerQuery* query) {
  int delay = 0;
  for (;;) {
    const int budget = g_queryLimits.bytesPerSecond.load();
    if (budget <= 0 || Stopping(query)) return;
    delay = net_sp_GetReceiveBudgetDelay(budget);
    if (delay <= 0) return;
    thread_local CWaitGate gate;
    WaiterEntry entry(&gate);
    if (Stopping(query)) return;  // a stop set before the entry was listed woke nobody
    gate.WaitUntil(timeGetTime() + static_cast<uint32_t>(delay), GATE_BUSY);
  }
}

bool ServerAddress(CServerRecord* server, sockaddr_in* address) {
  std::string ip;
  srv_GetText(server, SRV_TEXT_IPTEXT, &ip);
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(server->queryPort.load()));
  return inet_pton(AF_INET, ip.c_str(), &address->sin_addr) == 1;
}

// One send and its receive call: the receive call's result, 0 when nothing
// could be sent.
int SendAndReceive(CServerQuery* query, int socket, WorkerState* w) {
  CServerRecord* server = query->server;
  const uint32_t now = timeGetTime();
  server->lastSendTime = now;
  const int type = server->gameType.load();
  server->queryScratch[1] = 0;
  const int lan = HasFact(type, GAME_FACT_LAN_FORM) && (server->lanFlag.load() || server->queryAsLan.load()) ? 1 : 0;
  sockaddr_in destination;
  const bool addressed = ServerAddress(server, &destination);
  try {
    query->sendTimes.push_back(now);
  } catch (...) {
    return 0;
  }
  const int alternative = w->forcedRetryMade ? 1 : server->alternativeQuery.load();
  int sendSocket = socket;
  const int sent =
      addressed && game_SendQuery(static_cast<DWORD>(type), &sendSocket, reinterpret_cast<sockaddr*>(&destination),
                                  sizeof destination, g_listenPort.load(), lan, w->mode,
                                  w->argument.empty() ? nullptr : w->argument.c_str(), w->challenge, alternative);
  // DirectPlay sessions answer the LAN listener, never this socket.
  if (!sent || game_UsesDirectPlay(static_cast<DWORD>(type)) || Stopping(query)) return 0;
  return query_ReceiveReplies(query, socket, static_cast<int>(g_queryLimits.serverQueryTimeout.load()),
                              query->attempts.load(), w->mode, &w->challenge);
}

// One exchange; true when the server answered.  A server that asks for a
// challenge first gets the request again with it at once: one more round
// trip within the same attempt.  A second challenge in a row counts as no
// answer, so a server that never takes its own challenge costs attempts.
bool RunExchange(CServerQuery* query, int socket, WorkerState* w) {
  if (query->server->gameType.load() == GAME_MUSIC) {
    query->server->lastSendTime = timeGetTime();
    return srv_QueryMusicStream(query->server) > 0;
  }
  int received = SendAndReceive(query, socket, w);
  if (received == QUERY_RECEIVE_CHALLENGED && !Stopping(query)) received = SendAndReceive(query, socket, w);
  return received == 1;
}

void NoteAnsweredStep(CServerRecord* server, int mode) {
  const int type = server->gameType.load();
  if (type == GAME_HALFLIFE && mode == GAME_QUERY_CHALLENGE && !server->alternativeQuery.load())
    server->alternativeQuery = 1;
  if (mode == GAME_QUERY_RULES && HasFact(type, GAME_FACT_RULES_ON_ANSWER)) server->rulesReceived = 1;
  if (mode == GAME_QUERY_PLAYERS && HasFact(type, GAME_FACT_PLAYERS_ON_ANSWER)) server->playersReceived = 1;
}

// Rules, then players, each once the one before is in; -1 to end.
int RulesThenPlayers(bool info, bool rules, bool players) {
  if (!info) return -1;
  if (!rules) return GAME_QUERY_RULES;
  return players ? -1 : GAME_QUERY_PLAYERS;
}

// Game 1 asks for the rules with its challenge text and for its players one
// index at a time.
int PlayersByIndex(CServerRecord* server, WorkerState* w, bool info, bool rules, bool players) {
  if (!info) return -1;
  if (!rules) {
    srv_GetText(server, SRV_TEXT_CHALLENGE, &w->argument);
    return GAME_QUERY_RULES;
  }
  if (players) return -1;
  // the builder takes the index from the argument's first byte (0 for an empty text)
  const char index = static_cast<char>(w->playerIndex++ & 0xFF);
  if (index != 0) w->argument.assign(1, index);
  return GAME_QUERY_PLAYERS;
}

// The mode of the next exchange after an answered one, or -1 to end.
int NextStep(CServerRecord* server, WorkerState* w) {
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  const bool info = server->infoReceived.load() != 0;
  const bool rules = server->rulesReceived.load() != 0;
  const bool players = server->playersReceived.load() != 0;
  w->argument.clear();
  switch (game_GetQuerySteps(type)) {
    case GAME_STEPS_CHALLENGE_INFO: return w->mode == GAME_QUERY_CHALLENGE ? GAME_QUERY_INFO : -1;
    case GAME_STEPS_SOURCE:
      if (info && !rules && w->challenge == -1) return GAME_QUERY_CHALLENGE;
      return RulesThenPlayers(info, rules, players);
    case GAME_STEPS_INFO_RULES_PLAYERS: return RulesThenPlayers(info, rules, players);
    case GAME_STEPS_PLAYERS_BY_INDEX: return PlayersByIndex(server, w, info, rules, players);
    case GAME_STEPS_INFO_RULES: return (!info || rules) ? -1 : GAME_QUERY_RULES;
    case GAME_STEPS_INFO_PLAYERS: return (!info || players) ? -1 : GAME_QUERY_PLAYERS;
    case GAME_STEPS_STATUS_RULES: return (!info || w->mode != GAME_QUERY_STATUS) ? -1 : GAME_QUERY_RULES;
    case GAME_STEPS_UNTIL_ALL: return (info && rules && players) ? -1 : w->mode;
    default: return -1;
  }
}

// After an unanswered exchange: true to send again (w->mode may change).
bool RetryAfterSilence(CServerQuery* query, WorkerState* w) {
  CServerRecord* server = query->server;
  if (Stopping(query)) return false;
  const int type = server->gameType.load();
  if (type == GAME_ENEMYTERRITORYQUAKEWARS && !server->alternativeQuery.load()) {
    server->alternativeQuery = 1;
    if (w->pass + 1 >= query->attempts.load()) ++query->attempts;
  }
  ++w->pass;
  if (w->pass <= query->attempts.load()) return true;
  if (type == GAME_HALFLIFE && w->mode == GAME_QUERY_CHALLENGE && !server->infoReceived.load() &&
      !w->forcedRetryMade) {
    std::string protocol;
    srv_GetText(server, SRV_TEXT_PROTOCOL, &protocol);
    // servers of protocols 47 and 48 answer only the alternative request
    if (protocol == "47" || protocol == "48") {
      w->forcedRetryMade = true;
      w->pass = 0;
      return true;
    }
  }
  return false;
}

void RunSteps(CServerQuery* query, int socket, WorkerState* w) {
  for (;;) {
    WaitForBandwidth(query);
    if (RunExchange(query, socket, w)) {
      w->pass = 0;
      NoteAnsweredStep(query->server, w->mode);
      if (ElapsedMs(w->start) >= g_queryTimeLimits.workerMs.load()) {
        w->timeLimitReached = true;
        return;
      }
      const int next = NextStep(query->server, w);
      if (next < 0) return;
      w->mode = next;
    } else if (!RetryAfterSilence(query, w)) {
      return;
    }
    Sleep(1);
  }
}

void MarkFinished(CServerQuery* query) {
  uint8_t running = QUERY_RUNNING;
  query->finished.compare_exchange_strong(running, QUERY_FINISHED);
}

void FinishWorker(CServerQuery* query, int socket) {
  CServerRecord* server = query->server;
  // before the marker: the phase decides on a second query by the answer count
  if (!query->stop.load() && server->answerCount.load() != 0 && !server->infoReceived.load() &&
      !server->rulesReceived.load() && !server->playersReceived.load())
    server->answerCount = 0;
  MarkFinished(query);
  if (!g_shutdown.load() && !g_stopRequested.load() && !query->stop.load()) srv_NotifyChanged(server);
  net_sp_ReleaseSocket(socket);
  query->socket = -1;
  query_MarkDone(query);
}

// ---- the receive loop ----------------------------------------------------------------

// Waits until a datagram from the server arrives or the wait's time-out has
// passed.  Datagrams from any other address (a late answer to the socket's
// previous user, a spoofed one) are dropped, uncounted by the receive meter,
// and the wait goes on.
// 1 with the datagram's length in *length, 0 when the wait ended empty.
int WaitForServerDatagram(const CServerQuery* query, int socket, int timeoutMs, const std::string& key, BYTE* buffer,
                          int* length, sockaddr_in* sender) {
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int remaining = -ElapsedMs(deadline);
    if (!net_sp_WaitReadable(socket, remaining > 0 ? remaining : 0)) return 0;
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received =
        net_sp_ReceiveFrom(socket, buffer, REPLY_DATAGRAM_MAX, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (fromLength >= static_cast<int>(sizeof from) && query_SenderText(&from) == key) {
      // counted only now: a stranger's flood must not hold back the queries
      net_sp_CountReceived(received);
      *length = received;
      *sender = from;
      return 1;
    }
    if (Stopping(query) || SteadyClock::now() >= deadline) return 0;
  }
}

void MeasureResponse(CServerQuery* query, CServerRecord* server, uint32_t now) {
  if (query->responseMeasured.load() && server->responseTime.load() >= 1) return;
  const uint32_t base = query->sendTimes.empty() ? now : query->sendTimes.back();
  int32_t response = static_cast<int32_t>(now - base);
  if (response == 0) response = 1;
  const int32_t average = server->averageResponseTime.load();
  server->averageResponseTime = average == -1 ? response : (average + response) / 2;
  server->responseTime = response;
  query->responseMeasured = 1;
}

// ---- the thread registry ----------------------------------------------------------------

struct RegisteredThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

struct ThreadRegistry {
  std::mutex lock;  // guards both lists
  std::list<RegisteredThread> threads;
  std::vector<CServerQuery*> released;
};

// Never destroyed: a joinable thread left at static destruction would end the
// process, and threads may still start while it runs.
ThreadRegistry& Registry() {
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

// The engine threads that carry out query contexts.  A thread is made only
// when a context arrives and none waits idle, and it stays until
// query_JoinAll, so their number settles at the most queries that ran at
// once (the jobs' "ConcurrentQueries" plus schedulers and single queries)
// and a query costs no thread of its own.  Idle threads wait on the
// condition variable without a time-out: they never wake while nothing is
// queued.
struct WorkerPool {
  std::mutex lock;  // guards every field
  std::condition_variable queued;
  std::deque<CServerQuery*> contexts;
  std::vector<std::thread> threads;
  int idle = 0;
  int busy = 0;
  bool closing = false;  // query_JoinAll: serve what is queued, then end
};

WorkerPool& Pool() {
  static WorkerPool* pool = new WorkerPool;  // never destroyed, like the registry
  return *pool;
}

void ServeContexts() {
  WorkerPool& pool = Pool();
  std::unique_lock<std::mutex> lock(pool.lock);
  for (;;) {
    ++pool.idle;
    pool.queued.wait(lock, [&pool] { return !pool.contexts.empty() || pool.closing; });
    --pool.idle;
    if (pool.contexts.empty()) return;
    CServerQuery* query = pool.contexts.front();
    pool.contexts.pop_front();
    ++pool.busy;
    lock.unlock();
    query_WorkerThread(query);
    lock.lock();
    --pool.busy;
  }
}

// With the pool lock held: one more thread when the queued contexts
// outnumber the idle threads.  False only when no thread could be made and
// none is left to serve the queue.
bool EnsureServer(WorkerPool& pool) {
  if (static_cast<int>(pool.contexts.size()) <= pool.idle) return true;
  try {
    pool.threads.emplace_back(ServeContexts);
    return true;
  } catch (...) {
    // a busy thread takes the context once it is free
    return pool.busy > 0 || pool.idle > 0;
  }
}

// Ends the pool's threads after they served every queued context; false when
// there were none.  The pool opens again once it is empty.
bool JoinPool() {
  WorkerPool& pool = Pool();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    threads.swap(pool.threads);
    pool.closing = !threads.empty();
    pool.queued.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  return !threads.empty();
}

void FreeDoneContexts() {
  ThreadRegistry& r = Registry();
  std::vector<CServerQuery*> done;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (size_t i = 0; i < r.released.size();) {
      if (r.released[i]->done.load()) {
        done.push_back(r.released[i]);
        r.released[i] = r.released.back();
        r.released.pop_back();
      } else {
        ++i;
      }
    }
  }
  for (CServerQuery* query : done) delete query;
}

void JoinFinishedThreads() {
  ThreadRegistry& r = Registry();
  std::list<RegisteredThread> finished;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.threads.begin(); it != r.threads.end();) {
      auto next = std::next(it);
      if (it->finished->load()) finished.splice(finished.end(), r.threads, it);
      it = next;
    }
  }
  for (RegisteredThread& entry : finished) entry.thread.join();
}

}  // namespace

// ---- public ------------------------------------------------------------------------------

int query_GetDefaultMode(CServerRecord* server) {
  if (server == nullptr) return GAME_QUERY_STATUS;
  return game_GetDefaultQueryMode(static_cast<DWORD>(server->gameType.load()), server->alternativeQuery.load());
}

int query_WorkerThread(CServerQuery* query) {
  if (query == nullptr) return 0;
  if (query->server == nullptr) {
    query_MarkDone(query);
    return 0;
  }
  CServerRecord* server = query->server;
  ResetServerForQuery(server);
  const int socket = net_sp_AcquireSocket(1);
  if (socket < 0) {
    query->result = -1;
    server->answerCount = 0;
    MarkFinished(query);
    query_MarkDone(query);
    return 0;
  }
  query->socket = socket;
  WorkerState w;
  const int override = query->modeOverride.load();
  w.mode = override != 0 ? override : query_GetDefaultMode(server);
  RunSteps(query, socket, &w);
  FinishWorker(query, socket);
  return 0;
}

int query_ReceiveReplies(CServerQuery* query, int socket, int timeoutMs, int attempts, int mode, int32_t* challenge) {
  if (query == nullptr || query->server == nullptr || socket < 0) return 0;
  CServerRecord* server = query->server;
  std::string key;
  srv_GetAddressKey(server, &key);
  // On the stack: a fresh 8 KB heap block per query was a tenth of a
  // refresh's processor time (allocation and the page faults of new heap).
  BYTE buffer[REPLY_DATAGRAM_MAX];
  CReceiveCall call;
  sockaddr_in sender{};
  uint32_t lastTime = 0;
  int pass = 0;
  int answered = 0;
  for (int passes = 0; passes < kMaxReceivePasses; ++passes) {
    if (Stopping(query)) break;
    if (call.pendingDispatch) {
      query_DispatchPendingReply(&query->assembly, &call, server, &sender, lastTime);
      break;
    }
    if (pass > attempts) break;
    int length = 0;
    if (!WaitForServerDatagram(query, socket, timeoutMs, key, buffer, &length, &sender)) {
      ++pass;
      query_CheckPartialReply(&query->assembly, &call, server, pass, attempts);
    } else if (length <= 0) {
      ++pass;
    } else {
      lastTime = timeGetTime();
      MeasureResponse(query, server, lastTime);
      answered = 1;
      query->bytesReceived += static_cast<uint32_t>(length);
      pass = 0;
      const ReplyAction action = query_HandleDatagram(&query->assembly, &call, server, mode, buffer, length,
                                                      &sender, lastTime, challenge);
      if (action == REPLY_DISPATCHED || action == REPLY_CHALLENGE) break;
      // the server wants its challenge first: the worker sends again with it
      if (action == REPLY_RETRY_CHALLENGE) return QUERY_RECEIVE_CHALLENGED;
      if (action == REPLY_DROPPED) return 0;
    }
    if (!answered) {
      server->responseTime = -1;
      server->averageResponseTime = -1;
      break;
    }
  }
  return answered;
}

int query_StartThread(std::function<void()> function) {
  if (!function) return 0;
  JoinFinishedThreads();
  FreeDoneContexts();
  ThreadRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    r.threads.emplace_back();
    RegisteredThread& entry = r.threads.back();
    entry.finished = finished;
    try {
      entry.thread = std::thread([work = std::move(function), finished] {
        work();
        finished->store(true);
      });
    } catch (...) {
      r.threads.pop_back();
      return 0;
    }
  } catch (...) {
    return 0;
  }
  return 1;
}

int query_StartWorker(CServerQuery* query) {
  if (query == nullptr) return 0;
  FreeDoneContexts();
  WorkerPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    bool queued = false;
    try {
      pool.contexts.push_back(query);
      queued = true;
      if (EnsureServer(pool)) {
        pool.queued.notify_one();
        return 1;
      }
    } catch (...) {
    }
    if (queued) pool.contexts.pop_back();
  }
  query->result = -1;
  MarkFinished(query);
  query_MarkDone(query);
  return 0;
}

void query_ReleaseContext(CServerQuery* query) {
  if (query == nullptr) return;
  if (query->done.load()) {
    delete query;
    return;
  }
  ThreadRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    r.released.push_back(query);
  } catch (...) {
    // no room to remember it: leaking is safe, freeing a running context is not
  }
}

void query_JoinAll() {
  // A controller that waits in its gate (paused, or for the hand-over)
  // learns of the shut-down flag only when woken.
  gate_WakeAll();
  ThreadRegistry& r = Registry();
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    std::list<RegisteredThread> all;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      // an engine thread that calls this cannot join itself: it stays listed
      for (auto it = r.threads.begin(); it != r.threads.end();) {
        auto next = std::next(it);
        if (it->thread.get_id() != self) all.splice(all.end(), r.threads, it);
        it = next;
      }
    }
    for (RegisteredThread& entry : all) entry.thread.join();
    // a controller joined above may have queued its last contexts meanwhile
    if (!JoinPool() && all.empty()) break;
  }
  FreeDoneContexts();
}

int query_GetRunningThreadCount() {
  ThreadRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  int count = 0;
  for (const RegisteredThread& entry : r.threads)
    if (!entry.finished->load()) ++count;
  WorkerPool& pool = Pool();
  std::lock_guard<std::mutex> poolGuard(pool.lock);
  return count + pool.busy + static_cast<int>(pool.contexts.size());
}

void query_WakeBandwidthWaiters() {
  BandwidthWaiters& w = Waiters();
  std::lock_guard<std::mutex> guard(w.lock);
  for (CWaitGate* gate : w.gates) gate->Wake();
}

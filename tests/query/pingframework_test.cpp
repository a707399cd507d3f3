// The ping service over a scripted ICMP layer: the statistics rules, the
// choice of the target address, handles, the request queue with its
// WM_SV_PINGDONE messages, one-shot pings, stopping, and the trace route's
// lines.
#include "query/pingframework.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/records.h"
#include "platform/clock.h"
#include "platform/waitgate.h"
#include "query/textoutput.h"

namespace {

// A label longer than 63 bytes fails inside the resolver, so no name query
// leaves the machine.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

// inet_addr gives network byte order, so the first octet lies first in memory and the values
// compare directly with what the ping service passes to the layer.
uint32_t Address(const char* dotted) { return inet_addr(dotted); }

// Waits (at most 10 s) until every flag is set; each one-shot ping wakes the
// gate after it set its flag.
bool WaitForDone(const std::vector<std::atomic<int>*>& flags, CWaitGate& gate) {
  // The deadline is fixed once, so wakes that come from single pings do not stretch the wait.
  const uint32_t end = timeGetTime() + 10000;
  for (;;) {
    // A wake does not tell which ping ended, so the flags are read again from the start. An empty
    // list counts as done at once.
    bool all = true;
    for (const std::atomic<int>* flag : flags) all = all && flag->load() == 1;
    if (all) return true;
    if (gate.WaitUntil(end) == GATE_DEADLINE) return false;
  }
}

// One scripted outcome: answered becomes SendEcho's return value, the other three go into the
// reply. A router's error is answered 1 with a status other than success, which differs from
// silence.
struct Echo {
  int answered;
  uint32_t status;
  uint32_t roundTrip;
  uint32_t address;
};
const Echo kSilent{0, ICMP_STATUS_REQ_TIMED_OUT, 0, 0};
Echo Answer(uint32_t roundTrip, const char* from = "10.0.0.5") {
  return {1, ICMP_STATUS_SUCCESS, roundTrip, Address(from)};
}

// The arguments of one SendEcho call. An echo held at the gate is recorded only after it gets
// through, so Sent() does not show it before.
struct SentEcho {
  IcmpHandle handle;
  uint32_t destination;
  int ttl;
  int dataSize;
  int timeoutMs;
};

// Answers echoes from a script (first the queued answers, then a responder
// function, else silence) and records every call.  Echoes to the gate
// address block until the test opens the gate.
class FakeIcmp : public IIcmpLayer {
 public:
  // Handles count up from 1001, which keeps them apart from the made-up pooled handles the tests
  // pass in (77 and 501 to 524). A failed open is counted too.
  IcmpHandle Open() override {
    std::lock_guard lock(m_lock);
    ++opens;
    if (failOpen) return ICMP_INVALID_HANDLE;
    return static_cast<IcmpHandle>(1000 + opens);
  }
  void Close(IcmpHandle handle) override {
    std::lock_guard lock(m_lock);
    closed.push_back(handle);
  }
  int SendEcho(IcmpHandle handle, uint32_t destination, int ttl, int dataSize, int timeoutMs,
               IcmpEchoReply* reply) override {
    // The wait comes before m_lock is taken; otherwise one held echo would block Sent() and the
    // echoes of other threads.
    if (destination == gate) WaitAtGate();
    Echo echo = kSilent;
    {
      std::lock_guard lock(m_lock);
      sent.push_back({handle, destination, ttl, dataSize, timeoutMs});
      // One entry is used per echo whatever its destination, so a script suits only tests where
      // the order of the echoes is known. The responder runs with m_lock held and must not call
      // back into this object.
      if (!script.empty()) {
        echo = script.front();
        script.erase(script.begin());
      } else if (responder) {
        echo = responder(destination, ttl);
      }
    }
    reply->status = echo.status;
    reply->roundTripTime = echo.roundTrip;
    reply->address = echo.address;
    return echo.answered;
  }

  // Replaces what is left of the old script, so answers nobody took do not reach a later ping.
  void Script(std::vector<Echo> echoes) {
    std::lock_guard lock(m_lock);
    script = std::move(echoes);
  }
  void SetResponder(std::function<Echo(uint32_t, int)> function) {
    std::lock_guard lock(m_lock);
    responder = std::move(function);
  }
  // Returns a copy made under the lock, so a test can walk it while other threads still send.
  std::vector<SentEcho> Sent() {
    std::lock_guard lock(m_lock);
    return sent;
  }
  int EchoesTo(uint32_t destination) {
    int count = 0;
    for (const SentEcho& echo : Sent()) count += echo.destination == destination;
    return count;
  }
  // Blocks until an echo waits at the gate (at most 10 s).
  bool WaitUntilAtGate() {
    std::unique_lock lock(m_gateLock);
    // m_waiting counts the echoes held at this moment, not those that passed, so this has to be
    // called before OpenGate.
    return m_gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting > 0; });
  }
  // The gate stays open from here on; later echoes to its address pass without stopping.
  void OpenGate() {
    std::lock_guard lock(m_gateLock);
    m_open = true;
    m_gateChanged.notify_all();
  }

  // From here to closed, tests use the fields without m_lock, so they must do it while no ping is
  // writing them.
  uint32_t gate = Address("10.9.9.9");
  bool failOpen = false;
  int opens = 0;
  std::vector<IcmpHandle> closed;

 private:
  void WaitAtGate() {
    std::unique_lock lock(m_gateLock);
    ++m_waiting;
    m_gateChanged.notify_all();
    // The limit lets a held echo go even if a test failed before it opened the gate; the worker
    // can then still be joined.
    m_gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    --m_waiting;
  }

  // Guards the script, the responder, the record of echoes, opens and closed. m_gateLock guards
  // m_waiting and m_open, and no method holds both at once.
  std::mutex m_lock;
  std::vector<Echo> script;
  std::function<Echo(uint32_t, int)> responder;
  std::vector<SentEcho> sent;
  std::mutex m_gateLock;
  std::condition_variable m_gateChanged;
  int m_waiting = 0;
  bool m_open = false;
};

// The tests count on a new record starting with -1, meaning unknown, in all three ping values.
// None of them frees the record it gets.
CServerRecord* NewServer(const std::string& key) {
  return srv_Create("Server", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0xE0000001, 1, 21);
}

struct Stats {
  int32_t ping, maxPing, averagePing;
};
// The three values are read one after the other, so they belong together only when no ping of this
// server is running.
Stats StatsOf(CServerRecord* server) { return {server->ping, server->maxPing, server->averagePing}; }
void SetStats(CServerRecord* server, Stats stats) {
  server->ping = stats.ping;
  server->maxPing = stats.maxPing;
  server->averagePing = stats.averagePing;
}

// The layer is a fixture member and so outlives the pinger a test body declares, whose worker may
// call it until the pinger's destructor has joined it.
class PingFrameworkTest : public ::testing::Test {
 protected:
  FakeIcmp m_icmp;
};

// ---- statistics --------------------------------------------------------------------

struct StatsCase {
  const char* name;
  Stats before;
  std::vector<Echo> echoes;  // the three echoes of one ping
  // PingServer's result: 1 when at least one echo brought a round trip, not the number of answers;
  // three answers still give 1.
  int answered;
  Stats after;
};

TEST_F(PingFrameworkTest, EachAnsweredEchoUpdatesTheStatistics) {
  // Both errors come back with answered 1 and a round trip of 5, so a ping that looked at the
  // count alone would store 5. The status has to be checked as well.
  const Echo ttlExpired{1, ICMP_STATUS_TTL_EXPIRED_TRANSIT, 5, Address("10.0.0.1")};
  const Echo unreachable{1, ICMP_STATUS_DEST_HOST_UNREACHABLE, 5, Address("10.0.0.1")};
  // The average is a running one: each new round trip is averaged with the value so far. Answers
  // of 10, 20 and 30 give 10, then (10 + 20) / 2 = 15, then (15 + 30) / 2 = 22 after truncation,
  // not the plain mean of 20. A previous average of 0 or -1 is replaced, so 30 after 0 gives 30
  // and not 15. The cap of 999 applies before the maximum and the average are formed.
  const StatsCase cases[] = {
      {"first echo of a new record", {-1, -1, -1}, {Answer(40), kSilent, kSilent}, 1, {40, 40, 40}},
      {"a second echo averages", {-1, -1, -1}, {Answer(40), Answer(60), kSilent}, 1, {60, 60, 50}},
      {"the average is truncated", {-1, -1, -1}, {Answer(40), Answer(61), kSilent}, 1, {61, 61, 50}},
      {"above 999 is 999", {-1, -1, -1}, {Answer(1500), kSilent, kSilent}, 1, {999, 999, 999}},
      {"an average of 0 counts as unknown", {0, 0, 0}, {Answer(30), kSilent, kSilent}, 1, {30, 30, 30}},
      {"the maximum keeps the largest", {100, 200, 100}, {Answer(50), kSilent, kSilent}, 1, {50, 200, 75}},
      {"three answers", {-1, -1, -1}, {Answer(10), Answer(20), Answer(30)}, 1, {30, 30, 22}},
      {"a silent server keeps its values", {70, 90, 80}, {kSilent, kSilent, kSilent}, 0, {70, 90, 80}},
      {"error answers are no round trips", {-1, -1, -1}, {ttlExpired, unreachable, kSilent}, 0, {-1, -1, -1}},
  };
  CPingFramework pinger(&m_icmp);
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CServerRecord* server = NewServer("10.0.0.5:27960");
    SetStats(server, c.before);
    // A marker value: the stamp must move when an echo was answered and stay exactly as it is when
    // none was.
    server->clockStamp = -12345;
    m_icmp.Script(c.echoes);
    EXPECT_EQ(c.answered, pinger.PingServer(server, ICMP_INVALID_HANDLE));
    const Stats after = StatsOf(server);
    EXPECT_EQ(c.after.ping, after.ping);
    EXPECT_EQ(c.after.maxPing, after.maxPing);
    EXPECT_EQ(c.after.averagePing, after.averagePing);
    EXPECT_EQ(c.answered != 0, server->clockStamp.load() != -12345);
  }
}

// No script and no responder are set, so the echoes meet silence. That three are sent all the same
// shows that a missing answer does not end a ping early.
TEST_F(PingFrameworkTest, APingIsThreeEchoesOf32BytesWithHalfASecondEach) {
  CPingFramework pinger(&m_icmp);
  CServerRecord* server = NewServer("10.0.0.5:27960");
  pinger.PingServer(server, ICMP_INVALID_HANDLE);
  const std::vector<SentEcho> sent = m_icmp.Sent();
  ASSERT_EQ(3u, sent.size());
  for (const SentEcho& echo : sent) {
    EXPECT_EQ(Address("10.0.0.5"), echo.destination);
    EXPECT_EQ(32, echo.dataSize);
    EXPECT_EQ(500, echo.timeoutMs);
    EXPECT_EQ(0, echo.ttl);  // no IP options: the system's time-to-live
  }
}

// ---- the target address -----------------------------------------------------------

struct TargetCase {
  std::string key;
  bool clearCache;     // the record's cached address set to 0 first
  const char* target;  // null: nothing may be sent
};

// Each key either leads to one unicast address, which is pinged and kept in the record, or is
// refused with the record left as it was.
TEST_F(PingFrameworkTest, TheTargetComesFromTheKeyAndIsNeverABroadcast) {
  const TargetCase cases[] = {
      {"10.0.0.5:27960", false, "10.0.0.5"},
      {"10.0.0.6:27960", true, "10.0.0.6"},
      {"10.0.0.7", true, "10.0.0.7"},
      // a stream key: the host is a name, which inet_addr turns into
      // 255.255.255.255
      {"localhost:8000/stream", false, "127.0.0.1"},
      {kUnresolvable + ":8000/live", false, nullptr},
      {"255.255.255.255:27960", false, nullptr},
      {"0.0.0.0:27960", false, nullptr},
      {"224.0.0.1:5000", false, nullptr},
      {":27960", true, nullptr},
  };
  CPingFramework pinger(&m_icmp);
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.key);
    CServerRecord* server = NewServer(c.key);
    // With the cached address gone, the ping has to work the target out from the key's text again.
    if (c.clearCache) server->ipAddress = 0;
    // Read after the clearing, because a refused key must leave the cache at just this value, be
    // it 0 or an address.
    const uint32_t cachedBefore = server->ipAddress;
    // Only the first of the three echoes is answered, so the expected ping is 20 without any
    // averaging.
    m_icmp.Script({Answer(20, c.target ? c.target : "10.0.0.5")});
    const size_t sentBefore = m_icmp.Sent().size();
    const int answered = pinger.PingServer(server, ICMP_INVALID_HANDLE);
    const std::vector<SentEcho> sent = m_icmp.Sent();
    if (c.target) {
      EXPECT_EQ(1, answered);
      // An ASSERT, since back() on an empty list would be undefined.
      ASSERT_EQ(sentBefore + 3, sent.size());
      EXPECT_EQ(Address(c.target), sent.back().destination);
      EXPECT_EQ(Address(c.target), server->ipAddress.load());
      EXPECT_EQ(20, server->ping.load());
    } else {
      EXPECT_EQ(0, answered);
      EXPECT_EQ(sentBefore, sent.size());
      EXPECT_EQ(cachedBefore, server->ipAddress.load());
      EXPECT_EQ(-1, server->ping.load());
      m_icmp.Script({});
    }
  }
}

// ---- handles ------------------------------------------------------------------------

TEST_F(PingFrameworkTest, APingOpensAndClosesAHandleOnlyWhenGivenNone) {
  CPingFramework pinger(&m_icmp);
  CServerRecord* server = NewServer("10.0.0.5:27960");

  pinger.PingServer(server, ICMP_INVALID_HANDLE);
  EXPECT_EQ(1, m_icmp.opens);
  ASSERT_EQ(1u, m_icmp.closed.size());
  // The handle that was closed is the one the echoes went out on.
  EXPECT_EQ(m_icmp.Sent().back().handle, m_icmp.closed[0]);

  // 77 did not come from Open, so any change in the two counts would mean the ping treated a
  // caller's handle as its own.
  pinger.PingServer(server, 77);
  EXPECT_EQ(1, m_icmp.opens);
  EXPECT_EQ(1u, m_icmp.closed.size());  // a pooled handle stays open
  EXPECT_EQ(77, m_icmp.Sent().back().handle);

  // A ping that cannot get a handle reports 0 and sends nothing.
  m_icmp.failOpen = true;
  const size_t sentBefore = m_icmp.Sent().size();
  EXPECT_EQ(0, pinger.PingServer(server, ICMP_INVALID_HANDLE));
  EXPECT_EQ(sentBefore, m_icmp.Sent().size());
  EXPECT_EQ(0, pinger.PingServer(nullptr, 77));
}

TEST(PingFrameworkUnavailable, WithoutIcmpNothingIsPingedAndNothingChanges) {
  CPingFramework pinger(nullptr);
  CServerRecord* server = NewServer("10.0.0.5:27960");
  EXPECT_EQ(0, pinger.IsAvailable());
  EXPECT_EQ(0, pinger.OpenIcmp());
  IcmpEchoReply reply;
  EXPECT_EQ(0, pinger.SendEcho(77, Address("10.0.0.5"), 0, 32, 500, &reply));
  EXPECT_EQ(0, pinger.PingServer(server, ICMP_INVALID_HANDLE));
  EXPECT_EQ(0, pinger.PingServer(server, 77));
  // nobody serves the queue, so nothing is queued that a window would wait for
  CRecordingTarget window;
  EXPECT_EQ(0, pinger.QueuePing(server, window.Handle()));
  EXPECT_EQ(nullptr, pinger.PopRequest());
  std::atomic<int> done{0};
  // The gate is shared because a ping sets its flag first and wakes the gate afterwards. The
  // waiter may see the flag and leave in between, and a gate owned by it alone would then be gone.
  auto gate = std::make_shared<CWaitGate>();
  // The flag must be set even though no ping can run, or whoever waits for it would sit out the
  // whole deadline.
  pinger.PingOnce(server, 77, &done, gate);
  EXPECT_TRUE(WaitForDone({&done}, *gate));
  EXPECT_EQ(-1, server->ping.load());
  EXPECT_EQ(-1, server->averagePing.load());
  EXPECT_EQ(-1, server->maxPing.load());
}

// ---- the queue ------------------------------------------------------------------------

struct CallbackLog {
  // Guards servers and context, which the pinger's threads write while the test waits.
  std::mutex lock;
  std::condition_variable called;
  std::vector<CServerRecord*> servers;
  void* context = nullptr;
  // Static, so that it fits a plain function pointer; the log itself travels as the context.
  static void Record(void* context, CServerRecord* server) {
    CallbackLog* log = static_cast<CallbackLog*>(context);
    std::lock_guard guard(log->lock);
    log->context = context;
    log->servers.push_back(server);
    log->called.notify_all();
  }
  size_t Count() {
    std::lock_guard guard(lock);
    return servers.size();
  }
  // Blocks until count calls were made (at most 10 s).
  bool WaitForCount(size_t count) {
    std::unique_lock guard(lock);
    // At least count, not exactly: further calls may come in before the waiting thread wakes.
    return called.wait_for(guard, std::chrono::seconds(10), [&] { return servers.size() >= count; });
  }
};

// Keeps the order of posting, which the queue test uses to check that requests are served first
// in, first out.
std::vector<CRecordingTarget::Message> PingDone(const CRecordingTarget& window) {
  std::vector<CRecordingTarget::Message> done;
  for (const auto& message : window.Messages()) {
    if (message.message == WM_SV_PINGDONE) done.push_back(message);
  }
  return done;
}

TEST_F(PingFrameworkTest, QueuedPingsAreServedOnceEachAndReportedToTheirWindow) {
  CPingFramework pinger(&m_icmp);
  CallbackLog log;
  pinger.SetResultCallback(&CallbackLog::Record, &log);
  CRecordingTarget window;
  // This key's host is the gate address, so its ping stops inside the first echo.
  CServerRecord* blocker = NewServer("10.9.9.9:1");
  CServerRecord* answering = NewServer("10.0.0.5:27960");
  CServerRecord* silent = NewServer("10.0.0.6:27960");
  CServerRecord* quiet = NewServer("10.0.0.7:27960");  // queued without a window
  // The blocker gets silence like the silent server, so it causes no callback; queued without a
  // window, it posts no message either.
  m_icmp.SetResponder([](uint32_t destination, int) {
    const bool silentOne = destination == Address("10.0.0.6") || destination == Address("10.9.9.9");
    return silentOne ? kSilent : Answer(25, "10.0.0.5");
  });

  // hold the worker inside the first ping while the others are queued
  ASSERT_EQ(1, pinger.QueuePing(blocker, 0));
  // Once the echo is at the gate, the worker has taken the blocker and is busy. Without this wait
  // the answering server could be served before it is queued again, and the second call would
  // return 1.
  ASSERT_TRUE(m_icmp.WaitUntilAtGate());
  EXPECT_EQ(1, pinger.QueuePing(answering, window.Handle()));
  EXPECT_EQ(0, pinger.QueuePing(answering, window.Handle()));
  EXPECT_EQ(1, pinger.QueuePing(silent, window.Handle()));
  EXPECT_EQ(1, pinger.QueuePing(quiet, 0));
  EXPECT_EQ(0, pinger.QueuePing(nullptr, window.Handle()));
  m_icmp.OpenGate();

  // the quiet server's answer is the last callback
  ASSERT_TRUE(window.WaitForCount(2));
  ASSERT_TRUE(log.WaitForCount(2));
  EXPECT_EQ(3, m_icmp.EchoesTo(Address("10.0.0.7")));
  const auto done = PingDone(window);
  ASSERT_EQ(2u, done.size());
  // wParam tells whether the ping was answered, lParam carries the record.
  EXPECT_EQ(1u, done[0].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(answering), done[0].lParam);
  EXPECT_EQ(0u, done[1].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(silent), done[1].lParam);
  EXPECT_EQ(3, m_icmp.EchoesTo(Address("10.0.0.5")));  // queued twice, pinged once
  EXPECT_EQ(25, answering->ping.load());
  EXPECT_EQ(-1, silent->ping.load());
  // the callback hears of answered pings only
  EXPECT_EQ(&log, log.context);
  // Read without the log's lock: every queued request has been served by now and none follows
  // before the next QueuePing.
  EXPECT_EQ(answering, log.servers[0]);
  EXPECT_EQ(quiet, log.servers[1]);

  // once served, a server may be queued again
  EXPECT_EQ(1, pinger.QueuePing(answering, window.Handle()));
  EXPECT_TRUE(window.WaitForCount(3));
  EXPECT_EQ(3u, PingDone(window).size());
}

TEST_F(PingFrameworkTest, AfterAStopRequestNoMessageOrCallbackFollows) {
  CallbackLog log;
  CRecordingTarget window;
  CServerRecord* blocker = NewServer("10.9.9.9:1");
  CServerRecord* waiting = NewServer("10.0.0.5:27960");
  // Both servers would answer if asked, so missing messages and callbacks are the work of the stop
  // and not of silence.
  m_icmp.SetResponder([](uint32_t, int) { return Answer(10, "10.9.9.9"); });
  {
    // The inner scope ends the pinger, and with it the worker, before the checks; the log and the
    // window stand outside and outlive both.
    CPingFramework pinger(&m_icmp);
    pinger.SetResultCallback(&CallbackLog::Record, &log);
    ASSERT_EQ(1, pinger.QueuePing(blocker, window.Handle()));
    ASSERT_TRUE(m_icmp.WaitUntilAtGate());
    ASSERT_EQ(1, pinger.QueuePing(waiting, window.Handle()));
    // Must return without waiting for the worker, which is held at a gate that this same thread
    // opens two calls later.
    pinger.RequestStop();
    EXPECT_EQ(0, pinger.QueuePing(NewServer("10.0.0.8:1"), window.Handle()));
    m_icmp.OpenGate();
    // the destructor joins the worker and frees the request still queued
  }
  EXPECT_TRUE(PingDone(window).empty());
  EXPECT_EQ(0u, log.Count());
  EXPECT_EQ(0, m_icmp.EchoesTo(Address("10.0.0.5")));
  // the ping in progress ended after its first echo
  EXPECT_EQ(1, m_icmp.EchoesTo(Address("10.9.9.9")));
}

// The server list lets go of the callback when it closes and is freed right
// after; a call in progress must have ended by then.
TEST_F(PingFrameworkTest, ReplacingTheCallbackWaitsForACallInProgress) {
  // A callback that stays inside its call until the test lets it go.
  struct SlowCallback {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    // Set as the callback's last step, so 1 means that the call is as good as over.
    std::atomic<int> left{0};
    static void Record(void* context, CServerRecord*) {
      auto* self = static_cast<SlowCallback*>(context);
      std::unique_lock guard(self->lock);
      self->entered = true;
      self->changed.notify_all();
      // Waiting gives the lock up, which lets WaitUntilEntered and Release take it.
      self->changed.wait(guard, [self] { return self->release; });
      self->left.store(1);
    }
    bool WaitUntilEntered() {
      std::unique_lock guard(lock);
      return changed.wait_for(guard, std::chrono::seconds(10), [this] { return entered; });
    }
    void Release() {
      std::lock_guard guard(lock);
      release = true;
      changed.notify_all();
    }
  } slow;
  CPingFramework pinger(&m_icmp);
  pinger.SetResultCallback(&SlowCallback::Record, &slow);
  m_icmp.SetResponder([](uint32_t, int) { return Answer(10, "10.0.0.5"); });
  m_icmp.OpenGate();
  ASSERT_EQ(1, pinger.QueuePing(NewServer("10.0.0.5:27960"), 0));
  ASSERT_TRUE(slow.WaitUntilEntered());
  std::atomic<int> replaced{0};
  // SetResultCallback blocks while the callback runs, and this thread is the one that has to
  // release it, so the replacement needs a thread of its own.
  std::thread closing([&] {
    pinger.SetResultCallback(nullptr, nullptr);
    replaced.store(1);
  });
  // no event tells that the closing thread waits: it is given the time to
  // return wrongly
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(replaced.load(), 0);
  slow.Release();
  closing.join();
  // After the join this is 1 only because SetResultCallback held back until the slow call had
  // passed its last step.
  EXPECT_EQ(slow.left.load(), 1);
}

TEST_F(PingFrameworkTest, StopEndsTheWorkerAndRefusesNewWork) {
  CPingFramework pinger(&m_icmp);
  CServerRecord* server = NewServer("10.0.0.5:27960");
  pinger.Stop();
  EXPECT_EQ(0, pinger.QueuePing(server, 0));
  std::atomic<int> done{0};
  // Called without a gate: the refusal shows in the return value and in the flag.
  EXPECT_EQ(0, pinger.PingOnce(server, 77, &done));
  EXPECT_EQ(1, done.load());  // the ping phase never waits for a ping that will not run
  CRecordingTarget window;
  EXPECT_EQ(0, pinger.StartTraceRoute(server, window.Handle()));
  EXPECT_TRUE(m_icmp.Sent().empty());
}

// ---- one-shot pings ------------------------------------------------------------------

TEST_F(PingFrameworkTest, OneShotPingsRunBesideEachOtherAndMarkTheirContextDone) {
  // An even number, so exactly half of the servers, 12, have an odd last octet and answer.
  constexpr int kServers = 24;
  CPingFramework pinger(&m_icmp);
  CallbackLog log;
  pinger.SetResultCallback(&CallbackLog::Record, &log);
  m_icmp.SetResponder([](uint32_t destination, int) {
    const uint8_t last = reinterpret_cast<const uint8_t*>(&destination)[3];
    return last % 2 ? Answer(last) : kSilent;
  });
  std::vector<CServerRecord*> servers;
  // Atomics can be neither copied nor moved; held by pointer, they keep their addresses while the
  // vector grows.
  std::vector<std::unique_ptr<std::atomic<int>>> done;
  std::vector<std::atomic<int>*> flags;
  auto gate = std::make_shared<CWaitGate>();
  for (int i = 1; i <= kServers; ++i) {
    servers.push_back(NewServer("10.1.0." + std::to_string(i) + ":27960"));
    done.push_back(std::make_unique<std::atomic<int>>(0));
    flags.push_back(done.back().get());
    EXPECT_EQ(1, pinger.PingOnce(servers.back(), 500 + i, done.back().get(), gate));
  }
  ASSERT_TRUE(WaitForDone(flags, *gate));
  for (int i = 1; i <= kServers; ++i) {
    EXPECT_EQ(i % 2 ? i : -1, servers[i - 1]->averagePing.load()) << i;
  }
  // The count is exact as soon as the flags are set, so a ping has to make its callback before it
  // marks itself done.
  EXPECT_EQ(static_cast<size_t>(kServers / 2), log.Count());
  EXPECT_TRUE(m_icmp.closed.empty());  // pooled handles belong to the ping phase
  EXPECT_EQ(0, m_icmp.opens);
}

// ---- trace route -----------------------------------------------------------------------

struct Line {
  // The parts of a posted line that differ between lines; the others are checked while the lines
  // are taken out.
  std::string text;
  int lineIndex;
  int bold;
  int newLine;
};

// Takes the posted lines out of the window's messages (they are the
// receiver's to free).
std::vector<Line> TakeLines(CRecordingTarget& window) {
  std::vector<Line> lines;
  for (const auto& message : window.Messages()) {
    EXPECT_EQ(WM_SV_TRACEROUTETEXT, message.message);
    // Takes ownership, so each line is freed here once its fields are copied.
    std::unique_ptr<CTextOutputLine> line(reinterpret_cast<CTextOutputLine*>(message.lParam));
    EXPECT_TRUE(line->secondText.empty());
    EXPECT_EQ(0u, line->color);
    EXPECT_EQ(0, line->italic);
    lines.push_back({line->text, line->lineIndex, line->bold, line->newLine});
  }
  // The recorded messages now hold pointers to freed lines and must not be read again.
  window.Clear();
  return lines;
}

// Only looks at the last line and leaves it with the window, so it has to run before TakeLines
// frees the lines.
bool Finished(const CRecordingTarget& window) {
  const auto messages = window.Messages();
  return !messages.empty() &&
         reinterpret_cast<CTextOutputLine*>(messages.back().lParam)->text == "Trace route complete.";
}

std::vector<Line> TraceRoute(CPingFramework& pinger, CServerRecord* server) {
  CRecordingTarget window;
  EXPECT_EQ(1, pinger.StartTraceRoute(server, window.Handle()));
  bool finished = false;
  // Each round waits for one message more than the last and then looks at the newest. Messages
  // already there let the rounds pass at once; a wait that runs out ends the loop with finished
  // still false.
  for (size_t lines = 1; !finished && window.WaitForCount(lines); ++lines) finished = Finished(window);
  EXPECT_TRUE(finished);
  return TakeLines(window);
}

std::string NameOf(const char* dotted) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(dotted);
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0) {
    return "";
  }
  return host;
}

void ExpectLines(const std::vector<Line>& expected, const std::vector<Line>& actual) {
  // Ends the comparison when the counts differ, before the loop could index past the shorter list.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(expected[i].text, actual[i].text);
    EXPECT_EQ(expected[i].lineIndex, actual[i].lineIndex);
    EXPECT_EQ(expected[i].bold, actual[i].bold);
    EXPECT_EQ(expected[i].newLine, actual[i].newLine);
  }
}

// Hop 1 is a router whose time-to-live ran out, hop 2 is silent, and hop 3 is the target. One
// silent echo at hop 3 does not keep the other two from ending the route there.
TEST_F(PingFrameworkTest, ATraceRouteOfThreeHopsPrintsEachHopAndTheNamesFound) {
  // only loopback addresses answer, so every reverse look-up stays local
  m_icmp.Script({
      {1, ICMP_STATUS_TTL_EXPIRED_TRANSIT, 1, Address("127.0.0.1")},
      {1, ICMP_STATUS_TTL_EXPIRED_TRANSIT, 2, Address("127.0.0.1")},
      {1, ICMP_STATUS_TTL_EXPIRED_TRANSIT, 3, Address("127.0.0.1")},
      kSilent, kSilent, kSilent,
      kSilent, Answer(7, "127.0.0.1"), Answer(8, "127.0.0.1"),
  });
  CPingFramework pinger(&m_icmp);
  CServerRecord* server = NewServer("127.0.0.1:27960");
  const std::vector<Line> lines = TraceRoute(pinger, server);

  std::vector<Line> expected = {
      {"Tracing a route to 127.0.0.1:27960 over a maximum of 30 hops\r\n", -1, 0, 1},
      {"1\t1 ms\t2 ms\t3 ms\t127.0.0.1\t", -1, 0, 1},
      {"2\t*\t*\t*\tRequest timed out", -1, 0, 1},
      {"3\t*\t7 ms\t8 ms\t127.0.0.1\t", -1, 0, 1},
      {"\r\nResolving hostnames...", -1, 0, 1},
  };
  // Whether the names appear depends on the machine's resolver, so the expectation asks it too. A
  // name goes to line index hop + 1: 2 for hop 1 and 4 for hop 3, while hop 2 has no address to
  // look up.
  const std::string name = NameOf("127.0.0.1");
  if (!name.empty()) {
    expected.push_back({name, 2, 1, 0});
    expected.push_back({name, 4, 1, 0});
  }
  expected.push_back({"Trace route complete.", -1, 1, 1});
  ExpectLines(expected, lines);

  const std::vector<SentEcho> sent = m_icmp.Sent();
  ASSERT_EQ(9u, sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    // Three echoes per hop: 0 to 2 carry a time-to-live of 1, 3 to 5 carry 2, and 6 to 8 carry 3.
    EXPECT_EQ(static_cast<int>(i / 3) + 1, sent[i].ttl);
    EXPECT_EQ(32, sent[i].dataSize);
    EXPECT_EQ(500, sent[i].timeoutMs);
  }
  // One handle serves the whole route.
  EXPECT_EQ(1, m_icmp.opens);
  EXPECT_EQ(1u, m_icmp.closed.size());
}

// An unreachable answer at hop 2 does not end the route; only the limit does.
TEST_F(PingFrameworkTest, ATraceRouteGivesUpAfterThirtyHops) {
  m_icmp.SetResponder([](uint32_t, int ttl) {
    return ttl == 2 ? Echo{1, ICMP_STATUS_DEST_HOST_UNREACHABLE, 4, Address("127.0.0.1")} : kSilent;
  });
  CPingFramework pinger(&m_icmp);
  const std::vector<Line> lines = TraceRoute(pinger, NewServer("10.0.0.5:27960"));
  // heading, 30 hops, resolving, the name of hop 2 when it has one, complete
  ASSERT_EQ(NameOf("127.0.0.1").empty() ? 33u : 34u, lines.size());
  // The heading is lines[0], so hop n is lines[n]. The status text stands where the address would
  // be, yet the address is still looked up.
  EXPECT_EQ("2\t4 ms\t4 ms\t4 ms\tDestination host unreachable", lines[2].text);
  EXPECT_EQ("30\t*\t*\t*\tRequest timed out", lines[30].text);
  // 30 hops of three echoes.
  EXPECT_EQ(90u, m_icmp.Sent().size());
}

// The start itself succeeds and the reason arrives as a line. The closing lines follow even then,
// so a receiver can wait for the completion line in either case.
TEST_F(PingFrameworkTest, ATraceRouteThatCannotStartSaysWhy) {
  struct Case {
    const char* key;
    bool icmp;
    const char* reason;
  };
  const Case cases[] = {
      {"255.255.255.255:27960", true, "Bad destination"},
      {"10.0.0.5:27960", false, "ICMP echo is not available on this system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CPingFramework pinger(c.icmp ? &m_icmp : nullptr);
    const std::vector<Line> lines = TraceRoute(pinger, NewServer(c.key));
    ExpectLines({{std::string("Tracing a route to ") + c.key + " over a maximum of 30 hops\r\n", -1, 0, 1},
                 {c.reason, -1, 0, 1},
                 {"\r\nResolving hostnames...", -1, 0, 1},
                 {"Trace route complete.", -1, 1, 1}},
                lines);
  }
  EXPECT_TRUE(m_icmp.Sent().empty());

  CPingFramework pinger(&m_icmp);
  CRecordingTarget window;
  // Without a server or a window there is nothing to trace or nowhere to print, so here the return
  // value is the refusal.
  EXPECT_EQ(0, pinger.StartTraceRoute(nullptr, window.Handle()));
  EXPECT_EQ(0, pinger.StartTraceRoute(NewServer("10.0.0.5:1"), 0));
}

// The codes are written as numbers, which pins the values themselves and not just the constants'
// names. Codes without a text of their own, such as 0 and 99999, share the one of 11050.
TEST(PingFrameworkTexts, StatusTexts) {
  const struct {
    uint32_t status;
    const char* text;
  } cases[] = {
      {11001, "IP buffer too small"},        {11002, "Destination network unreachable"},
      {11003, "Destination host unreachable"}, {11005, "Destination port unreachable"},
      {11008, "Harware error"},              {11010, "Request timed out"},
      {11013, "TTL expired in transit"},     {11018, "Bad destination"},
      {11050, "General failure"},            {0, "General failure"},
      {99999, "General failure"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.text, CPingFramework::GetStatusText(c.status)) << c.status;
}

}  // namespace

/*
 * Pings game servers with ICMP echoes and traces routes to them. QueuePing feeds a list that one
 * worker thread empties request by request, while PingOnce and StartTraceRoute each run on a
 * helper thread. Both ping paths go through PingServer, which writes the times into the server's
 * atomics, and then NotifyResult; trace lines and queue results reach windows as posted messages.
 * The echo loops check IsStopping before each echo, and Stop joins the threads before it deletes
 * requests still waiting. Server pointers are kept as they are, so a record must outlive its
 * request or helper.
 */
#include "query/pingframework.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <ctime>
#include <new>

#include "core/messages.h"
#include "core/records.h"
#include "platform/clock.h"
#include "query/netsocket.h"
#include "query/textoutput.h"

std::atomic<CPingFramework*> g_pPingFramework{nullptr};

namespace {

constexpr int kEchoesPerPing = 3;
constexpr int kEchoDataSize = 32;
// With three echoes a silent server holds the worker for about 1.5 seconds, and a trace through 30
// silent hops takes about 45 seconds.
constexpr int kEchoTimeoutMs = 500;
constexpr int kDefaultTtl = 0;  // the system's default
constexpr int kMaxHops = 30;
constexpr uint32_t kWorkerTickMs = 8;
constexpr int32_t kMaxPingMs = 999;

struct StatusText {
  uint32_t status;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {ICMP_STATUS_BUF_TOO_SMALL, "IP buffer too small"},
    {ICMP_STATUS_DEST_NET_UNREACHABLE, "Destination network unreachable"},
    {ICMP_STATUS_DEST_HOST_UNREACHABLE, "Destination host unreachable"},
    {ICMP_STATUS_DEST_PROT_UNREACHABLE, "Destination protocol unreachable"},
    {ICMP_STATUS_DEST_PORT_UNREACHABLE, "Destination port unreachable"},
    {ICMP_STATUS_NO_RESOURCES, "No resources"},
    {ICMP_STATUS_BAD_OPTION, "Bad option"},
    {ICMP_STATUS_HW_ERROR, "Harware error"},
    {ICMP_STATUS_PACKET_TOO_BIG, "Packet too big"},
    {ICMP_STATUS_REQ_TIMED_OUT, "Request timed out"},
    {ICMP_STATUS_BAD_REQ, "Bad request"},
    {ICMP_STATUS_BAD_ROUTE, "Bad route"},
    {ICMP_STATUS_TTL_EXPIRED_TRANSIT, "TTL expired in transit"},
    {ICMP_STATUS_TTL_EXPIRED_REASSEM, "TTL expired in reassembly"},
    {ICMP_STATUS_PARAM_PROBLEM, "Parameter problem"},
    {ICMP_STATUS_SOURCE_QUENCH, "Source quench"},
    {ICMP_STATUS_OPTION_TOO_BIG, "Option too big"},
    {ICMP_STATUS_BAD_DESTINATION, "Bad destination"},
};
constexpr const char* kGeneralFailureText = "General failure";
constexpr const char* kIcmpUnavailableText = "ICMP echo is not available on this system";

// Never the broadcast address (what inet_addr gives for a key that is not a
// dotted address), "any" or a multicast group.
bool isPingable(uint32_t address) {
  return address != 0 && address != INADDR_NONE && !IN_MULTICAST(ntohl(address));
}

// The address key's host: the text before ":" (the whole key without one).
std::string keyHost(CServerRecord* server) {
  std::string key;
  srv_GetAddressKey(server, &key);
  const size_t colon = key.find(':');
  return colon == std::string::npos ? key : key.substr(0, colon);
}

// Returns the address in network byte order, or 0 for an empty host or a failed lookup. inet_addr
// gives INADDR_NONE for text that is not a dotted address, which sends a host name on to the
// resolver.
uint32_t parseOrResolve(const std::string& host) {
  if (host.empty()) return 0;
  const uint32_t parsed = inet_addr(host.c_str());
  if (parsed != INADDR_NONE) return parsed;
  char dotted[32];
  if (!net_sp_ResolveHost(host.c_str(), dotted, sizeof dotted)) return 0;
  return inet_addr(dotted);
}

// Every statistic is an atomic and two threads may ping one server at once
// (the queue and a one-shot ping), so each rule is one compare-and-swap.
void recordRoundTrip(CServerRecord* server, uint32_t roundTrip) {
  // Compared as unsigned, so a huge round trip becomes 999 instead of a negative number.
  const int32_t value = roundTrip > static_cast<uint32_t>(kMaxPingMs) ? kMaxPingMs : static_cast<int32_t>(roundTrip);
  server->clockStamp.store(clock_SinceStart());
  server->ping.store(value);
  int32_t maximum = server->maxPing.load();
  // A failed exchange reloads maximum, so the loop ends once this value is stored or another
  // thread has stored one at least as high.
  while (value > maximum && !server->maxPing.compare_exchange_weak(maximum, value)) {
  }
  int32_t average = server->averagePing.load();
  for (;;) {
    // -1 and 0 mean no average yet. Later values count half: round trips of 40, 60 and 100 ms give
    // 40, 50 and 75.
    const int32_t next = (average == -1 || average == 0) ? value : (average + value) / 2;
    if (server->averagePing.compare_exchange_weak(average, next)) break;
  }
}

std::string dottedText(uint32_t address) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address);
  char text[24];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d\t", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

bool reverseLookup(uint32_t address, std::string* name) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = address;
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host, sizeof host,
                  nullptr, 0, NI_NAMEREQD) != 0) {
    return false;
  }
  *name = host;
  return true;
}

}  // namespace

CPingFramework::CPingFramework() : CPingFramework(icmp_GetSystemLayer()) {}

CPingFramework::CPingFramework(IIcmpLayer* icmp) : m_icmp(icmp) {
  m_mutex = sync_CreateMutex();
  if (!m_icmp || !m_mutex) return;
  try {
    // Set before the thread starts, because WorkerThread sets it to 0 when it ends and a later
    // store of 1 could cover that. If the thread cannot start it goes back to 0, and QueuePing
    // then refuses requests.
    m_workerRunning = 1;
    m_worker = std::thread([this] { WorkerThread(); });
  } catch (...) {
    m_workerRunning = 0;
  }
}

CPingFramework::~CPingFramework() {
  Stop();
  sync_CloseHandle(m_mutex);
}

int CPingFramework::IsAvailable() const { return m_icmp ? 1 : 0; }

bool CPingFramework::IsStopping() const { return m_stop.load() || !m_run.load(); }

void CPingFramework::RequestStop() {
  m_stop = 1;
  m_gate.SetStopped(1);
}

void CPingFramework::Stop() {
  m_run = 0;
  m_gate.SetStopped(1);
  if (m_worker.joinable()) m_worker.join();
  std::list<std::unique_ptr<CHelperThread>> helpers;
  {
    // StartHelper tests m_run under this same lock, so no helper can enter the list after the
    // swap. Joining happens outside the lock, because a helper's callback that calls PingOnce
    // needs the lock to get its refusal.
    std::lock_guard lock(m_helpersLock);
    helpers.swap(m_helpers);
  }
  for (auto& helper : helpers) helper->thread.join();
  SyncGuard guard(m_mutex);
  for (CPingRequest* request : m_requests) delete request;
  m_requests.clear();
}

void CPingFramework::SetResultCallback(PingResultCallback callback, void* context) {
  std::unique_lock<std::mutex> lock(m_callbackLock);
  // Once this wait is over, no thread is still using the old callback or its context. Calling this
  // method from inside the callback would wait for ever, as the running callback is itself
  // counted.
  m_callbackIdle.wait(lock, [this] { return m_callbacksRunning == 0; });
  m_callback = callback;
  m_callbackContext = context;
}

int CPingFramework::QueuePing(CServerRecord* server, HWND window) {
  // without a worker a request would wait for ever and its window with it
  if (!server || !m_workerRunning.load() || IsStopping()) return 0;
  SyncGuard guard(m_mutex);
  // Only waiting requests are compared: a server whose ping is under way can be queued again. A
  // refused duplicate gets no message for its window.
  for (const CPingRequest* request : m_requests) {
    if (request->server == server) return 0;
  }
  CPingRequest* request = new (std::nothrow) CPingRequest;
  if (!request) return 0;
  request->server = server;
  request->window = window;
  try {
    m_requests.push_back(request);
  } catch (...) {
    delete request;
    return 0;
  }
  m_gate.Wake();
  return 1;
}

CPingRequest* CPingFramework::PopRequest() {
  SyncGuard guard(m_mutex);
  if (m_requests.empty()) return nullptr;
  CPingRequest* request = m_requests.front();
  m_requests.pop_front();
  return request;
}

IcmpHandle CPingFramework::OpenIcmp() { return m_icmp ? m_icmp->Open() : 0; }

void CPingFramework::CloseIcmp(IcmpHandle handle) {
  if (m_icmp && handle != ICMP_INVALID_HANDLE && handle != 0) m_icmp->Close(handle);
}

int CPingFramework::SendEcho(IcmpHandle handle, uint32_t destination, int ttl, int dataSize, int timeoutMs,
                             IcmpEchoReply* reply) {
  if (!m_icmp) return 0;
  return m_icmp->SendEcho(handle, destination, ttl, dataSize, timeoutMs, reply);
}

// Returns 0 when no usable address is found and then caches nothing, so the next ping tries again.
// A usable address is kept in the record and not looked up again.
uint32_t CPingFramework::GetTargetAddress(CServerRecord* server) {
  const uint32_t cached = server->ipAddress.load();
  if (isPingable(cached)) return cached;
  // a stream key ("host:port/path") or a host name is no dotted address:
  // resolve it rather than send to 255.255.255.255
  const uint32_t address = parseOrResolve(keyHost(server));
  if (!isPingable(address)) return 0;
  server->ipAddress.store(address);
  return address;
}

int CPingFramework::PingServer(CServerRecord* server, IcmpHandle handle) {
  if (!server || !m_icmp) return 0;
  const uint32_t destination = GetTargetAddress(server);
  if (!destination) return 0;
  // ICMP_INVALID_HANDLE asks for a handle opened and closed here; a caller's own handle is left
  // open.
  const bool ownHandle = handle == ICMP_INVALID_HANDLE;
  if (ownHandle) handle = OpenIcmp();
  if (handle == ICMP_INVALID_HANDLE || handle == 0) return 0;
  int answered = 0;
  for (int i = 0; i < kEchoesPerPing && !IsStopping(); ++i) {
    IcmpEchoReply reply;
    if (SendEcho(handle, destination, kDefaultTtl, kEchoDataSize, kEchoTimeoutMs, &reply) &&
        reply.status == ICMP_STATUS_SUCCESS) {
      recordRoundTrip(server, reply.roundTripTime);
      answered = 1;
    }
  }
  if (ownHandle) CloseIcmp(handle);
  return answered;
}

void CPingFramework::NotifyResult(CServerRecord* server) {
  PingResultCallback callback;
  void* context;
  {
    std::lock_guard<std::mutex> guard(m_callbackLock);
    callback = m_callback;
    context = m_callbackContext;
    if (!callback || IsStopping()) return;
    ++m_callbacksRunning;
  }
  // Called without the lock: the callback takes the server list's locks.
  callback(context, server);
  std::lock_guard<std::mutex> guard(m_callbackLock);
  if (--m_callbacksRunning == 0) m_callbackIdle.notify_all();
}

// One request per step, at most one step per tick; an empty queue waits for
// QueuePing's wake-up.
void CPingFramework::WorkerThread() {
  while (!IsStopping()) {
    CPingRequest* request = PopRequest();
    if (request == nullptr) {
      m_gate.Wait();
      continue;
    }
    const int answered = PingServer(request->server, ICMP_INVALID_HANDLE);
    if (answered) NotifyResult(request->server);
    if (request->window && !IsStopping()) {
      PostMessage(request->window, WM_SV_PINGDONE, answered ? 1 : 0, reinterpret_cast<LPARAM>(request->server));
    }
    delete request;
    const uint32_t next = timeGetTime() + kWorkerTickMs;
    // A wake-up from QueuePing during the pause does not shorten it; the wait resumes for the same
    // deadline. The new request is not lost, because the queue is looked at again before the next
    // Wait.
    while (m_gate.WaitUntil(next) == GATE_WOKEN) {
    }
  }
  m_workerRunning = 0;
}

template <typename Function>
bool CPingFramework::StartHelper(Function function) {
  std::lock_guard lock(m_helpersLock);
  // threads that ended are joined here so that their stacks do not pile up
  for (auto it = m_helpers.begin(); it != m_helpers.end();) {
    if ((*it)->finished.load()) {
      (*it)->thread.join();
      it = m_helpers.erase(it);
    } else {
      ++it;
    }
  }
  if (!m_run.load()) return false;
  try {
    auto helper = std::make_unique<CHelperThread>();
    CHelperThread* raw = helper.get();
    // In the list before the thread starts, so a failing push_back cannot leave a running thread
    // without an owner to join it.
    m_helpers.push_back(std::move(helper));
    raw->thread = std::thread([raw, function] {
      function();
      raw->finished = true;
    });
  } catch (...) {
    // An entry without a thread is the one just added, whose thread could not start. If the
    // allocation or push_back failed, the last entry is an older helper with its thread, and it
    // must stay.
    if (!m_helpers.empty() && !m_helpers.back()->thread.joinable()) m_helpers.pop_back();
    return false;
  }
  return true;
}

// done becomes 1 even when no helper starts, but wake is signalled only by a helper that ran, so
// the return value has to be checked before waiting on it. The helper uses server, handle and done
// as they are, so they must stay valid until it is through; its copy of wake keeps the gate alive.
int CPingFramework::PingOnce(CServerRecord* server, IcmpHandle handle, std::atomic<int>* done,
                             std::shared_ptr<CWaitGate> wake) {
  const bool started = StartHelper([this, server, handle, done, wake] {
    if (PingServer(server, handle)) NotifyResult(server);
    if (done) done->store(1);
    if (wake) wake->Wake();
  });
  if (!started && done) done->store(1);
  return started ? 1 : 0;
}

int CPingFramework::StartTraceRoute(CServerRecord* server, HWND window) {
  if (!server || !window) return 0;
  return StartHelper([this, server, window] { TraceRouteThread(server, window); }) ? 1 : 0;
}

const char* CPingFramework::GetStatusText(uint32_t status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) return entry.text;
  }
  return kGeneralFailureText;
}

void CPingFramework::PostLine(HWND window, const std::string& text, int bold, int lineIndex, int newLine) {
  if (IsStopping()) return;
  CTextOutputLine* line = new (std::nothrow) CTextOutputLine;
  if (!line) return;
  line->text = text;
  line->bold = bold;
  line->lineIndex = lineIndex;
  line->newLine = newLine;
  // A successful post hands the line to the window, which then has to free it; otherwise it is
  // freed here.
  if (!PostMessage(window, WM_SV_TRACEROUTETEXT, 0, reinterpret_cast<LPARAM>(line))) delete line;
}

void CPingFramework::TraceHops(IcmpHandle handle, uint32_t destination, HWND window,
                               std::vector<uint32_t>* hopAddresses) {
  // The hop number is the time to live, so at hop 3 it is the third router on the way that reports
  // the packet expired.
  for (int hop = 1; hop <= kMaxHops && !IsStopping(); ++hop) {
    std::string line = std::to_string(hop) + "\t";
    uint32_t firstAddress = 0;
    IcmpEchoReply reply;
    for (int i = 0; i < kEchoesPerPing && !IsStopping(); ++i) {
      reply = IcmpEchoReply{};
      if (SendEcho(handle, destination, hop, kEchoDataSize, kEchoTimeoutMs, &reply)) {
        line += std::to_string(reply.roundTripTime) + " ms\t";
        if (!firstAddress) firstAddress = reply.address;
      } else {
        line += "*\t";
      }
    }
    // Only the last echo decides the text at the end of the line, while firstAddress comes from
    // the first echo that answered with an address.
    const uint32_t status = reply.status;
    if (status != ICMP_STATUS_TTL_EXPIRED_TRANSIT && status != ICMP_STATUS_SUCCESS) {
      line += GetStatusText(status);
    } else {
      line += dottedText(reply.address);
    }
    PostLine(window, line, 0, -1, 1);
    // Stored even when 0, so that index i belongs to hop i + 1 and TraceRouteThread finds the
    // right line.
    hopAddresses->push_back(firstAddress);
    if (status == ICMP_STATUS_SUCCESS) break;
  }
}

void CPingFramework::TraceRouteThread(CServerRecord* server, HWND window) {
  std::string key;
  srv_GetAddressKey(server, &key);
  PostLine(window, "Tracing a route to " + key + " over a maximum of 30 hops\r\n", 0, -1, 1);

  std::vector<uint32_t> hopAddresses;
  const uint32_t destination = m_icmp ? GetTargetAddress(server) : 0;
  const IcmpHandle handle = destination ? OpenIcmp() : ICMP_INVALID_HANDLE;
  if (!m_icmp) {
    PostLine(window, kIcmpUnavailableText, 0, -1, 1);
  } else if (!destination) {
    PostLine(window, GetStatusText(ICMP_STATUS_BAD_DESTINATION), 0, -1, 1);
  } else if (handle == ICMP_INVALID_HANDLE || handle == 0) {
    PostLine(window, GetStatusText(ICMP_STATUS_NO_RESOURCES), 0, -1, 1);
  } else {
    TraceHops(handle, destination, window, &hopAddresses);
    CloseIcmp(handle);
  }

  PostLine(window, "\r\nResolving hostnames...", 0, -1, 1);
  // the header and the blank line after it come before the first hop's line
  for (size_t i = 0; i < hopAddresses.size() && !IsStopping(); ++i) {
    std::string name;
    if (hopAddresses[i] && reverseLookup(hopAddresses[i], &name)) {
      PostLine(window, name, 1, static_cast<int>(i) + 2, 0);
    }
  }
  PostLine(window, "Trace route complete.", 1, -1, 1);
}

#include "query/netsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/game.h"
#include "core/strutil.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace {

struct PoolEntry {
  int socket;
  int32_t inUse;
  uint32_t timeTaken;
};

struct MeterRecord {
  uint32_t time;
  int bytes;
};

constexpr uint32_t kReuseDelay = 499;      // a socket is handed out again only after more than this
constexpr uint32_t kMeterWindow = 1000;
constexpr int kDrainLimit = 8;
constexpr int kReceiveWaits = 61;
constexpr int kConnectTimeout = 30000;     // what the master connection allows
constexpr int kInterfaceTestPort = 80;

// Each list has its own lock; acquire takes the pool lock, then briefly the
// returned lock.  The address lock guards the determined local addresses.
std::atomic<SyncHandle> g_poolLock{nullptr};
std::atomic<SyncHandle> g_returnedLock{nullptr};
std::atomic<SyncHandle> g_meterLock{nullptr};
std::atomic<SyncHandle> g_addressLock{nullptr};

// Under the pool lock.
std::vector<PoolEntry> g_pool;
std::string g_bindAddress = "0.0.0.0";
// Read by waiting acquires, so a change never has to wait for one.
std::atomic<int> g_pooling{0};
std::atomic<int> g_poolMax{NET_SP_POOL_LIMIT};
std::atomic<int> g_closing{0};

// Under the returned lock: the queue, and every socket the pool owns, so a
// release can tell the pool's sockets from others without the pool lock
// (which a waiting acquire holds until a socket comes back).
std::deque<int> g_returned;
std::unordered_set<int> g_pooledSockets;

// Under the meter lock.
std::deque<MeterRecord> g_meter;
int64_t g_meterSum = 0;  // the bytes of g_meter's records
std::atomic<int> g_lastRate{0};

// Under the address lock.
std::string g_interfaceAddress = "0.0.0.0";
std::string g_hostAddress = "0.0.0.0";
int g_determined = 0;
std::string g_interfaceTestHost = NET_SP_DEFAULT_INTERFACE_TEST_HOST;

// A waiting acquire sleeps here until a socket comes back, the next pooled
// socket's reuse delay ends, the limit rises or the layer closes; nobody
// polls.  Shut-down waits until no acquire is inside its wait, so no acquire
// touches the pool lock after it was closed.
// Waiting acquires line up on the turn lock, so only the first of them
// wakes for a change or a deadline: a returned socket wakes one thread, not
// every waiter.
struct AcquireWaits {
  std::mutex turn;
  std::mutex lock;  // guards the fields below
  std::condition_variable changed;
  std::condition_variable left;  // inside fell to 0
  uint64_t changes = 0;
  int inside = 0;  // acquires waiting for their turn or in it
};

AcquireWaits& Waits() {
  static AcquireWaits* waits = new AcquireWaits;  // never destroyed: workers may outlive statics
  return *waits;
}

void NotePoolChange() {
  AcquireWaits& w = Waits();
  std::lock_guard<std::mutex> guard(w.lock);
  ++w.changes;
  w.changed.notify_all();
}

std::atomic<int> g_lastError{0};
std::atomic<int> g_failureUnreported{0};
std::atomic<int> g_failureNoticed{0};

// A lock that is only held when the layer has created it.
class LayerLock {
 public:
  explicit LayerLock(const std::atomic<SyncHandle>& handle) : m_handle(handle.load()) {
    if (m_handle) sync_Lock(m_handle);
  }
  ~LayerLock() {
    if (m_handle) sync_Unlock(m_handle);
  }
  LayerLock(const LayerLock&) = delete;
  LayerLock& operator=(const LayerLock&) = delete;
  bool Held() const { return m_handle != nullptr; }

 private:
  SyncHandle m_handle;
};

void CreateLock(std::atomic<SyncHandle>& handle) {
  if (handle.load() == nullptr) handle.store(sync_CreateMutex());
}

void CloseLock(std::atomic<SyncHandle>& handle) {
  SyncHandle old = handle.exchange(nullptr);
  if (old) sync_CloseHandle(old);
}

void CloseSocket(int socket) {
  if (socket >= 0) close(socket);
}

void RecordFailure(int error) {
  g_lastError.store(error != 0 ? error : EIO);
  if (!g_failureNoticed.load()) g_failureUnreported.store(1);
}

void RecordSuccess() { g_failureNoticed.store(0); }

std::string CurrentBindAddress() {
  LayerLock lock(g_poolLock);
  return g_bindAddress;
}

bool MakeAddress(const char* dotted, int port, sockaddr_in* address) {
  std::memset(address, 0, sizeof(*address));
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return dotted != nullptr && inet_pton(AF_INET, dotted, &address->sin_addr) == 1;
}

int BindTo(int socket, const char* dotted) {
  sockaddr_in local;
  if (!MakeAddress(dotted, 0, &local)) {
    errno = EINVAL;
    return -1;
  }
  return bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
}

// A UDP socket bound to the bind address, or -1 with the failure recorded.
int CreateBoundUdpSocket() {
  const std::string bindAddress = CurrentBindAddress();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    RecordFailure(errno);
    return -1;
  }
  if (BindTo(fd, bindAddress.c_str()) != 0) {
    RecordFailure(errno);
    close(fd);
    return -1;
  }
  RecordSuccess();
  return fd;
}

int PollFor(int socket, short events, int milliseconds) {
  if (socket < 0) return 0;
  pollfd waiter{socket, events, 0};
  int result;
  do {
    result = poll(&waiter, 1, milliseconds < 0 ? 0 : milliseconds);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Late answers to the socket's previous user must not reach the next one.
// What arrived is queued already, so the drain takes it without waiting.
void DrainSocket(int socket) {
  char discard[256];
  for (int i = 0; i < kDrainLimit; ++i) {
    if (recv(socket, discard, sizeof(discard), MSG_DONTWAIT) < 0) break;
  }
}

int FindPoolEntry(int socket) {
  for (size_t i = 0; i < g_pool.size(); ++i) {
    if (g_pool[i].socket == socket) return static_cast<int>(i);
  }
  return -1;
}

// Step 1 of a try: one returned socket becomes free again.
void TakeOneReturned() {
  int socket = SV_INVALID_SOCKET;
  {
    LayerLock lock(g_returnedLock);
    if (g_returned.empty()) return;
    socket = g_returned.front();
    g_returned.pop_front();
  }
  const int index = FindPoolEntry(socket);
  if (index >= 0) g_pool[static_cast<size_t>(index)].inUse = 0;
}

// Step 2: a lowered limit closes one surplus free socket per try.
void TrimOneSurplus(size_t limit) {
  if (g_pool.size() <= limit) return;
  for (size_t i = limit; i < g_pool.size(); ++i) {
    if (g_pool[i].inUse) continue;
    {
      LayerLock lock(g_returnedLock);
      g_pooledSockets.erase(g_pool[i].socket);
    }
    CloseSocket(g_pool[i].socket);
    g_pool.erase(g_pool.begin() + static_cast<long>(i));
    return;
  }
}

// Steps 3 and 4; -1 with *failed set when a new socket could not be made.
int TakeFreeOrCreate(size_t limit, bool* failed) {
  const uint32_t now = timeGetTime();
  for (size_t i = 0; i < g_pool.size() && i < limit; ++i) {
    PoolEntry& entry = g_pool[i];
    if (entry.inUse || now - entry.timeTaken <= kReuseDelay) continue;
    entry.inUse = 1;
    entry.timeTaken = now;
    return entry.socket;
  }
  if (g_pool.size() >= limit) return SV_INVALID_SOCKET;
  const int fd = CreateBoundUdpSocket();
  if (fd < 0) {
    *failed = true;
    return SV_INVALID_SOCKET;
  }
  g_pool.push_back(PoolEntry{fd, 1, now});
  LayerLock lock(g_returnedLock);
  g_pooledSockets.insert(fd);
  return fd;
}

// With the pool lock held, after a try found the pool full: how long until
// a free socket's reuse delay ends (0: try again now, -1: only a returned
// socket or a higher limit can help).
int NextReuseMs(size_t limit) {
  {
    LayerLock lock(g_returnedLock);
    if (!g_returned.empty()) return 0;
  }
  const uint32_t now = timeGetTime();
  int soonest = -1;
  for (size_t i = 0; i < g_pool.size() && i < limit; ++i) {
    if (g_pool[i].inUse) continue;
    const int32_t left = static_cast<int32_t>(g_pool[i].timeTaken + kReuseDelay + 1 - now);
    const int ms = left > 0 ? left : 0;
    if (soonest < 0 || ms < soonest) soonest = ms;
  }
  return soonest;
}

constexpr int kNoWait = -2;  // the try's -1 is final

// One try under the pool lock: the socket, or -1 with *waitMs telling a
// waiting caller how long to sleep (-1: until something changes, kNoWait:
// not at all).
int TryAcquire(int wait, int* waitMs) {
  *waitMs = kNoWait;
  LayerLock lock(g_poolLock);
  if (!lock.Held() || g_closing.load()) return SV_INVALID_SOCKET;
  const size_t limit = static_cast<size_t>(g_poolMax.load());
  TakeOneReturned();
  TrimOneSurplus(limit);
  bool failed = false;
  const int socket = TakeFreeOrCreate(limit, &failed);
  if (socket < 0 && !failed && wait == 1) *waitMs = NextReuseMs(limit);
  return socket;
}

int AcquirePooled(int wait) {
  int waitMs = 0;
  int socket = TryAcquire(wait, &waitMs);
  if (socket >= 0 || waitMs == kNoWait) return socket;
  AcquireWaits& w = Waits();
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (g_closing.load()) return SV_INVALID_SOCKET;
    ++w.inside;
  }
  std::lock_guard<std::mutex> turn(w.turn);
  std::unique_lock<std::mutex> lock(w.lock);
  while (!g_closing.load()) {
    const uint64_t seen = w.changes;
    lock.unlock();
    socket = TryAcquire(wait, &waitMs);
    lock.lock();
    if (socket >= 0 || waitMs == kNoWait) break;
    auto changed = [&w, seen] { return w.changes != seen || g_closing.load(); };
    if (waitMs < 0)
      w.changed.wait(lock, changed);
    else if (waitMs > 0)
      w.changed.wait_for(lock, std::chrono::milliseconds(waitMs), changed);
  }
  if (--w.inside == 0) w.left.notify_all();
  return socket;
}

// The own IPv4 addresses in interface order; false when they cannot be read.
bool ListOwnAddresses(std::vector<in_addr>* out) {
  out->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)) continue;
    out->push_back(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr);
  }
  freeifaddrs(list);
  return true;
}

std::string DottedText(in_addr address) {
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  str_CopyN(buffer, text.c_str(), size, 0);
  return 1;
}

void SetDeterminedAddresses(const std::string& interfaceAddress, const std::string& hostAddress, int determined) {
  LayerLock lock(g_addressLock);
  g_interfaceAddress = interfaceAddress;
  g_hostAddress = hostAddress;
  g_determined = determined;
}

// A blocking connect would hang for minutes on a silent network.
int ConnectBounded(int socket, const sockaddr_in& target) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  int result = connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  if (result != 0 && errno == EINPROGRESS && PollFor(socket, POLLOUT, kConnectTimeout) > 0) {
    int error = 0;
    socklen_t length = sizeof(error);
    result = (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) ? 0 : -1;
  } else if (result != 0) {
    result = -1;
  }
  if (fcntl(socket, F_SETFL, flags) != 0) return -1;
  return result;
}

// A TCP socket from the local address to the target, or -1.
int ConnectFrom(const char* localAddress, const sockaddr_in& target) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SV_INVALID_SOCKET;
  if (BindTo(fd, localAddress) != 0 || ConnectBounded(fd, target) != 0) {
    close(fd);
    return SV_INVALID_SOCKET;
  }
  return fd;
}

bool IsDottedHostText(const char* host) {
  for (const char* c = host; *c; ++c) {
    if (*c < '.' || *c > '9' || *c == '/') return false;
  }
  return true;
}

bool ResolveTarget(const char* host, int port, const char* fallback, sockaddr_in* target) {
  char resolved[64] = {0};
  const char* dotted = host;
  if (!IsDottedHostText(host)) {
    if (net_sp_ResolveHost(host, resolved, sizeof(resolved))) {
      dotted = resolved;
    } else if (fallback != nullptr && fallback[0] != '\0') {
      dotted = fallback;
    } else {
      return false;
    }
  }
  return MakeAddress(dotted, port, target);
}

int StartIndex(const std::vector<in_addr>& own, const char* prefix) {
  int start = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    const std::string text = DottedText(own[i]);
    const bool match = prefix != nullptr ? strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0
                                         : text.compare(0, 8, "192.168.") != 0;
    if (match) start = static_cast<int>(i);
  }
  return start;
}

// Step 4 of choosing the interface: the first own address from start that
// reaches the target becomes the interface and host address.
int ConnectFromEach(const std::vector<in_addr>& own, int start, const sockaddr_in& target) {
  for (size_t i = static_cast<size_t>(start); i < own.size(); ++i) {
    const std::string local = DottedText(own[i]);
    const int fd = ConnectFrom(local.c_str(), target);
    if (fd >= 0) {
      SetDeterminedAddresses(local, local, 1);
      return fd;
    }
  }
  return SV_INVALID_SOCKET;
}

int CopyDeterminedText(const std::string& (*pick)(), char* buffer, int* size) {
  if (buffer == nullptr || size == nullptr) return -1;
  net_sp_DetectLocalAddress();
  std::string text;
  {
    LayerLock lock(g_addressLock);
    text = pick();
  }
  const int length = static_cast<int>(text.size());
  const int available = *size;
  *size = length + 1;
  if (available < length + 1) return 0;
  std::memcpy(buffer, text.c_str(), static_cast<size_t>(length) + 1);
  return length;
}

const std::string& PickInterface() { return g_interfaceAddress; }
const std::string& PickHost() { return g_hostAddress; }

}  // namespace

// ---- life cycle ------------------------------------------------------------------

void net_sp_Initialize() {
  CreateLock(g_poolLock);
  CreateLock(g_returnedLock);
  CreateLock(g_meterLock);
  CreateLock(g_addressLock);
  g_closing.store(0);
  g_lastError.store(0);
  g_failureUnreported.store(0);
  g_failureNoticed.store(0);
  game_SetSendFunction(net_sp_SendDatagram);
}

void net_sp_Shutdown() {
  g_closing.store(1);
  {
    AcquireWaits& w = Waits();
    std::unique_lock<std::mutex> lock(w.lock);
    ++w.changes;
    w.changed.notify_all();
    w.left.wait(lock, [&w] { return w.inside == 0; });
  }
  {
    LayerLock lock(g_poolLock);
    for (const PoolEntry& entry : g_pool) CloseSocket(entry.socket);
    g_pool.clear();
  }
  CloseLock(g_poolLock);
  {
    LayerLock lock(g_returnedLock);
    g_returned.clear();
    g_pooledSockets.clear();
  }
  CloseLock(g_returnedLock);
  {
    LayerLock lock(g_meterLock);
    g_meter.clear();
    g_meterSum = 0;
    g_lastRate.store(0);
  }
  CloseLock(g_meterLock);
  CloseLock(g_addressLock);
}

int net_sp_IsIpxAvailable() { return 0; }

// ---- socket pool -------------------------------------------------------------

void net_sp_SetBindAddress(const char* address) {
  LayerLock lock(g_poolLock);
  g_bindAddress = address != nullptr ? address : "0.0.0.0";
}

void net_sp_EnableSocketPool(int enable) { g_pooling.store(enable ? 1 : 0); }

void net_sp_SetSocketPoolMax(int count) {
  if (count > NET_SP_POOL_LIMIT) count = NET_SP_POOL_LIMIT;
  if (count < 1) count = 1;
  g_poolMax.store(count);
  NotePoolChange();
}

int net_sp_GetSocketPoolMax() { return g_poolMax.load(); }

int net_sp_GetPooledSocketCount() {
  LayerLock lock(g_poolLock);
  return static_cast<int>(g_pool.size());
}

int net_sp_AcquireSocket(int wait) {
  const int socket = g_pooling.load() ? AcquirePooled(wait) : CreateBoundUdpSocket();
  if (socket >= 0) DrainSocket(socket);
  return socket;
}

void net_sp_ReleaseSocket(int socket) {
  if (socket < 0) return;
  {
    LayerLock lock(g_returnedLock);
    // A pooled socket goes back to the pool even after pooling was switched
    // off: closing it would leave the pool holding a number the system may
    // give to another file.
    if (!lock.Held() || g_pooledSockets.count(socket) == 0) {
      close(socket);
      return;
    }
    g_returned.push_back(socket);
  }
  NotePoolChange();
}

int net_sp_GetLastError() { return g_lastError.load(); }

int net_sp_TakeFailureNotice(int* error) {
  if (!g_failureUnreported.exchange(0)) return 0;
  g_failureNoticed.store(1);
  if (error) *error = g_lastError.load();
  return 1;
}

// ---- datagrams and waits -----------------------------------------------------

int net_sp_SendDatagram(int socket, const BYTE* data, int length, const struct sockaddr* address,
                        int addressLength) {
  if (socket < 0 || data == nullptr || length < 1 || address == nullptr || addressLength <= 0) return 0;
  const ssize_t sent = sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL, address,
                              static_cast<socklen_t>(addressLength));
  return sent == length ? 1 : 0;
}

int net_sp_ReceiveFrom(int socket, void* buffer, int size, struct sockaddr* address, int* addressLength) {
  if (socket < 0 || buffer == nullptr || size < 1) return 0;
  if ((address == nullptr) != (addressLength == nullptr) || (addressLength && *addressLength < 0)) return 0;
  int waits = 0;
  while (!net_sp_WaitReadable(socket, 1000)) {
    if (++waits >= kReceiveWaits) return 0;
    Sleep(1);
  }
  socklen_t length = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
  // A readable socket may still have nothing (a dropped bad datagram).
  const ssize_t received =
      recvfrom(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT, address, addressLength ? &length : nullptr);
  if (received < 0) return 0;
  if (addressLength) *addressLength = static_cast<int>(length);
  return static_cast<int>(received);
}

int net_sp_WaitReadable(int socket, int milliseconds) { return PollFor(socket, POLLIN, milliseconds) > 0 ? 1 : 0; }

// ---- receive meter -----------------------------------------------------------

void net_sp_CountReceived(int bytes) {
  LayerLock lock(g_meterLock);
  if (!lock.Held()) return;
  g_meter.push_back(MeterRecord{timeGetTime(), bytes});
  g_meterSum += bytes;
  net_sp_GetReceiveRate();
}

int net_sp_GetReceiveRate() {
  LayerLock lock(g_meterLock);
  if (!lock.Held()) return 0;
  const uint32_t now = timeGetTime();
  // Every record past the window goes at once, so the list stays as short as
  // the traffic of one second.
  while (!g_meter.empty() && now - g_meter.front().time > kMeterWindow) {
    g_meterSum -= g_meter.front().bytes;
    g_meter.pop_front();
  }
  const int rate = g_meterSum > INT32_MAX ? INT32_MAX : static_cast<int>(g_meterSum);
  g_lastRate.store(rate);
  return rate;
}

int net_sp_GetReceiveBudgetDelay(int budget) {
  LayerLock lock(g_meterLock);
  if (!lock.Held() || budget <= 0 || net_sp_GetReceiveRate() < budget) return 0;
  const uint32_t now = timeGetTime();
  int64_t sum = g_meterSum;
  for (const MeterRecord& record : g_meter) {
    sum -= record.bytes;
    if (sum < budget) {
      // a record counts until it is more than the window old
      const int32_t left = static_cast<int32_t>(record.time + kMeterWindow + 1 - now);
      return left > 0 ? left : 1;
    }
  }
  return 1;
}

int net_sp_GetReceiveRateLocked() {
  LayerLock lock(g_meterLock);
  if (!lock.Held()) return 0;
  return net_sp_GetReceiveRate();
}

int net_sp_GetLastReceiveRate() { return g_lastRate.load(); }

// ---- stream sends and receives -----------------------------------------------

namespace {

template <typename SendOnce>
int SendWithRetries(int attempts, int waitMs, SendOnce sendOnce) {
  if (attempts < 1) attempts = 1;
  const uint32_t pause = waitMs > 0 ? static_cast<uint32_t>(waitMs) : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const ssize_t sent = sendOnce();
    if (sent >= 0) return static_cast<int>(sent);
    Sleep(pause);
  }
  return -1;
}

}  // namespace

int net_sp_Send(int socket, const void* data, int length, int attempts, int waitMs) {
  if (data == nullptr || length < 1) return -1;
  return SendWithRetries(attempts, waitMs,
                         [&] { return send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL); });
}

int net_sp_SendTo(int socket, const char* address, int port, const void* data, int length, int attempts,
                  int waitMs) {
  if (data == nullptr || length < 1) return -1;
  sockaddr_in target;
  if (!MakeAddress(address, port, &target)) return -1;
  return SendWithRetries(attempts, waitMs, [&] {
    return sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                  sizeof(target));
  });
}

int net_sp_RecvExact(int socket, void* buffer, int wanted, int tries, int* waitResult) {
  if (waitResult) *waitResult = 0;
  if (socket < 0 || buffer == nullptr || wanted < 1) return 0;
  char* bytes = static_cast<char*>(buffer);
  int received = 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const int ready = PollFor(socket, POLLIN, 1000);
    if (waitResult) *waitResult = ready;
    if (ready < 0) break;
    if (ready > 0) {
      const ssize_t got = recv(socket, bytes + received, static_cast<size_t>(wanted - received), 0);
      if (got < 1) break;
      received += static_cast<int>(got);
      if (received >= wanted) break;
      attempt = -1;  // data arrived: the tries start anew
    }
    Sleep(1);
  }
  return received;
}

// ---- names and addresses ---------------------------------------------------------

int net_sp_ResolveHost(const char* host, char* buffer, int size) {
  if (host == nullptr || buffer == nullptr || size < 1) return 0;
  char name[257];
  str_CopyN(name, host, sizeof(name), 0);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return 0;
  const in_addr address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return CopyText(DottedText(address), buffer, size);
}

int net_sp_IsDottedAddress(const char* text) {
  if (text == nullptr) return 0;
  int points = 0;
  for (int i = 0; i < 1024; ++i) {
    const char c = text[i];
    if (c == '\0') return 0;
    if (c == '.') {
      points++;
    } else if (c < '0' || c > '9') {
      return (points == 3 || points == 5) ? 1 : 0;
    }
  }
  return 0;
}

int net_sp_GetLocalAddressCount() {
  std::vector<in_addr> own;
  if (!ListOwnAddresses(&own)) return 0;
  return static_cast<int>(own.size());
}

uint32_t net_sp_GetLocalAddress(int index) {
  std::vector<in_addr> own;
  if (!ListOwnAddresses(&own) || index < 0 || static_cast<size_t>(index) >= own.size()) return 0;
  return own[static_cast<size_t>(index)].s_addr;
}

int net_sp_GetLocalAddressText(int index, char* buffer, int size) {
  std::vector<in_addr> own;
  if (!ListOwnAddresses(&own) || index < 0 || static_cast<size_t>(index) >= own.size()) {
    return CopyText(std::string(), buffer, size);
  }
  return CopyText(DottedText(own[static_cast<size_t>(index)]), buffer, size);
}

int net_sp_ConnectFromBestInterface(const char* host, int port, const char* prefix, const char* fallback) {
  SetDeterminedAddresses("0.0.0.0", "0.0.0.0", 0);
  if (host == nullptr) return SV_INVALID_SOCKET;
  sockaddr_in target;
  if (!ResolveTarget(host, port, fallback, &target)) return SV_INVALID_SOCKET;
  std::vector<in_addr> own;
  const bool listed = ListOwnAddresses(&own);
  if (listed && own.size() >= 2) return ConnectFromEach(own, StartIndex(own, prefix), target);
  const int fd = ConnectFrom("0.0.0.0", target);
  if (fd >= 0 && own.size() == 1) {
    const std::string only = DottedText(own[0]);
    SetDeterminedAddresses(only, only, 1);
  }
  return fd;
}

void net_sp_SetInterfaceTestHost(const char* host) {
  LayerLock lock(g_addressLock);
  g_interfaceTestHost = host != nullptr ? host : NET_SP_DEFAULT_INTERFACE_TEST_HOST;
}

void net_sp_DetectLocalAddress() {
  std::string testHost;
  {
    LayerLock lock(g_addressLock);
    if (g_determined) return;
    testHost = g_interfaceTestHost;
  }
  std::vector<in_addr> own;
  ListOwnAddresses(&own);
  const std::string last = own.empty() ? std::string("0.0.0.0") : DottedText(own.back());
  if (own.size() < 2) {
    SetDeterminedAddresses("0.0.0.0", last, 1);
    return;
  }
  {
    LayerLock lock(g_addressLock);
    g_hostAddress = last;
  }
  sockaddr_in target;
  if (testHost.empty() || !ResolveTarget(testHost.c_str(), kInterfaceTestPort, nullptr, &target)) return;
  const int fd = ConnectFromEach(own, StartIndex(own, nullptr), target);
  CloseSocket(fd);
}

int net_sp_GetInterfaceAddress(char* buffer, int* size) { return CopyDeterminedText(PickInterface, buffer, size); }

int net_sp_GetHostAddress(char* buffer, int* size) { return CopyDeterminedText(PickHost, buffer, size); }

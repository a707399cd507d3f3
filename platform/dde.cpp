/*
 * Passes short text commands between processes of one user over Unix sockets. dde_StartServer
 * opens a listener guarded by a lock file and starts a thread, which polls its clients, decodes
 * each request, runs the callback and answers with one byte. On the client side Transact encodes a
 * request, connects and waits for that byte. dde_StopServer wakes the thread and joins it. The map
 * of services is shared under g_servicesLock, while open conversations belong to the service's
 * thread alone.
 */
#include "platform/dde.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/rundir.h"

namespace {

// Four bytes with no terminating null, so sizeof gives exactly what goes on the wire.
const char kMagic[4] = {'S', 'V', 'D', 'D'};
const char* const kDefaultService = "mIRC";
const char* const kDefaultTopic = "COMMAND";

// A client that connected but has not sent its whole request by then is
// dropped, so it cannot hold a conversation slot.
constexpr int kRequestLimitMs = 2000;

// The longest possible request: magic, kind, two names with 2-byte lengths and a text with a
// 4-byte length. It must grow with the frame layout, or Receive could drop long requests that are
// still arriving.
constexpr size_t kMaxFrame = 4 + 1 + 2 + kDdeMaxName + 2 + kDdeMaxName + 4 + kDdeMaxFrameText;

// High byte first, as RequestReader::Number reads it: 300 becomes 01 2C.
void PutU16(std::string& out, size_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void PutU32(std::string& out, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Reads the fields of a request in order; every read is bounded by the
// bytes that arrived.  A length beyond its limit makes the request bad at
// once, before its bytes arrive.
class RequestReader {
 public:
  RequestReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
  // m_pos never passes m_length, so the subtraction can't wrap, whereas m_pos + count could for a
  // huge count.
  bool Has(size_t count) const { return m_length - m_pos >= count; }
  size_t Pos() const { return m_pos; }

  // Number and Bytes don't check the end themselves; the caller asks Has first.
  uint32_t Number(size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = (value << 8) | m_data[m_pos++];
    return value;
  }
  std::string Bytes(size_t count) {
    std::string value(reinterpret_cast<const char*>(m_data + m_pos), count);
    m_pos += count;
    return value;
  }

 private:
  const uint8_t* m_data;
  size_t m_length;
  size_t m_pos = 0;
};

// 1 field read, 0 more bytes needed, -1 too long.
int ReadField(RequestReader& r, size_t lengthBytes, size_t limit, std::string* out) {
  if (!r.Has(lengthBytes)) return 0;
  // Works on a copy, so r and out change only when the whole field is there.
  RequestReader peek = r;
  size_t length = peek.Number(lengthBytes);
  if (length > limit) return -1;
  if (!peek.Has(length)) return 0;
  *out = peek.Bytes(length);
  r = peek;
  return 1;
}

// Folds only the ASCII letters, whatever the locale; other bytes must be equal even when case is
// ignored.
bool EqualNames(const std::string& a, const std::string& b, bool matchCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!matchCase) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    }
    if (x != y) return false;
  }
  return true;
}

// Compares the user the kernel recorded for the other end with our effective user. Accept checks
// clients with it and Transact checks the service.
bool PeerIsUs(int fd) {
  struct ucred cred;
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return cred.uid == geteuid();
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The path is copied with its terminating null, so it must be shorter than sun_path.
bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Has no destructor that closes fd: Run closes it when the conversation ends. The bytes in
// received collect over several reads until they form a request.
struct Conversation {
  int fd = -1;
  int64_t deadline = 0;
  std::vector<uint8_t> received;
};

// The fields are set before the thread starts and only read by it afterwards, so just stopping
// needs to be atomic. The thread must be joined before the object is destroyed, since destroying a
// joinable std::thread ends the program.
class DdeService {
 public:
  DWORD id = 0;
  std::string service;
  std::string topic;
  PFNDDEEXECUTE callback = nullptr;
  void* context = nullptr;
  DDESERVEROPTIONS options;
  std::string socketPath;
  int lockFd = -1;
  int listenFd = -1;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Closing lockFd also gives up the lock, which lets another service take the same name.
  ~DdeService() {
    for (int fd : {listenFd, wakeFd, lockFd})
      if (fd >= 0) close(fd);
  }

  void Run();

 private:
  void Accept(std::vector<Conversation>& open);
  // false when the conversation is over.
  bool Receive(Conversation& conversation);
  uint8_t Answer(const DdeRequest& request);
};

void DdeService::Run() {
  std::vector<Conversation> open;
  std::vector<pollfd> fds;
  while (!stopping.load()) {
    // Rebuilt on each pass: entry 0 is the wake-up, 1 the listener, and conversation i sits at i +
    // 2.
    fds.assign({{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}});
    int64_t now = NowMs();
    // With no conversation open, poll waits without limit. Otherwise it wakes for the nearest
    // deadline: with 1500 and 300 ms left it waits 300.
    int timeout = -1;
    for (const Conversation& c : open) {
      fds.push_back({c.fd, POLLIN, 0});
      int left = static_cast<int>(c.deadline > now ? c.deadline - now : 0);
      if (timeout < 0 || left < timeout) timeout = left;
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    // The wake-up is written only to stop the service, so it needs no reading.
    if (fds[0].revents != 0) break;
    // Taken again because poll may have waited up to a deadline.
    now = NowMs();
    std::vector<Conversation> still;
    for (size_t i = 0; i < open.size(); ++i) {
      bool keep = true;
      if (fds[i + 2].revents != 0) keep = Receive(open[i]);
      // The deadline is fixed at accept and not extended by new bytes, so sending slowly doesn't
      // keep a conversation open.
      if (keep && open[i].deadline <= now) keep = false;
      if (keep) {
        still.push_back(std::move(open[i]));
      } else {
        close(open[i].fd);
      }
    }
    open.swap(still);
    // Comes last because new conversations have no entry in fds yet; adding them before the loop
    // would break the i + 2 match.
    if (fds[1].revents != 0) Accept(open);
  }
  for (Conversation& c : open) close(c.fd);
}

// Takes every queued client until accept4 reports that none is left; this relies on the listener
// being non-blocking.
void DdeService::Accept(std::vector<Conversation>& open) {
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors, the waiting client stays queued and the socket
      // stays readable: pause instead of spinning on it.
      if (errno != EAGAIN && errno != EWOULDBLOCK) poll(nullptr, 0, 50);
      return;
    }
    // Closing without an answer is the refusal: the client reads no byte.
    if (!PeerIsUs(fd) || static_cast<int>(open.size()) >= options.maxConversations) {
      close(fd);
      continue;
    }
    Conversation conversation;
    conversation.fd = fd;
    conversation.deadline = NowMs() + kRequestLimitMs;
    open.push_back(std::move(conversation));
  }
}

// Does one read per poll round and decodes all bytes so far from the beginning, so a request may
// arrive in pieces of any size. Returning false makes Run close the connection.
bool DdeService::Receive(Conversation& conversation) {
  uint8_t chunk[4096];
  ssize_t got = read(conversation.fd, chunk, sizeof chunk);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  conversation.received.insert(conversation.received.end(), chunk, chunk + got);
  DdeRequest request;
  size_t consumed = 0;
  int decoded = dde_DecodeRequest(conversation.received.data(), conversation.received.size(), &request, &consumed);
  // Still incomplete: wait for more bytes.
  if (decoded == 0) return conversation.received.size() <= kMaxFrame;
  if (decoded < 0) return false;
  uint8_t answer = Answer(request);
  // The client waits for this byte; a client that cannot take one byte has
  // gone, and the answer is lost with it.
  (void)send(conversation.fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  // A connection carries one request; bytes after it are ignored.
  return false;
}

// Runs the callback on the service's thread, so other clients wait until it returns. A connect
// request is answered from the names alone, without the callback.
uint8_t DdeService::Answer(const DdeRequest& request) {
  const bool exact = options.matchCase != FALSE;
  if (!EqualNames(request.service, service, exact) || !EqualNames(request.topic, topic, exact)) return 0;
  if (request.kind == kDdeKindConnect) return 1;
  // The callback gets a C string, so the text ends at the first null byte; one that starts with a
  // null is refused as empty below.
  std::string text = request.text.substr(0, request.text.find('\0'));
  if (text.size() > kDdeMaxExecuteText) text.resize(kDdeMaxExecuteText);
  if (text.empty()) return 0;
  return callback(context, topic.c_str(), text.c_str()) == DDE_FACK ? 1 : 0;
}

std::mutex g_servicesLock;
std::map<DWORD, std::unique_ptr<DdeService>> g_services;
// 0 means failure to callers of dde_StartServer, so the counter skips it when it wraps.
DWORD g_nextInstance = 1;

// On failure the descriptors opened so far stay in s, and its destructor closes them.
bool OpenListener(DdeService& s) {
  sockaddr_un address;
  if (!FillAddress(s.socketPath, &address)) return false;
  // The lock file tells a live service from the socket a dead one left.
  s.lockFd = rundir_OpenLockFile(s.socketPath.substr(0, s.socketPath.size() - 5) + ".lock");
  // Doesn't wait: while a live service holds the lock, a second one of the same name fails at
  // once.
  if (s.lockFd < 0 || flock(s.lockFd, LOCK_EX | LOCK_NB) != 0) return false;
  // With the lock held, a socket file still here has no live owner. It must go, because bind fails
  // on an existing path.
  unlink(s.socketPath.c_str());
  s.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) return false;
  if (bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  // The socket file exists from here on, so each later failure removes it.
  if (listen(s.listenFd, 16) != 0) {
    unlink(s.socketPath.c_str());
    return false;
  }
  s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wakeFd < 0) {
    unlink(s.socketPath.c_str());
    return false;
  }
  return true;
}

bool StartThread(DdeService& s) {
  try {
    // The thread keeps a reference to the object, which stays valid when dde_StartServer moves the
    // unique_ptr into the map, as the object itself doesn't move.
    s.thread = std::thread([&s] { s.Run(); });
  } catch (...) {
    return false;
  }
  return true;
}

// One request, one answer byte.  The connection and the answer each wait
// at most the time-out.
BOOL Transact(const char* service, const char* topic, uint8_t kind, const char* text, DWORD timeoutMs) {
  DdeRequest request;
  request.kind = kind;
  request.service = service != nullptr ? service : kDefaultService;
  request.topic = topic != nullptr ? topic : kDefaultTopic;
  if (text != nullptr) request.text = text;
  const std::string frame = dde_EncodeRequest(request);
  sockaddr_un address;
  // A request over its limits encodes to an empty string and fails before a socket is opened.
  if (frame.empty() || !FillAddress(dde_SocketPath(request.service.c_str()), &address)) return 0;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  timeval wait;
  wait.tv_sec = timeoutMs / 1000;
  // The remainder in microseconds: 1500 ms is 1 s and 500000.
  wait.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
  // On a Unix socket the send time-out also bounds connect() when the
  // service's backlog is full.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  BOOL result = 0;
  uint8_t answer = 0;
  // The peer is checked before sending, so the text doesn't go to a socket served by another user.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd) &&
      send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
    ssize_t got;
    do {
      got = recv(fd, &answer, 1, 0);
    } while (got < 0 && errno == EINTR);
    // A connection closed without an answer gives got 0 and counts as a refusal, as do a time-out
    // and an answer of 0.
    result = (got == 1 && answer == 1) ? 1 : 0;
  }
  close(fd);
  return result;
}

}  // namespace

// Returns an empty string for a request that dde_DecodeRequest would refuse. A connect to service
// "ab" with topic "c" takes 4 + 1 + 2 + 2 + 2 + 1 + 4 = 16 bytes.
std::string dde_EncodeRequest(const DdeRequest& request) {
  if (request.kind != kDdeKindConnect && request.kind != kDdeKindExecute) return std::string();
  if (request.service.size() > kDdeMaxName || request.topic.size() > kDdeMaxName) return std::string();
  if (request.text.size() > kDdeMaxFrameText) return std::string();
  if (request.kind == kDdeKindConnect && !request.text.empty()) return std::string();
  std::string out(kMagic, sizeof kMagic);
  out += static_cast<char>(request.kind);
  PutU16(out, request.service.size());
  out += request.service;
  PutU16(out, request.topic.size());
  out += request.topic;
  PutU32(out, request.text.size());
  out += request.text;
  return out;
}

int dde_DecodeRequest(const uint8_t* data, size_t length, DdeRequest* out, size_t* consumed) {
  // Compares only the bytes that have arrived, so a wrong start is refused even before all four
  // are there.
  size_t magic = length < sizeof kMagic ? length : sizeof kMagic;
  if (std::memcmp(data, kMagic, magic) != 0) return -1;
  if (length < sizeof kMagic + 1) return 0;
  DdeRequest request;
  request.kind = data[sizeof kMagic];
  if (request.kind != kDdeKindConnect && request.kind != kDdeKindExecute) return -1;
  RequestReader r(data + sizeof kMagic + 1, length - sizeof kMagic - 1);
  const size_t textLimit = request.kind == kDdeKindConnect ? 0 : kDdeMaxFrameText;
  // Each field is read only after the one before it was complete; the first 0 or -1 goes to the
  // caller with out and consumed unchanged.
  int step = ReadField(r, 2, kDdeMaxName, &request.service);
  if (step == 1) step = ReadField(r, 2, kDdeMaxName, &request.topic);
  if (step == 1) step = ReadField(r, 4, textLimit, &request.text);
  if (step != 1) return step;
  *consumed = sizeof kMagic + 1 + r.Pos();
  *out = std::move(request);
  return 1;
}

std::string dde_SocketPath(const char* service) {
  const std::string name = rundir_SafeFileName(service, true);
  if (name.empty()) return std::string();
  const std::string folder = rundir_PrivateFolder(false);
  if (folder.empty()) return std::string();
  // OpenListener cuts the last five characters to name the lock file, so the ending must keep that
  // length. The topic isn't part of the path, so a service name can have only one server at a
  // time.
  std::string path = folder + "/dde-" + name + ".sock";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return std::string();
  return path;
}

// Gives the instance number for dde_StopServer, or 0 on failure. The callback runs on the new
// thread, perhaps before this returns, and context must stay valid until the server is stopped.
DWORD dde_StartServer(const char* service, const char* topic, PFNDDEEXECUTE callback, void* context,
                      const DDESERVEROPTIONS* options) {
  if (service == nullptr || topic == nullptr || callback == nullptr) return 0;
  if (std::strlen(service) > kDdeMaxName || std::strlen(topic) > kDdeMaxName) return 0;
  if (rundir_PrivateFolder(true).empty()) return 0;
  std::unique_ptr<DdeService> s(new (std::nothrow) DdeService);
  if (!s) return 0;
  s->service = service;
  s->topic = topic;
  s->callback = callback;
  s->context = context;
  if (options != nullptr) s->options = *options;
  s->socketPath = dde_SocketPath(service);
  if (s->socketPath.empty() || !OpenListener(*s)) return 0;
  std::lock_guard<std::mutex> guard(g_servicesLock);
  if (g_nextInstance == 0) g_nextInstance = 1;
  s->id = g_nextInstance++;
  if (!StartThread(*s)) {
    unlink(s->socketPath.c_str());
    return 0;
  }
  DWORD id = s->id;
  g_services[id] = std::move(s);
  return id;
}

// Not to be called from the callback, which runs on the very thread that is joined here. An
// unknown or already stopped instance does nothing.
void dde_StopServer(DWORD instance) {
  std::unique_ptr<DdeService> s;
  {
    // Held only to take the service out of the map: a second stop of the same instance finds
    // nothing, and a callback still running can use the map while we wait for the join.
    std::lock_guard<std::mutex> guard(g_servicesLock);
    auto it = g_services.find(instance);
    if (it == g_services.end()) return;
    s = std::move(it->second);
    g_services.erase(it);
  }
  // Gone from the folder first, so a client polling for the service's end
  // sees it at once; connections already queued are reset below.
  unlink(s->socketPath.c_str());
  // The flag alone wouldn't end a poll that waits without limit; the write below wakes it.
  s->stopping.store(true);
  uint64_t one = 1;
  (void)write(s->wakeFd, &one, sizeof one);
  // Waits for a running callback to finish; then s goes out of scope and closes the descriptors
  // and the lock.
  s->thread.join();
}

BOOL dde_ExecuteCommand(const char* service, const char* text, const char* topic, const char* /*item*/,
                        DWORD timeoutMs) {
  // The service would refuse an empty text anyway, so no connection is made.
  if (text == nullptr || text[0] == '\0') return 0;
  return Transact(service, topic, kDdeKindExecute, text, timeoutMs);
}

// Asks with a connect request, so the service checks the names but doesn't run its callback.
BOOL dde_IsServiceRunning(const char* service, const char* topic) {
  return Transact(service, topic, kDdeKindConnect, nullptr, kDdeTimeoutMs);
}

/*
 * Receives LAN answers, recognises their protocol by the leading bytes and passes them to parser
 * threads. lan_PollReplies reads the two UDP sockets and the TCP listener without blocking; each
 * message becomes a CServerReply, gets a parser from a classification function and goes through
 * lan_SubmitReply into a bounded queue. Ownership of the reply moves with it: the pool either
 * hands it to its parser or drops it. The sockets live in globals shared with the sending side, so
 * lan_OpenLanSockets and lan_RecreateListenSocket come before polling, and lan_CloseLanSockets
 * ends sockets and pool together.
 */
#include "query/lanlistener.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

#include "core/game.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "query/bytereader.h"
#include "query/lanbroadcast.h"
#include "query/lanstate.h"
#include "query/parse_directplay.h"
#include "query/parse_doom3.h"
#include "query/parse_freedomforce.h"
#include "query/parse_gamespy.h"
#include "query/parse_gamespy2.h"
#include "query/parse_halflife.h"
#include "query/parse_netquake.h"
#include "query/parse_redstorm.h"
#include "query/parse_tribes.h"
#include "query/parse_tribes2.h"
#include "query/parse_unreal2.h"
#include "query/queryworker.h"
#include "query/stopflags.h"

// Both objects are owned through these pointers: whoever replaces or closes them takes the pointer
// out with exchange and deletes it.
std::atomic<CTestSocket*> g_lanListenSocket{nullptr};
std::atomic<CTestSocket*> g_lanAcceptedSocket{nullptr};

namespace {

// ---- classification helpers -----------------------------------------------------------------

bool Begins(const ByteReader& r, std::initializer_list<int> bytes, int offset = 0) {
  for (int b : bytes)
    if (r.at(offset++) != b) return false;
  return true;
}

bool IsHalfLifeByte(int b) { return b == 'C' || b == 'D' || b == 'E' || b == 'm'; }

// Rows 1 to 3 of both tables: the FF FF FF FF families.
ReplyParserFunction ClassifyPrefixed(const ByteReader& r, int* row) {
  const int b = r.at(4);
  if (b == 'I') {
    *row = 1;
    return query_ParseSourceReply;
  }
  if (IsHalfLifeByte(b)) {
    *row = 2;
    return query_ParseHalfLifeReply;
  }
  *row = 3;
  return query_ParseQuake3Reply;
}

bool IsDescent3(const ByteReader& r) { return r.at(0) == 0x1F && r.at(3) == 0xCF; }
bool IsTribes(const ByteReader& r) { return r.at(0) == 'c' || r.at(0) == 0x10; }
bool IsTribes2(const ByteReader& r) { return Begins(r, {0x14, 0x02, 0x01, 0x02, 0x03, 0x04}); }

// Rows 15 and 16: C0 DE F1 11, Red Storm when bytes 7 to 9 say so.
ReplyParserFunction ClassifyC0de(const ByteReader& r, int* row) {
  const int kind = r.at(9);
  if (r.at(7) == 0xF4 && r.at(8) == 0x03 && (kind == 0x0D || kind == 0x0E || kind == 0x14)) {
    *row = 15;
    return query_ParseRedStormReply;
  }
  *row = 16;
  return query_ParseRainbowSixReply;
}

// ---- sockets ------------------------------------------------------------------------------------

void CloseFd(std::atomic<int>& slot) {
  // Swapping in -1 first means that a concurrent or repeated call finds nothing left to close.
  const int fd = slot.exchange(-1);
  if (fd >= 0) close(fd);
}

bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  // The zero time-out makes this a pure check. Hang-up and error count as readable so that the
  // following read notices them; otherwise a dead connection would stay in place unnoticed.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One waiting datagram, without blocking; 0 when none is waiting, on an
// error, for an empty datagram and for one larger than the buffer.
// (FIONREAD would report the next datagram's size, and an empty datagram
// would then never be taken off the queue.)
int ReadDatagram(int fd, BYTE* buffer, int size, sockaddr_in* from) {
  if (fd < 0) return 0;
  socklen_t length = sizeof *from;
  *from = sockaddr_in{};
  // MSG_TRUNC makes recvfrom return the datagram's real length even if the buffer cut it. With a
  // buffer of 2,048 bytes a datagram of 3,000 returns 3,000, and the test below drops it instead
  // of parsing a fragment.
  const ssize_t n = recvfrom(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT | MSG_TRUNC,
                             reinterpret_cast<sockaddr*>(from), &length);
  if (n <= 0 || n > size || from->sin_family != AF_INET) return 0;
  return static_cast<int>(n);
}

// Builds a reply that the caller owns until it is submitted. lanSource is 1 for answers on the
// broadcast socket and 0 for the receive socket and the listener.
CServerReply* LanReply(const BYTE* data, int length, const sockaddr_in& from, int lanSource) {
  CServerReply* reply = query_NewReplyFrom(data, length);
  if (reply == nullptr) return nullptr;
  reply->receiveTime = timeGetTime();
  reply->senderText = query_SenderText(&from);
  reply->lanSource = lanSource;
  reply->ipFlag = 1;
  reply->ipSockAddr = from;
  return reply;
}

int MakeUdpSocket(uint32_t localAddress, int port, bool broadcast) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = localAddress;
  local.sin_port = htons(static_cast<uint16_t>(port));
  // a failed bind leaves a socket that receives nothing; the start-up goes on
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  if (broadcast) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  }
  return fd;
}

// Datagrams to port 7776 may only update servers known under port 7777.
void PollReceiveSocket() {
  BYTE buffer[LAN_DATAGRAM_BUFFER];
  sockaddr_in from{};
  // The datagram is read before the shutdown flag is tested, so it leaves the socket's queue even
  // when it is then thrown away.
  const int length = ReadDatagram(g_lanUdpSocket.load(), buffer, sizeof buffer, &from);
  if (length <= 0 || g_lanShutdown.load()) return;
  CServerReply* reply = LanReply(buffer, length, from, 0);
  if (reply == nullptr) return;
  sockaddr_in keyed = from;
  keyed.sin_port = htons(LAN_UDP_REPLY_PORT);
  reply->senderText = query_SenderText(&keyed);
  lan_SubmitReply(query_ParseGameSpyReply, reply);
}

// The interfaces are read anew for each question, so an address gained or lost while the program
// runs is taken into account.
bool OnLocalSubnet(uint32_t address) { return lan_IsOnSubnet(address, lan_ReadInterfaces()) == 1; }

void PollBroadcastSocket() {
  BYTE buffer[LAN_DATAGRAM_BUFFER];
  sockaddr_in from{};
  int fd = g_lanUdpBroadcastSocket.load();
  const int length = ReadDatagram(fd, buffer, sizeof buffer, &from);
  if (length <= 0) return;
  int offset = 0, answer36 = 0;
  // Trimming has to come before classification: the part that is kept starts with other bytes than
  // the whole datagram and so may match another row.
  const int kept = lan_TrimBroadcastDatagram(buffer, length, &offset, &answer36);
  // the answer goes back only to hosts of our own subnets, so a spoofed
  // sender cannot turn us into a reflector
  if (answer36 && OnLocalSubnet(from.sin_addr.s_addr))
    game_SendQuery(GAME_NOONELIVESFOREVER, &fd, reinterpret_cast<const sockaddr*>(&from), sizeof from, 0, 0,
                   GAME_QUERY_STATUS, nullptr, -1, 0);
  if (kept < 0 || g_lanShutdown.load()) return;
  CServerReply* reply = LanReply(buffer + offset, kept, from, 1);
  if (reply == nullptr) return;
  // Classifies the trimmed copy inside the reply. It must happen before the submit, after which
  // the reply belongs to the pool.
  lan_SubmitReply(lan_ClassifyBroadcastDatagram(reply->data, reply->length, nullptr), reply);
}

void PollListener() {
  CTestSocket* listener = g_lanListenSocket.load();
  if (listener != nullptr && Readable(listener->Handle())) listener->OnAccept(0);
  // Loaded after the accept, so a connection taken a moment ago can have its first data read in
  // the same poll.
  CTestSocket* accepted = g_lanAcceptedSocket.load();
  if (accepted != nullptr && Readable(accepted->Handle())) accepted->OnReceive(0);
}

// ---- the parser pool ----------------------------------------------------------------------------

class CLanParserPool {
 public:
  // Takes over the reply in either case: 1 when it was queued, 0 when it was dropped because the
  // pool is stopping or the queue is full. A burst of datagrams thus loses replies rather than
  // growing the queue without limit.
  int Submit(ReplyParserFunction parser, CServerReply* reply) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (!m_stopping && static_cast<int>(m_queue.size()) < LAN_PARSER_QUEUE_MAX) {
        // The threads start with the first reply, and again with the first one after a Stop, which
        // leaves this vector empty.
        if (m_workers.empty())
          for (int i = 0; i < LAN_PARSER_THREADS; ++i) m_workers.emplace_back([this] { Work(); });
        m_queue.emplace_back(parser, reply);
        m_wake.notify_one();
        return 1;
      }
    }
    query_DropReply(reply);
    return 0;
  }

  int WaitIdle(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    // An empty queue alone is not idle: the last replies may still be inside their parsers, which
    // m_busy counts.
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return m_queue.empty() && m_busy == 0; })
               ? 1
               : 0;
  }

  void Stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
      // The threads are moved out so that they can be joined without the lock. A worker needs the
      // lock to see m_stopping or to finish its job, so joining while holding it would deadlock.
      workers.swap(m_workers);
      m_wake.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    std::deque<std::pair<ReplyParserFunction, CServerReply*>> left;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      left.swap(m_queue);
      // Cleared once the workers are gone, which makes the pool usable again. Until then Submit
      // refuses replies, so no new threads start during the join.
      m_stopping = false;
      // The queue was emptied here and not by a worker, so waiters in WaitIdle have to be woken
      // from here.
      m_idle.notify_all();
    }
    for (auto& job : left) query_DropReply(job.second);
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // Stopping wins over waiting work: a worker finishes the parser it is in and takes no
      // further reply; Stop drops what is left.
      if (m_stopping) return;
      auto job = m_queue.front();
      m_queue.pop_front();
      // Raised before the lock is released; otherwise WaitIdle could see an empty queue and no
      // busy worker while this job is still to run.
      ++m_busy;
      lock.unlock();
      // Runs without the lock, so the other workers and Submit can go on meanwhile. The reply is
      // the parser's from here; the worker does not touch it afterwards.
      job.first(job.second);
      lock.lock();
      --m_busy;
      if (m_queue.empty() && m_busy == 0) m_idle.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::pair<ReplyParserFunction, CServerReply*>> m_queue;
  std::vector<std::thread> m_workers;
  int m_busy = 0;
  bool m_stopping = false;
};

// Never destroyed: workers may still run while static objects go away at exit.
CLanParserPool& Pool() {
  static CLanParserPool* pool = new CLanParserPool;
  return *pool;
}

}  // namespace

// ---- classification ------------------------------------------------------------------------------

ReplyParserFunction lan_ClassifyBroadcastDatagram(const BYTE* data, int length, int* row) {
  int scratch = 0;
  if (row == nullptr) row = &scratch;
  const ByteReader r(data, length);
  if (Begins(r, {0xFF, 0xFF, 0xFF, 0xFF})) return ClassifyPrefixed(r, row);
  if (Begins(r, {0x03, 0xFF, 0xFF, 0x00, 0x00})) {
    *row = 4;
    return query_ParseGameSpy2Reply;
  }
  if (Begins(r, {0xFF, 0xFF}) && (r.startsWith("infoResponse", true, 2) || r.startsWith("infoExResponse", true, 2))) {
    *row = 5;
    return query_ParseDoom3Reply;
  }
  if (Begins(r, {0x00, 0x5D, 0xAC, 0x81})) {
    *row = 6;
    return query_ParseGameSpy2Reply;
  }
  if (r.at(0) == '\\') {
    *row = 7;
    return query_ParseGameSpyReply;
  }
  if (Begins(r, {0x00, 0x03, 0x11, 0x00})) {
    *row = 8;
    return query_ParseFreedomForceReply;
  }
  if (Begins(r, {0x00, 0x02})) {
    *row = 9;
    return lan_ParseChunkedReply;
  }
  if (IsDescent3(r)) {
    *row = 10;
    return lan_ParseDescent3Reply;
  }
  if (IsTribes(r)) {
    *row = 11;
    return query_ParseTribesReply;
  }
  if (IsTribes2(r)) {
    *row = 12;
    return query_ParseTribes2Reply;
  }
  if (r.startsWith("SERV")) {
    *row = 13;
    return lan_ParseServReply;
  }
  const int first = r.at(0);
  // Three different first bytes share this row, each followed by four zero bytes, hence the offset
  // of 1 in the comparison.
  if ((first == 0x78 || first == 0x7F || first == 0x80) && Begins(r, {0, 0, 0, 0}, 1)) {
    *row = 14;
    return query_ParseUnreal2Reply;
  }
  if (Begins(r, {0xC0, 0xDE, 0xF1, 0x11})) return ClassifyC0de(r, row);
  if (r.startsWith("ARMYOPS ", false) || r.startsWith("UNREAL ", false)) {
    *row = 17;
    return query_ParseGameSpyReply;
  }
  *row = 18;
  return query_ParseNetQuakeReply;
}

// A shorter table for data from the TCP listener. directPlay tells the caller to replace the
// sender's port.
ReplyParserFunction lan_ClassifyListenerChunk(const BYTE* data, int length, int* directPlay) {
  int scratch = 0;
  if (directPlay == nullptr) directPlay = &scratch;
  *directPlay = 0;
  const ByteReader r(data, length);
  int row = 0;
  if (Begins(r, {0xFF, 0xFF, 0xFF, 0xFF})) return ClassifyPrefixed(r, &row);
  // Tested at offset 2 and ahead of the rows that look at the first byte alone: a message starting
  // 5C 00 B0 FA would otherwise be taken for GameSpy, because 5C is the backslash.
  if (Begins(r, {0xB0, 0xFA}, 2)) {
    *directPlay = 1;
    return query_ParseDirectPlayReply;
  }
  if (r.at(0) == '\\') return query_ParseGameSpyReply;
  if (IsDescent3(r)) return lan_ParseDescent3Reply;
  if (IsTribes(r)) return query_ParseTribesReply;
  if (IsTribes2(r)) return query_ParseTribes2Reply;
  if (Begins(r, {0xC0, 0xDE, 0xF1, 0x11})) return ClassifyC0de(r, &row);
  return query_ParseNetQuakeReply;
}

// Only datagrams starting 00 02 are cut, at the first 00 FF pair, and the FF is kept. For 00 02 05
// 00 FF 41 42 the pair is at 3, so offset is 4 and 3 bytes are kept. For 00 02 00 FF a single byte
// would remain, so -1 says there is nothing to parse, though answer36 is still 1. Without such a
// pair the whole datagram stays.
int lan_TrimBroadcastDatagram(const BYTE* data, int length, int* offset, int* answer36) {
  *offset = 0;
  *answer36 = 0;
  const ByteReader r(data, length);
  if (!Begins(r, {0x00, 0x02})) return r.size();
  for (int i = 0; i + 1 < r.size(); ++i) {
    if (r.at(i) != 0x00 || r.at(i + 1) != 0xFF) continue;
    *answer36 = 1;
    *offset = i + 1;
    const int kept = r.size() - *offset;
    return kept < 2 ? -1 : kept;
  }
  return r.size();
}

// ---- local subnets ------------------------------------------------------------------------------------

std::vector<LanInterface> lan_ReadInterfaces() {
  std::vector<LanInterface> interfaces;
  ifaddrs* list = nullptr;
  // On failure the list is empty, so no sender counts as local and PollBroadcastSocket sends no
  // answer.
  if (getifaddrs(&list) != 0) return interfaces;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs can list interfaces without an address, so the pointers are tested before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET)
      continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    interfaces.push_back({address->sin_addr.s_addr, mask->sin_addr.s_addr});
  }
  freeifaddrs(list);
  return interfaces;
}

int lan_IsOnSubnet(uint32_t address, const std::vector<LanInterface>& interfaces) {
  for (const LanInterface& i : interfaces) {
    // a zero mask would call every host of the internet local
    if (i.netmask == 0) continue;
    if ((address & i.netmask) == (i.address & i.netmask)) return 1;
  }
  return 0;
}

// ---- the parser pool ---------------------------------------------------------------------------------

int lan_SubmitReply(ReplyParserFunction parser, CServerReply* reply) {
  if (reply == nullptr) return 0;
  if (parser == nullptr || g_lanShutdown.load() || g_shutdown.load()) {
    query_DropReply(reply);
    return 0;
  }
  return Pool().Submit(parser, reply);
}

int lan_WaitParsersIdle(int milliseconds) { return Pool().WaitIdle(milliseconds); }

void lan_StopParserPool() { Pool().Stop(); }

// ---- sockets and the poll ---------------------------------------------------------------------------

int lan_OpenLanSockets(const char* localAddress, int receivePort) {
  CloseFd(g_lanUdpSocket);
  CloseFd(g_lanUdpBroadcastSocket);
  in_addr local{};
  // A missing or malformed address means all local interfaces rather than a failure.
  if (localAddress == nullptr || inet_pton(AF_INET, localAddress, &local) != 1) local.s_addr = INADDR_ANY;
  const int receive = MakeUdpSocket(local.s_addr, receivePort, false);
  g_lanUdpSocket = receive;
  // Ready means that the socket exists; MakeUdpSocket does not report a failed bind.
  g_lanUdpReady = receive >= 0 ? 1 : 0;
  // Port 0 lets the system choose. Queries leave through this socket, so servers answer to its
  // port, and PollBroadcastSocket reads them there.
  if (receive >= 0) g_lanUdpBroadcastSocket = MakeUdpSocket(local.s_addr, 0, true);
  // there is no IPX here
  g_lanIpxReady = 0;
  return g_lanUdpReady.load();
}

void lan_CloseLanSockets() {
  // The flags go down before the descriptors are closed, so a poll that starts after this leaves
  // the UDP sockets alone.
  g_lanUdpReady = 0;
  g_lanIpxReady = 0;
  CloseFd(g_lanUdpSocket);
  CloseFd(g_lanUdpBroadcastSocket);
  CloseFd(g_lanIpxSocket);
  CloseFd(g_lanIpxReplySocket);
  delete g_lanAcceptedSocket.exchange(nullptr);
  delete g_lanListenSocket.exchange(nullptr);
  // Joins the workers, so the call lasts until the parsers now running have returned.
  lan_StopParserPool();
}

// Takes at most one datagram from each UDP socket per call, so a flood cannot hold up the caller.
// The rest stays queued, and lan_RepliesWaiting tells whether another call is worthwhile.
void lan_PollReplies(CSorvenixView*) {
  if (g_lanShutdown.load()) return;
  if (g_lanUdpReady.load()) {
    PollReceiveSocket();
    PollBroadcastSocket();
  }
  PollListener();
}

// The descriptors a caller can wait on, matching what lan_PollReplies reads: the UDP pair while
// ready, then the listener and the accepted connection.
std::vector<int> lan_PollSockets() {
  std::vector<int> fds;
  if (g_lanUdpReady.load()) {
    for (const int fd : {g_lanUdpSocket.load(), g_lanUdpBroadcastSocket.load()})
      if (fd >= 0) fds.push_back(fd);
  }
  for (const CTestSocket* socket : {g_lanListenSocket.load(), g_lanAcceptedSocket.load()})
    if (socket != nullptr && socket->Handle() >= 0) fds.push_back(socket->Handle());
  return fds;
}

int lan_RepliesWaiting() {
  // After shutdown lan_PollReplies reads nothing, so waiting data would be reported for ever
  // without being consumed.
  if (g_lanShutdown.load()) return 0;
  for (const int fd : lan_PollSockets())
    if (Readable(fd)) return 1;
  return 0;
}

// ---- the listener ----------------------------------------------------------------------------------------

CTestSocket::CTestSocket(CSorvenixView* owner) : m_owner(owner) {}

CTestSocket::~CTestSocket() { Close(); }

void CTestSocket::Close() {
  if (m_socket >= 0) close(m_socket);
  // Back to -1, so a second Close, including the one in the destructor, does nothing.
  m_socket = -1;
}

// Port 0 is allowed and leaves the choice to the system; GetPort then tells which one it was. The
// socket is stored only when both bind and listen have succeeded, so a failed call leaves the
// object closed.
int CTestSocket::Listen(int port) {
  Close();
  if (port < 0 || port > 65535) return 0;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = INADDR_ANY;
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(fd, LAN_LISTEN_BACKLOG) != 0) {
    close(fd);
    return 0;
  }
  m_socket = fd;
  return 1;
}

int CTestSocket::GetPort() const {
  if (m_socket < 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// Runs on the listening object, but the new connection goes into the separate object in
// g_lanAcceptedSocket. If accept4 fails, the old connection is already closed and none takes its
// place.
void CTestSocket::OnAccept(int) {
  CTestSocket* accepted = g_lanAcceptedSocket.load();
  if (accepted == nullptr || m_socket < 0) return;
  // one connection at a time: a new one replaces the old
  accepted->Close();
  const int fd = accept4(m_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) accepted->m_socket = fd;
}

void CTestSocket::OnConnect(int) { Close(); }

void CTestSocket::OnReceive(int) {
  if (m_socket < 0) return;
  BYTE buffer[LAN_LISTENER_BUFFER];
  // Each read is classified and submitted as a message of its own; nothing is kept to be joined
  // with the next read.
  const ssize_t n = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) {
    // the peer closed: a stream socket would stay readable for ever
    Close();
    return;
  }
  // A negative count also covers the case that nothing was waiting; the connection stays open for
  // the next poll.
  if (n < 0 || g_lanShutdown.load()) return;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) return;
  int directPlay = 0;
  ReplyParserFunction parser = lan_ClassifyListenerChunk(buffer, static_cast<int>(n), &directPlay);
  if (directPlay) peer.sin_port = htons(LAN_DIRECTPLAY_PORT);
  CServerReply* reply = LanReply(buffer, static_cast<int>(n), peer, 0);
  if (reply == nullptr) return;
  reply->ownerValue = static_cast<uint32_t>(m_socket);
  lan_SubmitReply(parser, reply);
}

int lan_RecreateListenSocket(CSorvenixView* view) {
  // The old sockets go first; a fixed port from the settings could not be bound again while the
  // old listener still holds it.
  delete g_lanAcceptedSocket.exchange(nullptr);
  delete g_lanListenSocket.exchange(nullptr);
  CSettingsFramework* settings = g_pSettingsFramework;
  const int port = settings != nullptr ? settings->GetInt("Settings\\Network\\Ports\\Override", "0", 0, 1) : 0;
  auto* listener = new CTestSocket(view);
  g_lanAcceptedSocket = new CTestSocket(view);
  const int listening = listener->Listen(port);
  // Published after Listen, so a poll does not meet a listener that is still being set up.
  g_lanListenSocket = listener;
  // With port 0 in the settings this is the port the system chose. If listening failed it is 0,
  // and the next DirectPlay requests carry that 0; the function still returns 1.
  g_listenPort = static_cast<WORD>(listening ? listener->GetPort() : 0);
  return 1;
}

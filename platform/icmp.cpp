/*
 * Sends an ICMP echo and turns whatever comes back, a reply, an error report or silence, into one
 * status with an address and a round-trip time. The first request for a path probes the datagram
 * socket and then the raw one, and the result is shared by the process through an atomic. Opening
 * a handle allocates a socket record on that path, and each send on it sets the time-to-live,
 * empties stale input, advances the sequence number, sends, and polls until a match or the
 * deadline. Datagram sockets deliver errors through their error queue, while raw packets are
 * parsed from the IP header up. A handle carries unlocked state, so its sends must not overlap.
 */
#include "platform/icmp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kEchoRequest = 8;
constexpr int kEchoReply = 0;
constexpr int kDestinationUnreachable = 3;
constexpr int kSourceQuench = 4;
constexpr int kTimeExceeded = 11;
constexpr int kParameterProblem = 12;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kIpHeaderMin = 20;
// With the 8-byte ICMP header and a 20-byte IP header this makes 65528 bytes, under the IPv4 limit
// of 65535.
constexpr int kMaxDataSize = 65500;  // what fits one IPv4 datagram with both headers
// Longer packets are cut to this size, which does no harm because only headers are examined: at
// most 60 + 8 + 60 + 8 = 136 bytes, even for an error report with full IP options.
constexpr size_t kReceiveSize = 1500;

// A handle is a pointer to one of these. The path is copied in when the handle is opened, so a
// later icmp_SetPath affects new handles only.
struct IcmpSocket {
  int fd = -1;
  int path = ICMP_PATH_NONE;
  uint16_t identifier = 0;  // the kernel picks it on the datagram path
  // Advanced before each echo, so the first one carries 1; after 65535 it wraps to 0.
  uint16_t sequence = 0;
  int ttl = 0;  // 0: the system's default is in effect
};

std::once_flag g_probeOnce;
std::atomic<int> g_path{ICMP_PATH_NONE};
std::atomic<uint16_t> g_nextIdentifier{0};

// Refuses a path that is neither datagram nor raw with -1, which is how opening a handle fails
// when the probe found nothing.
int openSocket(int path) {
  const int type = path == ICMP_PATH_DATAGRAM ? SOCK_DGRAM : SOCK_RAW;
  if (path != ICMP_PATH_DATAGRAM && path != ICMP_PATH_RAW) return -1;
  return socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Runs inside call_once, so it must not call icmp_GetPath or icmp_SetPath, which would enter the
// same flag again. The datagram path wins when both can be opened, and with neither g_path keeps
// ICMP_PATH_NONE.
void probePath() {
  if (icmp_CanOpen(ICMP_PATH_DATAGRAM)) {
    g_path.store(ICMP_PATH_DATAGRAM);
  } else if (icmp_CanOpen(ICMP_PATH_RAW)) {
    g_path.store(ICMP_PATH_RAW);
  }
}

uint16_t readU16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }
// The bytes stay in network order, so the result compares directly with sin_addr.s_addr and with
// the caller's destination. The copy avoids an unaligned read inside a packet.
uint32_t readAddress(const uint8_t* bytes) {
  uint32_t address;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

// An ICMP header quoted inside an error report (or received on the datagram
// path) that is our echo request.
bool isOurEcho(const uint8_t* icmp, size_t length, uint16_t identifier, uint16_t sequence, bool checkIdentifier) {
  if (length < kIcmpHeaderSize || icmp[0] != kEchoRequest) return false;
  if (checkIdentifier && readU16(icmp + 4) != identifier) return false;
  return readU16(icmp + 6) == sequence;
}

// The IP header length of the packet, 0 when it is not a whole IPv4 header
// within length.
size_t ipHeaderLength(const uint8_t* packet, size_t length) {
  if (length < kIpHeaderMin || (packet[0] >> 4) != 4) return 0;
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes and 0x46 gives 24, while
  // 0x44 gives 16 and is refused below as too short.
  const size_t headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
  return headerLength >= kIpHeaderMin && headerLength <= length ? headerLength : 0;
}

using Clock = std::chrono::steady_clock;

uint32_t elapsedMs(Clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return elapsed < 0 ? 0 : static_cast<uint32_t>(elapsed);
}

// Rounds up, so 1500 microseconds left become 2 ms and poll does not give up before the deadline.
// Zero therefore means that the time is used up.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999) / 1000);
}

int setTtl(IcmpSocket* s, int ttl) {
  if (ttl > 255) ttl = 255;
  if (ttl < 0) ttl = 0;
  // The cached value saves a system call when consecutive echoes use the same time-to-live. It is
  // updated only after setsockopt succeeds, so a failed change is tried again by the next send.
  if (ttl == s->ttl) return 1;
  // -1 puts the system's default back
  const int value = ttl == 0 ? -1 : ttl;
  if (setsockopt(s->fd, IPPROTO_IP, IP_TTL, &value, sizeof value) != 0) return 0;
  s->ttl = ttl;
  return 1;
}

// Late answers to earlier echoes (and their errors) must not fail the next
// send or be taken for its answer; an idle raw socket also collects the ICMP
// traffic of the whole host.
void drainStale(IcmpSocket* s) {
  uint8_t buffer[kReceiveSize];
  alignas(cmsghdr) uint8_t control[512];
  // Only the datagram path has reports queued here. Both loops are bounded, so traffic that keeps
  // arriving cannot hold the caller.
  for (int i = 0; s->path == ICMP_PATH_DATAGRAM && i < 64; ++i) {
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(s->fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it; left pending, an error from an earlier echo would be returned
  // by the next send.
  getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &length);
  for (int i = 0; i < 1024; ++i) {
    if (recv(s->fd, buffer, sizeof buffer, MSG_DONTWAIT) < 0) break;
  }
}

std::vector<uint8_t> buildEcho(const IcmpSocket* s, int dataSize) {
  std::vector<uint8_t> packet(kIcmpHeaderSize + static_cast<size_t>(dataSize), 0);
  packet[0] = kEchoRequest;
  packet[4] = static_cast<uint8_t>(s->identifier >> 8);
  packet[5] = static_cast<uint8_t>(s->identifier);
  packet[6] = static_cast<uint8_t>(s->sequence >> 8);
  packet[7] = static_cast<uint8_t>(s->sequence);
  // The checksum field is still zero here, as the sum requires. With identifier 0x1234, sequence 1
  // and zero data the words add up to 0x0800 + 0x1234 + 0x0001 = 0x1A35, so 0xE5CA is stored.
  const uint16_t sum = icmp_Checksum(packet.data(), packet.size());
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum);
  return packet;
}

// One report from the datagram socket's error queue; 1 when it is about our
// echo.
int readErrorQueue(IcmpSocket* s, uint32_t destination, IcmpEchoReply* reply) {
  uint8_t data[kReceiveSize];
  alignas(cmsghdr) uint8_t control[512];
  sockaddr_in original{};
  iovec io{data, sizeof data};
  msghdr message{};
  message.msg_name = &original;
  message.msg_namelen = sizeof original;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t received = recvmsg(s->fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (received < 0) {
    // a pending socket error without a queued report would keep poll
    // answering at once until the deadline
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return 0;
  }
  // the kernel quotes the echo we sent, with the identifier it chose
  if (!isOurEcho(data, static_cast<size_t>(received), 0, s->sequence, false)) return 0;
  // For the error queue, msg_name receives the address the failed echo was sent to, not the one
  // that reported the error.
  if (original.sin_addr.s_addr != destination) return 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
    if (c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
    sock_extended_err error;
    std::memcpy(&error, CMSG_DATA(c), sizeof error);
    // An ICMP origin means that a host or router sent the report, so its type and code decide the
    // status. Other origins, such as a local send that is too big, carry only an errno value.
    if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
      reply->status = icmp_StatusFromMessage(error.ee_type, error.ee_code);
      // The reporter's address follows the error record when it is known, for a trace the router
      // at that hop. Without it the reply's address stays 0.
      if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
        sockaddr_in offender;
        std::memcpy(&offender, CMSG_DATA(c) + sizeof(sock_extended_err), sizeof offender);
        if (offender.sin_family == AF_INET) reply->address = offender.sin_addr.s_addr;
      }
    } else {
      reply->status = icmp_StatusFromErrno(static_cast<int>(error.ee_errno));
    }
    return 1;
  }
  return 0;
}

// One datagram; 1 when it answers our echo.
int readReply(IcmpSocket* s, uint32_t destination, IcmpEchoReply* reply) {
  uint8_t data[kReceiveSize];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t received =
      recvfrom(s->fd, data, sizeof data, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (received <= 0) return 0;
  const size_t length = static_cast<size_t>(received);
  // Raw data begins with the IP header and may belong to another socket's echo or to an error
  // report, so the parser does all the matching.
  if (s->path == ICMP_PATH_RAW) return icmp_ParseRawPacket(data, length, s->identifier, s->sequence, destination, reply);
  // the datagram path hands over the ICMP message alone, already matched to
  // this socket's identifier
  if (length < kIcmpHeaderSize || data[0] != kEchoReply || readU16(data + 6) != s->sequence) return 0;
  if (from.sin_addr.s_addr != destination) return 0;
  reply->address = from.sin_addr.s_addr;
  reply->status = ICMP_STATUS_SUCCESS;
  return 1;
}

// Returns 1 for an error report about this echo as well as for a reply, so callers must read the
// status to tell them apart. A failed send and a time-out both return 0.
int sendEcho(IcmpSocket* s, uint32_t destination, int ttl, int dataSize, int timeoutMs, IcmpEchoReply* reply) {
  if (!setTtl(s, ttl)) {
    reply->status = ICMP_STATUS_BAD_OPTION;
    return 0;
  }
  drainStale(s);
  // Must follow the drain and precede building the packet: an answer to the previous echo that
  // arrives after the drain still carries the old number and is ignored.
  ++s->sequence;
  const std::vector<uint8_t> packet = buildEcho(s, dataSize);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  // Taken before the send, so the round-trip time and the time-out both include the time spent in
  // sendto.
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
  if (sendto(s->fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    reply->status = icmp_StatusFromErrno(errno);
    return 0;
  }
  for (;;) {
    pollfd waiting{s->fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    int answered = 0;
    // Errors are looked at first, and a report that is not ours still lets a reply waiting on the
    // same wake-up be read.
    if (waiting.revents & POLLERR) answered = readErrorQueue(s, destination, reply);
    if (!answered && (waiting.revents & POLLIN)) answered = readReply(s, destination, reply);
    if (answered) {
      reply->roundTripTime = elapsedMs(start);
      return 1;
    }
    // Needed because poll with a zero time-out still reports waiting data, so a stream of
    // unrelated packets could keep the loop going past the deadline.
    if (remainingMs(deadline) == 0) break;
  }
  reply->status = ICMP_STATUS_REQ_TIMED_OUT;
  return 0;
}

void setUpSocket(IcmpSocket* s) {
  const int on = 1;
  if (s->path == ICMP_PATH_DATAGRAM) {
    // time-exceeded and unreachable answers reach a datagram socket only
    // through its error queue
    setsockopt(s->fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return;
  }
  // a raw socket would otherwise wake for every ICMP packet of the host,
  // our own echo requests over loopback included
  icmp_filter filter{};
  // A set bit blocks that ICMP type. The five types kept are 0, 3, 4, 11 and 12, together 0x1819,
  // so the mask is 0xFFFFE7E6.
  filter.data = ~((1u << kEchoReply) | (1u << kDestinationUnreachable) | (1u << kSourceQuench) |
                  (1u << kTimeExceeded) | (1u << kParameterProblem));
  setsockopt(s->fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

class CSystemIcmpLayer : public IIcmpLayer {
 public:
  IcmpHandle Open() override {
    const int path = icmp_GetPath();
    const int fd = openSocket(path);
    if (fd < 0) return ICMP_INVALID_HANDLE;
    IcmpSocket* s = new (std::nothrow) IcmpSocket;
    if (!s) {
      close(fd);
      return ICMP_INVALID_HANDLE;
    }
    s->fd = fd;
    s->path = path;
    // distinct per handle, so that raw sockets of one process (which all see
    // every reply) tell their replies apart
    s->identifier = static_cast<uint16_t>(static_cast<uint16_t>(getpid()) + g_nextIdentifier.fetch_add(1));
    setUpSocket(s);
    return reinterpret_cast<IcmpHandle>(s);
  }

  // Frees the record behind the handle, so the handle must not be used or closed again, nor closed
  // while a send on it is running.
  void Close(IcmpHandle handle) override {
    if (handle == ICMP_INVALID_HANDLE || handle == 0) return;
    IcmpSocket* s = reinterpret_cast<IcmpSocket*>(handle);
    close(s->fd);
    delete s;
  }

  int SendEcho(IcmpHandle handle, uint32_t destination, int ttl, int dataSize, int timeoutMs,
               IcmpEchoReply* reply) override {
    IcmpEchoReply ignored;
    // Gives the code below a reply to write to, so it needs no null checks.
    if (!reply) reply = &ignored;
    *reply = IcmpEchoReply{};
    if (handle == ICMP_INVALID_HANDLE || handle == 0) {
      reply->status = ICMP_STATUS_BAD_REQ;
      return 0;
    }
    if (dataSize < 0) dataSize = 0;
    if (dataSize > kMaxDataSize) dataSize = kMaxDataSize;
    // With a time-out of 0 the echo is still sent, but only an answer already there at the first
    // poll is seen.
    if (timeoutMs < 0) timeoutMs = 0;
    return sendEcho(reinterpret_cast<IcmpSocket*>(handle), destination, ttl, dataSize, timeoutMs, reply);
  }
};

CSystemIcmpLayer g_systemLayer;

}  // namespace

int icmp_CanOpen(int path) {
  const int fd = openSocket(path);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int icmp_GetPath() {
  std::call_once(g_probeOnce, probePath);
  return g_path.load();
}

int icmp_SetPath(int path) {
  // Probing first keeps a later first call of icmp_GetPath from running the probe and overwriting
  // the path chosen here.
  std::call_once(g_probeOnce, probePath);
  if (!icmp_CanOpen(path)) return 0;
  g_path.store(path);
  return 1;
}

IIcmpLayer* icmp_GetSystemLayer() { return icmp_GetPath() == ICMP_PATH_NONE ? nullptr : &g_systemLayer; }

uint32_t icmp_StatusFromMessage(int type, int code) {
  switch (type) {
    case kEchoReply:
      return ICMP_STATUS_SUCCESS;
    case kDestinationUnreachable:
      switch (code) {
        case 0: case 6: case 9: case 11:
          return ICMP_STATUS_DEST_NET_UNREACHABLE;
        case 2:
          return ICMP_STATUS_DEST_PROT_UNREACHABLE;
        case 3:
          return ICMP_STATUS_DEST_PORT_UNREACHABLE;
        case 4:
          return ICMP_STATUS_PACKET_TOO_BIG;
        case 5:
          return ICMP_STATUS_BAD_ROUTE;
        default:
          return ICMP_STATUS_DEST_HOST_UNREACHABLE;
      }
    case kSourceQuench:
      return ICMP_STATUS_SOURCE_QUENCH;
    case kTimeExceeded:
      return code == 1 ? ICMP_STATUS_TTL_EXPIRED_REASSEM : ICMP_STATUS_TTL_EXPIRED_TRANSIT;
    case kParameterProblem:
      return ICMP_STATUS_PARAM_PROBLEM;
    default:
      return ICMP_STATUS_GENERAL_FAILURE;
  }
}

uint32_t icmp_StatusFromErrno(int error) {
  switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
      return ICMP_STATUS_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return ICMP_STATUS_DEST_HOST_UNREACHABLE;
    case ECONNREFUSED:
      return ICMP_STATUS_DEST_PORT_UNREACHABLE;
    case EMSGSIZE:
      return ICMP_STATUS_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM:
      return ICMP_STATUS_NO_RESOURCES;
    case EACCES:  // a broadcast address, or a firewall rule
    case EPERM:
      return ICMP_STATUS_BAD_DESTINATION;
    case ETIMEDOUT:
      return ICMP_STATUS_REQ_TIMED_OUT;
    default:
      return ICMP_STATUS_GENERAL_FAILURE;
  }
}

// Adds big-endian 16-bit words, treats an odd last byte as the high half of a word, folds the
// carries back in and inverts. The bytes 08 00 01 give 0x0800 + 0x0100 = 0x0900, hence 0xF6FF; a
// sum of 0x10001 folds to 0x0002.
uint16_t icmp_Checksum(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < length; i += 2) sum += readU16(bytes + i);
  if (i < length) sum += static_cast<uint32_t>(bytes[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

int icmp_ParseRawPacket(const uint8_t* packet, size_t length, uint16_t identifier, uint16_t sequence,
                        uint32_t destination, IcmpEchoReply* reply) {
  if (!packet || !reply) return 0;
  const size_t outer = ipHeaderLength(packet, length);
  if (!outer || length - outer < kIcmpHeaderSize) return 0;
  const uint8_t* icmp = packet + outer;
  const size_t icmpLength = length - outer;
  const uint32_t sender = readAddress(packet + 12);
  const int type = icmp[0];
  if (type == kEchoReply) {
    // A reply must come from the destination itself. An error report may come from any router on
    // the way, so below the destination is checked in the quoted header instead.
    if (readU16(icmp + 4) != identifier || readU16(icmp + 6) != sequence || sender != destination) return 0;
    reply->status = ICMP_STATUS_SUCCESS;
    reply->address = sender;
    return 1;
  }
  if (type != kDestinationUnreachable && type != kSourceQuench && type != kTimeExceeded &&
      type != kParameterProblem) {
    return 0;
  }
  // the report quotes the IP header and the first 8 bytes of our echo
  const uint8_t* quoted = icmp + kIcmpHeaderSize;
  const size_t quotedLength = icmpLength - kIcmpHeaderSize;
  const size_t inner = ipHeaderLength(quoted, quotedLength);
  // In the quoted IP header byte 9 is the protocol and bytes 16 to 19 are the destination. The
  // report's own sender, read from byte 12 of the outer header, becomes the reply's address.
  if (!inner || quoted[9] != IPPROTO_ICMP || readAddress(quoted + 16) != destination) return 0;
  if (!isOurEcho(quoted + inner, quotedLength - inner, identifier, sequence, true)) return 0;
  reply->status = icmp_StatusFromMessage(type, icmp[1]);
  reply->address = sender;
  return 1;
}

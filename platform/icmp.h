#pragma once
// ICMP echo over IPv4: send one echo request and wait for its answer.
//
// Linux offers two ways to send echoes, and which one a process may use
// depends on its privileges, so the way is chosen once, at the first call:
// - an ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP), which any process
//   whose group lies in net.ipv4.ping_group_range may open; the kernel sets
//   the identifier and hands the socket only its own replies, and reports
//   time-exceeded and unreachable answers through the error queue;
// - a raw ICMP socket (needs CAP_NET_RAW), which sees every ICMP packet of
//   the host, so replies are matched by identifier, sequence and address.
// When neither can be opened ICMP is unavailable: icmp_GetSystemLayer gives
// null and callers leave their ping statistics alone.
//
// A handle is used by one thread at a time; different handles may be used
// on different threads at once.
#include <cstddef>
#include <cstdint>

using IcmpHandle = intptr_t;
constexpr IcmpHandle ICMP_INVALID_HANDLE = -1;

enum IcmpPath {
  ICMP_PATH_NONE = 0,
  ICMP_PATH_DATAGRAM = 1,
  ICMP_PATH_RAW = 2,
};

// Status of one echo, numbered as the ping and trace-route texts expect.
enum IcmpStatus : uint32_t {
  ICMP_STATUS_SUCCESS = 0,
  ICMP_STATUS_BUF_TOO_SMALL = 11001,
  ICMP_STATUS_DEST_NET_UNREACHABLE = 11002,
  ICMP_STATUS_DEST_HOST_UNREACHABLE = 11003,
  ICMP_STATUS_DEST_PROT_UNREACHABLE = 11004,
  ICMP_STATUS_DEST_PORT_UNREACHABLE = 11005,
  ICMP_STATUS_NO_RESOURCES = 11006,
  ICMP_STATUS_BAD_OPTION = 11007,
  ICMP_STATUS_HW_ERROR = 11008,
  ICMP_STATUS_PACKET_TOO_BIG = 11009,
  ICMP_STATUS_REQ_TIMED_OUT = 11010,
  ICMP_STATUS_BAD_REQ = 11011,
  ICMP_STATUS_BAD_ROUTE = 11012,
  ICMP_STATUS_TTL_EXPIRED_TRANSIT = 11013,
  ICMP_STATUS_TTL_EXPIRED_REASSEM = 11014,
  ICMP_STATUS_PARAM_PROBLEM = 11015,
  ICMP_STATUS_SOURCE_QUENCH = 11016,
  ICMP_STATUS_OPTION_TOO_BIG = 11017,
  ICMP_STATUS_BAD_DESTINATION = 11018,
  ICMP_STATUS_GENERAL_FAILURE = 11050,
};

struct IcmpEchoReply {
  uint32_t address = 0;        // who answered, network byte order
  uint32_t status = ICMP_STATUS_REQ_TIMED_OUT;
  uint32_t roundTripTime = 0;  // milliseconds
};

// The three echo operations, as an interface so that the ping service can be
// driven by a scripted layer in tests.
class IIcmpLayer {
 public:
  virtual ~IIcmpLayer() = default;
  // ICMP_INVALID_HANDLE when no socket can be opened.
  virtual IcmpHandle Open() = 0;
  // ICMP_INVALID_HANDLE and 0 are ignored.
  virtual void Close(IcmpHandle handle) = 0;
  // Sends one echo with dataSize zero bytes of data and the given IP
  // time-to-live to destination (network byte order) and waits at most
  // timeoutMs for its answer.  1 when something answered this echo (an echo
  // reply or an error report about it); 0 on time-out or failure.  reply
  // gets the status in every case.
  virtual int SendEcho(IcmpHandle handle, uint32_t destination, int ttl, int dataSize, int timeoutMs,
                       IcmpEchoReply* reply) = 0;
};

// The path chosen for this process (probed at the first call).
int icmp_GetPath();
// Makes the layer use that path from now on; 1 when a socket of that kind
// can be opened, else 0 and nothing changes.  For tests that cover both
// paths on a host that allows both.
int icmp_SetPath(int path);
// 1 when a socket of that kind can be opened now.
int icmp_CanOpen(int path);
// The operating system's layer, or null when ICMP is unavailable.
IIcmpLayer* icmp_GetSystemLayer();

// ---- pure helpers (exposed for tests) ----------------------------------------

// The status of an ICMP error message of that type and code;
// ICMP_STATUS_GENERAL_FAILURE for a type that is not an error report.
uint32_t icmp_StatusFromMessage(int type, int code);
// The status for a send or receive error (errno).
uint32_t icmp_StatusFromErrno(int error);
// The Internet checksum of the bytes.
uint16_t icmp_Checksum(const uint8_t* bytes, size_t length);
// Reads one packet as a raw ICMP socket receives it (IP header first): 1 when
// it answers the echo (identifier, sequence, destination in network byte
// order) with reply filled from it, else 0.  Never reads past length.
int icmp_ParseRawPacket(const uint8_t* packet, size_t length, uint16_t identifier, uint16_t sequence,
                        uint32_t destination, IcmpEchoReply* reply);

#pragma once
// LAN discovery, receiving side: the answers to the LAN broadcasts and what
// LAN servers send by themselves.  The 64 ms tick of the tree view
// (lan_PollReplies) reads one datagram per LAN socket and serves the TCP
// listener that DirectPlay-era servers connect back to; while nothing
// arrives the tick rests and the tree view waits for the sockets to become
// readable (lan_PollSockets).  Each datagram
// becomes a CServerReply, is classified by its first bytes and handed to its
// parser on the LAN parser pool.
//
// Threads: sockets and listener objects belong to the window thread; the
// parsers run on the pool's workers.  The pool is small and its queue is
// bounded, so a flood of datagrams costs dropped datagrams, not threads.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "query/serverreply.h"

class CSorvenixView;

constexpr int LAN_UDP_RECEIVE_PORT = 7776;
constexpr int LAN_UDP_REPLY_PORT = 7777;  // the key under which port-7776 senders are known
constexpr int LAN_DATAGRAM_BUFFER = 4096;
constexpr int LAN_LISTENER_BUFFER = 8192;
constexpr int LAN_LISTEN_BACKLOG = 5;
constexpr int LAN_PARSER_THREADS = 2;
constexpr int LAN_PARSER_QUEUE_MAX = 256;

// ---- classification -------------------------------------------------------------------------

// The parser of a datagram from the LAN broadcast socket (first matching
// row of the 18-row table wins); *row (may be null) gets the row number.
ReplyParserFunction lan_ClassifyBroadcastDatagram(const BYTE* data, int length, int* row);
// The parser of a chunk from the listener's connection; *directPlay (may be
// null) is set to 1 for a DirectPlay message (bytes 2 and 3 are B0 FA).
ReplyParserFunction lan_ClassifyListenerChunk(const BYTE* data, int length, int* directPlay);
// What to keep of a datagram from the broadcast socket: one that begins
// 00 02 and holds the pair 00 FF at position i keeps the bytes from i + 1
// (*offset) and asks for game 36's query to be sent back (*answer36 = 1).
// Returns the kept length, or -1 when fewer than 2 bytes would remain.
int lan_TrimBroadcastDatagram(const BYTE* data, int length, int* offset, int* answer36);

// ---- local subnets ----------------------------------------------------------------------------

struct LanInterface {
  uint32_t address;  // network byte order
  uint32_t netmask;
};
// This host's IPv4 interfaces with their netmasks (loopback included).
std::vector<LanInterface> lan_ReadInterfaces();
// 1 when the address (network byte order) lies on one of the interfaces'
// subnets.
int lan_IsOnSubnet(uint32_t address, const std::vector<LanInterface>& interfaces);

// ---- the parser pool -------------------------------------------------------------------------

// Queues the reply for its parser (which owns and frees it).  1 when
// queued; 0 when the queue is full or the LAN is shut down, in which case
// the reply is freed here.
int lan_SubmitReply(ReplyParserFunction parser, CServerReply* reply);
// Waits up to the time until the queue is empty and no parser runs; 1 when
// idle (tests).
int lan_WaitParsersIdle(int milliseconds);
// Stops the workers; queued replies are freed unparsed.  The next submit
// starts the pool again.
void lan_StopParserPool();

// ---- sockets and the poll -------------------------------------------------------------------

// The LAN socket steps of the network start-up: the UDP receive socket
// (bound to localAddress and receivePort, normally 7776) and the UDP
// broadcast socket (ephemeral port, SO_BROADCAST), both non-blocking; no
// IPX.  Returns 1 when UDP or IPX is usable, 0 when neither is (the caller
// shows "Fatal Error!  Could not initialize either TCP/IP or IPX." and ends
// the start-up).
int lan_OpenLanSockets(const char* localAddress, int receivePort = LAN_UDP_RECEIVE_PORT);
// Closes every LAN socket and both listener sockets and stops the parser
// pool (tree view destroyed).
void lan_CloseLanSockets();

// One poll of the LAN sockets and the listener (the tree view's timer 69).
// Nothing once g_lanShutdown is set.
void lan_PollReplies(CSorvenixView* view);
// The descriptors that lan_PollReplies reads (the open LAN sockets, the
// listener and its accepted connection): what the window thread waits on
// while the LAN is quiet, instead of polling.
std::vector<int> lan_PollSockets();
// 1 when any of them has something to read now (never waits); 0 once
// g_lanShutdown is set.
int lan_RepliesWaiting();

// ---- the listener -------------------------------------------------------------------------------

// The listener and its accepted connection: non-blocking TCP sockets that
// lan_PollReplies serves (accept when the listener is readable, receive
// when the connection is).
class CTestSocket {
 public:
  explicit CTestSocket(CSorvenixView* owner);
  virtual ~CTestSocket();
  CTestSocket(const CTestSocket&) = delete;
  CTestSocket& operator=(const CTestSocket&) = delete;

  // A pending datagram or chunk: read one and dispatch it.
  virtual void OnReceive(int errorCode);
  // A pending connection on the listener: replaces the owner's accepted
  // connection with it.
  virtual void OnAccept(int errorCode);
  virtual void OnConnect(int errorCode);

  // Listens on the port (0: any) of all addresses; 1 on success.
  int Listen(int port);
  // The bound port, 0 when there is none.
  int GetPort() const;
  void Close();
  int Handle() const { return m_socket; }
  CSorvenixView* Owner() const { return m_owner; }

  std::string m_text;

 private:
  CSorvenixView* m_owner;
  int m_socket = -1;
};

// The tree view's RecreateListenSocket: replaces both listener objects,
// listens on "0" of "Settings\Network\Ports\Override" (int, default 0,
// stored when missing; 0: any port) and puts the bound port into
// g_listenPort.  Returns 1 (a listener that cannot listen stays closed).
int lan_RecreateListenSocket(CSorvenixView* view);

// ---- the LAN-only parsers (query/parse_lan.cpp) --------------------------------------------------

// Thread entry points: each frees the reply; 0 when a record was updated,
// -1 when the reply was dropped.
int lan_ParseDescent3Reply(CServerReply* reply);
int lan_ParseChunkedReply(CServerReply* reply);
int lan_ParseServReply(CServerReply* reply);

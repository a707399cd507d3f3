#pragma once
// LAN discovery, sending side: each active game's own LAN query goes to the
// broadcast addresses on the game's ports, plus DirectPlay session
// enumeration.  The answers arrive on the LAN sockets (query/lanlistener.h).
//
// The search itself (lan_RunBroadcast) is a pure plan over its inputs that
// sends through an ILanBroadcastSender, so what goes where is tested without
// a network.  IPX does not exist here: its part builds what it would send
// and the socket sender drops it.
//
// Threads: the broadcast runs on the window thread; the port cache is
// atomic, so the options pages and the workers may read it too.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

constexpr int LAN_PORT_CACHE_SIZE = 128;  // game types 0 to 127
// Port ranges wider than this would flood the network with broadcasts.
constexpr int LAN_MAX_RANGE_PORTS = 64;
constexpr int LAN_DIRECTPLAY_PORT = 47624;
constexpr int LAN_MAX_SUBNETS = 256;
constexpr int LAN_DIRECTPLAY_IPX_REQUEST_SIZE = 28;

enum LanTransport { LAN_TRANSPORT_UDP = 0, LAN_TRANSPORT_IPX = 1 };

// ---- port ranges ---------------------------------------------------------------------

// The cached main port and range of a game type (each output may be null);
// above 127 the outputs are left untouched.  Read on first use from group
// "Settings\Network\Ports\Broadcast\<type in lower-case hex>": "MainPort",
// "RangeStart", "RangeEnd", each defaulting to the game's LAN port (stored
// when missing).  A cached 0 counts as not read yet.
void lan_GetBroadcastPortRange(DWORD gameType, int* mainPort, int* rangeStart, int* rangeEnd);
// For game types up to 127: the three settings are deleted when all equal
// the game's LAN port, else stored; the cache takes the values either way.
void lan_SetBroadcastPortRange(DWORD gameType, int mainPort, int rangeStart, int rangeEnd);
// Forgets every cached range (tests, and a settings file loaded anew).
void lan_ResetBroadcastPortCache();

// ---- destinations -----------------------------------------------------------------------

// The UDP destinations in order (network byte order): 255.255.255.255, then
// the configured subnets: "Count" of "Settings\Network\Subnets" (int,
// default -1 = 256, stored when missing) and the texts "0", "1", ... up to
// the first missing or empty one.  A text that is not a dotted address is
// skipped.
std::vector<uint32_t> lan_ReadUdpDestinations();

// ---- the search -----------------------------------------------------------------------

// Where the search sends.  address is in network byte order (0 for IPX,
// whose destination is the IPX broadcast address); port is the UDP port or
// the IPX socket number.
class ILanBroadcastSender {
 public:
  virtual ~ILanBroadcastSender() = default;
  // A game's query as game_SendQuery builds it.
  virtual void SendQuery(int transport, DWORD gameType, uint32_t address, int port, WORD listenerPort, int lan,
                         int mode) = 0;
  virtual void SendBytes(int transport, const BYTE* data, int length, uint32_t address, int port) = 0;
  // SO_BROADCAST of the IPX socket; 0, or the error number.
  virtual int SetIpxBroadcast(int on) = 0;
  // A message box with the stop icon.
  virtual void ShowStopMessage(const char* text) = 0;
};

struct LanBroadcastInput {
  int lanShutdown = 0;
  int sendBroadcasts = 1;  // "SendBroadcasts"
  int udpReady = 0;
  int ipxReady = 0;
  int ipxBroadcasts = 1;  // "SendBroadcasts_IPX"
  WORD listenPort = 0;    // the LAN listener's port, carried by DirectPlay requests
  std::vector<uint32_t> udpDestinations;
  BYTE active[LAN_PORT_CACHE_SIZE] = {};  // per game type
  BYTE ipxReplyAddress[14] = {};          // own address of the IPX reply socket
};

// One complete LAN search.  Returns 1 when it ran (the caller records the
// broadcast time, also when neither transport was there), 0 when it was off.
int lan_RunBroadcast(const LanBroadcastInput& input, ILanBroadcastSender* sender);
// The UDP broadcast of one game to every destination and port.
void lan_BroadcastGameUdp(DWORD gameType, const std::vector<uint32_t>& destinations, ILanBroadcastSender* sender);
// The IPX broadcast of one game to every port.
void lan_BroadcastGameIpx(DWORD gameType, ILanBroadcastSender* sender);
// The query mode a game's LAN query uses (the info query for the Half-Life
// and Source games, else the status query).
int lan_QueryMode(DWORD gameType);
// The 28-byte DirectPlay session request sent over IPX, carrying the reply
// socket's own address.
void lan_BuildDirectPlayIpxRequest(const BYTE replyAddress[14], BYTE out[LAN_DIRECTPLAY_IPX_REQUEST_SIZE]);

// ---- the program's search -------------------------------------------------------------

// The tree view's SendLanBroadcasts: the search over the LAN sockets with
// the settings and the active games; resets the LAN record cap and records
// g_lastBroadcastTime when it ran.  Window thread.
void lan_SendLanBroadcasts();
// The tree view's BroadcastGameUdp / BroadcastGameIpx over the LAN sockets.
void lan_BroadcastGameUdp(DWORD gameType);
void lan_BroadcastGameIpx(DWORD gameType);
// The tree view's StartLanBroadcast: unless the LAN is shut down, the search
// and then the LAN expiry timer (512 ms).
void lan_StartLanBroadcast();

// Reads "SendBroadcasts_IPX" into g_lanIpxBroadcasts (start-up).
void lan_LoadIpxBroadcastSetting();

// The main frame's pair of broadcast sockets, opened with the frame and
// closed with it; nothing is sent or received on them.  UDP: SO_BROADCAST,
// bound to the local address and port 0.  IPX: none here.  1 when the UDP
// socket was opened.
int lan_OpenBroadcastSockets(const char* localAddress);
void lan_CloseBroadcastSockets();

#pragma once
// What the games-and-folders tree view holds for LAN discovery: the LAN
// sockets opened at start-up, the two listener sockets, the active games,
// and the two tree-view services the LAN code calls (its timers and a
// message box).  The query engine's LAN code defines these; the tree view
// reads and arms them.
//
// Threads: the sockets, the listener objects and the IPX addresses are
// opened, polled and closed on the window thread only; the flags are atomics
// because the LAN reply workers and the options pages read them.
#include <atomic>

#include "core/game.h"
#include "platform/types.h"

class CTestSocket;

// -1 while a socket is not open.
extern std::atomic<int> g_lanUdpSocket;           // bound to port 7776
extern std::atomic<int> g_lanUdpBroadcastSocket;  // ephemeral port, SO_BROADCAST
extern std::atomic<int> g_lanIpxSocket;           // never open here: no IPX
extern std::atomic<int> g_lanIpxReplySocket;
// Whether the UDP receive socket and the first IPX socket are usable.
extern std::atomic<int> g_lanUdpReady;
extern std::atomic<int> g_lanIpxReady;
// "SendBroadcasts_IPX" (group "Settings\Network"), read once at start-up.
extern std::atomic<int> g_lanIpxBroadcasts;

// IPX socket addresses as the wire has them: family (2 bytes, 6), network
// number (4), node number (6), socket number (2, network order).
constexpr int LAN_IPX_ADDRESS_SIZE = 14;
// The destination of IPX LAN queries (network 0, node FF..FF); the socket
// number is set per port.  Window thread only.
extern BYTE g_lanIpxBroadcastAddress[LAN_IPX_ADDRESS_SIZE];
// The own address of g_lanIpxReplySocket.  Window thread only.
extern BYTE g_lanIpxReplyAddress[LAN_IPX_ADDRESS_SIZE];

// The LAN listener and its accepted connection (null while there is none).
extern std::atomic<CTestSocket*> g_lanListenSocket;
extern std::atomic<CTestSocket*> g_lanAcceptedSocket;

// Per game type 1 to 126: the game shows in the tree and takes part in the
// LAN broadcast; the copy is what the tree showed last.
extern std::atomic<BYTE> g_gameActive[GAME_TABLE_SIZE];
extern std::atomic<BYTE> g_gameActivePrev[GAME_TABLE_SIZE];

// The tree view's timers that the LAN code arms.
constexpr UINT LAN_EXPIRY_TIMER = 44;  // runs srv_ExpireLanServers once
constexpr UINT LAN_POLL_TIMER = 69;    // runs lan_PollReplies
constexpr UINT LAN_EXPIRY_DELAY_MS = 512;
constexpr UINT LAN_POLL_INTERVAL_MS = 64;
// While the LAN is quiet the poll waits for a readable socket; this slow
// tick stays as the safety net for a socket replaced during the wait.
constexpr UINT LAN_QUIET_POLL_MS = 1024;

// The tree view installs itself while its window exists; without it the
// timers are not armed and message boxes are not shown.  Window thread.
class ILanViewHost {
 public:
  virtual ~ILanViewHost() = default;
  // One-shot: the tree view kills the timer when it fires.
  virtual void SetLanTimer(UINT timerId, UINT milliseconds) = 0;
  // A message box with the stop icon.
  virtual void ShowStopMessage(const char* text) = 0;
};
extern std::atomic<ILanViewHost*> g_pLanViewHost;

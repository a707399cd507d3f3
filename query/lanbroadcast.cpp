/*
 * Sends the LAN search: for each active game it works out ports and destinations and hands the
 * queries to an ILanBroadcastSender. lan_SendLanBroadcasts gathers settings, socket state and
 * active games into a LanBroadcastInput, and lan_RunBroadcast turns that into sends without
 * reading the socket globals itself. Ports come from a per-game cache that is filled from the
 * settings on first use. The UDP sends leave through g_lanUdpBroadcastSocket, which
 * lan_OpenLanSockets must have opened; without it the socket sender drops them.
 */
#include "query/lanbroadcast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "query/lanstate.h"
#include "query/queryworker.h"
#include "query/replycommon.h"
#include "query/stopflags.h"

// In these socket slots -1 means not open. They are atomic because they are opened, polled and
// closed through separate functions that share no lock.
std::atomic<int> g_lanUdpSocket{-1};
std::atomic<int> g_lanUdpBroadcastSocket{-1};
std::atomic<int> g_lanIpxSocket{-1};
std::atomic<int> g_lanIpxReplySocket{-1};
std::atomic<int> g_lanUdpReady{0};
std::atomic<int> g_lanIpxReady{0};
std::atomic<int> g_lanIpxBroadcasts{1};
BYTE g_lanIpxBroadcastAddress[LAN_IPX_ADDRESS_SIZE] = {6, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0x65, 0x90};  // socket 26000
BYTE g_lanIpxReplyAddress[LAN_IPX_ADDRESS_SIZE] = {};
std::atomic<BYTE> g_gameActive[GAME_TABLE_SIZE] = {};
std::atomic<BYTE> g_gameActivePrev[GAME_TABLE_SIZE] = {};
std::atomic<ILanViewHost*> g_pLanViewHost{nullptr};

namespace {

const char* const kNetworkGroup = "Settings\\Network";
const char* const kSubnetGroup = "Settings\\Network\\Subnets";
// The settings loader skips values with an empty id, so the main port lives
// under a name of its own to survive a restart.
const char* const kMainPortId = "MainPort";

// Sent over IPX to the Half-Life family first, then to these in order.
const DWORD kIpxGames[] = {79, 121, 126, 42, 21, 44, 5, 10, 12, 1, 16, 3};

// A slot of 0 means not read yet, which works because 0 is no port that could be probed.
struct PortCacheEntry {
  std::atomic<int> mainPort{0};
  std::atomic<int> rangeStart{0};
  std::atomic<int> rangeEnd{0};
};
PortCacheEntry g_portCache[LAN_PORT_CACHE_SIZE];

std::atomic<int> g_frameBroadcastSocket{-1};

// The game type goes into the group name in hexadecimal: type 121 gives
// "Settings\Network\Ports\Broadcast\79".
std::string PortGroup(DWORD gameType) {
  char group[64];
  snprintf(group, sizeof group, "Settings\\Network\\Ports\\Broadcast\\%x", static_cast<unsigned>(gameType));
  return group;
}

// Without a settings object the game's LAN port is returned, and LoadCached keeps it like a value
// that was read; settings that appear later count for this slot after lan_ResetBroadcastPortCache.
int ReadPortSetting(DWORD gameType, const char* id) {
  const int fallback = static_cast<int>(game_GetDefaultPort(gameType, 1));
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings == nullptr) return fallback;
  return settings->GetInt(PortGroup(gameType).c_str(), id, fallback, 1);
}

void LoadCached(std::atomic<int>& slot, DWORD gameType, const char* id) {
  // A setting that is itself 0 leaves the slot at 0, so it is read again on the next call.
  if (slot.load() == 0) slot.store(ReadPortSetting(gameType, id));
}

// The address is expected in network byte order and copied as it is; the port comes in host order
// and is swapped here.
sockaddr_in UdpAddress(uint32_t address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(static_cast<uint16_t>(port));
  return to;
}

bool ValidPort(int port) { return port > 0 && port <= 65535; }

// Every range port but the main one; hand-edited settings can name any
// range, so at most LAN_MAX_RANGE_PORTS ports are probed.
template <typename Send>
void ForEachRangePort(int mainPort, int start, int end, Send send) {
  // Counts the ports sent to, not the ports looked at, so skipped ones do not use up the limit.
  // With main port 27015 and range 27015 to 27020, five ports are probed, 27016 to 27020; a range
  // of 1 to 65535 ends after port 64.
  int sent = 0;
  // The counter is a long so that, where long is wider than int, stepping past an end of INT_MAX
  // does not overflow.
  for (long port = start; port <= end && sent < LAN_MAX_RANGE_PORTS; ++port) {
    if (port == mainPort || !ValidPort(static_cast<int>(port))) continue;
    send(static_cast<int>(port));
    ++sent;
  }
}

// The sender of the program: UDP through the LAN broadcast socket; IPX
// sends nothing, there is no IPX here.
class CSocketSender : public ILanBroadcastSender {
 public:
  void SendQuery(int transport, DWORD gameType, uint32_t address, int port, WORD listenerPort, int lan,
                 int mode) override {
    if (transport != LAN_TRANSPORT_UDP) return;
    // A local copy, because game_SendQuery takes the socket by pointer and the shared slot must
    // not be handed out.
    int socket = g_lanUdpBroadcastSocket.load();
    if (socket < 0) return;
    const sockaddr_in to = UdpAddress(address, port);
    game_SendQuery(gameType, &socket, reinterpret_cast<const sockaddr*>(&to), sizeof to, listenerPort, lan, mode,
                   nullptr, -1, 0);
  }
  void SendBytes(int transport, const BYTE* data, int length, uint32_t address, int port) override {
    if (transport != LAN_TRANSPORT_UDP) return;
    const int socket = g_lanUdpBroadcastSocket.load();
    if (socket < 0) return;
    const sockaddr_in to = UdpAddress(address, port);
    // The result is dropped: a failed send costs this one probe and the search goes on with the
    // next.
    sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  }
  // A nonzero result makes lan_RunBroadcast show its stop message, but it asks only when ipxReady
  // is set, and lan_OpenLanSockets sets g_lanIpxReady to 0.
  int SetIpxBroadcast(int) override { return EAFNOSUPPORT; }
  void ShowStopMessage(const char* text) override {
    if (ILanViewHost* host = g_pLanViewHost.load()) host->ShowStopMessage(text);
  }
};

bool GameActive(DWORD gameType) { return gameType < GAME_TABLE_SIZE && g_gameActive[gameType].load() != 0; }

}  // namespace

// ---- port ranges ---------------------------------------------------------------------------

void lan_GetBroadcastPortRange(DWORD gameType, int* mainPort, int* rangeStart, int* rangeEnd) {
  // Callers set their variables to 0 beforehand: for a type beyond the cache they stay 0,
  // ValidPort rejects them and nothing is sent.
  if (gameType >= LAN_PORT_CACHE_SIZE) return;
  PortCacheEntry& entry = g_portCache[gameType];
  LoadCached(entry.mainPort, gameType, kMainPortId);
  LoadCached(entry.rangeStart, gameType, "RangeStart");
  LoadCached(entry.rangeEnd, gameType, "RangeEnd");
  if (mainPort != nullptr) *mainPort = entry.mainPort.load();
  if (rangeStart != nullptr) *rangeStart = entry.rangeStart.load();
  if (rangeEnd != nullptr) *rangeEnd = entry.rangeEnd.load();
}

void lan_SetBroadcastPortRange(DWORD gameType, int mainPort, int rangeStart, int rangeEnd) {
  if (gameType >= LAN_PORT_CACHE_SIZE) return;
  const int fallback = static_cast<int>(game_GetDefaultPort(gameType, 1));
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings != nullptr) {
    const std::string group = PortGroup(gameType);
    // All three must equal the game's LAN port for the entries to go; the next read then falls
    // back to that same port. If just one differs, all three are written, so the group does not
    // mix stored and default values.
    if (mainPort == fallback && rangeStart == fallback && rangeEnd == fallback) {
      settings->Delete(group.c_str(), kMainPortId);
      settings->Delete(group.c_str(), "RangeStart");
      settings->Delete(group.c_str(), "RangeEnd");
    } else {
      settings->SetInt(group.c_str(), kMainPortId, mainPort);
      settings->SetInt(group.c_str(), "RangeStart", rangeStart);
      settings->SetInt(group.c_str(), "RangeEnd", rangeEnd);
    }
  }
  PortCacheEntry& entry = g_portCache[gameType];
  // The cache is updated even without a settings object, so the new ports hold for this run.
  // Passing 0 marks the slot as unread instead.
  entry.mainPort = mainPort;
  entry.rangeStart = rangeStart;
  entry.rangeEnd = rangeEnd;
}

void lan_ResetBroadcastPortCache() {
  for (PortCacheEntry& entry : g_portCache) {
    entry.mainPort = 0;
    entry.rangeStart = 0;
    entry.rangeEnd = 0;
  }
}

// ---- destinations ---------------------------------------------------------------------------

std::vector<uint32_t> lan_ReadUdpDestinations() {
  // All bits are set in this address, so it reads the same in host and network byte order.
  std::vector<uint32_t> destinations{INADDR_BROADCAST};
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings == nullptr) return destinations;
  int count = settings->GetInt(kSubnetGroup, "Count", -1, 1);
  // The default of -1 and anything above the limit become 256: -1 gives 256, 300 gives 256, 3
  // stays 3, and 0 leaves just the general broadcast address.
  if (count < 0 || count > LAN_MAX_SUBNETS) count = LAN_MAX_SUBNETS;
  for (int i = 0; i < count; ++i) {
    std::string text;
    if (!settings->GetString(kSubnetGroup, std::to_string(i).c_str(), &text, nullptr, 0) || text.empty()) break;
    in_addr address{};
    // a text that is no address must not become 255.255.255.255 by accident
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) continue;
    destinations.push_back(address.s_addr);
  }
  return destinations;
}

// ---- the search -------------------------------------------------------------------------------

int lan_QueryMode(DWORD gameType) {
  switch (gameType) {
    case 13: case 77: case 79: case 121: case 126: return GAME_QUERY_INFO;
    default: return GAME_QUERY_STATUS;
  }
}

// The parts fill the buffer exactly: 6 bytes of head, 10 of network and node, 2 of socket and 10
// of tail make 28. The first two bytes of replyAddress are left out. A change to either table's
// length has to go together with the offsets and LAN_DIRECTPLAY_IPX_REQUEST_SIZE.
void lan_BuildDirectPlayIpxRequest(const BYTE replyAddress[14], BYTE out[LAN_DIRECTPLAY_IPX_REQUEST_SIZE]) {
  static const BYTE kHead[6] = {0x1C, 0x00, 0xB0, 0xFA, 0x06, 0x00};
  static const BYTE kTail[10] = {0x00, 0x00, 'p', 'l', 'a', 'y', 0x04, 0x00, 0x08, 0x00};
  memcpy(out, kHead, sizeof kHead);
  memcpy(out + 6, replyAddress + 2, 10);   // network and node number
  memcpy(out + 16, replyAddress + 12, 2);  // socket number, high byte first
  memcpy(out + 18, kTail, sizeof kTail);
}

void lan_BroadcastGameUdp(DWORD gameType, const std::vector<uint32_t>& destinations, ILanBroadcastSender* sender) {
  if (sender == nullptr) return;
  static const BYTE kReport[6] = {'R', 'E', 'P', 'O', 'R', 'T'};
  static const BYTE kProbe48[5] = {0x78, 0, 0, 0, 0};
  static const BYTE kProbe72[5] = {0x7F, 0, 0, 0, 0};
  const int mode = lan_QueryMode(gameType);
  for (uint32_t address : destinations) {
    // Reset for each destination; the lookup leaves them at 0 for types above 127. After the first
    // destination the values normally come from the cache.
    int mainPort = 0, start = 0, end = 0;
    lan_GetBroadcastPortRange(gameType, &mainPort, &start, &end);
    if (ValidPort(mainPort)) sender->SendQuery(LAN_TRANSPORT_UDP, gameType, address, mainPort, 0, 1, mode);
    // Three game types get an extra raw probe on a fixed port besides their own query. It does not
    // depend on the configured ports and goes out even when the main port is invalid.
    if (gameType == 51) sender->SendBytes(LAN_TRANSPORT_UDP, kReport, sizeof kReport, address, 8777);
    if (gameType == 48) sender->SendBytes(LAN_TRANSPORT_UDP, kProbe48, sizeof kProbe48, address, 10777);
    if (gameType == 72) sender->SendBytes(LAN_TRANSPORT_UDP, kProbe72, sizeof kProbe72, address, 10777);
    // The main port is passed along so that it is not probed a second time when it lies inside the
    // range.
    ForEachRangePort(mainPort, start, end, [&](int port) {
      sender->SendQuery(LAN_TRANSPORT_UDP, gameType, address, port, 0, 1, mode);
    });
  }
}

void lan_BroadcastGameIpx(DWORD gameType, ILanBroadcastSender* sender) {
  if (sender == nullptr) return;
  const int mode = lan_QueryMode(gameType);
  int mainPort = 0, start = 0, end = 0;
  lan_GetBroadcastPortRange(gameType, &mainPort, &start, &end);
  if (ValidPort(mainPort)) sender->SendQuery(LAN_TRANSPORT_IPX, gameType, 0, mainPort, 0, 1, mode);
  ForEachRangePort(mainPort, start, end, [&](int port) {
    sender->SendQuery(LAN_TRANSPORT_IPX, gameType, 0, port, 0, 1, mode);
  });
}

// A return of 1 means the search was switched on, not that something was sent: with neither
// transport ready it still returns 1. The order is fixed: game queries to each destination, then
// DirectPlay over UDP, then the IPX part.
int lan_RunBroadcast(const LanBroadcastInput& input, ILanBroadcastSender* sender) {
  if (sender == nullptr || input.lanShutdown || !input.sendBroadcasts) return 0;
  // The bound protects input.active, which has LAN_PORT_CACHE_SIZE entries.
  auto active = [&](DWORD gameType) { return gameType < LAN_PORT_CACHE_SIZE && input.active[gameType] != 0; };
  if (input.udpReady) {
    for (DWORD gameType = 0; gameType <= GAME_MAX_ID; ++gameType)
      if (game_SupportsLanBroadcast(gameType) && active(gameType))
        lan_BroadcastGameUdp(gameType, input.udpDestinations, sender);
    // DirectPlay enumeration does not look at the active games; it goes to each destination
    // whenever UDP is ready. It carries the listener's port because the answers come back as
    // connections to that port, not as datagrams to the sending socket.
    for (uint32_t address : input.udpDestinations)
      sender->SendQuery(LAN_TRANSPORT_UDP, GAME_JEDIKNIGHT, address, LAN_DIRECTPLAY_PORT, input.listenPort, 1,
                        GAME_QUERY_STATUS);
  }
  if (input.ipxReady && input.ipxBroadcasts) {
    char message[128];
    // An error is shown but does not end the search; the sends below still take place.
    int error = sender->SetIpxBroadcast(1);
    if (error != 0) {
      snprintf(message, sizeof message, "Fatal Error!  Could not enable packet broadcasting, error #%u.",
               static_cast<unsigned>(error));
      sender->ShowStopMessage(message);
    }
    // Both Half-Life types share one broadcast: if either or both are active, the GAME_HALFLIFE
    // query goes out once, on the ports of GAME_HALFLIFE.
    if (active(GAME_HALFLIFE) || active(GAME_HALFLIFE_WON2)) lan_BroadcastGameIpx(GAME_HALFLIFE, sender);
    for (DWORD gameType : kIpxGames)
      if (active(gameType)) lan_BroadcastGameIpx(gameType, sender);
    BYTE request[LAN_DIRECTPLAY_IPX_REQUEST_SIZE];
    lan_BuildDirectPlayIpxRequest(input.ipxReplyAddress, request);
    sender->SendBytes(LAN_TRANSPORT_IPX, request, sizeof request, 0, LAN_DIRECTPLAY_PORT);
    // Broadcasting on the IPX socket is switched on just for this block, so nothing that returns
    // early may be put between the two calls.
    error = sender->SetIpxBroadcast(0);
    if (error != 0) {
      snprintf(message, sizeof message, "Fatal Error!  Could not disable packet broadcasting, error #%u.",
               static_cast<unsigned>(error));
      sender->ShowStopMessage(message);
    }
  }
  return 1;
}

// ---- the program's search ---------------------------------------------------------------------

void lan_SendLanBroadcasts() {
  LanBroadcastInput input;
  input.lanShutdown = g_lanShutdown.load();
  if (input.lanShutdown) return;
  CSettingsFramework* settings = g_pSettingsFramework;
  input.sendBroadcasts = settings != nullptr ? settings->GetBool(kNetworkGroup, "SendBroadcasts", TRUE, 1) : 1;
  if (!input.sendBroadcasts) return;
  // Both are needed: the ready flag belongs to the receive socket, and the broadcast socket can
  // have failed on its own and be -1.
  input.udpReady = g_lanUdpReady.load() && g_lanUdpBroadcastSocket.load() >= 0;
  input.ipxReady = g_lanIpxReady.load();
  input.ipxBroadcasts = g_lanIpxBroadcasts.load();
  input.listenPort = g_listenPort.load();
  input.udpDestinations = lan_ReadUdpDestinations();
  for (DWORD gameType = 0; gameType < GAME_TABLE_SIZE; ++gameType) input.active[gameType] = GameActive(gameType);
  memcpy(input.ipxReplyAddress, g_lanIpxReplyAddress, sizeof input.ipxReplyAddress);

  // each run may discover a bounded number of new servers
  query_ResetLanRecordCap();
  CSocketSender sender;
  // The time is recorded when the search ran, also if it had no transport; the early returns above
  // leave the old time in place.
  if (lan_RunBroadcast(input, &sender)) g_lastBroadcastTime = timeGetTime();
}

// Goes straight to the sends: the SendBroadcasts setting, the shutdown flag and the active table
// are consulted by the full search, not here.
void lan_BroadcastGameUdp(DWORD gameType) {
  CSocketSender sender;
  lan_BroadcastGameUdp(gameType, lan_ReadUdpDestinations(), &sender);
}

void lan_BroadcastGameIpx(DWORD gameType) {
  CSocketSender sender;
  lan_BroadcastGameIpx(gameType, &sender);
}

void lan_StartLanBroadcast() {
  if (g_lanShutdown.load()) return;
  lan_SendLanBroadcasts();
  // The timer is set even when SendBroadcasts is off and nothing was sent; shutdown and a missing
  // host are what prevent it.
  if (ILanViewHost* host = g_pLanViewHost.load()) host->SetLanTimer(LAN_EXPIRY_TIMER, LAN_EXPIRY_DELAY_MS);
}

void lan_LoadIpxBroadcastSetting() {
  CSettingsFramework* settings = g_pSettingsFramework;
  g_lanIpxBroadcasts = settings != nullptr ? settings->GetBool(kNetworkGroup, "SendBroadcasts_IPX", TRUE, 1) : 1;
}

int lan_OpenBroadcastSockets(const char* localAddress) {
  lan_CloseBroadcastSockets();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  const int on = 1;
  sockaddr_in local = UdpAddress(INADDR_ANY, 0);
  // A text that is no address falls back to all local addresses instead of failing the call; null
  // does the same through the INADDR_ANY set above.
  if (localAddress != nullptr && inet_pton(AF_INET, localAddress, &local.sin_addr) != 1) local.sin_addr.s_addr = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return 0;
  }
  // Stored after both steps have succeeded, so the slot holds either a bound socket or -1; on
  // failure the descriptor is closed above.
  g_frameBroadcastSocket = fd;
  return 1;
}

void lan_CloseBroadcastSockets() {
  // The exchange takes the descriptor out in one step, so two closers cannot close the same number
  // twice, which could hit a descriptor reused in between.
  const int fd = g_frameBroadcastSocket.exchange(-1);
  if (fd >= 0) close(fd);
}

#pragma once
// DirectPlay: the state that lobby joins and lobby hosting use, the three
// enumeration callbacks (service providers, registered lobby applications,
// sessions), the clearing of two games' lobby command lines and the hosting
// of a session.  DirectPlay does not exist on this platform: the layer
// reports "not available", finds no provider and no session, and no lobby
// object is ever created; the callbacks are plain functions over a DpState,
// so the rules they apply are tested all the same.
//
// Threads: all of it runs on the window thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

using HRESULT = int32_t;
constexpr HRESULT DP_OK = 0;
constexpr HRESULT DPERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x8877001E);
constexpr HRESULT DPERR_UNAVAILABLE = static_cast<HRESULT>(0x88770154);

struct DpGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
bool operator==(const DpGuid& a, const DpGuid& b);

// The address data type of an Internet host name.
extern const DpGuid DPAID_INet;

// DPSESSIONDESC2 as far as the lobby uses it.
struct DpSessionDesc {
  DWORD size = 80;
  DWORD flags = 0;
  DpGuid instance;
  DpGuid application;
  DWORD maxPlayers = 0;
  DWORD currentPlayers = 0;
  std::string sessionName;
  std::string password;
  bool hasPassword = false;
};
constexpr DWORD DPSESSION_KEEPALIVE = 0x40;
constexpr DWORD DPSESSION_NODATAMESSAGES = 0x80;

// DPNAME: no flags, both names empty.
struct DpName {
  DWORD size = 16;
  DWORD flags = 0;
  std::string shortName;
  std::string longName;
};

// DPLCONNECTION.
struct DpLobbyConnection {
  DWORD size = 40;
  DWORD flags = 0;  // DPLCONNECTION_JOINSESSION or _CREATESESSION
  DpSessionDesc* session = nullptr;
  DpName* playerName = nullptr;
  DpGuid serviceProvider;
  const BYTE* address = nullptr;
  DWORD addressSize = 0;
};
constexpr DWORD DPLCONNECTION_JOINSESSION = 1;
constexpr DWORD DPLCONNECTION_CREATESESSION = 2;

// The lobby and DirectPlay objects (IDirectPlayLobby2, IDirectPlay3); none
// exists here, tests supply their own.
class IDirectPlayLobby {
 public:
  virtual ~IDirectPlayLobby() = default;
  // *addressSize in: the buffer's size; out: the size needed or written.
  virtual HRESULT CreateAddress(const DpGuid& provider, const DpGuid& dataType, const void* data, DWORD dataSize,
                                BYTE* address, DWORD* addressSize) = 0;
  virtual HRESULT RunApplication(DWORD flags, DWORD* appId, const DpLobbyConnection* connection) = 0;
};
class IDirectPlayObject {
 public:
  virtual ~IDirectPlayObject() = default;
  virtual HRESULT InitializeConnection(const BYTE* address, DWORD flags) = 0;
};

struct DpApplication {
  DpGuid guid;
  int found = 0;
};

// Which registered lobby games there are.
enum DpApplicationIndex {
  DP_APP_ALIENS = 0,        // "Aliens versus Predator"
  DP_APP_FORCECOMMANDER,    // "Force Commander"
  DP_APP_JEDIKNIGHT,        // "Jedi Knight"
  DP_APP_JEDIKNIGHT_DEMO,
  DP_APP_SITH,              // "Mysteries of the Sith"
  DP_APP_SITH_DEMO,         // only its found flag is kept
  DP_APP_REVOLT,            // "Re-Volt"
  DP_APP_COUNT
};

struct DpState {
  IDirectPlayLobby* lobby = nullptr;   // g_dpLobby
  IDirectPlayObject* object = nullptr;  // g_dpObject
  DpGuid tcpIpProvider;
  int tcpIpFound = 0;
  DpGuid ipxProvider;
  int ipxFound = 0;
  int useTcpIp = 0;  // g_dpUseTcpIp
  DpApplication applications[DP_APP_COUNT];
  std::vector<BYTE> address;  // g_dpAddress
  DpLobbyConnection connection;
  DpSessionDesc session;
  DpName playerName;
  std::string sessionName;
  DWORD appId = 0;  // g_dpAppId
};
// The program's state.  Window thread only.
extern DpState g_dpState;

// 0: there is no DirectPlay here.
int dp_IsAvailable();
// The start-up's DirectPlay step: nothing is found here; the state is left
// empty.  Returns dp_IsAvailable().
int dp_Startup(DpState* state);

// The DirectPlayEnumerateA callback; context is a DpState.  Returns 1.
int dp_OnServiceProvider(const DpGuid* guid, const char* name, DWORD major, DWORD minor, void* context);
// The EnumLocalApplications callback for one application (wide name);
// context is a DpState.  Returns 1.
int dp_OnLocalApplication(const DpGuid* guid, const std::u16string& name, void* context, DWORD flags);
// The EnumSessions callback of the lobby join; context is a DpState.  A
// time-out (null session) returns 1 to go on waiting; a session is joined
// through the lobby and 0 is returned.
int dp_OnSessionFound(const DpSessionDesc* session, DWORD* timeout, DWORD flags, void* context);

// Clear "CommandLine" of the game's registration under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\DirectPlay\Applications".
void lan_ClearJediKnightLobbyCommandLine();
void lan_ClearSithLobbyCommandLine();

// Hosts a session of game type 4 or 6 through the lobby (other types do
// nothing); every failure shows its message through show (may be null).
// 1 when the game was launched.
int dp_RunHost(DpState* state, DWORD gameType, void (*show)(const char* text));
// The dedicated-server launch's entry: dp_RunHost on g_dpState, messages
// through the tree view.
int launch_RunDirectPlayHost(DWORD gameType);

/*
 * Records what DirectPlay enumerations report in a DpState, then uses it to join or host a session
 * through the lobby object. The provider callback supplies the connection type and the application
 * callback the game's guid, so both must have run before hosting can use them. Joining starts from
 * the session callback, hosting from dp_RunHost; both fill the same session and connection fields
 * and end in RunApplication. A failed launch clears the lobby pointer, and later launches then
 * fail until it is set again.
 */
#include "query/directplay.h"

#include <cstring>

#include "core/game.h"
#include "platform/regstore.h"
#include "query/lanstate.h"

DpState g_dpState;

const DpGuid DPAID_INet = {0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};

namespace {

const char* const kApplicationsKey = "SOFTWARE\\Microsoft\\DirectPlay\\Applications";
constexpr size_t kMaxSubkeyName = 1024;

const char* const kNoDirectPlay =
    "ERROR: DirectPlay (part of DirectX) does not appear to be installed on this machine.";
const char* const kNoTcpIp = "ERROR: Could not locate Internet TCP/IP Connection for DirectPlay.";
const char* const kFailed = "failed";

struct RegisteredName {
  const char* name;
  DpApplicationIndex index;
};
const RegisteredName kRegisteredNames[] = {
    {"Aliens versus Predator", DP_APP_ALIENS}, {"Force Commander", DP_APP_FORCECOMMANDER},
    {"Jedi Knight", DP_APP_JEDIKNIGHT},        {"Mysteries of the Sith", DP_APP_SITH},
    {"Re-Volt", DP_APP_REVOLT},
};

// Compares unit by unit without converting the wide name. The cast to unsigned char keeps a prefix
// byte above 127 from being sign-extended.
bool WideBegins(const std::u16string& name, const char* prefix) {
  const size_t n = strlen(prefix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] != static_cast<char16_t>(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// An index past the end is simply no match, so callers need no length check.
bool CharIs(const std::u16string& name, size_t index, char c) { return index < name.size() && name[index] == c; }

void Show(void (*show)(const char*), const char* text) {
  if (show != nullptr) show(text);
}

void ShowThroughTreeView(const char* text) {
  // The pointer is loaded once, so the test and the call use the same host. With no host the
  // message is dropped.
  if (ILanViewHost* host = g_pLanViewHost.load()) host->ShowStopMessage(text);
}

// A failed launch lets go of the lobby for the rest of the run.
void ReleaseLobby(DpState* state) { state->lobby = nullptr; }

// The host text is left empty, so DirectPlay picks the address itself.
HRESULT BuildTcpIpAddress(DpState* state) {
  const char hostText[1] = {0};
  // The first call passes no buffer and only asks for the size; "buffer too small" is therefore
  // the answer that lets the work go on.
  DWORD size = 0;
  HRESULT result = state->lobby->CreateAddress(state->tcpIpProvider, DPAID_INet, hostText, sizeof hostText,
                                               nullptr, &size);
  if (result != DPERR_BUFFERTOOSMALL) return result;
  state->address.assign(size, 0);
  result = state->lobby->CreateAddress(state->tcpIpProvider, DPAID_INet, hostText, sizeof hostText,
                                       state->address.data(), &size);
  // Trims the buffer to what was written, because its size is later passed on as addressSize.
  if (result == DP_OK) state->address.resize(size);
  return result;
}

void ClearCommandLine(const char* prefix, bool skipDemo) {
  if (!regstore_KeyExists(HKEY_LOCAL_MACHINE, kApplicationsKey)) return;
  const size_t n = strlen(prefix);
  // Only the first matching key is changed; the loop returns after it.
  for (const std::string& name : regstore_EnumSubkeys(HKEY_LOCAL_MACHINE, kApplicationsKey)) {
    if (name.size() > kMaxSubkeyName || name.compare(0, n, prefix) != 0) continue;
    // "Mysteries of the Sith" has 21 characters and a space follows, so index 22 is the D of
    // "Demo". The length test keeps the index in range.
    if (skipDemo && name.size() > 22 && name[22] == 'D') continue;
    RegValue empty;
    empty.type = REG_SZ;
    // One zero byte is an empty string with its terminator; the value is blanked, not deleted.
    empty.data = {0};
    regstore_WriteValue(HKEY_LOCAL_MACHINE, std::string(kApplicationsKey) + "\\" + name, "CommandLine", empty);
    return;
  }
}

}  // namespace

bool operator==(const DpGuid& a, const DpGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && memcmp(a.data4, b.data4, 8) == 0;
}

int dp_IsAvailable() { return 0; }

int dp_Startup(DpState* state) {
  // Overwrites the lobby and object pointers without deleting what they point to, as the state
  // does not own them.
  if (state != nullptr) *state = DpState();
  return dp_IsAvailable();
}

int dp_OnServiceProvider(const DpGuid* guid, const char* name, DWORD, DWORD, void* context) {
  auto* state = static_cast<DpState*>(context);
  if (state == nullptr || guid == nullptr || name == nullptr) return 1;
  // The space is part of the match, so a name ending in "TCP/IP" is not recognised. If several
  // names match, the last one reported wins.
  if (strstr(name, "IPX ") != nullptr) {
    state->ipxProvider = *guid;
    state->ipxFound = 1;
  } else if (strstr(name, "TCP/IP ") != nullptr) {
    state->tcpIpProvider = *guid;
    state->tcpIpFound = 1;
  }
  return 1;
}

int dp_OnLocalApplication(const DpGuid* guid, const std::u16string& name, void* context, DWORD) {
  auto* state = static_cast<DpState*>(context);
  if (state == nullptr || guid == nullptr) return 1;
  // The first entry whose name begins the registered name decides, and unknown games are passed
  // over. The result is 1 in each case, so the enumeration goes on.
  for (const RegisteredName& entry : kRegisteredNames) {
    if (!WideBegins(name, entry.name)) continue;
    DpApplicationIndex index = entry.index;
    // "Jedi Knight" has 11 characters and a space follows, so index 12 is the D of "Demo".
    if (index == DP_APP_JEDIKNIGHT && CharIs(name, 12, 'D')) index = DP_APP_JEDIKNIGHT_DEMO;
    // Returns before the guid is stored, so a demo can't overwrite the full game's entry.
    if (index == DP_APP_SITH && CharIs(name, 22, 'D')) {
      state->applications[DP_APP_SITH_DEMO].found = 1;
      return 1;
    }
    state->applications[index].guid = *guid;
    state->applications[index].found = 1;
    return 1;
  }
  return 1;
}

int dp_OnSessionFound(const DpSessionDesc* session, DWORD*, DWORD, void* context) {
  auto* state = static_cast<DpState*>(context);
  // a time-out: keep waiting for a session
  if (session == nullptr) return 1;
  if (state == nullptr) return 0;
  // Copied into the state because the connection below points at it. The session, player name and
  // address all belong to the state, which must stay in place during the launch.
  state->session = *session;
  state->session.password.clear();
  state->session.hasPassword = false;
  // Starts from a blank connection so nothing from an earlier join or host remains.
  state->connection = DpLobbyConnection();
  state->connection.flags = DPLCONNECTION_JOINSESSION;
  state->connection.session = &state->session;
  state->connection.playerName = &state->playerName;
  // Must be the provider the address was built for; dp_RunHost sets useTcpIp as well.
  state->connection.serviceProvider = state->useTcpIp ? state->tcpIpProvider : state->ipxProvider;
  state->connection.address = state->address.empty() ? nullptr : state->address.data();
  state->connection.addressSize = static_cast<DWORD>(state->address.size());
  if (state->lobby == nullptr || state->lobby->RunApplication(0, &state->appId, &state->connection) != DP_OK)
    ReleaseLobby(state);
  // One session is enough: 0 ends the enumeration whether or not the launch worked.
  return 0;
}

void lan_ClearJediKnightLobbyCommandLine() { ClearCommandLine("Jedi Knight", false); }

void lan_ClearSithLobbyCommandLine() { ClearCommandLine("Mysteries of the Sith", true); }

int dp_RunHost(DpState* state, DWORD gameType, void (*show)(const char*)) {
  // Other game types end here without a message.
  if (state == nullptr || (gameType != GAME_JEDIKNIGHT && gameType != GAME_MOTS)) return 0;
  if (!regstore_KeyExists(HKEY_LOCAL_MACHINE, kApplicationsKey)) {
    Show(show, kNoDirectPlay);
    return 0;
  }
  state->useTcpIp = 1;
  if (!state->tcpIpFound) {
    Show(show, kNoTcpIp);
    return 0;
  }
  // The null test comes first because BuildTcpIpAddress calls through the lobby at once.
  if (state->lobby == nullptr || BuildTcpIpAddress(state) != DP_OK) {
    Show(show, kFailed);
    ReleaseLobby(state);
    return 0;
  }
  // The object is optional, and its result does not stop the launch.
  if (state->object != nullptr) state->object->InitializeConnection(state->address.data(), 0);

  state->session = DpSessionDesc();
  state->session.flags = DPSESSION_KEEPALIVE | DPSESSION_NODATAMESSAGES;
  // Hosting uses the full game's guid; the demo entries are not consulted.
  state->session.application = state->applications[gameType == GAME_MOTS ? DP_APP_SITH : DP_APP_JEDIKNIGHT].guid;
  state->session.sessionName = state->sessionName;
  state->connection = DpLobbyConnection();
  state->connection.flags = DPLCONNECTION_CREATESESSION;
  state->connection.session = &state->session;
  state->connection.playerName = &state->playerName;
  state->connection.serviceProvider = state->tcpIpProvider;
  state->connection.address = state->address.data();
  state->connection.addressSize = static_cast<DWORD>(state->address.size());
  // After a failure here the lobby is null, so the next attempt stops at the earlier test and
  // shows the same text.
  if (state->lobby->RunApplication(0, &state->appId, &state->connection) != DP_OK) {
    Show(show, kFailed);
    ReleaseLobby(state);
    return 0;
  }
  return 1;
}

int launch_RunDirectPlayHost(DWORD gameType) { return dp_RunHost(&g_dpState, gameType, ShowThroughTreeView); }

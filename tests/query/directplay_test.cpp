// The DirectPlay rules without DirectPlay: the callbacks over a state, the
// lobby hosting against a recording lobby, and the lobby command lines in
// the file-backed registry.
#include "query/directplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/regstore.h"
#include "tests/support/tempdir.h"

namespace {

DpGuid Guid(uint32_t n) {
  DpGuid g;
  g.data1 = n;
  return g;
}
// The callbacks take the GUID by address, as DirectPlay hands it over.
const DpGuid* GuidAt(uint32_t n) {
  static DpGuid slots[128];
  slots[n % 128] = Guid(n);
  return &slots[n % 128];
}

const char* const kApps = "SOFTWARE\\Microsoft\\DirectPlay\\Applications";

class CRecordingLobby : public IDirectPlayLobby {
 public:
  HRESULT CreateAddress(const DpGuid& provider, const DpGuid& dataType, const void*, DWORD dataSize, BYTE* address,
                        DWORD* addressSize) override {
    addressCalls.push_back(*addressSize);
    EXPECT_TRUE(dataType == DPAID_INet);
    EXPECT_EQ(dataSize, 1u);  // an empty host text with its zero
    lastProvider = provider;
    if (*addressSize < 6) {
      *addressSize = 6;
      return DPERR_BUFFERTOOSMALL;
    }
    for (int i = 0; i < 6; ++i) address[i] = static_cast<BYTE>(0xA0 + i);
    *addressSize = 6;
    return DP_OK;
  }
  HRESULT RunApplication(DWORD flags, DWORD* appId, const DpLobbyConnection* connection) override {
    EXPECT_EQ(flags, 0u);
    runs.push_back(*connection);
    sessions.push_back(*connection->session);
    *appId = 77;
    return runResult;
  }
  std::vector<DWORD> addressCalls;
  std::vector<DpLobbyConnection> runs;
  std::vector<DpSessionDesc> sessions;
  DpGuid lastProvider;
  HRESULT runResult = DP_OK;
};

class DirectPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1); }
  void TearDown() override {
    unsetenv("SV_REGISTRY_DIR");
    shown.clear();
  }
  static void Show(const char* text) { shown.push_back(text); }
  static void Register(const std::string& name, const char* commandLine) {
    RegValue v;
    v.type = REG_SZ;
    v.data.assign(commandLine, commandLine + strlen(commandLine) + 1);
    ASSERT_TRUE(regstore_WriteValue(HKEY_LOCAL_MACHINE, std::string(kApps) + "\\" + name, "CommandLine", v));
  }
  static std::string CommandLine(const std::string& name) {
    RegValue v;
    if (!regstore_ReadValue(HKEY_LOCAL_MACHINE, std::string(kApps) + "\\" + name, "CommandLine", &v))
      return "<missing>";
    return std::string(reinterpret_cast<const char*>(v.data.data()));
  }

  TempDir m_dir;
  static std::vector<std::string> shown;
};
std::vector<std::string> DirectPlayTest::shown;

TEST_F(DirectPlayTest, NothingIsAvailableHere) {
  DpState state;
  state.tcpIpFound = 1;
  EXPECT_EQ(dp_IsAvailable(), 0);
  EXPECT_EQ(dp_Startup(&state), 0);
  EXPECT_EQ(state.tcpIpFound, 0);
  EXPECT_EQ(state.lobby, nullptr);
}

TEST_F(DirectPlayTest, ServiceProvidersAreKeptByName) {
  DpState state;
  EXPECT_EQ(dp_OnServiceProvider(GuidAt(1), "Modem Connection For DirectPlay", 6, 0, &state), 1);
  EXPECT_EQ(dp_OnServiceProvider(GuidAt(2), "Serial Connection For DirectPlay", 6, 0, &state), 1);
  EXPECT_EQ(state.tcpIpFound + state.ipxFound, 0);
  EXPECT_EQ(dp_OnServiceProvider(GuidAt(3), "IPX Connection For DirectPlay", 6, 0, &state), 1);
  EXPECT_EQ(dp_OnServiceProvider(GuidAt(4), "Internet TCP/IP Connection For DirectPlay", 6, 0, &state), 1);
  EXPECT_EQ(dp_OnServiceProvider(GuidAt(5), "TCP/IP", 6, 0, &state), 1);  // no blank after it
  EXPECT_EQ(state.ipxFound, 1);
  EXPECT_TRUE(state.ipxProvider == Guid(3));
  EXPECT_EQ(state.tcpIpFound, 1);
  EXPECT_TRUE(state.tcpIpProvider == Guid(4));
}

TEST_F(DirectPlayTest, RegisteredApplicationsByNamePrefix) {
  struct Case {
    const char16_t* name;
    DpApplicationIndex index;
  } cases[] = {
      {u"Aliens versus Predator", DP_APP_ALIENS},  {u"Force Commander 1.0", DP_APP_FORCECOMMANDER},
      {u"Jedi Knight Demo", DP_APP_JEDIKNIGHT_DEMO}, {u"Re-Volt", DP_APP_REVOLT},
      {u"Mysteries of the Sith", DP_APP_SITH},
  };
  DpState state;
  uint32_t n = 10;
  for (const Case& c : cases) {
    EXPECT_EQ(dp_OnLocalApplication(GuidAt(n), c.name, &state, 0), 1);
    EXPECT_EQ(state.applications[c.index].found, 1);
    EXPECT_TRUE(state.applications[c.index].guid == Guid(n)) << c.index;
    ++n;
  }
  // the demo did not set the full game's flag
  EXPECT_EQ(state.applications[DP_APP_JEDIKNIGHT].found, 0);
  // the Sith demo only sets its flag; unknown names do nothing
  dp_OnLocalApplication(GuidAt(99), u"Mysteries of the Sith Demo", &state, 0);
  dp_OnLocalApplication(GuidAt(98), u"Jedi Knigh", &state, 0);
  EXPECT_EQ(state.applications[DP_APP_SITH_DEMO].found, 1);
  EXPECT_TRUE(state.applications[DP_APP_SITH_DEMO].guid == DpGuid());
  EXPECT_TRUE(state.applications[DP_APP_SITH].guid == Guid(14));
  EXPECT_EQ(state.applications[DP_APP_JEDIKNIGHT].found, 0);
}

TEST_F(DirectPlayTest, SessionEnumerationWaitsThroughTimeOutsAndJoinsTheFirstSession) {
  DpState state;
  CRecordingLobby lobby;
  state.lobby = &lobby;
  state.tcpIpProvider = Guid(4);
  state.ipxProvider = Guid(3);
  state.address = {1, 2, 3};
  DWORD timeout = 0;
  EXPECT_EQ(dp_OnSessionFound(nullptr, &timeout, 1, &state), 1);
  EXPECT_TRUE(lobby.runs.empty());

  DpSessionDesc session;
  session.sessionName = "Duel";
  session.password = "secret";
  session.hasPassword = true;
  EXPECT_EQ(dp_OnSessionFound(&session, &timeout, 0, &state), 0);
  ASSERT_EQ(lobby.runs.size(), 1u);
  EXPECT_EQ(lobby.runs[0].flags, DPLCONNECTION_JOINSESSION);
  EXPECT_EQ(lobby.runs[0].size, 40u);
  EXPECT_TRUE(lobby.runs[0].serviceProvider == Guid(3));  // IPX unless TCP/IP is asked for
  EXPECT_EQ(lobby.runs[0].addressSize, 3u);
  EXPECT_EQ(lobby.sessions[0].sessionName, "Duel");
  EXPECT_TRUE(lobby.sessions[0].password.empty());
  EXPECT_EQ(lobby.runs[0].playerName->size, 16u);
  EXPECT_EQ(state.appId, 77u);
  EXPECT_EQ(state.lobby, &lobby);

  // a failed launch lets go of the lobby
  state.useTcpIp = 1;
  lobby.runResult = DPERR_UNAVAILABLE;
  EXPECT_EQ(dp_OnSessionFound(&session, &timeout, 0, &state), 0);
  EXPECT_TRUE(lobby.runs[1].serviceProvider == Guid(4));
  EXPECT_EQ(state.lobby, nullptr);
}

TEST_F(DirectPlayTest, HostingShowsEachFailureAndEndsThere) {
  DpState state;
  EXPECT_EQ(dp_RunHost(&state, GAME_QUAKE3, Show), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(dp_RunHost(&state, GAME_JEDIKNIGHT, Show), 0);
  Register("Jedi Knight", "-x");
  EXPECT_EQ(dp_RunHost(&state, GAME_JEDIKNIGHT, Show), 0);
  EXPECT_EQ(state.useTcpIp, 1);
  state.tcpIpFound = 1;
  EXPECT_EQ(dp_RunHost(&state, GAME_MOTS, Show), 0);  // no lobby here
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "ERROR: DirectPlay (part of DirectX) does not appear to be installed on this machine.",
                       "ERROR: Could not locate Internet TCP/IP Connection for DirectPlay.", "failed"}));
}

TEST_F(DirectPlayTest, HostingCreatesASessionThroughTheLobby) {
  Register("Jedi Knight", "-x");
  DpState state;
  CRecordingLobby lobby;
  state.lobby = &lobby;
  state.tcpIpFound = 1;
  state.tcpIpProvider = Guid(4);
  state.applications[DP_APP_JEDIKNIGHT].guid = Guid(40);
  state.applications[DP_APP_JEDIKNIGHT_DEMO].guid = Guid(41);
  state.sessionName = "My Game";
  ASSERT_EQ(dp_RunHost(&state, GAME_JEDIKNIGHT, Show), 1);
  EXPECT_EQ(lobby.addressCalls, (std::vector<DWORD>{0, 6}));
  ASSERT_EQ(lobby.runs.size(), 1u);
  EXPECT_EQ(lobby.runs[0].flags, DPLCONNECTION_CREATESESSION);
  EXPECT_TRUE(lobby.runs[0].serviceProvider == Guid(4));
  EXPECT_EQ(lobby.runs[0].addressSize, 6u);
  EXPECT_EQ(lobby.sessions[0].size, 80u);
  EXPECT_EQ(lobby.sessions[0].flags, 0xC0u);
  EXPECT_TRUE(lobby.sessions[0].application == Guid(40));  // the full game's, not the demo's
  EXPECT_EQ(lobby.sessions[0].sessionName, "My Game");
  EXPECT_TRUE(shown.empty());

  lobby.runResult = DPERR_UNAVAILABLE;
  EXPECT_EQ(dp_RunHost(&state, GAME_JEDIKNIGHT, Show), 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"failed"}));
  EXPECT_EQ(state.lobby, nullptr);
}

TEST_F(DirectPlayTest, LobbyCommandLinesAreClearedForTheFullGamesOnly) {
  lan_ClearJediKnightLobbyCommandLine();  // no key at all: nothing
  Register("Mysteries of the Sith Demo", "-demo");
  Register("Mysteries of the Sith", "-full");
  Register("Jedi Knight", "-jk");
  Register("Jedi", "-short");
  lan_ClearSithLobbyCommandLine();
  lan_ClearJediKnightLobbyCommandLine();
  EXPECT_EQ(CommandLine("Mysteries of the Sith Demo"), "-demo");
  EXPECT_EQ(CommandLine("Mysteries of the Sith"), "");
  EXPECT_EQ(CommandLine("Jedi Knight"), "");
  EXPECT_EQ(CommandLine("Jedi"), "-short");
}

}  // namespace

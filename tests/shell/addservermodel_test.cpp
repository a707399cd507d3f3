// The add-server dialog's rules: address normalisation, paste, and the
// "&Add" flow against the real settings store and registries with a fake
// name look-up and fake server list.
#include "shell/addservermodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "shell/folderstore.h"
#include "tests/shell/folder_fixture.h"

namespace {

// Checks the add-server rules from plain text up to whole runs: tables for normalising an address
// and for splitting pasted text, then CAddServerFlow itself. The flow tests seed the settings
// store or the registry, call Add, and compare the outcome with the stored entries, the registry
// and the calls that FakeHost recorded. FakeHost resolves only "localhost", so no test depends on
// a real name look-up.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kGame = GAME_QUAKE3;

TEST(AddressNormalisation, Table) {
  // The expected strings have 27960 written in, so the table means nothing if the game's default
  // port differs.
  ASSERT_EQ(27960u, game_GetDefaultPort(kGame, 0));
  const struct {
    const char* text;
    const char* normalised;
  } cases[] = {
      {"game.example.org", "game.example.org:27960"},
      {"192.0.2.1:27961", "192.0.2.1:27961"},
      {"192.0.2.1:0027961", "192.0.2.1:27961"},
      {"192.0.2.1:000027960", "192.0.2.1:027960"},  // three zeros at most
      {":27960", ":27960:27960"},                    // a colon first is no port
      {"a:b:0099", "a:b:99"},                        // the last colon counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.normalised, addr_NormalizeHostPort(std::string(c.text), kGame)) << c.text;
    // This overload rewrites its buffer in place, so each case works on a copy.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    EXPECT_EQ(1, addr_NormalizeHostPort(buffer, sizeof buffer, kGame));
    EXPECT_STREQ(c.normalised, buffer);
  }
  // "host:27960" needs 11 bytes with its terminator and only 8 are there.
  char small[8] = "host";
  EXPECT_EQ(0, addr_NormalizeHostPort(small, sizeof small, kGame));  // no room: unchanged
  EXPECT_STREQ("host", small);
}

TEST(AddServerPaste, Table) {
  // Only the first line is read, and blanks around host and port are dropped. A port that is zero
  // or no number rejects the whole paste, host included, while text without a colon still gives an
  // address and leaves the port 0.
  const struct {
    const char* data;
    int result;
    const char* address;
    unsigned port;
  } cases[] = {
      {"192.0.2.1:27960", ADDSERVER_PASTE_BOTH, "192.0.2.1", 27960},
      {"  game.example.org : 27961 \r\nsecond line", ADDSERVER_PASTE_BOTH, "game.example.org", 27961},
      {"game.example.org:abc", ADDSERVER_PASTE_NONE, "", 0},
      {"game.example.org:0", ADDSERVER_PASTE_NONE, "", 0},
      {"game.example.org", ADDSERVER_PASTE_ADDRESS, "game.example.org", 0},
      {"\r\nlater", ADDSERVER_PASTE_NONE, "", 0},
  };
  for (const auto& c : cases) {
    std::string address;
    unsigned port = 0;
    EXPECT_EQ(c.result, addserver_ParsePaste(c.data, std::strlen(c.data), &address, &port)) << c.data;
    EXPECT_EQ(c.address, address) << c.data;
    EXPECT_EQ(c.port, port) << c.data;
  }
  std::string address;
  unsigned port = 0;
  const std::string longHost(80, 'h');
  // The length is 82: 80 letters and the two characters of ":5".
  ASSERT_EQ(ADDSERVER_PASTE_BOTH, addserver_ParsePaste((longHost + ":5").c_str(), 82, &address, &port));
  // An overlong host is cut to 63 characters, yet the port behind it is still read.
  EXPECT_EQ(63u, address.size());
}

class FakeHost : public IAddServerHost {
 public:
  // Notes the name before deciding, so failed look-ups are recorded too. On failure it returns 0
  // and leaves the buffer as it was.
  int ResolveHost(const char* name, char* buffer, int size) override {
    lookups.push_back(name);
    const char* found = std::strcmp(name, "localhost") == 0 ? "127.0.0.1" : nullptr;
    if (!found) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", found);
    return 1;
  }
  // Only notes the request; the record keeps its folder code.
  void MoveServerToFolder(CServerRecord* server, DWORD folder) override { moved.emplace_back(server, folder); }
  void StartNewServer(CServerRecord* server) override { started.push_back(server); }
  std::vector<std::string> lookups;
  std::vector<std::pair<CServerRecord*, DWORD>> moved;
  std::vector<CServerRecord*> started;
};

// Gives each test a store with one folder, "Mine", at index 0, and a fresh FakeHost.
class AddServerFlow : public FolderFixture {
 protected:
  void SetUp() override {
    // The base goes first because the lines below already use m_settings.
    FolderFixture::SetUp();
    m_settings->SetInt("Folders\\0", "GameType", kGame);
    // The refusal for a server already in this folder quotes this name.
    m_settings->SetString("Folders\\0", "Name", "Mine");
    m_settings->SetDword("Folders", "Count", 1);
    m_set = g_pViewFramework->GetOrCreateSet(kFolder);
  }
  void TearDown() override {
    // Lets go of the set before the base tears down.
    m_set.reset();
    FolderFixture::TearDown();
  }
  CServerSetPtr m_set;
  // Makes a new flow for each call, since a flow that has added a server ignores further calls.
  CAddServerOutcome Add(const char* address, const char* port, DWORD folder = kFolder) {
    CAddServerFlow flow(m_settings, &m_host);
    CAddServerInput input;
    input.game = kGame;
    input.chosenFolder = folder;
    input.addressText = address;
    input.portText = port;
    return flow.Add(input);
  }
  std::string Entry(const char* id) { return Value("Folders\\0\\Servers", id); }

  // The folder code that belongs to the key Folders\0: servers added with it are stored there.
  static constexpr DWORD kFolder = 0xE0000000;
  FakeHost m_host;
};

TEST_F(AddServerFlow, ADottedAddressIsStoredWithoutAHostName) {
  // The blanks around the address are trimmed before it is stored and registered.
  const CAddServerOutcome outcome = Add(" 192.0.2.1 ", "27960");
  ASSERT_EQ(1, outcome.done);
  // A dotted address needs no look-up, which is also why no host name is stored.
  EXPECT_TRUE(m_host.lookups.empty());
  EXPECT_EQ("192.0.2.1:27960", Entry("0"));
  EXPECT_EQ("(absent)", Entry("0-Hostname"));
  EXPECT_EQ("(absent)", Entry("0-Region"));
  ASSERT_NE(nullptr, outcome.server);
  EXPECT_EQ(outcome.server, srv_FindServer(kGame, "192.0.2.1:27960"));
  EXPECT_EQ(kFolder, outcome.server->treeItemCode.load());
  EXPECT_EQ(2, outcome.server->regionId.load());  // "Searching..."
  EXPECT_EQ((std::vector<CServerRecord*>{outcome.server}), m_host.started);
  EXPECT_TRUE(g_pViewFramework->FindSet(kFolder)->IsIncluded(outcome.server));
}

TEST_F(AddServerFlow, ANameIsResolvedAndKeptAsTheHostName) {
  const CAddServerOutcome outcome = Add("localhost", "27961");
  ASSERT_EQ(1, outcome.done);
  // The entry holds the resolved address; the typed name goes to its own value beside it and into
  // the record.
  EXPECT_EQ("127.0.0.1:27961", Entry("0"));
  EXPECT_EQ("localhost", Entry("0-Hostname"));
  std::string host;
  srv_GetText(outcome.server, SRV_TEXT_HOSTNAME, &host);
  EXPECT_EQ("localhost", host);
}

TEST_F(AddServerFlow, RefusalsLeaveTheStoreAlone) {
  Server(kGame, "192.0.2.5:27960", kFolder, 0);
  m_settings->SetString("Folders\\0\\Servers", "0", "192.0.2.5:27960");
  m_settings->SetDword("Folders\\0\\Servers", "Count", 1);
  Server(kGame, "192.0.2.6:27960", 0xFFFFFF, 0);
  const struct {
    const char* address;
    const char* port;
    DWORD folder;
    const char* error;
    int focus;
  } cases[] = {
      {"nowhere.invalid", "27960", kFolder, "The server address appears to be invalid and could not be resolved.",
       ADDSERVER_FOCUS_ADDRESS},
      {"", "27960", kFolder, "The server address appears to be invalid and could not be resolved.",
       ADDSERVER_FOCUS_ADDRESS},
      {"192.0.2.1", "0", kFolder, "You must enter a port number before you can add this server", ADDSERVER_FOCUS_PORT},
      {"192.0.2.1", "x", kFolder, "You must enter a port number before you can add this server", ADDSERVER_FOCUS_PORT},
      {"192.0.2.5", "27960", kFolder, "This server already exists a folder named \"Mine\".", ADDSERVER_FOCUS_ADDRESS},
      {"192.0.2.6", "27960", kFolder, "This server already exists.", ADDSERVER_FOCUS_ADDRESS},
      {"192.0.2.1", "27960", static_cast<DWORD>(-1),
       "You must select or create a folder before you can add this server", ADDSERVER_FOCUS_FOLDER},
  };
  for (const auto& c : cases) {
    const CAddServerOutcome outcome = Add(c.address, c.port, c.folder);
    EXPECT_EQ(0, outcome.done) << c.address;
    EXPECT_EQ(c.error, outcome.error) << c.address;
    EXPECT_EQ(c.focus, outcome.focus) << c.address;
  }
  // Still the one entry seeded above.
  EXPECT_EQ(1u, m_settings->GetDword("Folders\\0\\Servers", "Count", 0, 0));
  EXPECT_TRUE(m_host.started.empty());
}

TEST_F(AddServerFlow, AKnownInternetServerIsMovedNotAddedAgain) {
  // Unlike the refused duplicates, this record's folder code is 0x20000000 combined with the game,
  // which makes the flow move it instead of reporting an error.
  CServerRecord* listed = Server(kGame, "192.0.2.7:27960", 0x20000000u | kGame, 0);
  // A folder is required even for a move, so this call must leave the record where it is.
  const CAddServerOutcome refused = Add("192.0.2.7", "27960", static_cast<DWORD>(-1));
  EXPECT_EQ("You must select or create a folder before you can add this server", refused.error);
  const CAddServerOutcome outcome = Add("192.0.2.7", "27960");
  EXPECT_EQ(1, outcome.done);
  EXPECT_EQ(1, outcome.moved);
  ASSERT_EQ(1u, m_host.moved.size());
  EXPECT_EQ(listed, m_host.moved[0].first);
  EXPECT_EQ(kFolder, m_host.moved[0].second);
  EXPECT_TRUE(m_host.started.empty());
  // The existing record is reused, so the registry still holds one.
  EXPECT_EQ(1, srv_GetServerCount(kGame));
}

TEST_F(AddServerFlow, TheFirstFreeEntryIsReusedAndASecondAddDoesNothing) {
  m_settings->SetString("Folders\\0\\Servers", "0", "192.0.2.8:27960");
  // An empty string marks a free entry between two used ones.
  m_settings->SetString("Folders\\0\\Servers", "1", "");
  m_settings->SetString("Folders\\0\\Servers", "2", "192.0.2.9:27960");
  m_settings->SetDword("Folders\\0\\Servers", "Count", 3);
  // One flow serves all three calls, because the test is about what it remembers after a success.
  CAddServerFlow flow(m_settings, &m_host);
  CAddServerInput input;
  input.game = kGame;
  input.chosenFolder = kFolder;
  input.addressText = "192.0.2.10";
  input.portText = "27960";
  ASSERT_EQ(1, flow.Add(input).done);
  EXPECT_EQ("192.0.2.10:27960", Entry("1"));
  // Filling the gap at 1 leaves the count at 3; appending would have made it 4.
  EXPECT_EQ(3u, m_settings->GetDword("Folders\\0\\Servers", "Count", 0, 0));
  EXPECT_EQ(0, flow.Add(input).done);  // the second press: nothing
  // Even a different address is ignored after the first success, and without an error text.
  input.addressText = "192.0.2.11";
  const CAddServerOutcome again = flow.Add(input);
  EXPECT_EQ(0, again.done);
  EXPECT_TRUE(again.error.empty());
  EXPECT_EQ(nullptr, srv_FindServer(kGame, "192.0.2.11:27960"));
  EXPECT_EQ(1u, m_host.started.size());
}

}  // namespace

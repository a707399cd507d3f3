// The Properties pane's rules: the items it shows and what each edit
// changes in the record, the registry, the window registry, the folder
// store and the stored passwords.
#include "shell/serverpropertiesmodel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/neighbours/regions.h"
#include "core/passwords.h"
#include "shell/folderstore.h"
#include "tests/shell/folder_fixture.h"

namespace {

// Exercises the editing rules behind the properties grid without a window. props_BuildItems turns
// a record into grid items, and Edit passes one change to props_ApplyEdit together with a fake
// host that logs what it is asked to do. The result code tells the outcomes apart: unchanged,
// changed, refused, or rekeyed when a new address or port gives the record another key. Tests then
// compare the record, the server registry, the stored folder entry and the host's logs, because a
// refused or ignored edit must leave them all alone.
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr int kQuake3 = 21;
constexpr int kMohaa = 41;
constexpr DWORD kUserFolder = FOLDER_CODE_BASE | 0x1c;  // slot 0x1c, written "1c"
constexpr DWORD kEntry = 0x2b;                          // written "2b"
// Must match the slot in kUserFolder: 0x1c is written as "1c" in the group name. Checks for a
// written entry look here.
const std::string kServersGroup = "Folders\\1c\\Servers";

// Answers name lookups from a table and logs the other calls, so a test can check both what was
// asked of the host and that nothing was.
class FakeHost : public IServerPropertiesHost {
 public:
  // An unknown name returns 0 and leaves *address as it was. Numeric addresses need a table entry
  // too, mapping to themselves.
  int Resolve(const char* host, std::string* address) override {
    auto it = names.find(host);
    if (it == names.end()) return 0;
    *address = it->second;
    return 1;
  }
  void ShowError(const char* text) override { errors.push_back(text); }
  // Joins both keys into one string, so comparing the vector checks the old key, the new key and
  // the number of calls together.
  void RekeyWindow(const char* oldKey, const char* newKey) override { rekeys.push_back(std::string(oldKey) + ">" + newKey); }
  void Requery(CServerRecord* server) override { requeried.push_back(server); }

  std::map<std::string, std::string> names = {{"localhost", "127.0.0.1"}, {"10.0.0.7", "10.0.0.7"}};
  std::vector<std::string> errors;
  std::vector<std::string> rekeys;
  std::vector<CServerRecord*> requeried;
};

class ServerProperties : public FolderFixture {
 protected:
  // A server over IP, as the folder loader makes them.
  CServerRecord* Server(int game, const char* key, DWORD folder, DWORD entry = 0) {
    // The qualified call reaches the fixture's function of the same name, which this one hides;
    // unqualified it would call itself without end.
    CServerRecord* server = FolderFixture::Server(game, key, folder, entry);
    server->ipFlag = 1;
    return server;
  }
  std::string Key(CServerRecord* server) {
    std::string key;
    srv_GetAddressKey(server, &key);
    return key;
  }
  std::string Text(CServerRecord* server, SrvTextField field) {
    std::string text;
    srv_GetText(server, field, &text);
    return text;
  }
  // oldText stands for what the grid displayed before the edit. It has to match the record's
  // state, because an edit whose trimmed text equals it is reported as unchanged.
  int Edit(CServerRecord* server, int id, const std::string& oldText, const std::string& newText) {
    return props_ApplyEdit(&m_host, server, id, oldText, newText, m_shown);
  }
  // Returns a pointer into the given vector, valid only as long as that vector lives, or null when
  // no item has the id.
  const CServerPropertyItem* Item(const std::vector<CServerPropertyItem>& items, int id) {
    for (const CServerPropertyItem& item : items)
      if (item.id == id) return &item;
    return nullptr;
  }

  FakeHost m_host;
  CShownPasswords m_shown;
};

TEST_F(ServerProperties, ItemsInOrderWithCaptionsAndValues) {
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
  srv_SetText(server, SRV_TEXT_HOSTNAME, "q3.example.org");
  srv_SetText(server, SRV_TEXT_COMMENTS, "friday nights");
  srv_SetText(server, SRV_TEXT_JOINPORT, "27961");
  server->regionId = 44;
  srv_SetPassword(server, SRV_PASSWORD_ADMIN, "boss");

  const std::vector<CServerPropertyItem> items = props_BuildItems(server);
  std::vector<int> order;
  for (const CServerPropertyItem& item : items) order.push_back(item.id);
  // Expected as plain numbers, so renumbering a PROP_ constant fails here just as reordering the
  // items does.
  EXPECT_EQ(order, (std::vector<int>{64, 1, 2, 3, 4, 16, 32, 34, 33}));

  const CServerPropertyItem* port = Item(items, PROP_QUERY_PORT);
  EXPECT_STREQ(port->category, "Network");
  EXPECT_EQ(port->caption, "Query Port");
  EXPECT_EQ(port->description,
            "Number (1-65535).  The UDP port that will respond to server queries and return server, player, and rule "
            "information.  (ie. \"26000\").");
  EXPECT_EQ(Item(items, PROP_QUERY_AS_LAN)->caption, "Query as LAN Server");
  EXPECT_EQ(Item(items, PROP_LOCATION)->description, "Selection.  The geographic location of this server.");

  EXPECT_EQ(Item(items, PROP_COMMENTS)->text, "friday nights");
  EXPECT_EQ(Item(items, PROP_ADDRESS)->text, "q3.example.org") << "the host name before the address";
  EXPECT_EQ(port->text, "27960");
  EXPECT_EQ(Item(items, PROP_CONNECT_PORT)->text, "27961");
  EXPECT_EQ(Item(items, PROP_CONNECT_PORT)->editable, 0);
  EXPECT_EQ(Item(items, PROP_LOCATION)->value, 44);
  EXPECT_EQ(Item(items, PROP_ADMIN_PASSWORD)->text, "boss");
  // The admin password stored above does not count: only a connect password would make the prompt
  // unnecessary.
  EXPECT_EQ(Item(items, PROP_PROMPT_PASSWORD)->text, "True") << "nothing stored: ask";

  srv_SetText(server, SRV_TEXT_JOINPORT, "");
  srv_SetText(server, SRV_TEXT_HOSTNAME, "");
  const std::vector<CServerPropertyItem> again = props_BuildItems(server);
  EXPECT_EQ(Item(again, PROP_CONNECT_PORT)->text, "27960") << "no connect port: the query port";
  EXPECT_EQ(Item(again, PROP_ADDRESS)->text, "10.0.0.1");
}

// Only the games that keep the flag offer it.
TEST_F(ServerProperties, TheLanItemIsEditableOnlyWhereTheGameKeepsIt) {
  // 82 sits right beside 81 but is not editable, so a range check in place of exact game ids would
  // fail.
  const struct {
    int game;
    int editable;
  } cases[] = {{kMohaa, 1}, {55, 1}, {70, 1}, {81, 1}, {95, 1}, {kQuake3, 0}, {53, 0}, {82, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string key = "10.0.1." + std::to_string(++n) + ":12300";
    CServerRecord* server = Server(c.game, key.c_str(), kUserFolder, kEntry);
    // The temporary vector lives until the end of the full expression, which is long enough for
    // the pointer Item returns into it.
    EXPECT_EQ(Item(props_BuildItems(server), PROP_QUERY_AS_LAN)->editable, c.editable) << "game " << c.game;
  }
}

TEST_F(ServerProperties, TheSameTextWithBlanksChangesNothing) {
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
  srv_SetText(server, SRV_TEXT_COMMENTS, "old");
  const struct {
    int id;
    const char* oldText;
    const char* newText;
  } cases[] = {{PROP_COMMENTS, "old", "  old\t"},
               {PROP_ADDRESS, "10.0.0.1", " 10.0.0.1 "},
               {PROP_QUERY_PORT, "27960", "27960  "},
               {PROP_CONNECT_PASSWORD, "", "   "}};
  for (const auto& c : cases) EXPECT_EQ(Edit(server, c.id, c.oldText, c.newText), PROPS_UNCHANGED) << c.id;
  EXPECT_EQ(Value(kServersGroup, "2b"), "(absent)");
  EXPECT_TRUE(m_host.rekeys.empty());
  EXPECT_TRUE(m_host.errors.empty());
}

TEST_F(ServerProperties, AnAddressThatDoesNotResolveChangesNothing) {
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
  // The lookup comes before any change, so a failed one leaves the old key, an unwritten entry and
  // no rekey call.
  EXPECT_EQ(Edit(server, PROP_ADDRESS, "10.0.0.1", "no.such.host"), PROPS_REFUSED);
  EXPECT_EQ(m_host.errors, std::vector<std::string>{kPropsUnresolved});
  EXPECT_EQ(Key(server), "10.0.0.1:27960");
  EXPECT_EQ(Value(kServersGroup, "2b"), "(absent)");
  EXPECT_TRUE(m_host.rekeys.empty());
}

TEST_F(ServerProperties, ANameKeepsItsHostNameAndADottedAddressNone) {
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
  srv_SetText(server, SRV_TEXT_COMMENTS, "kept");

  ASSERT_EQ(Edit(server, PROP_ADDRESS, "10.0.0.1", " localhost "), PROPS_REKEYED);
  EXPECT_EQ(Key(server), "127.0.0.1:27960");
  EXPECT_EQ(Text(server, SRV_TEXT_IPTEXT), "127.0.0.1");
  EXPECT_EQ(Text(server, SRV_TEXT_HOSTNAME), "localhost");
  EXPECT_EQ(srv_FindServer(kQuake3, "127.0.0.1:27960"), server);
  EXPECT_EQ(srv_FindServer(kQuake3, "10.0.0.1:27960"), nullptr);
  EXPECT_EQ(Value(kServersGroup, "2b"), "127.0.0.1:27960") << "entries in lower-case hex";
  EXPECT_EQ(Value(kServersGroup, "2b-Hostname"), "localhost");
  // The comment was set on the record alone, so finding it in the store shows that a rekey writes
  // the whole entry and not just the address.
  EXPECT_EQ(Value(kServersGroup, "2b-Comments"), "kept");
  EXPECT_EQ(m_host.rekeys, std::vector<std::string>{"10.0.0.1:27960>127.0.0.1:27960"});
  EXPECT_EQ(m_host.requeried, std::vector<CServerRecord*>{server});

  ASSERT_EQ(Edit(server, PROP_ADDRESS, "localhost", "10.0.0.7"), PROPS_REKEYED);
  EXPECT_EQ(Text(server, SRV_TEXT_HOSTNAME), "");
  EXPECT_EQ(Value(kServersGroup, "2b"), "10.0.0.7:27960");
  // The text typed is itself the address, so no host name is kept, and the value stored by the
  // previous edit has to be removed.
  EXPECT_EQ(Value(kServersGroup, "2b-Hostname"), "(absent)");
}

// The port rule, checked before anything is written: not an integer, 0 and
// below are ignored; above 65535 becomes 65535.
TEST_F(ServerProperties, QueryPortTexts) {
  // "12x" is ignored as a whole and not read as 12. The ignored texts must stay first: an accepted
  // one writes entry 2b, and a later check that it is absent would then fail.
  const struct {
    const char* text;
    const char* key;  // null: ignored
  } cases[] = {{"abc", nullptr}, {"0", nullptr},         {"-1", nullptr},
               {"12x", nullptr}, {"70000", "10.0.0.1:65535"}, {" 27961 ", "10.0.0.1:27961"}};
  for (const auto& c : cases) {
    CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
    // The host is shared by all passes, so its log is emptied before each edit.
    m_host.rekeys.clear();
    const int result = Edit(server, PROP_QUERY_PORT, "27960", c.text);
    if (!c.key) {
      EXPECT_EQ(result, PROPS_UNCHANGED) << c.text;
      EXPECT_EQ(Key(server), "10.0.0.1:27960") << c.text;
      EXPECT_TRUE(m_host.rekeys.empty()) << c.text;
      EXPECT_EQ(Value(kServersGroup, "2b"), "(absent)") << c.text;
    } else {
      EXPECT_EQ(result, PROPS_REKEYED) << c.text;
      EXPECT_EQ(Key(server), c.key) << c.text;
      EXPECT_EQ(Value(kServersGroup, "2b"), c.key) << c.text;
      EXPECT_EQ(srv_FindServer(kQuake3, c.key), server) << c.text;
      // Takes the moved record out of the registry, so that no later case can collide with its new
      // key.
      srv_UnregisterServer(kQuake3, server);
    }
    EXPECT_TRUE(m_host.errors.empty()) << c.text;
  }
}

TEST_F(ServerProperties, ANewKeyTakesThePasswordsTheGridShows) {
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27960", kUserFolder, kEntry);
  srv_SetPassword(server, SRV_PASSWORD_CONNECT, "join");
  srv_SetPassword(server, SRV_PASSWORD_ADMIN, "boss");
  srv_SetPromptForPassword(server, 0);
  // Passwords are stored under the address key, so a new port would leave them behind. The edit
  // writes the values shown in the grid under the new key, and these lines make them equal to the
  // stored ones.
  m_shown.connect = "join";
  m_shown.admin = "boss";
  m_shown.prompt = 0;

  ASSERT_EQ(Edit(server, PROP_QUERY_PORT, "27960", "27961"), PROPS_REKEYED);
  std::string connect;
  std::string admin;
  srv_GetPassword(server, SRV_PASSWORD_CONNECT, &connect);
  srv_GetPassword(server, SRV_PASSWORD_ADMIN, &admin);
  EXPECT_EQ(connect, "join");
  EXPECT_EQ(admin, "boss");
  EXPECT_EQ(srv_GetPromptForPassword(server), 0);
  // Only the presence of a value under the new key is checked, not the form in which the password
  // is stored.
  EXPECT_NE(Value("Servers\\10.0.0.1:27961\\Passwords", "Connect"), "(absent)");
}

// A key held by another server of the game is refused before anything is
// written (it used to drop that server from its registry).
TEST_F(ServerProperties, AKeyOfAnotherServerIsRefused) {
  CServerRecord* other = Server(kQuake3, "10.0.0.1:27960", SRV_NO_FOLDER);
  CServerRecord* server = Server(kQuake3, "10.0.0.1:27961", kUserFolder, kEntry);

  EXPECT_EQ(Edit(server, PROP_QUERY_PORT, "27961", "27960"), PROPS_REFUSED);
  EXPECT_EQ(m_host.errors, std::vector<std::string>{kPropsServerExists});
  EXPECT_EQ(srv_FindServer(kQuake3, "10.0.0.1:27960"), other);
  EXPECT_EQ(srv_FindServer(kQuake3, "10.0.0.1:27961"), server);
  EXPECT_EQ(Key(server), "10.0.0.1:27961");
  EXPECT_EQ(Value(kServersGroup, "2b"), "(absent)");
  EXPECT_TRUE(m_host.rekeys.empty());
  EXPECT_TRUE(m_host.requeried.empty());

  // A new address whose key is free still works; back on the other's
  // address the port collides again, and a name resolving there too.
  m_host.names["10.0.0.2"] = "10.0.0.2";
  m_host.names["back.example.org"] = "10.0.0.1";
  EXPECT_EQ(Edit(server, PROP_ADDRESS, "10.0.0.1", "10.0.0.2"), PROPS_REKEYED);
  EXPECT_EQ(Edit(server, PROP_QUERY_PORT, "27961", "27960"), PROPS_REKEYED);
  EXPECT_EQ(Edit(server, PROP_ADDRESS, "10.0.0.2", "back.example.org"), PROPS_REFUSED);
  EXPECT_EQ(Text(server, SRV_TEXT_HOSTNAME), "") << "the host name is kept back as well";
  EXPECT_EQ(Key(server), "10.0.0.2:27960");
  EXPECT_EQ(srv_FindServer(kQuake3, "10.0.0.1:27960"), other);
}

TEST_F(ServerProperties, OnlyServersOfUserFoldersWriteFolderEntries) {
  // 21 is 0x15, so code that took these low bits for a folder slot would write to Folders\15. The
  // checks below look there as well as in the real user folder.
  const DWORD listCode = 0x20000000 | kQuake3;  // the low bits are a game id
  CServerRecord* listed = Server(kQuake3, "10.0.0.1:27960", listCode, kEntry);
  CServerRecord* kept = Server(kQuake3, "10.0.0.2:27960", kUserFolder, kEntry);

  // Reported as changed because the record takes the comment, even though nothing is stored for
  // it.
  EXPECT_EQ(Edit(listed, PROP_COMMENTS, "", "a comment"), PROPS_CHANGED);
  EXPECT_EQ(Text(listed, SRV_TEXT_COMMENTS), "a comment");
  EXPECT_EQ(Value("Folders\\15\\Servers", "2b-Comments"), "(absent)");
  EXPECT_EQ(Value(kServersGroup, "2b-Comments"), "(absent)");

  EXPECT_EQ(Edit(kept, PROP_COMMENTS, "", "another"), PROPS_CHANGED);
  EXPECT_EQ(Value(kServersGroup, "2b-Comments"), "another");
  // A region is applied by its id through a separate call, with the same split: the record is
  // updated, and only the user folder's server gets a stored value.
  props_ApplyRegion(kept, 44);
  EXPECT_EQ(kept->regionId.load(), 44);
  EXPECT_EQ(Value(kServersGroup, "2b-Region"), "44");
  props_ApplyRegion(listed, 44);
  EXPECT_EQ(Value("Folders\\15\\Servers", "2b-Region"), "(absent)");
}

TEST_F(ServerProperties, LanFlagAndPasswordFlags) {
  CServerRecord* server = Server(kMohaa, "10.0.0.1:12300", kUserFolder, kEntry);
  // The text is compared without regard to case, and one that does not mean true, such as the "no"
  // below, turns the flag off.
  EXPECT_EQ(Edit(server, PROP_QUERY_AS_LAN, "False", "true"), PROPS_CHANGED);
  EXPECT_EQ(server->queryAsLan.load(), 1);
  EXPECT_EQ(Value(kServersGroup, "2b-QueryAsLAN"), "true");
  EXPECT_EQ(Edit(server, PROP_QUERY_AS_LAN, "True", "no"), PROPS_CHANGED);
  EXPECT_EQ(server->queryAsLan.load(), 0);

  EXPECT_EQ(Edit(server, PROP_CONNECT_PASSWORD, "", "join"), PROPS_CHANGED);
  EXPECT_EQ(server->storedPassword.load(), 1);
  EXPECT_EQ(Edit(server, PROP_CONNECT_PASSWORD, "join", ""), PROPS_CHANGED);
  EXPECT_EQ(server->storedPassword.load(), 0) << "clearing the password clears the flag";
  // Starts as "x" so that an empty result proves the call wrote to it.
  std::string connect = "x";
  srv_GetPassword(server, SRV_PASSWORD_CONNECT, &connect);
  EXPECT_EQ(connect, "");

  EXPECT_EQ(Edit(server, PROP_PROMPT_PASSWORD, "True", "FALSE"), PROPS_CHANGED);
  EXPECT_EQ(srv_GetPromptForPassword(server), 0);
}

// Gives names to six ids only and reports no active regions, so the choices in the test below must
// come from names alone.
class NamedRegions : public CRegionFramework {
 public:
  int GetRegionName(int regionId, std::string* name) override {
    if (regionId != 0 && regionId != 1 && regionId != 2 && regionId != 44 && regionId != 999 && regionId != 1000)
      return 0;
    *name = "region " + std::to_string(regionId);
    return 1;
  }
  void GetActiveRegionIds(std::vector<uint16_t>* /*ids*/) override {}
};

TEST_F(ServerProperties, LocationChoicesLeaveOutSearching) {
  NamedRegions regions;
  std::vector<int> ids;
  for (const CRegionChoice& choice : props_LocationChoices(&regions)) ids.push_back(choice.id);
  // 2 and 1000 have names as well, so they are absent because they are deliberately left out and
  // not because the lookup failed. Ids without a name, such as 3, do not appear either.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 44, 999}));
  EXPECT_TRUE(props_LocationChoices(nullptr).empty()) << "no region model: no choices";
}

}  // namespace

/*
 * Checks how a numeric game id decides which login fields exist, how they are explained, how they
 * become launch arguments and which stored accounts are offered. The first tests need no files:
 * they pass values in and compare the resulting text exactly. The profile tests point
 * SV_DOCUMENTS_DIR at a temporary folder, write profile files there and read names and a default
 * back. Text outputs are replaced by a call, while name lists are only appended to, so tests clear
 * a list before they reuse it.
 */
#include "core/login.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/game.h"
#include "tests/support/tempdir.h"

namespace {

TEST(Login, FieldsPerGame) {
  const struct {
    DWORD game;
    bool email, player, account;
  } cases[] = {
      {74, false, false, true},  {89, false, false, true},  {95, true, false, true},
      {104, false, true, true},  {109, false, true, false}, {111, false, false, true},
      {114, false, false, true}, {116, false, false, true}, {117, false, false, true},
      {118, false, true, false}, {125, false, false, true}, {21, false, false, false},
      {0, false, false, false},  {202, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game_HasLoginField(c.game, LOGIN_FIELD_EMAIL), c.email ? 1 : 0) << c.game;
    EXPECT_EQ(game_HasLoginField(c.game, LOGIN_FIELD_PLAYERNAME), c.player ? 1 : 0) << c.game;
    EXPECT_EQ(game_HasLoginField(c.game, LOGIN_FIELD_ACCOUNT), c.account ? 1 : 0) << c.game;
    // The password has no column of its own because in this table a game asks for one exactly when
    // it asks for an account name.
    EXPECT_EQ(game_HasLoginField(c.game, LOGIN_FIELD_PASSWORD), c.account ? 1 : 0) << c.game;
    EXPECT_EQ(game_HasLoginField(c.game, 0), 0);
    // The fields used in the help table run from 1 to 4, so 0 and 5 test the numbers just outside
    // and must be refused for every listed game.
    EXPECT_EQ(game_HasLoginField(c.game, 5), 0);
  }
}

// A help text is the field's label, a line break, then the kind of input and a sentence. The same
// field can differ by game: field 3 is "Account Name" for 89 but "Nickname" for 116.
TEST(Login, FieldHelp) {
  const struct {
    DWORD game;
    int field;
    const char* text;
  } cases[] = {
      {95, 1, "Email Address\nString.  The email address registered to the specified account."},
      {104, 2, "Soldier\nString.  The soldier (player name) to use to play this game."},
      {109, 2, "Player Name\nString.  The player name to use to play this game."},
      {118, 2, "Player Name\nString.  The player name to use to play this game."},
      {89, 3, "Account Name\nSelection.  The account required to login to this game."},
      {125, 3, "Account Name\nSelection.  The account required to login to this game."},
      {116, 3, "Nickname\nString.  The nickname required to login to this game."},
      {117, 3, "Nickname\nString.  The nickname required to login to this game."},
      {114, 4, "Password\nString.  The account password required to login to this game."},
      {109, 3, ""},
      {89, 1, ""},
  };
  for (const auto& c : cases) {
    // The old text shows that the output is replaced even when there is no help, as for game 109
    // with field 3, which must end up empty.
    std::string out = "old";
    game_GetLoginFieldHelp(&out, c.game, c.field);
    EXPECT_EQ(out, c.text) << c.game << " " << c.field;
  }
  std::string farCry;
  game_GetLoginFieldHelp(&farCry, 74, 3);
  // A match at position 0 checks only the start of the text, so the wording after it may change
  // without breaking the test.
  EXPECT_EQ(farCry.rfind("User Name\nSelection.  ", 0), 0u);
  game_GetLoginFieldHelp(&farCry, 74, 4);
  EXPECT_EQ(farCry.rfind("Password\nString.  ", 0), 0u);
  // Nothing is compared here: the call only has to return with a null output.
  game_GetLoginFieldHelp(nullptr, 74, 4);
}

// Whole strings are compared, so the order of the switches, their quotes and the blanks between
// them are all fixed. Each game takes just the values it uses: the email appears only for 95 and
// the soldier name only for 104.
TEST(Login, ArgumentsPerGame) {
  const struct {
    DWORD game;
    const char* fragment;
    int console;
  } cases[] = {
      {74, "\"ubilogin usr pw\"", 1},
      {89, "+menu 2 +playerName \"usr\" +playerPassword \"pw\"", 0},
      {95, "-name \"usr\" -ppass \"pw\" -email a@b.c", 0},
      {104, "+eaAccountName \"usr\" +eaAccountPassword \"pw\" +soldierName \"Sol\"", 0},
      {111, "+seta com_usefastvidrestart 1 +seta com_allowconsole 1 +set net_accountName \"usr\" "
            "+set net_accountPassword \"pw\"", 0},
      {114, "-login=\"usr\" -password=\"pw\"", 0},
      {116, "+login \"usr\" \"pw\"", 0},
      {117, "+login \"usr\" \"pw\"", 0},
      {125, "+seta com_allowconsole 1 +set net_accountName \"usr\" +set net_accountPassword \"pw\"", 0},
      {21, "", 7},
      {109, "", 7},
  };
  for (const auto& c : cases) {
    std::string out = "old";
    // The start value 7 differs from both real results, 0 and 1, so it shows whether the flag was
    // written. Games 21 and 109 have no arguments: they still return 1 and clear the text, but
    // leave the flag at 7.
    int console = 7;
    EXPECT_EQ(game_BuildLoginArguments(c.game, "usr", "pw", "a@b.c", "Sol", &out, &console), 1) << c.game;
    EXPECT_EQ(out, c.fragment) << c.game;
    EXPECT_EQ(console, c.console) << c.game;
  }
  // Both outputs may be null, and the call still reports success.
  EXPECT_EQ(game_BuildLoginArguments(89, "u", "p", nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(Login, MissingValuesBecomeEmpty) {
  std::string out;
  int console = 0;
  EXPECT_EQ(game_BuildLoginArguments(95, "usr", "pw", nullptr, nullptr, &out, &console), 1);
  // The email stands without quotes, so a missing one leaves the switch and its trailing blank.
  // Game 104 quotes its values and therefore keeps empty quotes.
  EXPECT_EQ(out, "-name \"usr\" -ppass \"pw\" -email ");
  EXPECT_EQ(game_BuildLoginArguments(104, nullptr, nullptr, nullptr, nullptr, &out, &console), 1);
  EXPECT_EQ(out, "+eaAccountName \"\" +eaAccountPassword \"\" +soldierName \"\"");
}

// The user name is itself a placeholder for the password. If placeholders were replaced one after
// another in the whole text, "secret" would also land in the user name, so text already inserted
// must not be scanned again.
TEST(Login, PlaceholderTextInAValueIsNotExpanded) {
  std::string out;
  int console = 0;
  EXPECT_EQ(game_BuildLoginArguments(89, "[$authentication_password]", "secret", nullptr, nullptr, &out, &console),
            1);
  EXPECT_EQ(out, "+menu 2 +playerName \"[$authentication_password]\" +playerPassword \"secret\"");
}

// Whether a value is accepted depends on where it lands. A blank passes inside quotes, as in "my
// name", but not in the unquoted email of game 95. A leading plus is refused for 111, while a
// leading minus passes for 89. A backslash is refused at the end of a value and accepted in the
// middle. Bytes above 0x7f pass, but 0x7f itself does not.
TEST(Login, ValuesThatCouldLeaveTheirArgumentAreRejected) {
  const struct {
    DWORD game;
    const char* user;
    const char* password;
    const char* email;
    int accepted;
  } cases[] = {
      {89, "a\"b", "pw", nullptr, 0},         // closes the quoted argument
      {74, "usr", "pw;quit", nullptr, 0},     // second console command
      {89, "usr", "pw\r\n+quit", nullptr, 0}, // line end
      {89, "usr", "p\tw", nullptr, 0},        // control byte
      {89, "usr", "pw\x7f", nullptr, 0},
      {89, "usr", "pw\\", nullptr, 0},        // escapes the closing quote
      {111, "+quit", "pw", nullptr, 0},       // read as a console command
      {95, "usr", "pw", "a@b +connect x", 0}, // unquoted: a blank starts an argument
      {95, "usr", "pw", "-connect", 0},       // unquoted: reads as a switch
      {89, "my name", "p w-+\\x", nullptr, 1},
      {89, "-usr", "pw", nullptr, 1},
      {95, "usr", "pw", "a-b+c@d.e", 1},
      {74, "usr", "pass word", nullptr, 1},
      {89, "\xe9t\xe9", "pw", nullptr, 1},
  };
  for (const auto& c : cases) {
    std::string out = "old";
    int console = 7;
    EXPECT_EQ(game_BuildLoginArguments(c.game, c.user, c.password, c.email, nullptr, &out, &console), c.accepted)
        << c.game << " " << c.user << " " << c.password;
    if (!c.accepted) {
      // A refusal empties the text but does not touch the console flag, so a caller has to look at
      // the return value before using the flag.
      EXPECT_EQ(out, "");
      EXPECT_EQ(console, 7);
    } else {
      // An accepted user name has to appear unchanged, without escaping or trimming.
      EXPECT_NE(out.find(c.user), std::string::npos);
    }
  }
}

// ---- profile discovery --------------------------------------------------------

class ProfilesTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so its old value is saved before it is replaced.
  // The temporary folder already exists here because members are built before SetUp runs.
  void SetUp() override {
    const char* old = std::getenv("SV_DOCUMENTS_DIR");
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    setenv("SV_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
  }
  void TearDown() override {
    if (m_hadOld)
      setenv("SV_DOCUMENTS_DIR", m_old.c_str(), 1);
    else
      unsetenv("SV_DOCUMENTS_DIR");
  }
  TempDir m_docs;
  std::string m_old;
  // Tells a variable that was not set from one set to an empty string, so that teardown can
  // restore either state.
  bool m_hadOld = false;
};

// The default is found in two steps: Global.con names user "0003", and that profile holds the
// nickname "Nick", which is what the caller gets. Profiles 0001 and 0003 share that nickname, so
// it is listed once and the count is 2 for three readable profiles.
TEST_F(ProfilesTest, Battlefield2AccountsOnceWithTheDefault) {
  // The setting is written in lower case and its value in quotes, unlike in the other profile
  // test, so the reader has to accept both forms.
  m_docs.Write("Battlefield 2/Profiles/Global.con", "GlobalSettings.setMaxPlayers 16\r\n"
                                                     "globalsettings.setdefaultuser \"0003\"\r\n");
  m_docs.Write("Battlefield 2/Profiles/0001/Profile.con", "LocalProfile.setName \"x\"\r\n"
                                                           "LocalProfile.setGamespyNick \"Nick\"\r\n");
  m_docs.Write("Battlefield 2/Profiles/0002/Profile.con", "LocalProfile.setGamespyNick Other\n");
  m_docs.Write("Battlefield 2/Profiles/0003/Profile.con", "LocalProfile.setGamespyNick \"Nick\"\r\n");
  // This folder number lies past the range that is scanned, so its name must not show up in the
  // list.
  m_docs.Write("Battlefield 2/Profiles/0128/Profile.con", "LocalProfile.setGamespyNick \"TooFar\"\r\n");

  std::vector<std::string> names;
  std::string defaultAccount;
  EXPECT_EQ(game_ListProfileAccounts(89, 0, &names, &defaultAccount), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Nick", "Other"}));
  EXPECT_EQ(defaultAccount, "Nick");

  // already listed names are not added again
  EXPECT_EQ(game_ListProfileAccounts(89, 1, &names, nullptr), 0);
  // Without a list there is nothing to add to, so the call returns 0 even when a default is asked
  // for.
  EXPECT_EQ(game_ListProfileAccounts(89, 0, nullptr, &defaultAccount), 0);
}

TEST_F(ProfilesTest, Battlefield2142AccountsAndSoldiersPerVariant) {
  // The default is a plain 2 without quotes or leading zeros, and it still has to lead to the
  // folder 0002.
  m_docs.Write("Battlefield 2142/Profiles/Global.con", "GlobalSettings.SetDefaultUser 2\r\n");
  m_docs.Write("Battlefield 2142/Profiles/0001/Profile.con",
               "LocalProfile.setName \"Alpha\"\r\nLocalProfile.setEAOnlineMasterAccount \"acct\"\r\n");
  m_docs.Write("Battlefield 2142/Profiles/0002/Profile.con",
               "LocalProfile.setEAOnlineMasterAccount \"acct\"\r\nLocalProfile.setName \"Bravo\"\r\n");
  m_docs.Write("Battlefield 2142/Profiles/0003/Profile.con",
               "LocalProfile.setEAOnlineMasterAccount \"other\"\r\nLocalProfile.setName \"Alpha\"\r\n");
  // This profile has an account but no soldier name. It adds nothing to the accounts, since "acct"
  // is already listed, and must not add an empty soldier.
  m_docs.Write("Battlefield 2142/Profiles/0004/Profile.con", "LocalProfile.setEAOnlineMasterAccount \"acct\"\r\n");
  m_docs.Write("Battlefield 2142 Demo/Profiles/0001/Profile.con",
               "LocalProfile.setEAOnlineMasterAccount \"demo\"\r\nLocalProfile.setName \"Delta\"\r\n");

  std::vector<std::string> accounts;
  std::string defaultAccount;
  EXPECT_EQ(game_ListProfileAccounts(104, 0, &accounts, &defaultAccount), 2);
  EXPECT_EQ(accounts, (std::vector<std::string>{"acct", "other"}));
  EXPECT_EQ(defaultAccount, "acct");

  std::vector<std::string> soldiers;
  std::string defaultSoldier;
  // The account acts as a filter. Profiles 1, 2 and 4 belong to "acct", but 4 has no name, which
  // leaves Alpha and Bravo. The default is Bravo because the default user is profile 2.
  EXPECT_EQ(game_GetProfileSoldierName(104, 0, &soldiers, "acct", &defaultSoldier), 2);
  EXPECT_EQ(soldiers, (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(defaultSoldier, "Bravo");

  soldiers.clear();
  // A null account switches the filter off, so the Alpha of account "other" is added as well and
  // the count becomes 3.
  EXPECT_EQ(game_GetProfileSoldierName(104, 0, &soldiers, nullptr, nullptr), 3);
  EXPECT_EQ(soldiers, (std::vector<std::string>{"Alpha", "Bravo", "Alpha"}));  // no duplicate check
  soldiers.clear();
  EXPECT_EQ(game_GetProfileSoldierName(104, 0, &soldiers, "ACCT", nullptr), 0);  // case-sensitive

  std::vector<std::string> demo;
  std::string demoDefault = "kept";
  EXPECT_EQ(game_ListProfileAccounts(104, 1, &demo, &demoDefault), 1);
  EXPECT_EQ(demo, (std::vector<std::string>{"demo"}));
  EXPECT_EQ(demoDefault, "kept");  // the demo has no Global.con: no default user
  // The list already holds one entry from the call before, so the result of 1 shows that the
  // return value counts names added and not the size of the list.
  EXPECT_EQ(game_GetProfileSoldierName(104, 1, &demo, "demo", nullptr), 1);
  // Soldier names are read for game 104 but not for 89, which returns 0 even though it has profile
  // accounts.
  EXPECT_EQ(game_GetProfileSoldierName(89, 0, &demo, nullptr, nullptr), 0);
  EXPECT_EQ(game_GetProfileSoldierName(104, 0, nullptr, nullptr, nullptr), 0);
}

// An account here is a folder name, and it counts only when base/profile.cfg exists below it. That
// drops "nocfg", which has another file, and "plainfile", which is no folder. The hidden folder is
// dropped despite having the right file.
TEST_F(ProfilesTest, SdnetAccountFolders) {
  // variant 0 is the demo's folder, variant 1 the full game's
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars Demo/sdnet/zed/base/profile.cfg", "");
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars Demo/sdnet/Alpha/base/profile.cfg", "");
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars Demo/sdnet/nocfg/base/other.cfg", "");
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars Demo/sdnet/.hidden/base/profile.cfg", "");
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars Demo/sdnet/plainfile", "");
  m_docs.Write("id Software/Enemy Territory - QUAKE Wars/sdnet/Full/base/profile.cfg", "");
  m_docs.Write("id Software/wolfmp/SDNET/wolfer/BASE/Profile.cfg", "");

  std::vector<std::string> names;
  std::string defaultAccount;
  EXPECT_EQ(game_ListProfileAccounts(111, 0, &names, &defaultAccount), 2);
  // "zed" was written first but comes last, so the order comes from sorting and not from the order
  // in which the folders were created.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zed"}));
  EXPECT_EQ(defaultAccount, "zed");  // the last one found

  names.clear();
  EXPECT_EQ(game_ListProfileAccounts(111, 1, &names, &defaultAccount), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"Full"}));
  EXPECT_EQ(defaultAccount, "Full");

  names.clear();
  EXPECT_EQ(game_ListProfileAccounts(125, 0, &names, &defaultAccount), 1);  // folders matched without case
  EXPECT_EQ(names, (std::vector<std::string>{"wolfer"}));
  EXPECT_EQ(game_ListProfileAccounts(125, 1, &names, nullptr), 0);  // same folder, already listed
}

TEST_F(ProfilesTest, NothingStoredOrNoReader) {
  std::vector<std::string> names;
  std::string defaultAccount = "kept";
  // The list covers games with and without a profile reader, in both variants. With an empty
  // documents folder they must all look alike to the caller: 0 is returned, and neither the list
  // nor the default is touched.
  for (DWORD game : {89u, 104u, 111u, 125u, 74u, 95u, 21u})
    for (int variant : {0, 1}) EXPECT_EQ(game_ListProfileAccounts(game, variant, &names, &defaultAccount), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(defaultAccount, "kept");
}

// The first line has 2000 characters. Its pieces must be passed over until the line ends, so that
// the next line is again seen from its beginning. A reader that gave up on the long line, or glued
// its rest to the next one, would miss "After".
TEST_F(ProfilesTest, LongLinesAreReadInPieces) {
  m_docs.Write("Battlefield 2/Profiles/0001/Profile.con",
               std::string(2000, 'x') + "\r\nLocalProfile.setGamespyNick \"After\"\r\n");
  std::vector<std::string> names;
  EXPECT_EQ(game_ListProfileAccounts(89, 0, &names, nullptr), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"After"}));
}

}  // namespace

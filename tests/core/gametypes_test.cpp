/*
 * Writes a small game type list to a temporary gametypes.xml, loads it and checks which names the
 * lookups return. The loader reads from the folder in g_gameDataFolder and fills the global
 * g_gameTypeNames, so the file must be written and the folder set before loading. Both globals
 * outlive a test, which is why the registry is freed before each load and the folder cleared
 * afterwards. The fixture does this for its tests, while the plain tests that load use their own
 * folder and order of steps.
 */
#include "core/gametypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/namechars.h"
#include "tests/support/tempdir.h"

namespace {

// The first block holds general names, the second repeats type 4 under one modification, and the
// third uses modes, once without a type name. Type 9 has no friendly name and the last game is not
// a known one, so neither adds an entry.
const char kGameTypesXml[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE sorvenix-data>\r\n"
    "<sorvenix-data>\r\n"
    "\t<games>\r\n"
    "\t\t<game>\r\n"
    "\t\t\t<name>quake3</name>\r\n"
    "\t\t\t<types>\r\n"
    "\t\t\t\t<type><name>4</name><friendly_name>Capture the Flag</friendly_name></type>\r\n"
    "\t\t\t\t<type><name>1</name><friendly_name>Tourney</friendly_name></type>\r\n"
    "\t\t\t\t<type><name>CTF</name><friendly_name>Flags &amp; Bases</friendly_name></type>\r\n"
    "\t\t\t\t<type><name>9</name></type>\r\n"
    "\t\t\t</types>\r\n"
    "\t\t\t<types>\r\n"
    "\t\t\t\t<modification>OSP</modification>\r\n"
    "\t\t\t\t<type><name>4</name><friendly_name>OSP CTF</friendly_name></type>\r\n"
    "\t\t\t\t<type><name>4</name><friendly_name>OSP Flags</friendly_name></type>\r\n"
    "\t\t\t</types>\r\n"
    "\t\t\t<types>\r\n"
    "\t\t\t\t<type><mode>Arena</mode><friendly_name>Arena Mode</friendly_name></type>\r\n"
    "\t\t\t\t<type><name>2</name><mode>Duel</mode><friendly_name>Duel Mode</friendly_name></type>\r\n"
    "\t\t\t</types>\r\n"
    "\t\t</game>\r\n"
    "\t\t<game>\r\n"
    "\t\t\t<name>MOHAA</name>\r\n"
    "\t\t\t<types><type><name>obj</name><friendly_name>Objective</friendly_name></type></types>\r\n"
    "\t\t</game>\r\n"
    "\t\t<game>\r\n"
    "\t\t\t<name>NoSuchGame</name>\r\n"
    "\t\t\t<types><type><name>1</name><friendly_name>Lost</friendly_name></type></types>\r\n"
    "\t\t</game>\r\n"
    "\t</games>\r\n"
    "</sorvenix-data>\r\n";

class GameTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_FreeGameTypes();
    m_dir.Write("gametypes.xml", kGameTypesXml);
    g_gameDataFolder = m_dir.Path();
    // Quake3 and MOHAA have eight types with a friendly name, but the two OSP ones for type 4
    // share a key and count once, giving 7. A failure here skips the test body; TearDown still
    // runs.
    ASSERT_EQ(game_LoadGameTypes(), 7);
  }
  void TearDown() override {
    game_FreeGameTypes();
    g_gameDataFolder.clear();
  }

  TempDir m_dir;
};

struct LookupCase {
  DWORD game;
  const char* value;
  const char* text;  // mode or modification
  const char* expected;  // null: not found
};

// A type listed with a mode is found only when that mode is asked for, so 2 with Duel matches
// while 2 alone does not.
TEST_F(GameTypesTest, LookupTable) {
  const LookupCase cases[] = {
      {21, "4", nullptr, "Capture the Flag"},
      {21, "4", "", "Capture the Flag"},
      {21, "ctf", "", "Flags & Bases"},                  // case folded; text unescaped
      {21, "4", "osp", "OSP Flags"},                     // the later element wins
      {21, "1", "OSP", nullptr},                         // known modification: no general name
      {21, "1", "CPMA", "Tourney"},                      // unknown modification: general name
      {21, "9", nullptr, nullptr},                       // no friendly_name, no entry
      {21, "", "arena", "Arena Mode"},                   // a mode without a name
      {21, "2", "Duel", "Duel Mode"},
      {21, "2", nullptr, nullptr},
      {41, "OBJ", nullptr, "Objective"},                 // filed under the alias's id
      {21, "7", nullptr, nullptr},
      {5, "4", nullptr, nullptr},
      {21, nullptr, nullptr, nullptr},
  };
  for (const LookupCase& c : cases) {
    // The marker text shows that a failed lookup leaves the output string untouched.
    std::string out = "unchanged";
    const int found = game_LookupGameTypeName(c.game, c.value, c.text, &out);
    // Null fields are replaced before joining, since building a std::string from a null pointer is
    // undefined.
    const std::string what = std::to_string(c.game) + " " + (c.value ? c.value : "(null)") + " " +
                             (c.text ? c.text : "(null)");
    EXPECT_EQ(found, c.expected ? 1 : 0) << what;
    EXPECT_EQ(out, c.expected ? c.expected : "unchanged") << what;
  }
}

// Unlike the string lookup, a miss here empties the caller's buffer.
TEST_F(GameTypesTest, FriendlyNameIntoBuffer) {
  char buffer[128];
  EXPECT_EQ(game_GetGameTypeFriendlyName(21, "4", buffer, sizeof(buffer), "OSP"), 1);
  EXPECT_STREQ(buffer, "OSP Flags");

  // Six bytes hold five characters and the terminator, so the name is cut to "Captu" and the call
  // still reports success.
  char small[6];
  EXPECT_EQ(game_GetGameTypeFriendlyName(21, "4", small, sizeof(small), ""), 1);
  EXPECT_STREQ(small, "Captu");

  std::strcpy(buffer, "old");
  EXPECT_EQ(game_GetGameTypeFriendlyName(21, "77", buffer, sizeof(buffer), ""), 0);
  EXPECT_STREQ(buffer, "");
  // With no buffer at all the result still tells whether the type exists.
  EXPECT_EQ(game_GetGameTypeFriendlyName(21, "4", nullptr, 0, ""), 1);
}

// Keys are built as game id, type and lower-cased mode or modification, as in "21-4|osp". The bare
// "21|osp" maps to null: it only marks the modification as known, which stops type 1 under OSP
// from falling back to "Tourney".
TEST_F(GameTypesTest, KeysRecordKnownModifications) {
  const auto& keys = g_gameTypeNames.keys;
  ASSERT_TRUE(keys.count("21|osp"));
  EXPECT_EQ(keys.at("21|osp"), nullptr);
  // This has to be an assertion that ends the test, because the next line dereferences what the
  // key maps to.
  ASSERT_TRUE(keys.count("21-4|osp"));
  EXPECT_EQ(keys.at("21-4|osp")->friendlyName, "OSP Flags");
  EXPECT_TRUE(keys.count("21-|arena"));
  EXPECT_EQ(g_gameTypeNames.entries[0]->typeName, "4");
  EXPECT_EQ(g_gameTypeNames.entries[0]->gameType, 21u);
}

TEST(GameTypes, MissingOrBrokenFileLeavesTheRegistryEmpty) {
  TempDir dir;
  game_FreeGameTypes();
  g_gameDataFolder = dir.Path();
  EXPECT_EQ(game_LoadGameTypes(), 0);
  // A readable document with a different root element loads nothing, just like the absent file
  // above.
  dir.Write("gametypes.xml", "<other><games><game><name>Quake3</name></game></games></other>");
  EXPECT_EQ(game_LoadGameTypes(), 0);
  std::string out;
  EXPECT_EQ(game_LookupGameTypeName(21, "4", nullptr, &out), 0);
  g_gameDataFolder.clear();
}

TEST(GameTypes, InitializeTrimsTheFolderAndLoads) {
  TempDir dir;
  dir.Write("gametypes.xml", kGameTypesXml);
  game_FreeGameTypes();
  // The literal adds two backslashes, and both must be gone from the stored folder. No separate
  // load call follows, so the lookup below succeeds only if initializing loaded the file.
  game_Initialize((dir.Path() + "\\\\").c_str());
  EXPECT_EQ(g_gameDataFolder, dir.Path());
  std::string out;
  EXPECT_EQ(game_LookupGameTypeName(21, "1", nullptr, &out), 1);
  EXPECT_EQ(out, "Tourney");
  game_FreeGameTypes();
  g_gameDataFolder.clear();
}

TEST(GameTypes, NewEntryIsEmpty) {
  // The caller owns the new entry, so the unique_ptr deletes it.
  std::unique_ptr<CGameTypeEntry> entry(game_NewGameTypeEntry());
  EXPECT_EQ(entry->gameType, 0u);
  EXPECT_TRUE(entry->typeName.empty() && entry->mode.empty() && entry->modification.empty() &&
              entry->friendlyName.empty());
}

}  // namespace

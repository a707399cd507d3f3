/*
 * Checks a process-wide list of watched players: how a player is matched against its entries, how
 * it is saved, reloaded and migrated from the registry, and where its limits are. The list, its
 * version number and the settings pointer are global, so the fixture empties the list and supplies
 * a new store around each of its tests. Entries go from watch_AppendPlayerEntry into the list,
 * through watch_SavePlayerList into the store and back through watch_LoadPlayerList. A test that
 * means to read the file calls ReopenStore between saving and loading.
 */
#include "filters/playerwatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/colorcode.h"
#include "core/settings.h"
#include "platform/regstore.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kQuake3 = 21;

// A settings store and a registry of the test's own, and an empty list.
class PlayerWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    OpenStore();
    watch_FreeAllPlayerEntries();
  }
  void TearDown() override {
    watch_FreeAllPlayerEntries();
    g_pSettingsFramework = nullptr;
    m_store.reset();
    unsetenv("SV_REGISTRY_DIR");
  }
  // Replaces the store in a fixed order: withdraw the global pointer, destroy the old store, build
  // and load the new one, then publish it. Code that uses the pointer therefore does not meet a
  // store that is already gone.
  void OpenStore() {
    g_pSettingsFramework = nullptr;
    m_store.reset();
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    g_pSettingsFramework = m_store.get();
  }
  // Writes the store to its file and reads it back into a new store.
  void ReopenStore() {
    ASSERT_EQ(m_store->SaveFile(), 0);
    OpenStore();
  }
  // The value gets the string's bytes by length, with no terminator added, so a name with a zero
  // byte inside reaches the registry whole.
  static void PutRegistry(const std::string& subkey, const std::string& name, const std::string& bytes) {
    RegValue v;
    v.type = REG_SZ;
    v.data.assign(bytes.begin(), bytes.end());
    ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\" + subkey, name, v));
  }
  static std::string NameAt(int index) {
    CPlayerWatchEntry* e = watch_GetPlayerEntry(index);
    return e ? e->name : "<empty>";
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_store;
};

// start and end count the characters compared at the front and back of the names, all asks for the
// entire name and anywhere for a substring. An entryGame of 0 fits any game.
struct MatchCase {
  const char* what;
  const char* entry;
  int entryGame, start, end, all, anywhere, color, caseSensitive;
  const char* player;
  int playerGame;
  bool matches;
};

TEST_F(PlayerWatchTest, MatcherTable) {
  // Mask 0/3 compares the last three characters of "xyTAG" with the last three of "someoneTAG",
  // both TAG, and ignores the rest. In the first-occurrence row the player's plain text is "abab":
  // "ab" is found at offset 0 in colour 2, the entry wants colour 1, and the search does not go on
  // to the second "ab", which would have fitted.
  const MatchCase cases[] = {
      // anywhere: case folding, and only the first occurrence's colours count
      {"anywhere folds case", "[ABC]", 0, 0, 0, 1, 1, 0, 0, "xx[abc]yy", kQuake3, true},
      {"anywhere with case", "[ABC]", 0, 0, 0, 1, 1, 0, 1, "xx[abc]yy", kQuake3, false},
      {"anywhere colours agree", "^1[ABC]", kQuake3, 0, 0, 1, 1, 1, 0, "xx^1[abc]yy", kQuake3, true},
      {"anywhere colours differ", "^1[ABC]", kQuake3, 0, 0, 1, 1, 1, 0, "xx^2[abc]yy", kQuake3, false},
      {"only first occurrence", "^1AB", kQuake3, 0, 0, 1, 1, 1, 0, "^2ab^1ab", kQuake3, false},
      {"anywhere longer than player", "ABCDEF", 0, 0, 0, 1, 1, 0, 0, "abc", kQuake3, false},
      {"anywhere empty entry", "", 0, 0, 0, 1, 1, 0, 0, "abc", kQuake3, false},
      // entire name
      {"entire name", "Bob", 0, 0, 0, 1, 0, 0, 0, "bob", kQuake3, true},
      {"entire name longer player", "Bob", 0, 0, 0, 1, 0, 0, 0, "bobby", kQuake3, false},
      {"entire name colour", "^1Bob", kQuake3, 0, 0, 1, 0, 1, 0, "^1Bob", kQuake3, true},
      {"entire name other colour", "^1Bob", kQuake3, 0, 0, 1, 0, 1, 0, "^4Bob", kQuake3, false},
      // search masks
      {"mask 3/0", "ABC", 0, 3, 0, 0, 0, 0, 0, "abcdef", kQuake3, true},
      {"mask 3/0 other start", "ABC", 0, 3, 0, 0, 0, 0, 0, "abxdef", kQuake3, false},
      {"mask 3/0 short player", "ABC", 0, 3, 0, 0, 0, 0, 0, "ab", kQuake3, false},
      {"mask 0/2 other end", "xyTAG", 0, 0, 2, 0, 0, 0, 0, "someoneTAX", kQuake3, false},
      {"mask 0/3 ends", "xyTAG", 0, 0, 3, 0, 0, 0, 0, "someoneTAG", kQuake3, true},
      {"mask 0/0 any player", "ABC", 0, 0, 0, 0, 0, 0, 0, "zz", kQuake3, true},
      // counts beyond the entry's own name or negative match nothing
      {"start beyond entry", "AB", 0, 3, 0, 0, 0, 0, 0, "abcdef", kQuake3, false},
      {"end beyond entry", "AB", 0, 0, 5, 0, 0, 0, 0, "xxxab", kQuake3, false},
      {"negative start", "AB", 0, -1, 0, 0, 0, 0, 0, "abc", kQuake3, false},
      {"negative end", "AB", 0, 0, -2, 0, 0, 0, 0, "abc", kQuake3, false},
      // games
      {"game 0 matches any game", "Bob", 0, 0, 0, 1, 0, 0, 0, "Bob", 6, true},
      {"game 5 never game 6", "Bob", 5, 0, 0, 1, 0, 0, 0, "Bob", 6, false},
      {"game 5 matches game 5", "Bob", 5, 0, 0, 1, 0, 0, 0, "Bob", 5, true},
  };
  for (const MatchCase& c : cases) {
    // Emptying the list puts this row's entry at index 0, so a match returns 0 and a miss -1.
    watch_FreeAllPlayerEntries();
    ASSERT_NE(watch_AppendPlayerEntry(c.entry, c.entryGame, c.start, c.end, c.all, c.anywhere, c.color,
                                      c.caseSensitive, 0),
              nullptr);
    CColoredName* player = colorcode_ParseName(static_cast<DWORD>(c.playerGame), c.player);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(watch_MatchPlayer(c.playerGame, nullptr, player), c.matches ? 0 : -1) << c.what;
    colorcode_FreeName(player);
  }
}

// The second "Al" is still found at 2, because entries behind a deleted one do not move up.
TEST_F(PlayerWatchTest, MatcherSkipsEmptySlotsAndReturnsFirstMatch) {
  watch_AppendPlayerEntry("Bob", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_AppendPlayerEntry("Al", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_AppendPlayerEntry("Al", 0, 0, 0, 1, 0, 0, 0, 0);
  watch_DeletePlayerEntry(1);
  CColoredName* al = colorcode_ParseName(kQuake3, "Al");
  EXPECT_EQ(watch_MatchPlayer(kQuake3, nullptr, al), 2);
  EXPECT_EQ(watch_MatchPlayer(kQuake3, nullptr, nullptr), -1);
  colorcode_FreeName(al);
}

// With c deleted the list still counts 5 and has a hole at 2. Saving writes the remaining 4 under
// the numbers 0 to 3, so d moves from 3 to 2 and e from 4 to 3, and the load builds a list without
// the hole.
TEST_F(PlayerWatchTest, DeleteLeavesSlotAndSaveRenumbers) {
  for (const char* name : {"a", "b", "c", "d", "e"}) watch_AppendPlayerEntry(name, 0, 0, 0, 1, 0, 1, 0, 0);
  watch_DeletePlayerEntry(2);
  EXPECT_EQ(watch_GetPlayerEntryCount(), 5);
  EXPECT_EQ(watch_GetPlayerEntry(2), nullptr);
  EXPECT_EQ(watch_GetPlayerEntry(5), nullptr);
  EXPECT_EQ(watch_GetPlayerEntry(-1), nullptr);
  watch_SavePlayerList("test");
  EXPECT_EQ(m_store->GetInt("Settings\\Friends\\Players", "Count", -7, 0), 4);
  EXPECT_TRUE(m_store->Exists("Settings\\Friends\\Players\\3", "Name"));
  EXPECT_FALSE(m_store->Exists("Settings\\Friends\\Players\\4", "Name"));
  ReopenStore();
  watch_LoadPlayerList("test");
  EXPECT_EQ(watch_GetPlayerEntryCount(), 4);
  EXPECT_EQ(NameAt(0) + NameAt(1) + NameAt(2) + NameAt(3), "abde");
}

TEST_F(PlayerWatchTest, SaveAndLoadKeepBytesAndFlagsThroughTheFile) {
  // The bytes 0x80, 0xFF and 0xE9 are not valid UTF-8 here, and the second entry's name consists
  // of characters XML reserves, so both survive only if the file encodes them.
  const std::string high = "\x80\xff^1Zo\xe9";
  watch_AppendPlayerEntry(high.c_str(), kQuake3, 2, 1, 0, 0, 0, 1, 0);
  watch_AppendPlayerEntry("<&>\"'", 0, 0, 0, 1, 0, 1, 0, 0);
  watch_SavePlayerList("test");
  ReopenStore();
  watch_LoadPlayerList("test");
  ASSERT_EQ(watch_GetPlayerEntryCount(), 2);
  CPlayerWatchEntry* e = watch_GetPlayerEntry(0);
  EXPECT_EQ(e->name, high);
  EXPECT_EQ(e->GameType, kQuake3);
  EXPECT_EQ(e->MatchStart, 2);
  EXPECT_EQ(e->MatchEnd, 1);
  EXPECT_EQ(e->MatchAll, 0);
  EXPECT_EQ(e->MatchTextColor, 0);
  EXPECT_EQ(e->MatchIsCaseSensitive, 1);
  EXPECT_EQ(NameAt(1), "<&>\"'");
}

// With neither a stored count nor a registry list, the load drops the stale entry and stores -1,
// the mark that no list has been saved yet. The version has to change too.
TEST_F(PlayerWatchTest, AbsentCountStoresMinusOneAndMigratesNothing) {
  watch_AppendPlayerEntry("stale", 0, 0, 0, 1, 0, 1, 0, 0);
  const int before = g_playerWatchVersion.load();
  watch_LoadPlayerList("test");
  EXPECT_EQ(watch_GetPlayerEntryCount(), 0);
  EXPECT_EQ(m_store->GetInt("Settings\\Friends\\Players", "Count", 0, 0), -1);
  EXPECT_NE(g_playerWatchVersion.load(), before);
  watch_LoadPlayerList(nullptr);  // a null text does nothing
  EXPECT_EQ(watch_GetPlayerEntryCount(), 0);
}

TEST_F(PlayerWatchTest, MigratesTheRegistryList) {
  const std::string key = "Settings\\PlayerWatch\\Players";
  PutRegistry(key, "", "4");
  // Seven bytes with a zero after the second: the name ends at that zero and loads as Al.
  PutRegistry(key + "\\0", "Name", std::string("Al\0junk", 7));
  PutRegistry(key + "\\0", "GameType", "21");
  PutRegistry(key + "\\0", "MatchAnywhere", "5");
  PutRegistry(key + "\\0", "MatchAll", "0");
  PutRegistry(key + "\\1", "Name", std::string(129, 'x'));  // over 128 bytes: skipped
  PutRegistry(key + "\\2", "Name", std::string(128, 'y'));
  PutRegistry(key + "\\2", "MatchStart", "2");
  PutRegistry(key + "\\2", "MatchAll", "0");
  // number 3 has no name: skipped
  watch_LoadPlayerList("test");
  // Numbers 1 and 3 drop out and the rest close up, so registry number 2 becomes list index 1.
  ASSERT_EQ(watch_GetPlayerEntryCount(), 2);
  CPlayerWatchEntry* al = watch_GetPlayerEntry(0);
  EXPECT_EQ(al->name, "Al");
  EXPECT_EQ(al->GameType, 21);
  EXPECT_EQ(al->MatchAnywhere, 1);
  EXPECT_EQ(al->MatchAll, 1);  // Anywhere forces All
  EXPECT_EQ(al->MatchTextColor, 0);
  CPlayerWatchEntry* y = watch_GetPlayerEntry(1);
  EXPECT_EQ(y->name, std::string(128, 'y'));
  EXPECT_EQ(y->MatchStart, 2);
  EXPECT_EQ(y->MatchAll, 0);
  // Nothing is written back until the next save, which ends the migration.
  EXPECT_EQ(m_store->GetInt("Settings\\Friends\\Players", "Count", 0, 0), -1);
  watch_SavePlayerList("test");
  // The registry now claims no entries, so a list of 2 can only come from the settings.
  PutRegistry(key, "", "0");
  watch_LoadPlayerList("test");
  EXPECT_EQ(watch_GetPlayerEntryCount(), 2);
}

// The limit counts slots, not living entries, so deleting one from a full list makes no room.
TEST_F(PlayerWatchTest, ListHoldsAtMost4096Entries) {
  for (int i = 0; i < WATCH_MAX_ENTRIES; ++i)
    ASSERT_NE(watch_AppendPlayerEntry(std::to_string(i).c_str(), 0, 0, 0, 1, 0, 1, 0, 0), nullptr);
  EXPECT_EQ(watch_AppendPlayerEntry("one more", 0, 0, 0, 1, 0, 1, 0, 0), nullptr);
  watch_DeletePlayerEntry(0);  // an empty slot still counts
  EXPECT_EQ(watch_AppendPlayerEntry("one more", 0, 0, 0, 1, 0, 1, 0, 0), nullptr);
  EXPECT_EQ(watch_GetPlayerEntryCount(), WATCH_MAX_ENTRIES);
  EXPECT_EQ(watch_AppendPlayerEntry(nullptr, 0, 0, 0, 1, 0, 1, 0, 0), nullptr);
}

TEST_F(PlayerWatchTest, NamesAreCutTo128AndCopiesReparse) {
  // Appending cuts a long name at 128 bytes, whereas the migration skips such an entry altogether.
  CPlayerWatchEntry* e = watch_AppendPlayerEntry(std::string(200, 'n').c_str(), 0, 0, 0, 1, 0, 1, 0, 0);
  EXPECT_EQ(e->name.size(), 128u);
  CPlayerWatchEntry* copy = watch_NewPlayerEntry();
  // The test fills in only the name, game and origin, so the copy call has to build the parsed
  // name from the first two.
  CPlayerWatchEntry source;
  source.name = "^1Red";
  source.GameType = kQuake3;
  source.originIndex = 7;
  watch_CopyPlayerEntry(copy, &source);
  ASSERT_NE(copy->parsedName, nullptr);
  EXPECT_EQ(copy->parsedName->plainText, "Red");
  EXPECT_EQ(copy->originIndex, 7);
  CPlayerWatchEntry* appended = watch_AppendPlayerEntryCopy(copy);
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(appended->name, "^1Red");
  watch_FreePlayerEntry(copy);
  watch_FreePlayerEntry(nullptr);
}

TEST_F(PlayerWatchTest, AddingFromTheDialogSavesReloadsAndRefusesWhenFull) {
  watch_AppendPlayerEntry("a", 0, 0, 0, 1, 0, 1, 0, 0);
  watch_AppendPlayerEntry("b", 0, 0, 0, 1, 0, 1, 0, 0);
  // This leaves a hole at 0: the new entry is appended at 2 and moves to 1 when the list is saved
  // and reloaded.
  watch_DeletePlayerEntry(0);
  CWatchMask mask;
  mask.MatchAll = 0;
  mask.MatchStart = 1;
  const int before = g_playerWatchVersion.load();
  EXPECT_EQ(watch_AddNewEntry("^1New", kQuake3, mask), 1);
  // the reload renumbered the list: b and the new entry, and a new version
  EXPECT_EQ(watch_GetPlayerEntryCount(), 2);
  EXPECT_EQ(NameAt(0) + "," + NameAt(1), "b,^1New");
  EXPECT_EQ(watch_GetPlayerEntry(1)->MatchStart, 1);
  EXPECT_NE(g_playerWatchVersion.load(), before);
  while (watch_GetPlayerEntryCount() < WATCH_MAX_ENTRIES) watch_AppendPlayerEntry("x", 0, 0, 0, 1, 0, 1, 0, 0);
  EXPECT_EQ(watch_AddNewEntry("late", 0, mask), 0);
  EXPECT_EQ(watch_GetPlayerEntryCount(), WATCH_MAX_ENTRIES);
}

// No fixture is needed, as only the counter is touched. After 64000 comes 1, so the wrap skips 0.
TEST(PlayerWatchVersion, WrapsFrom64000To1) {
  g_playerWatchVersion = 63999;
  watch_BumpPlayerListVersion();
  EXPECT_EQ(g_playerWatchVersion.load(), 64000);
  watch_BumpPlayerListVersion();
  EXPECT_EQ(g_playerWatchVersion.load(), 1);
}

}  // namespace

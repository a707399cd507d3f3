/*
 * Tests the settings store through its public calls, with a temporary folder for Settings.xml and
 * the legacy registry and a fake clock for the saver thread. Most tests open a store that is
 * already loaded, change it and then check the getters, the entry list or the file. Unsaved
 * changes are written when a loaded store is destroyed, so an inner scope stands for one program
 * run and a second store for the next. The saver acts on the fake clock: a test advances it and
 * then calls WaitForSaver before looking at the file. Loading on a worker has no such signal and
 * is polled in real time.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/fileutil.h"
#include "core/registry.h"
#include "platform/clock.h"
#include "platform/regstore.h"
#include "tests/support/fakeclock.h"
#include "tests/support/tempdir.h"

namespace {

// Real-time wait for the loader thread, which tells nobody when it is done.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 3000) {
  // Checks about every 10 ms. Only the sleeps are counted, so slow checks make the real limit
  // longer than the given one.
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check, so a condition that became true during the final sleep still counts.
  return done();
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& sought) {
  size_t count = 0;
  for (size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + 1)) count++;
  return count;
}

// Gives each test its own folder and clock. A store held in a local variable is destroyed before
// these members, so its last save still finds the folder.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends the legacy registry to the temporary folder, so the tests neither read nor delete
    // values of the user who runs them. It must be set before a store looks up a key.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
  }
  void TearDown() override { unsetenv("SV_REGISTRY_DIR"); }

  std::string SettingsPath() const { return m_dir.File("Settings.xml"); }
  bool SettingsExist() const { return std::filesystem::exists(SettingsPath()); }

  // A store on Settings.xml in the temporary folder, loaded at once.
  std::unique_ptr<CSettingsFramework> Open(const std::string& path = std::string()) {
    auto store = std::make_unique<CSettingsFramework>();
    store->SetPath((path.empty() ? SettingsPath() : path).c_str());
    // Argument 0 loads on the calling thread, so the returned store already holds the file's
    // entries; 1 would load on a worker.
    store->StartLoad(0);
    return store;
  }

  TempDir m_dir;
  FakeClock m_clock{100000};  // the saver's steps follow it
};

// ---- keys, types, getters and setters ----

TEST_F(SettingsTest, KeysMatchWithoutCaseAndWithoutSettingsPrefix) {
  // The group is compared after cutting "Settings\" wherever it stands and ignoring case:
  // "Foo\Settings\Bar" becomes "foo\bar". A trailing backslash is kept, so "Network\" is a
  // different group.
  struct {
    const char* setGroup;
    const char* setId;
    const char* getGroup;
    const char* getId;
    bool same;
  } cases[] = {
      {"Settings\\Network", "ConcurrentQueries", "network", "concurrentqueries", true},
      {"Settings\\Network", "ConcurrentQueries", "Settings\\NETWORK", "CONCURRENTQUERIES", true},
      {"Foo\\Settings\\Bar", "X", "foo\\bar", "x", true},
      {"Settings\\Settings\\A", "X", "a", "x", true},
      {"settings\\Network", "X", "network", "x", false},  // the removal is case-sensitive
      {"Network", "X", "Network\\", "X", false},
  };
  for (const auto& c : cases) {
    // Each store saves when it is destroyed and the next one loads that file, so entries pile up
    // over the rows. A row expecting no match must ask for a key that no earlier row stored: the
    // last row would break the one before it if they were swapped.
    auto store = Open();
    store->SetInt(c.setGroup, c.setId, 8);
    EXPECT_EQ(store->GetInt(c.getGroup, c.getId, -1, 0), c.same ? 8 : -1) << c.setGroup << " / " << c.getGroup;
  }
}

TEST_F(SettingsTest, EntryKeepsNormalisedGroupAndFirstWritersId) {
  auto store = Open();
  store->SetInt("Settings\\Network", "ConcurrentQueries", 8);
  // This finds the entry made above and replaces its value alone. The id keeps the spelling of the
  // first write, while the group is held in lower case.
  store->SetInt("network", "concurrentqueries", 9);
  ASSERT_EQ(store->GetEntryCount(), 1);
  CSettingsEntry entry;
  ASSERT_EQ(store->GetEntryAt(0, &entry), 1);
  EXPECT_EQ(entry.group, "network");
  EXPECT_EQ(entry.id, "ConcurrentQueries");
  EXPECT_EQ(entry.intValue, 9);
  EXPECT_EQ(store->GetEntryAt(1, &entry), 0);
  EXPECT_EQ(store->GetEntryAt(-1, &entry), 0);
}

TEST_F(SettingsTest, ValuesAreNeverConvertedBetweenTypes) {
  auto store = Open();
  store->SetInt("G", "Key", 5);
  // The key already holds an int, so this and the next two setters change nothing.
  store->SetBool("G", "Key", 1);
  store->SetString("G", "Key", "text");
  store->SetDword("G", "Key", 7);
  EXPECT_EQ(store->GetInt("G", "Key", -1, 0), 5);
  // The default comes back as it is, not reduced to 0 or 1. Flag 1 would store it under a free
  // key, but must not overwrite an entry of another type.
  EXPECT_EQ(store->GetBool("G", "Key", 42, 1), 42);
  EXPECT_EQ(store->GetDword("G", "Key", 43, 1), 43u);
  std::string text = "before";
  // The return value tells whether a stored string was found; the default is still copied to the
  // caller's text when it is 0.
  EXPECT_EQ(store->GetString("G", "Key", &text, "dflt", 1), 0);
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(store->GetEntryCount(), 1);  // no getter stored anything over it
}

TEST_F(SettingsTest, SetBoolStoresZeroOrOne) {
  auto store = Open();
  store->SetBool("G", "Two", 2);
  store->SetBool("G", "Minus", -1);
  store->SetBool("G", "Zero", 0);
  EXPECT_EQ(store->GetBool("G", "Two", 0, 0), 1);
  EXPECT_EQ(store->GetBool("G", "Minus", 0, 0), 1);
  EXPECT_EQ(store->GetBool("G", "Zero", 1, 0), 0);
}

TEST_F(SettingsTest, DefaultsAreStoredOnlyWithTheFlag) {
  auto store = Open();
  EXPECT_EQ(store->GetInt("G", "A", 3, 0), 3);
  EXPECT_EQ(store->Exists("G", "A"), 0);
  // Flag 1 stores the default 4, so the next call finds it and ignores its own default of 5.
  EXPECT_EQ(store->GetInt("G", "A", 4, 1), 4);
  EXPECT_EQ(store->GetInt("G", "A", 5, 0), 4);

  std::string text = "callers text";
  // With no default and no flag, the caller's text stays untouched.
  EXPECT_EQ(store->GetString("G", "S", &text, nullptr, 0), 0);
  EXPECT_EQ(text, "callers text");
  EXPECT_EQ(store->GetString("G", "S", &text, nullptr, 1), 0);  // stores the caller's text
  text.clear();
  EXPECT_EQ(store->GetString("G", "S", &text, "other", 0), 1);
  EXPECT_EQ(text, "callers text");

  // A null output is allowed: the default is stored and nothing is copied out, as the next call
  // shows.
  EXPECT_EQ(store->GetString("G", "N", nullptr, "dflt", 1), 0);
  EXPECT_EQ(store->GetString("G", "N", &text, nullptr, 0), 1);
  EXPECT_EQ(text, "dflt");
}

TEST_F(SettingsTest, DeleteAndExists) {
  auto store = Open();
  store->SetInt("Settings\\A", "One", 1);
  store->SetInt("A", "Two", 2);
  store->SetInt("A", "Three", 3);
  EXPECT_EQ(store->Exists("a", "ONE"), 1);
  // A null id deletes nothing; it does not stand for the whole group.
  EXPECT_EQ(store->Delete("A", nullptr), 0);
  EXPECT_EQ(store->Delete("Settings\\a", "two"), 1);
  EXPECT_EQ(store->Delete("A", "Two"), 0);
  EXPECT_EQ(store->Exists("A", "Two"), 0);
  ASSERT_EQ(store->GetEntryCount(), 2);
  CSettingsEntry entry;
  ASSERT_EQ(store->GetEntryAt(1, &entry), 1);
  EXPECT_EQ(entry.id, "Three");  // later entries move up
}

// ---- Settings.xml ----

TEST_F(SettingsTest, FileHasTheExactFormat) {
  {
    auto store = Open();
    store->SetBool("Settings\\General", "Flag", 2);
    store->SetString("Settings\\Me & You", "Na<me", "a & b <c>");
    // The largest 32-bit unsigned value, which would come out as -1 if it were written as a signed
    // number.
    store->SetDword("Net", "Speed", 4294967295u);
    store->SetInt("Net", "Delta", -5);
    store->SetBool("Net", "Off", 0);
  }  // the saver's last pass writes the pending changes
  // Compared byte for byte, including the CRLF line ends. Entries follow their order of creation.
  // An ampersand in an attribute is escaped once, but in a string value twice, so the two must not
  // share one escaping step.
  EXPECT_EQ(m_dir.Read("Settings.xml"),
            "<?xml version=\"1.0\"?>\r\n"
            "<!DOCTYPE sorvenix-data>\r\n"
            "<sorvenix-data>\r\n"
            "\t<settings>\r\n"
            "\t\t<setting group=\"general\" id=\"Flag\" type=\"bool\">\r\n"
            "\t\t\t<value>TRUE</value>\r\n"
            "\t\t</setting>\r\n"
            "\t\t<setting group=\"me &amp; you\" id=\"Na&lt;me\" type=\"string\">\r\n"
            "\t\t\t<value>a &amp;amp; b &amp;lt;c&amp;gt;</value>\r\n"
            "\t\t</setting>\r\n"
            "\t\t<setting group=\"net\" id=\"Speed\" type=\"dword\">\r\n"
            "\t\t\t<value>4294967295</value>\r\n"
            "\t\t</setting>\r\n"
            "\t\t<setting group=\"net\" id=\"Delta\" type=\"int\">\r\n"
            "\t\t\t<value>-5</value>\r\n"
            "\t\t</setting>\r\n"
            "\t\t<setting group=\"net\" id=\"Off\" type=\"bool\">\r\n"
            "\t\t\t<value>FALSE</value>\r\n"
            "\t\t</setting>\r\n"
            "\t</settings>\r\n"
            "</sorvenix-data>\r\n");
}

TEST_F(SettingsTest, ValuesRoundTripThroughTheFile) {
  struct {
    const char* group;
    const char* id;
    const char* text;
    // Differs from text in the Blanks row alone, where a tab, a carriage return and a line feed
    // each come back as one space. The Latin-1 bytes are not valid UTF-8 and must still return
    // unchanged.
    const char* readBack;
  } strings[] = {
      {"G", "Plain", "hello world", "hello world"},
      {"G", "Empty", "", ""},
      {"G", "Markup", "a & b <c> 'd' \"e\"", "a & b <c> 'd' \"e\""},
      {"G", "Escaped", "&amp; &lt;", "&amp; &lt;"},
      {"G", "Latin1", "S\xE3o Jos\xE9 \xEDndio p\xF4r", "S\xE3o Jos\xE9 \xEDndio p\xF4r"},
      {"G", "Blanks", "a\tb\rc\nd", "a b c d"},
      {"Grp & <x>", "Id \"q\" & 'a'", "v", "v"},
      {"Gr\xE9", "\xF4id", "x", "x"},
  };
  {
    auto store = Open();
    for (const auto& s : strings) store->SetString(s.group, s.id, s.text);
    store->SetBool("T", "True", 1);
    store->SetBool("T", "False", 0);
    store->SetDword("T", "Max", 4294967295u);
    store->SetDword("T", "Zero", 0);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    store->SetInt("T", "Min", -2147483647 - 1);
    store->SetInt("T", "IntMax", 2147483647);
  }
  auto store = Open();
  for (const auto& s : strings) {
    std::string text;
    EXPECT_EQ(store->GetString(s.group, s.id, &text, nullptr, 0), 1) << s.id;
    EXPECT_EQ(text, s.readBack) << s.id;
  }
  // The default 7 is neither 0 nor 1, so a value that was not loaded cannot pass for a stored one.
  EXPECT_EQ(store->GetBool("T", "True", 7, 0), 1);
  EXPECT_EQ(store->GetBool("T", "False", 7, 0), 0);
  EXPECT_EQ(store->GetDword("T", "Max", 7, 0), 4294967295u);
  EXPECT_EQ(store->GetDword("T", "Zero", 7, 0), 0u);
  EXPECT_EQ(store->GetInt("T", "Min", 7, 0), -2147483647 - 1);
  EXPECT_EQ(store->GetInt("t", "intmax", 7, 0), 2147483647);
  // Eight strings and six other values make 14 entries. A higher count would mean that a key came
  // back changed and was stored separately.
  EXPECT_EQ(store->GetEntryCount(), static_cast<int>(std::size(strings)) + 6);
}

TEST_F(SettingsTest, LoadReadsTypesLeniently) {
  m_dir.Write("Settings.xml",
              "<?xml version=\"1.0\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n<settings>\r\n"
              "<setting group=\"g\" id=\"Upper\" type=\"BOOL\"><value>true</value></setting>\r\n"
              "<setting group=\"g\" id=\"Yes\" type=\"bool\"><value>yes</value></setting>\r\n"
              "<setting group=\"g\" id=\"Float\" type=\"float\"><value>12</value></setting>\r\n"
              "<setting group=\"g\" id=\"NoType\"><value>-3</value></setting>\r\n"
              "<setting group=\"g\" id=\"Junk\" type=\"int\"><value>abc</value></setting>\r\n"
              "<setting group=\"g\" id=\"Dw\" type=\"DWord\"><value>77</value></setting>\r\n"
              "<setting group=\"g\" id=\"Str\" type=\"String\"><value></value></setting>\r\n"
              "<setting group=\"g\" id=\"\" type=\"int\"><value>1</value></setting>\r\n"
              "<setting group=\"g\" type=\"int\"><value>1</value></setting>\r\n"
              "<setting group=\"G\" id=\"FLOAT\" type=\"int\"><value>13</value></setting>\r\n"
              "</settings>\r\n</sorvenix-data>\r\n");
  auto store = Open();
  EXPECT_EQ(store->GetBool("g", "upper", 7, 0), 1);
  // Of the two words tried, "true" is read as 1 whatever its case, and "yes" gives 0.
  EXPECT_EQ(store->GetBool("g", "yes", 7, 0), 0);
  // A setting without a type is read as an int.
  EXPECT_EQ(store->GetInt("g", "nOtYpE", 7, 0), -3);
  // Text that is not a number gives a stored 0, not the caller's default of 7.
  EXPECT_EQ(store->GetInt("g", "junk", 7, 0), 0);
  EXPECT_EQ(store->GetDword("g", "dw", 7, 0), 77u);
  // Filled beforehand, so that the empty result shows that the stored empty string was really
  // copied.
  std::string text = "x";
  EXPECT_EQ(store->GetString("g", "str", &text, nullptr, 0), 1);
  EXPECT_EQ(text, "");
  // a key met twice is one entry: the later setting wins, with its spelling
  EXPECT_EQ(store->GetInt("g", "float", 7, 0), 13);
  // The file has ten settings. Two have no usable id and are skipped, and one repeats a key, which
  // leaves seven.
  EXPECT_EQ(store->GetEntryCount(), 7);
  CSettingsEntry entry;
  // The repeated key replaces the entry where it stood, so it is still the third one and does not
  // move to the end.
  ASSERT_EQ(store->GetEntryAt(2, &entry), 1);
  EXPECT_EQ(entry.group, "G");
  EXPECT_EQ(entry.id, "FLOAT");
}

TEST_F(SettingsTest, MissingOrBrokenFileGivesAnEmptyStoreThatStillSaves) {
  // An empty file, text that is not XML, and well-formed XML with a different root element.
  for (const char* content : {"", "not xml at all", "<other><settings/></other>"}) {
    m_dir.Write("Settings.xml", content);
    {
      auto store = Open();
      EXPECT_EQ(store->GetEntryCount(), 0) << content;
      store->SetInt("G", "A", 1);
    }
    // Exactly one setting shows that the new value was saved and that nothing of the broken
    // content was carried over.
    EXPECT_EQ(CountOf(m_dir.Read("Settings.xml"), "<setting "), 1u) << content;
  }
}

TEST_F(SettingsTest, FileIsReadableByTheUserOnlyAndNoTemporaryFileRemains) {
  m_dir.Write("Settings.xml", "");
  // Widens the permissions first, so the check below proves that saving narrows them even when the
  // file already existed.
  chmod(SettingsPath().c_str(), 0644);
  auto store = Open();
  store->SetString("Servers\\1.2.3.4:27960\\Passwords", "Connect", "049050051");
  ASSERT_EQ(store->SaveFile(), 0);
  struct stat info {};
  ASSERT_EQ(stat(SettingsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Looks for leftovers by allowing two names, so it catches a temporary file whatever it is
  // called.
  for (const auto& item : std::filesystem::directory_iterator(m_dir.Path()))
    EXPECT_TRUE(item.path().filename() == "Settings.xml" || item.path().filename() == "registry") << item.path();
}

// ---- legacy registry values ----

TEST_F(SettingsTest, LegacyValueIsTakenOverAndDeleted) {
  reg_WriteString("Settings\\Network", "ConcurrentQueries", "12");
  auto store = Open();
  // Exists also answers for a value that is still in the legacy registry, without moving it.
  EXPECT_EQ(store->Exists("Settings\\Network", "ConcurrentQueries"), 1);
  EXPECT_EQ(store->Exists("Settings\\Network", "ConcurrentQueries"), 1);  // Exists changes nothing
  // With flag 1 the legacy 12 wins over the default 5, is stored under the normalised key and is
  // deleted from the registry. The later calls therefore read it from the store.
  EXPECT_EQ(store->GetInt("Settings\\Network", "ConcurrentQueries", 5, 1), 12);
  EXPECT_EQ(reg_ReadString("Settings\\Network", "ConcurrentQueries", nullptr), nullptr);
  EXPECT_EQ(store->GetInt("network", "concurrentqueries", 5, 0), 12);
  CSettingsEntry entry;
  ASSERT_EQ(store->GetEntryAt(0, &entry), 1);
  EXPECT_EQ(entry.group, "network");
}

TEST_F(SettingsTest, LegacyValueWithoutFlagIsReturnedOnce) {
  reg_WriteString("Settings\\Network", "Ports", "27");
  auto store = Open();
  // Without the flag the legacy value is returned and deleted but not stored, so the next call has
  // nothing left and returns its default.
  EXPECT_EQ(store->GetInt("Settings\\Network", "Ports", 5, 0), 27);
  EXPECT_EQ(store->GetInt("Settings\\Network", "Ports", 5, 0), 5);
  EXPECT_EQ(store->GetEntryCount(), 0);
}

TEST_F(SettingsTest, LegacyValuesOfEveryType) {
  // Writes a binary registry value, which reg_WriteString cannot do. The bytes go in lowest first:
  // 0xDEADBEEF is stored as EF BE AD DE.
  auto writeDword = [](const char* group, const char* id, uint32_t value) {
    RegValue v;
    v.type = REG_DWORD;
    for (int i = 0; i < 4; i++) v.data.push_back(static_cast<BYTE>(value >> (8 * i)));
    regstore_WriteValue(HKEY_CURRENT_USER, std::string("Software\\Sorvenix\\") + group, id, v);
  };
  reg_WriteString("Old", "BoolText", "5");
  reg_WriteString("Old", "BoolZero", "0");
  reg_WriteString("Old", "BoolNegative", "-3");
  writeDword("Old", "BoolDword", 1);
  writeDword("Old", "Dword", 0xDEADBEEF);
  reg_WriteString("Old", "Text", "legacy & text");
  auto store = Open();
  EXPECT_EQ(store->GetBool("Old", "BoolText", 7, 1), 1);
  EXPECT_EQ(store->GetBool("Old", "BoolZero", 7, 1), 0);
  // A negative number is not accepted as a bool, so the default comes back. The registry value is
  // still deleted, as the empty list of names below shows.
  EXPECT_EQ(store->GetBool("Old", "BoolNegative", 7, 1), 7);
  EXPECT_EQ(store->GetBool("Old", "BoolDword", 7, 1), 1);
  EXPECT_EQ(store->GetBool("Old", "BoolMissing", 7, 0), 7);
  EXPECT_EQ(store->GetDword("Old", "Dword", 7, 1), 0xDEADBEEFu);
  std::string text;
  EXPECT_EQ(store->GetString("Old", "Text", &text, "dflt", 1), 1);
  EXPECT_EQ(text, "legacy & text");
  EXPECT_TRUE(regstore_EnumValueNames(HKEY_CURRENT_USER, "Software\\Sorvenix\\Old").empty());
  // With the registry key empty, these answers can come only from the store.
  EXPECT_EQ(store->GetBool("old", "booltext", 7, 0), 1);
  EXPECT_EQ(store->GetDword("old", "dword", 7, 0), 0xDEADBEEFu);
  EXPECT_EQ(store->GetString("old", "text", &text, nullptr, 0), 1);
}

TEST_F(SettingsTest, StoredValueWinsAndTheLegacyCopyIsDeleted) {
  auto store = Open();
  store->SetInt("Settings\\Network", "Ports", 3);
  reg_WriteString("Settings\\Network", "Ports", "27");
  // The stored 3 wins, and the lookup also deletes the outdated legacy copy, although the flag is
  // 0. Otherwise the 27 could come back once the entry was deleted.
  EXPECT_EQ(store->GetInt("Settings\\Network", "Ports", 5, 0), 3);
  EXPECT_EQ(reg_ReadString("Settings\\Network", "Ports", nullptr), nullptr);
}

// ---- window placement ----

TEST_F(SettingsTest, WindowPlacementRoundTrips) {
  // Maximised is stored as such but restored as SW_RESTORE with maximize set to 1 and flags 0,
  // which leaves maximising to the caller. Minimised is stored as normal, so a window does not
  // come back minimised.
  struct {
    int showCmd, flags;
    int storedShowCmd, restoredFlags, maximize;
  } cases[] = {
      {SW_SHOWNORMAL, 2, SW_SHOWNORMAL, 2, 0},
      {SW_SHOWMAXIMIZED, 2, SW_SHOWMAXIMIZED, 0, 1},
      {2 /* minimised */, 2, SW_SHOWNORMAL, 2, 0},
  };
  auto store = Open();
  for (const auto& c : cases) {
    WINDOWPLACEMENT saved;
    saved.flags = c.flags;
    saved.showCmd = c.showCmd;
    // Negative coordinates check that the sign survives the conversion to bytes and back.
    saved.minX = -32000;
    saved.maxY = -1;
    saved.normalLeft = 10;
    saved.normalTop = 20;
    saved.normalRight = 1290;
    saved.normalBottom = 1044;
    store->SaveWindowPlacement("Settings\\Window", "Placement", &saved);

    std::string text;
    ASSERT_EQ(store->GetString("Settings\\Window", "Placement", &text, nullptr, 0), 1);
    // Base64 turns every 3 bytes, or a part of 3, into 4 characters: 44 bytes make 15 groups and
    // so 60 characters.
    EXPECT_EQ(text.size(), 60u);
    // Much larger than the 44 bytes expected, so a value that is too long would show up in the
    // returned length.
    BYTE bytes[132];
    ASSERT_EQ(util_Base64Decode(text.c_str(), bytes, sizeof(bytes)), 44);
    EXPECT_EQ(bytes[0], 44);  // little-endian length first
    // Length and flags take 4 bytes each, so the show command begins at offset 8, and its low byte
    // comes first.
    EXPECT_EQ(bytes[8], c.storedShowCmd);

    WINDOWPLACEMENT restored;
    // Starts at neither 0 nor 1, so the check below proves that the call sets it.
    int maximize = -1;
    ASSERT_EQ(store->RestoreWindowPlacement("window", "placement", &restored, &maximize), 1);
    EXPECT_EQ(restored.showCmd, SW_RESTORE);
    EXPECT_EQ(restored.flags, c.restoredFlags);
    EXPECT_EQ(maximize, c.maximize);
    EXPECT_EQ(restored.length, 44);
    EXPECT_EQ(restored.minX, -32000);
    EXPECT_EQ(restored.maxY, -1);
    EXPECT_EQ(restored.normalRight, 1290);
    EXPECT_EQ(restored.normalBottom, 1044);
  }
  // All three rounds wrote to the same key, so each save must have replaced the one before.
  EXPECT_EQ(store->GetEntryCount(), 1);
}

TEST_F(SettingsTest, WindowPlacementThatDoesNotDecodeTo44BytesIsNotApplied) {
  auto store = Open();
  WINDOWPLACEMENT placement;
  // Four characters decode to 3 bytes and the 64 below to 48, so the length is wrong on either
  // side of 44.
  store->SetString("W", "Short", "AAAA");
  store->SetString("W", "Long", std::string(64, 'A').c_str());
  store->SetInt("W", "Number", 3);
  // The maximize pointer may be null.
  EXPECT_EQ(store->RestoreWindowPlacement("W", "Short", &placement, nullptr), 0);
  EXPECT_EQ(store->RestoreWindowPlacement("W", "Long", &placement, nullptr), 0);
  EXPECT_EQ(store->RestoreWindowPlacement("W", "Number", &placement, nullptr), 0);
  EXPECT_EQ(store->RestoreWindowPlacement("W", "Missing", &placement, nullptr), 0);
  store->SaveWindowPlacement("W", "Number", &placement);  // another type is left alone
  EXPECT_EQ(store->GetInt("W", "Number", 0, 0), 3);
  // A null placement stores nothing, not even an empty entry.
  store->SaveWindowPlacement("W", "NoWindow", nullptr);
  EXPECT_EQ(store->Exists("W", "NoWindow"), 0);
}

// ---- the saver thread ----

TEST_F(SettingsTest, SaverWritesFiveSecondsAfterTheLastChange) {
  auto store = Open();
  store->SetInt("G", "A", 1);
  m_clock.Advance(3000);
  store->SetInt("G", "A", 2);  // restarts the wait
  // 7999 ms have now passed since the first change but just 4999 since the second, so an early
  // file would mean that the wait was not restarted.
  m_clock.Advance(4999);
  // Advancing the clock does not run the saver by itself. Without this wait the check could look
  // at the file before the thread has acted on the new time.
  ASSERT_EQ(store->WaitForSaver(), 1);
  EXPECT_FALSE(SettingsExist());
  m_clock.Advance(1);
  ASSERT_EQ(store->WaitForSaver(), 1);
  ASSERT_TRUE(SettingsExist());
  EXPECT_EQ(CountOf(m_dir.Read("Settings.xml"), "<value>2</value>"), 1u);
}

TEST_F(SettingsTest, SaverWaitsForTheLoad) {
  m_dir.Write("Settings.xml", "keep");
  auto store = std::make_unique<CSettingsFramework>();
  store->SetPath(SettingsPath().c_str());
  store->SetInt("G", "A", 1);
  // Longer than the quiet period, so the missing load is the one thing that holds the saver back.
  m_clock.Advance(6000);
  ASSERT_EQ(store->WaitForSaver(), 1);
  // Saving before the load would replace the user's settings with the few values set so far.
  EXPECT_EQ(m_dir.Read("Settings.xml"), "keep");
  store->StartLoad(0);  // the end of the load wakes the saver
  ASSERT_EQ(store->WaitForSaver(), 1);
  EXPECT_NE(m_dir.Read("Settings.xml"), "keep");
  EXPECT_EQ(CountOf(m_dir.Read("Settings.xml"), "<setting "), 1u);
}

TEST_F(SettingsTest, StartLoadOnAWorkerLoadsTheFile) {
  {
    auto store = Open();
    store->SetInt("G", "A", 4);
  }
  CSettingsFramework store;
  store.SetPath(SettingsPath().c_str());
  store.StartLoad(1);
  // Until the worker is done the store is empty, and the getter below would return its default 0.
  ASSERT_TRUE(WaitFor([&] { return store.GetEntryCount() == 1; }));
  EXPECT_EQ(store.GetInt("G", "A", 0, 0), 4);
}

TEST_F(SettingsTest, RelocationIsWrittenAtOnceAndLeavesTheOldFile) {
  auto store = Open();
  store->SetInt("G", "A", 1);
  // Creates the old file and leaves no change pending, so the write after MoveTo is caused by the
  // move alone.
  ASSERT_EQ(store->SaveFile(), 0);
  std::string moved = m_dir.File("moved.xml");
  store->MoveTo(moved.c_str());
  // The clock has not moved, so the new file can appear here only if a relocation skips the quiet
  // period.
  ASSERT_EQ(store->WaitForSaver(), 1);
  ASSERT_TRUE(std::filesystem::exists(moved));
  EXPECT_TRUE(SettingsExist());
  store->SetInt("G", "A", 2);
  m_clock.Advance(5000);
  ASSERT_EQ(store->WaitForSaver(), 1);
  EXPECT_EQ(CountOf(m_dir.Read("moved.xml"), "<value>2</value>"), 1u);
  // The old file still has the value from before the move, which shows that later saves go to the
  // new path alone.
  EXPECT_EQ(CountOf(m_dir.Read("Settings.xml"), "<value>1</value>"), 1u);
}

// ---- failed saves ----

TEST_F(SettingsTest, FailedSaveKeepsTheChangesForTheNextSave) {
  // A folder that is a regular file blocks writing even for root.
  m_dir.Write("blocked", "file");
  std::string path = m_dir.File("blocked/Settings.xml");
  auto store = Open(path);
  store->SetInt("G", "A", 1);
  ASSERT_EQ(store->SaveFile(), -1);
  m_clock.Advance(5000);  // the saver's own attempt fails as well
  ASSERT_EQ(store->WaitForSaver(), 1);
  // From here on a write would succeed, so a file still missing below means that the saver is
  // waiting and not failing.
  std::filesystem::remove(m_dir.File("blocked"));
  std::filesystem::create_directory(m_dir.File("blocked"));
  // The failed attempt starts a new quiet period of 5000 ms: nothing happens after 4999, and the
  // retry comes with the last one.
  m_clock.Advance(4999);
  ASSERT_EQ(store->WaitForSaver(), 1);
  EXPECT_FALSE(std::filesystem::exists(path));  // no retry before the next quiet period
  m_clock.Advance(1);
  ASSERT_EQ(store->WaitForSaver(), 1);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(CountOf(m_dir.Read("blocked/Settings.xml"), "<value>1</value>"), 1u);
}

TEST_F(SettingsTest, FailedReplaceKeepsTheOldStateAndLeavesNoTemporaryFile) {
  std::filesystem::create_directory(SettingsPath());  // the rename over it fails
  auto store = Open();
  store->SetInt("G", "A", 1);
  // Compares whole listings of the folder, so a leftover temporary file is found without knowing
  // its name.
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.Path()))
      names.insert(item.path().filename().string());
    return names;
  };
  const std::set<std::string> before = entries();
  ASSERT_EQ(store->SaveFile(), -1);
  EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
  EXPECT_EQ(entries(), before);
  std::filesystem::remove(SettingsPath());
  // No new change was made, so this writes the value only because the failed save kept it pending.
  ASSERT_EQ(store->SaveFile(), 0);
  EXPECT_EQ(CountOf(m_dir.Read("Settings.xml"), "<value>1</value>"), 1u);
}

TEST_F(SettingsTest, FailedRelocationIsAskedForAgain) {
  m_dir.Write("blocked", "file");
  auto store = Open();
  store->SetInt("G", "A", 1);
  std::string moved = m_dir.File("blocked/moved.xml");
  store->MoveTo(moved.c_str());
  ASSERT_EQ(store->SaveFile(), -1);
  std::filesystem::remove(m_dir.File("blocked"));
  std::filesystem::create_directory(m_dir.File("blocked"));
  // The second save still goes to the new path, without another MoveTo. Falling back to the old
  // one would create Settings.xml, which the last check rules out.
  ASSERT_EQ(store->SaveFile(), 0);
  EXPECT_TRUE(std::filesystem::exists(moved));
  EXPECT_FALSE(SettingsExist());
}

TEST_F(SettingsTest, ChangesAtExitAreWrittenAndUnloadedStoresWriteNothing) {
  {
    auto store = Open();
    store->SetInt("G", "A", 1);
  }
  EXPECT_TRUE(SettingsExist());
  std::filesystem::remove(SettingsPath());
  {
    // This store is never loaded, so destroying it must not write: it cannot know what the file
    // already holds.
    CSettingsFramework store;
    store.SetPath(SettingsPath().c_str());
    store.SetInt("G", "A", 1);
  }
  EXPECT_FALSE(SettingsExist());
}

// ---- threads ----

TEST_F(SettingsTest, SaveDuringDeletionsKeepsEveryLiveEntry) {
  auto store = Open();
  const int kept = 600;
  // Dropped and kept entries alternate, so each deletion moves the kept ones behind it up by one.
  // A save that walked the list by index during this could skip one of them.
  for (int i = 0; i < kept; i++) {
    store->SetInt("G", ("drop" + std::to_string(i)).c_str(), i);
    store->SetInt("G", ("keep" + std::to_string(i)).c_str(), i);
  }
  std::atomic<bool> done{false};
  std::thread deleter([&] {
    for (int i = 0; i < kept; i++) store->Delete("G", ("drop" + std::to_string(i)).c_str());
    done = true;
  });
  int saves = 0;
  // Goes on until the deletions are finished, with at least three saves even if the other thread
  // is quicker.
  while (!done.load() || saves < 3) {
    ASSERT_EQ(store->SaveFile(), 0);
    saves++;
    // Counts the kept ids alone, because the number of dropped ones still present depends on
    // timing.
    ASSERT_EQ(CountOf(m_dir.Read("Settings.xml"), "id=\"keep"), static_cast<size_t>(kept)) << "save " << saves;
  }
  deleter.join();
}

TEST_F(SettingsTest, ConcurrentSettersDuringSaves) {
  auto store = Open();
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    while (!stop.load()) {
      store->SaveFile();
      m_clock.Advance(1000);  // lets the store's own saver write as well
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      std::string group = "Settings\\Thread" + std::to_string(t);
      for (int i = 0; i < 300; i++) {
        // Twenty ids per thread, so the same entries are changed, deleted and created again many
        // times.
        std::string id = "Key" + std::to_string(i % 20);
        store->SetInt(group.c_str(), id.c_str(), i);
        // All eight threads write to this group, while the groups named after a thread belong to
        // that thread alone.
        store->SetString("Shared", id.c_str(), std::to_string(i).c_str());
        store->SetBool(group.c_str(), "Flag", i & 1);
        // Asks for an int where this thread has just stored a string. Nobody deletes from this
        // group, so the entry exists and flag 1 must not replace it.
        store->GetInt("shared", id.c_str(), 0, 1);
        std::string text;
        store->GetString("Shared", id.c_str(), &text, "x", 1);
        if (i % 7 == 0) store->Delete(group.c_str(), id.c_str());
        store->Exists(group.c_str(), "Flag");
        CSettingsEntry entry;
        // The index may lie past the end at that moment, in which case the call returns 0.
        store->GetEntryAt(i % 50, &entry);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  stop = true;
  saver.join();
  // Writes what the threads left pending, so that the file and the store agree before they are
  // compared.
  ASSERT_EQ(store->SaveFile(), 0);

  auto reloaded = Open();
  ASSERT_EQ(reloaded->GetEntryCount(), store->GetEntryCount());
  // Compares by index, so the file must keep the order of the entries as well as their content.
  for (int i = 0; i < store->GetEntryCount(); i++) {
    CSettingsEntry a, b;
    ASSERT_EQ(store->GetEntryAt(i, &a), 1);
    ASSERT_EQ(reloaded->GetEntryAt(i, &b), 1);
    EXPECT_EQ(a.group, b.group);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.intValue, b.intValue);
    EXPECT_EQ(a.boolValue, b.boolValue);
    if (a.type == SETTINGS_TYPE_STRING) {
      EXPECT_EQ(a.stringValue, b.stringValue);
    }
  }
}

}  // namespace

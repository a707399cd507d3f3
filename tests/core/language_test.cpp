/*
 * Loads a small XML language file and asks for its texts by dotted lower-case keys. The loaded
 * table and the string loader are global state behind the lang_ functions, so the fixture fills
 * the table before each test and resets both afterwards. The tests follow a text from the XML to
 * its key, then through duplicates, failed loads, replacement by a second load and lookup by
 * numeric id.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tempdir.h"

namespace {

// The elements cover one key rule each: ids with capitals, a container without id, an id given as
// a child element, a repeated id and a section tag in capitals. The entry counts checked in
// TitleAndDescription come from this text, so adding an item here changes them.
const char kLanguageFile[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE sorvenix-data>\r\n"
    "<sorvenix-data>\r\n"
    "\t<language_data>\r\n"
    "\t\t<section id=\"Watch_Server\">\r\n"
    "\t\t\t<dialog id=\"Window\" caption=\"Watch server\" title=\"Watch\" description=\"Tells you when\"/>\r\n"
    "\t\t\t<group id=\"criteria\" caption=\"Criteria\">\r\n"
    "\t\t\t\t<item id=\"players\"><caption>Players &amp; bots</caption></item>\r\n"
    "\t\t\t</group>\r\n"
    "\t\t\t<box>\r\n"
    "\t\t\t\t<item id=\"inner\" caption=\"Inside a box without id\"/>\r\n"
    "\t\t\t</box>\r\n"
    "\t\t\t<item><ID>From_Child</ID><Caption>Id as element</Caption></item>\r\n"
    "\t\t\t<item id=\"dup\" caption=\"first\" title=\"t1\"/>\r\n"
    "\t\t\t<item id=\"dup\" caption=\"second\"/>\r\n"
    "\t\t</section>\r\n"
    "\t\t<SECTION id=\"settings\">\r\n"
    "\t\t\t<item id=\"panel_data_files\" caption=\"Data files\"/>\r\n"
    "\t\t</SECTION>\r\n"
    "\t</language_data>\r\n"
    "</sorvenix-data>\r\n";

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.Write("lang-en.xml", kLanguageFile);
    // A fatal failure here makes the framework skip the test body, so no test runs against a table
    // that was not loaded.
    ASSERT_EQ(lang_LoadFile(m_dir.File("lang-en.xml").c_str()), 1);
  }
  void TearDown() override {
    // A loader left installed would break the later check that ids resolve to nothing until one is
    // set.
    lang_SetStringLoader(nullptr);
    lang_Shutdown();
  }

  static std::string Caption(const char* key) {
    // This text survives only if a failed lookup leaves the output alone, which tells an unknown
    // key from a known one with an empty caption.
    std::string caption = "<missing>";
    lang_GetCaption(key, &caption);
    return caption;
  }

  TempDir m_dir;
};

// Ids are lowered and joined by dots, and the box without id adds no part, which gives
// "watch_server.inner". The lookup itself does not lower its argument, so "Watch_Server.Window"
// misses. A section without a caption gets no entry.
TEST_F(LanguageTest, KeysJoinTheIdsFromTheSectionDown) {
  struct Case {
    const char* key;
    const char* caption;
  } cases[] = {
      {"watch_server.window", "Watch server"},
      {"watch_server.criteria", "Criteria"},
      {"watch_server.criteria.players", "Players & bots"},
      {"watch_server.inner", "Inside a box without id"},
      {"watch_server.from_child", "Id as element"},
      {"watch_server.dup", "second"},
      {"settings.panel_data_files", "Data files"},
      {"Watch_Server.Window", "<missing>"},
      {"watch_server", "<missing>"},
      {"", "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Caption(c.key), c.caption);
  }
  EXPECT_EQ(lang_GetCaption(nullptr, nullptr), 0);
  // With a null output the return value still tells whether the key exists.
  EXPECT_EQ(lang_GetCaption("watch_server.window", nullptr), 1);
}

TEST_F(LanguageTest, TitleAndDescription) {
  std::string title, description;
  ASSERT_EQ(lang_GetTitleAndDescription("watch_server.window", &title, &description), 1);
  EXPECT_EQ(title, "Watch");
  EXPECT_EQ(description, "Tells you when");
  // The later of two equal keys wins whole: its empty title, not the earlier one's.
  ASSERT_EQ(lang_GetTitleAndDescription("watch_server.dup", &title, nullptr), 1);
  EXPECT_EQ(title, "");
  EXPECT_EQ(lang_GetTitleAndDescription("watch_server.none", &title, &description), 0);
  // Both entries of the duplicate key stay owned until the table is cleared.
  EXPECT_EQ(g_languageStrings.entries.size(), 8u);
  EXPECT_EQ(g_languageStrings.map.size(), 7u);
}

// A load that fails, or finds no content, has to leave the old texts readable.
TEST_F(LanguageTest, MissingOrEmptyFileKeepsTheTable) {
  m_dir.Write("empty.xml", "");
  EXPECT_EQ(lang_LoadFile(m_dir.File("missing.xml").c_str()), 0);
  EXPECT_EQ(lang_LoadFile(m_dir.File("empty.xml").c_str()), 0);
  EXPECT_EQ(Caption("watch_server.window"), "Watch server");
}

TEST_F(LanguageTest, SecondLoadReplacesTheTable) {
  m_dir.Write("other.xml",
              "<sorvenix-data><language_data><section id=\"about\">"
              "<item id=\"window\" caption=\"About\"/></section></language_data></sorvenix-data>");
  ASSERT_EQ(lang_LoadFile(m_dir.File("other.xml").c_str()), 1);
  EXPECT_EQ(Caption("about.window"), "About");
  // A second load replaces the texts and does not merge them with the first.
  EXPECT_EQ(Caption("watch_server.window"), "<missing>");
  lang_Clear();
  EXPECT_EQ(Caption("about.window"), "<missing>");
  EXPECT_TRUE(g_languageStrings.entries.empty());
}

TEST_F(LanguageTest, StringTableIdsServeAsKeys) {
  std::string caption, title, description;
  EXPECT_EQ(lang_GetCaptionById(101, &caption), 0);  // no resource table yet
  // Id 101 becomes a key that is then looked up in the table. Id 102 yields an empty string, which
  // must count as not found.
  lang_SetStringLoader([](unsigned id) -> std::string {
    return id == 101 ? "watch_server.window" : std::string();
  });
  ASSERT_EQ(lang_GetCaptionById(101, &caption), 1);
  EXPECT_EQ(caption, "Watch server");
  ASSERT_EQ(lang_GetTitleById(101, &title, &description), 1);
  EXPECT_EQ(description, "Tells you when");
  EXPECT_EQ(lang_GetCaptionById(102, &caption), 0);
}

}  // namespace

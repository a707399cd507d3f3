// The filter editor's properties without windows: the folder value's
// cleaning, what a folder picked in the browse dialog becomes, writing the
// values into a filter with every field's cut and the colours stored as the
// default when they equal the system's, and the game list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/game.h"
#include "core/settings.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterpropertiesmodel.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "query/lanstate.h"
#include "tests/support/tempdir.h"

namespace {

// The first two stand in for the system's window and text colours, which the calls below take as
// arguments, so no result depends on the desktop. They differ from each other and from the custom
// colours used later, so a mix-up shows. kDefault has all 32 bits set, a value RGB() cannot give
// because it fills only the low 24.
constexpr COLORREF kWindow = RGB(250, 250, 250);
constexpr COLORREF kText = RGB(10, 10, 10);
constexpr COLORREF kDefault = static_cast<COLORREF>(-1);

// Slashes become backslashes, leading separators and trailing blanks go, and a colon is dropped
// wherever it stands. So "/Pings/Fast:" ends as Pings\Fast, and a drive path keeps its letter as a
// plain first component. Leading blanks count as part of the name, and a value made of separators
// alone becomes empty.
TEST(FilterPropertiesRules, FolderValueCleaned) {
  struct Case {
    const char* value;
    const char* directory;
  } cases[] = {
      {"/Pings/Fast:", "Pings\\Fast"},
      {"\\\\/Pings\\Fast  ", "Pings\\Fast"},
      {"C:\\Other\\Folder", "C\\Other\\Folder"},
      {"  Lead blanks stay", "  Lead blanks stay"},
      {"///", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(filterprops_CleanFolder(c.value), c.directory) << c.value;
}

TEST(FilterPropertiesRules, BrowseResultBelowOrOutsideTheBase) {
  // The base comes back with backslashes while the chosen paths below use slashes, so the
  // comparison has to treat both as the same separator.
  const std::string base = filterprops_BaseFolder("/inst", GAME_QUAKE3);
  EXPECT_EQ(base, "\\inst\\Filters\\Game\\Quake III Arena");
  struct Case {
    const char* chosen;
    const char* value;
  } cases[] = {
      {"/inst/Filters/Game/Quake III Arena/Pings/Fast", "Pings\\Fast"},
      {"/INST/filters/GAME/quake iii arena/Pings", "Pings"},  // letter case aside
      {"/inst/Filters/Game/Quake III Arena", ""},             // the base itself
      {"/inst/Filters/Game/Quake III Arena/", ""},
      {"/inst/Filters/Game/Quake III Arenas/Pings", "/inst/Filters/Game/Quake III Arenas/Pings"},
      {"/home/user/Elsewhere", "/home/user/Elsewhere"},
  };
  // The base gets a trailing backslash and blank here, which must not change the result. A match
  // has to end at a component boundary: "Quake III Arenas" begins with the base's text but is a
  // sibling folder, so that path comes back whole.
  for (const Case& c : cases) EXPECT_EQ(filterprops_BrowseResult(base + "\\ ", c.chosen), c.value) << c.chosen;
  // Applied, a path outside the base keeps its components and loses ':'.
  EXPECT_EQ(filterprops_CleanFolder(filterprops_BrowseResult(base, "/home/user/Elsewhere")), "home\\user\\Elsewhere");
}

TEST(FilterPropertiesRules, BaseFolderFollowsTheGame) {
  // Game 0 adds no folder of its own, and the root's trailing slash does not lead to a doubled
  // separator.
  EXPECT_EQ(filterprops_BaseFolder("/inst/", 0), "\\inst\\Filters\\Game");
  EXPECT_EQ(filterprops_BaseFolder("/inst", 90), "\\inst\\Filters\\Game\\F.E.A.R");
  // The tail is a blank, two backslashes and a blank. Trimming blanks once and then backslashes
  // once would still leave a blank, so both have to be stripped in any mixture.
  EXPECT_EQ(filterprops_TrimBase("\\inst\\Filters \\\\ "), "\\inst\\Filters");
}

TEST(FilterPropertiesRules, GameListHasListedActiveGamesAfterAnyGame) {
  for (auto& active : g_gameActive) active = 0;
  g_gameActive[GAME_QUAKE3] = 1;
  g_gameActive[90] = 1;
  g_gameActive[7] = 1;  // active but not listed by the catalogue
  const auto choices = filterprops_GameChoices();
  // "Any Game" plus the two listed games make three; entry 7 is dropped. The assertion ends the
  // test on a mismatch, before choices[2] could be read past the end.
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].first, "Any Game");
  EXPECT_EQ(choices[0].second, 0u);
  EXPECT_EQ(choices[1].first, "F.E.A.R.");
  EXPECT_EQ(choices[2].first, "Quake III Arena");
  EXPECT_EQ(choices[2].second, static_cast<DWORD>(GAME_QUAKE3));
  for (auto& active : g_gameActive) active = 0;
}

class FilterPropertiesApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    filter_SetSettingsStore(m_settings.get());
    filter_SetRootFolder("/inst");
    // The path only has to lie below the root set above; the fixture creates no file there.
    filter_SetText(m_filter->path, "/inst/Filters/Game/Quake III Arena/a.svf");
  }
  void TearDown() override {
    // The filter code holds a plain pointer to the settings, so it is cleared before the object is
    // destroyed.
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    m_settings.reset();
    unsetenv("SV_REGISTRY_DIR");
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_settings;
  // Created before SetUp runs and freed after TearDown, so both happen while this fixture has no
  // settings store attached.
  std::unique_ptr<CServerFilter, void (*)(CServerFilter*)> m_filter{filter_NewFilter(), filter_FreeFilter};
};

// Each long text exceeds its field's limit, and the limits differ: 300 characters leave 256 of the
// description but 255 of the author, and 200 leave 128 of the command line.
TEST_F(FilterPropertiesApplyTest, FieldsAreCutAndTheFolderCleaned) {
  CFilterPropertyValues values;
  values.description = std::string(300, 'd');
  values.version = 2.5;
  values.game = 90;
  values.commandLine = std::string(200, 'c');
  values.folder = "/Pings/Fast:";
  values.author = std::string(300, 'a');
  values.email = std::string(300, 'e');
  values.website = std::string(300, 'w');
  values.comments = std::string(2000, 'm');
  values.background = kWindow;
  values.text = kText;
  filterprops_Apply(m_filter.get(), values, kWindow, kText);
  EXPECT_EQ(std::string(m_filter->description), std::string(256, 'd'));
  EXPECT_FLOAT_EQ(m_filter->version, 2.5f);
  EXPECT_EQ(m_filter->gameType, 90);
  EXPECT_EQ(std::string(m_filter->commandLine), std::string(128, 'c'));
  EXPECT_STREQ(m_filter->directory, "Pings\\Fast");
  EXPECT_EQ(std::string(m_filter->author), std::string(255, 'a'));
  EXPECT_EQ(std::string(m_filter->email), std::string(255, 'e'));
  EXPECT_EQ(std::string(m_filter->website), std::string(255, 'w'));
  EXPECT_EQ(std::string(m_filter->comments), std::string(1023, 'm'));

  // The first folder was too short to be cut, so a second call checks the limit: 200 characters
  // leave 127, replacing the earlier directory.
  values.folder = std::string(200, 'f');
  filterprops_Apply(m_filter.get(), values, kWindow, kText);
  EXPECT_EQ(std::string(m_filter->directory), std::string(127, 'f'));
}

TEST_F(FilterPropertiesApplyTest, ColourEqualToTheSystemColourIsTheDefault) {
  const std::string group = filter_SettingsGroup(m_filter.get());
  CFilterPropertyValues values = filterprops_ValuesOf(m_filter.get(), kWindow, kText);
  EXPECT_EQ(values.background, kWindow);  // the default shows as the system colour
  EXPECT_EQ(values.text, kText);

  values.background = RGB(1, 2, 3);
  values.text = RGB(4, 5, 6);
  filterprops_Apply(m_filter.get(), values, kWindow, kText);
  EXPECT_EQ(m_filter->backgroundColor, RGB(1, 2, 3));
  EXPECT_EQ(m_filter->textColor, RGB(4, 5, 6));
  EXPECT_EQ(filterprops_ValuesOf(m_filter.get(), kWindow, kText).background, RGB(1, 2, 3));

  // Choosing the system colour by hand cannot be told from never choosing one: both end as the
  // default, which is then shown as whatever system colour the caller passes.
  values.background = kWindow;
  values.text = kText;
  filterprops_Apply(m_filter.get(), values, kWindow, kText);
  EXPECT_EQ(m_filter->backgroundColor, kDefault);
  EXPECT_EQ(m_filter->textColor, kDefault);
  // Back at the default, nothing stays stored for the filter.
  for (int i = 0; i < m_settings->GetEntryCount(); ++i) {
    CSettingsEntry entry;
    m_settings->GetEntryAt(i, &entry);
    EXPECT_NE(entry.group.find("filters"), 0u) << entry.group << " " << entry.id;
  }
}

TEST_F(FilterPropertiesApplyTest, ValuesOfAFilter) {
  filter_SetText(m_filter->description, "Fast servers");
  filter_SetText(m_filter->directory, "Pings");
  // 1.5 is exact in binary, so widening the float to the double compared below loses nothing.
  m_filter->version = 1.5f;
  m_filter->gameType = GAME_QUAKE3;
  m_filter->textColor = RGB(9, 9, 9);
  const CFilterPropertyValues values = filterprops_ValuesOf(m_filter.get(), kWindow, kText);
  EXPECT_EQ(values.description, "Fast servers");
  EXPECT_EQ(values.folder, "Pings");
  EXPECT_DOUBLE_EQ(values.version, 1.5);
  EXPECT_EQ(values.game, static_cast<DWORD>(GAME_QUAKE3));
  EXPECT_EQ(values.text, RGB(9, 9, 9));
  // Only the text colour was set, so the fallback to the system colour is decided separately for
  // each of the two.
  EXPECT_EQ(values.background, kWindow);
}

}  // namespace

/*
 * Drives the frame's theme handling through a target that records the looks it is given, so no
 * window is needed. A choice arrives as a menu command or as the saved globals; CFrameThemes turns
 * it into a look, hands that to the target, and writes the choice back to the settings and
 * globals. Because those globals outlive a test, the fixture resets them before and after each
 * one. The later tests build the custom theme menu, restore a theme through a named layout, and
 * load real pack files from a temporary folder.
 */
#include "shell/frametheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/themes.h"
#include "shell/app.h"
#include "shell/commandids.h"
#include "shell/layoutslots.h"
#include "tests/support/fakeclock.h"
#include "tests/support/pebuilder.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

// Keeps copies of the looks and the pack paths in the order they arrive, so a test can count the
// calls as well as read their contents.
class CRecordingTarget : public IThemeTarget {
 public:
  void ApplyLook(const CThemeLook& look) override { looks.push_back(look); }
  void PrepareCustom(const CInstalledTheme& theme) override { prepared.push_back(theme.packPath); }
  std::vector<CThemeLook> looks;
  std::vector<std::string> prepared;
};

// Builds an installed theme without a pack on disk. The path follows from the title, so "Beta" is
// found as /themes/Beta.svt, and the fixed 6, 4 and 300 are the values that
// SavedCustomThemeIsAppliedOnlyWhenItsPackIsInstalled expects in the applied look.
CInstalledTheme Theme(const std::string& title, const std::string& own, std::vector<CThemeScheme> schemes = {}) {
  CInstalledTheme theme;
  theme.packPath = "/themes/" + title + ".svt";
  theme.title = title;
  theme.ownScheme = own;
  theme.schemes = std::move(schemes);
  theme.commandBarTheme = 6;
  theme.tooltipMargin = 4;
  theme.tooltipMaxWidth = 300;
  return theme;
}

class FrameThemeTest : public ::testing::Test {
 protected:
  // The code under test reaches the settings through the global pointer as well, so it is set to
  // this test's own framework, which keeps its file in the temporary folder.
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    g_pSettingsFramework = m_settings.get();
    g_currentTheme.store(0);
    g_themeCustomPathname.clear();
    g_themeIniFile.clear();
  }
  void TearDown() override {
    theme_FreeAll();
    g_activeThemeFolder.clear();
    // Cleared before the framework is destroyed, so the global never points at a freed object.
    g_pSettingsFramework = nullptr;
    m_settings.reset();
    unsetenv("SV_REGISTRY_DIR");
    g_currentTheme.store(0);
    g_themeCustomPathname.clear();
    g_themeIniFile.clear();
  }
  // The default of -1 tells a theme that was not stored from a stored 0, which is the Default
  // theme.
  int Stored() { return m_settings->GetInt("Settings\\Theme", "CurrentTheme", -1, 0); }
  std::string StoredText(const char* id) {
    std::string text;
    m_settings->GetString("Settings\\Theme", id, &text, "<none>", 0);
    return text;
  }

  TempDir m_dir;
  FakeClock m_clock{100000};
  std::unique_ptr<CSettingsFramework> m_settings;
  CRecordingTarget m_target;
};

TEST_F(FrameThemeTest, EachNumberSetsItsLookAndUnknownNumbersAreDefault) {
  // The numbers 1, 7 and -3 have no look of their own. They get the look of 0, and 0 also replaces
  // them in g_currentTheme and in the settings, so a saved 7 reads back as 0.
  const struct {
    int saved;
    int applied;
    int bars, panes, tooltip, tabs, office, statusFont, own;
  } cases[] = {
      {0, 0, 2, 7, 4, 3, 0, 0, 0},   {2, 2, 2, 3, 4, 3, 0, 1, 1},   {3, 3, 6, 11, 5, 3, 1, 1, 1},
      {4, 4, 3, 3, 5, 0, 0, 1, 1},   {5, 5, 3, 3, 5, 0, 0, 1, 1},   {6, 6, 3, 3, 5, 0, 0, 1, 1},
      {1, 0, 2, 7, 4, 3, 0, 0, 0},   {7, 0, 2, 7, 4, 3, 0, 0, 0},   {-3, 0, 2, 7, 4, 3, 0, 0, 0},
  };
  CFrameThemes themes(&m_target);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    g_currentTheme.store(c.saved);
    m_target.looks.clear();
    themes.ApplySaved();
    ASSERT_EQ(m_target.looks.size(), 1u);
    const CThemeLook& look = m_target.looks[0];
    EXPECT_EQ(look.number, c.applied);
    EXPECT_EQ(look.commandBarTheme, c.bars);
    EXPECT_EQ(look.paneTheme, c.panes);
    EXPECT_EQ(look.tooltipStyle, c.tooltip);
    // Margin 2 and width 180 are the same for each built-in look in the table, so they are not
    // columns of it; a custom theme brings its own.
    EXPECT_EQ(look.tooltipMargin, 2);
    EXPECT_EQ(look.tooltipMaxWidth, 180);
    EXPECT_EQ(look.paneTabsAppearance, c.tabs);
    EXPECT_EQ(look.office2007Frame, c.office);
    EXPECT_EQ(look.statusFontFromBars, c.statusFont);
    EXPECT_EQ(look.ownColours, c.own);
    EXPECT_EQ(g_currentTheme.load(), c.applied);
    EXPECT_EQ(Stored(), c.applied);
  }
}

TEST_F(FrameThemeTest, BlackThenOfficeThenDefaultEndsAtZeroWithTheChecksFollowing) {
  CFrameThemes themes(&m_target);
  themes.OnCommand(ID_THEME_BLACK);
  EXPECT_EQ(Stored(), 4);
  // Checked has three answers: 1 for the current entry, 0 for another entry that can carry a mark,
  // and -1 for one that has none.
  EXPECT_EQ(themes.Checked(ID_THEME_BLACK), -1);  // the Vista entries carry no check mark
  EXPECT_EQ(themes.Checked(ID_THEME_NONE), 0);
  themes.OnCommand(ID_THEME_OFFICE2007);
  EXPECT_EQ(themes.Checked(ID_THEME_OFFICE2007), 1);
  EXPECT_EQ(themes.Checked(ID_THEME_GLOSSY), 0);
  themes.OnCommand(ID_THEME_NONE);
  EXPECT_EQ(Stored(), 0);
  EXPECT_EQ(themes.Checked(ID_THEME_NONE), 1);
  EXPECT_EQ(themes.Checked(ID_THEME_OFFICE2007), 0);
  // One look for each of the three commands: going back to Default applies a look too.
  ASSERT_EQ(m_target.looks.size(), 3u);
  EXPECT_EQ(m_target.looks.back().skinFile, std::string());
  // Every built-in look but Default has colours of its own, each different.
  for (int a : {2, 3, 4, 5, 6})
    for (int b : {2, 3, 4, 5, 6})
      if (a != b) {
        // The loops leave out equal numbers, so this compares the background of each look with
        // those of the other four.
        EXPECT_NE(theme_BuiltInLook(a)->colours.background, theme_BuiltInLook(b)->colours.background);
      }
}

TEST_F(FrameThemeTest, SavedCustomThemeIsAppliedOnlyWhenItsPackIsInstalled) {
  CFrameThemes themes(&m_target);
  themes.SetInstalled({Theme("Alpha", "alpha.ini"), Theme("Beta", "")});
  const struct {
    const char* path;
    const char* ini;
    int applied;  // index, -1 none
    const char* storedIni;
  } cases[] = {
      {"/themes/Beta.svt", "", 1, ""},
      {"/themes/Alpha.svt", "", 0, "alpha.ini"},  // the pack's own scheme is taken
      {"/themes/Alpha.svt", "other.ini", 0, "other.ini"},
      {"", "", -1, "<none>"},
      {"/themes/alpha.svt", "", -1, "<none>"},  // compared exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Removed in each pass, since a value left by the case before would hide that nothing was
    // stored.
    m_settings->Delete("Settings\\Theme", "IniFile");
    m_target.looks.clear();
    m_target.prepared.clear();
    g_currentTheme.store(THEME_CUSTOM);
    g_themeCustomPathname = c.path;
    g_themeIniFile = c.ini;
    themes.ApplySaved();
    // When the pack is not found the number stays THEME_CUSTOM and no look is applied: the saved
    // choice is not turned into Default.
    EXPECT_EQ(g_currentTheme.load(), THEME_CUSTOM);
    if (c.applied < 0) {
      EXPECT_TRUE(m_target.looks.empty());
    } else {
      ASSERT_EQ(m_target.looks.size(), 1u);
      EXPECT_EQ(m_target.prepared, std::vector<std::string>{c.path});
      EXPECT_EQ(m_target.looks[0].commandBarTheme, 6);
      // The theme carries no pane theme or tooltip style, so 7 and 5 are supplied by the theme
      // code; the bar theme, margin and width come from the pack.
      EXPECT_EQ(m_target.looks[0].paneTheme, 7);
      EXPECT_EQ(m_target.looks[0].tooltipStyle, 5);
      EXPECT_EQ(m_target.looks[0].tooltipMargin, 4);
      EXPECT_EQ(m_target.looks[0].tooltipMaxWidth, 300);
      EXPECT_EQ(themes.CurrentCustom(), c.applied);
    }
    EXPECT_EQ(StoredText("IniFile"), c.storedIni);
  }
}

TEST_F(FrameThemeTest, MenuListsThemesAndTheirSchemes) {
  // Three shapes of theme: without schemes, with one, and with several. A popup is made just for
  // the last, and its scheme "Gone" gets no entry because it names no file.
  std::vector<CInstalledTheme> installed = {
      Theme("Plain", "plain.ini"),
      Theme("One", "", {{"Only", "only.ini"}}),
      Theme("Three", "", {{"Red", "red.ini"}, {"Gone", ""}, {"Green", "green.ini"}, {"Blue", "blue.ini"}}),
  };
  const auto entries = theme_BuildMenu(installed);
  ASSERT_EQ(entries.size(), 126u);
  const struct {
    const char* caption;
    int popup;
    int parent;
  } expected[] = {{"Plain", 0, -1}, {"One", 0, -1}, {"Three", 1, -1},
                  {"Three (Red)", 0, 2}, {"Three (Green)", 0, 2}, {"Three (Blue)", 0, 2}};
  // The position in the list also gives the command number, and parent is a position in the same
  // list: "Three (Red)" is entry 3 with parent 2. Empty entries keep their place for this reason.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(entries[i].caption, expected[i].caption);
    EXPECT_EQ(entries[i].popup, expected[i].popup);
    EXPECT_EQ(entries[i].parent, expected[i].parent);
    EXPECT_EQ(entries[i].command, ID_CUSTOMTHEME_FIRST + i);
  }
  EXPECT_EQ(entries[6].theme, -1);

  std::vector<CInstalledTheme> many;
  // Five more than fit: 125 of the 126 entries are filled, the last with T124, and T125 to T129
  // are left out.
  for (int i = 0; i < 130; ++i) many.push_back(Theme("T" + std::to_string(i), ""));
  const auto listed = theme_BuildMenu(many);
  int filled = 0;
  for (const auto& entry : listed) filled += entry.theme >= 0;
  EXPECT_EQ(filled, 125);
  EXPECT_EQ(listed[124].caption, "T124");
  EXPECT_EQ(theme_BuildMenu({}).front().theme, -1);
}

TEST_F(FrameThemeTest, CustomEntriesAreCheckedForTheirSchemeOrTheirOwnEntry) {
  CFrameThemes themes(&m_target);
  themes.SetInstalled({Theme("Own", "own.ini"), Theme("Three", "", {{"Red", "red.ini"}, {"Green", "green.ini"}})});
  themes.RebuildMenu();
  // The offsets are menu positions: Own is 0, the popup Three is 1, and its schemes Red and Green
  // are 2 and 3.
  const UINT own = ID_CUSTOMTHEME_FIRST, red = ID_CUSTOMTHEME_FIRST + 2, green = ID_CUSTOMTHEME_FIRST + 3;
  const struct {
    UINT chosen;
    int ownChecked, redChecked, greenChecked, noneChecked;
  } cases[] = {
      // A pack naming its own scheme is still checked on its own entry.
      {own, 1, 0, 0, 0},
      {red, 0, 1, 0, 0},
      {green, 0, 0, 1, 0},
      {ID_THEME_NONE, 0, 0, 0, 1},
  };
  // The cases share one CFrameThemes, so each pass also shows that the mark of the choice before
  // it is gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(themes.OnCommand(c.chosen), 1);
    EXPECT_EQ(themes.Checked(own), c.ownChecked);
    EXPECT_EQ(themes.Checked(red), c.redChecked);
    EXPECT_EQ(themes.Checked(green), c.greenChecked);
    EXPECT_EQ(themes.Checked(ID_THEME_NONE), c.noneChecked);
  }
  // An empty entry applies nothing.
  m_target.looks.clear();
  // The result tells whether the command belongs to the themes, not whether anything changed: an
  // empty entry still gives 1, while a layout command gives 0 and is left for others.
  EXPECT_EQ(themes.OnCommand(ID_CUSTOMTHEME_FIRST + 50), 1);
  EXPECT_TRUE(m_target.looks.empty());
  EXPECT_EQ(themes.OnCommand(ID_LAYOUT_FIRST), 0);
}

// A named layout saved with Vista Blue brings Blue back.
TEST_F(FrameThemeTest, ALayoutSavedWithThemeFiveLoadsBlue) {
  // A layout host whose window parts are empty. Only the saved theme is passed on, so a look that
  // reaches the target during the load comes from the theme number.
  class CHost : public ILayoutHost {
   public:
    explicit CHost(CFrameThemes* themes) : m_themes(themes) {}
    CFrameLayout CaptureLayout() override { return {}; }
    WINDOWPLACEMENT CapturePlacement() override { return {}; }
    void ApplySavedTheme() override { m_themes->ApplySaved(); }
    void ApplyPlacement(const WINDOWPLACEMENT&, int) override {}
    void ApplyLayout(const CFrameLayout&) override {}
    CFrameThemes* m_themes;
  };
  CFrameThemes themes(&m_target);
  CHost host(&themes);
  CLayoutSlots slots;
  themes.OnCommand(ID_THEME_BLUE);
  ASSERT_EQ(slots.SaveNew("blue", m_settings.get(), m_dir.Path(), &host), 0);
  // Moves away from Blue first; otherwise the stored 5 at the end would prove nothing about the
  // load.
  themes.OnCommand(ID_THEME_NONE);
  m_target.looks.clear();
  slots.Load(0, m_settings.get(), m_dir.Path(), &host);
  ASSERT_EQ(m_target.looks.size(), 1u);
  EXPECT_EQ(m_target.looks[0].number, THEME_VISTA_BLUE);
  EXPECT_EQ(m_target.looks[0].schemeFile, std::string("NormalBlue.INI"));
  EXPECT_EQ(Stored(), 5);
}

// The installed list comes from the loaded theme packs: a pack of files and
// a style library with three colour schemes.  Choosing the pack extracts
// its files and checks its own entry although the pack names its scheme
// file; a scheme of the library then deletes them again.
class InstalledThemeTarget : public CRecordingTarget {
 public:
  // Runs the real preparation and records its result in place of the pack path, so the test can
  // see that the files were extracted.
  void PrepareCustom(const CInstalledTheme& theme) override { prepared.push_back(theme_PrepareInstalled(theme) ? "ok" : "failed"); }
};

TEST_F(FrameThemeTest, LoadedPacksFillTheMenuAndAreApplied) {
  const std::string folder = m_dir.Path() + "/Themes";
  mkdir(folder.c_str(), 0755);
  const std::string packXml =
      "<?xml version=\"1.0\"?>\n<sorvenix-data><sorvenix_pack_file><Type>Theme</Type>"
      "<file_details><title>Slate</title></file_details></sorvenix_pack_file><Theme_Data>"
      "<ini_file>slate.ini</ini_file><base_theme>Office2007</base_theme><tooltips><margins><left>5</left>"
      "</margins><max_width>320</max_width></tooltips></Theme_Data></sorvenix-data>\n";
  ASSERT_TRUE(zipbuilder_Write(folder + "/slate.svt", {{"sorvenix_pack_file.xml", packXml}, {"slate.ini", "[x]"}}));
  // Each colour scheme has a File section that refers to it. The three display names become the
  // scheme entries under the caption Glass.
  const std::string styleIni =
      "[Documentation]\r\nThemeName=Glass\r\n"
      "[ColorScheme.Red]\r\nDisplayName=Red\r\n[ColorScheme.Green]\r\nDisplayName=Green\r\n"
      "[ColorScheme.Blue]\r\nDisplayName=Blue\r\n"
      "[File.Red]\r\nColorSchemes=Red\r\nSizes=NormalSize\r\n"
      "[File.Green]\r\nColorSchemes=Green\r\nSizes=NormalSize\r\n"
      "[File.Blue]\r\nColorSchemes=Blue\r\nSizes=NormalSize\r\n";
  m_dir.Write("Themes/glass.msstyles", pe_BuildImage({{"TEXTFILE", "THEMES_INI", styleIni}}));
  ASSERT_EQ(theme_LoadAll(folder.c_str()), 2);

  InstalledThemeTarget target;
  CFrameThemes themes(&target);
  themes.SetInstalled(theme_InstalledList());
  ASSERT_EQ(themes.Installed().size(), 2u);
  EXPECT_EQ(themes.Installed()[0].commandBarTheme, theme_MapBaseTheme(theme_Get(0)->baseTheme));
  EXPECT_EQ(themes.Installed()[0].tooltipMargin, 5);
  EXPECT_EQ(themes.Installed()[0].tooltipMaxWidth, 320);
  const auto& entries = themes.RebuildMenu();
  // Slate names its scheme file but lists no schemes, so it takes one entry. Glass takes position
  // 1 and its schemes 2 to 4, which makes 5 the first empty entry.
  const char* const captions[] = {"Slate", "Glass", "Glass (Red)", "Glass (Green)", "Glass (Blue)"};
  for (size_t i = 0; i < std::size(captions); ++i) EXPECT_EQ(entries[i].caption, captions[i]);
  EXPECT_EQ(entries[5].theme, -1);

  const std::string extracted = folder + "/ActiveTheme/slate.ini";
  themes.OnCommand(ID_CUSTOMTHEME_FIRST);
  EXPECT_EQ(target.prepared, std::vector<std::string>{"ok"});
  EXPECT_EQ(access(extracted.c_str(), F_OK), 0);
  EXPECT_EQ(g_themeIniFile, "slate.ini");
  EXPECT_EQ(StoredText("CustomPathname"), folder + "/slate.svt");
  EXPECT_EQ(themes.Checked(ID_CUSTOMTHEME_FIRST), 1);
  ASSERT_FALSE(target.looks.empty());
  EXPECT_EQ(target.looks.back().tooltipMaxWidth, 320);

  // Position 3 is "Glass (Green)". Changing to it must remove the files extracted for Slate,
  // replace the scheme file name and move the check mark.
  themes.OnCommand(ID_CUSTOMTHEME_FIRST + 3);
  EXPECT_NE(access(extracted.c_str(), F_OK), 0);
  EXPECT_EQ(g_themeIniFile, "GREEN_INI");
  EXPECT_EQ(themes.Checked(ID_CUSTOMTHEME_FIRST), 0);
  EXPECT_EQ(themes.Checked(ID_CUSTOMTHEME_FIRST + 3), 1);

  // A pack that left the list is not extracted.
  CInstalledTheme gone = themes.Installed()[0];
  // Two packs are loaded, at 0 and 1, so index 7 refers to none and preparing it returns 0.
  gone.packIndex = 7;
  EXPECT_EQ(theme_PrepareInstalled(gone), 0);
}

}  // namespace

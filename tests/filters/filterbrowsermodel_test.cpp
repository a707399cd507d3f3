// The filter browser's rows without windows: folder keys made from the
// filters' paths (letter case ignored, paths outside the base folder kept
// at the top of their group), group captions, the stored expand states
// with the older form migrated, which filters each kind takes, adding,
// replacing and removing rows, the check summary and the context menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filterbrowsermodel.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "query/lanstate.h"
#include "tests/support/tempdir.h"

namespace {

constexpr DWORD kFear = 90;         // "F.E.A.R.": its folder loses the dots
// SetUp leaves this game switched off, so its filters are listed but must get no row.
constexpr DWORD kInactiveGame = 61;
// The filters' paths are plain strings below this folder. No filter file is created there.
constexpr const char* kRoot = "/inst";

// Settings key under which expand states are stored. The game number without leading zeros
// follows, then the folder path, as in "21\Pings".
const char* kGroups = "Settings\\Window\\FilterBrowser\\Games\\";

// Records what the model tells its view.
struct RecordedRows : IFilterBrowserRows {
  // Each call copies the row's text, so the record stays readable after a removed row is gone.
  void RowAdded(CFilterBrowserRow* row) override { events.push_back("add " + row->text); }
  void RowRemoving(CFilterBrowserRow* row) override { events.push_back("remove " + row->text); }
  void RowChanged(CFilterBrowserRow* row) override { events.push_back("change " + row->text); }
  void RowsReset() override { events.push_back("reset"); }
  std::vector<std::string> events;
};

class FilterBrowserModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the settings object is made, so that its registry folder is already the temporary
    // one.
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    filter_SetSettingsStore(m_settings.get());
    filter_SetRootFolder(kRoot);
    filter_SetEnabled(1);
    // The array is global and outlives a test, so it is cleared first and then just the two games
    // the tests rely on are switched on.
    for (auto& active : g_gameActive) active = 0;
    g_gameActive[GAME_QUAKE3] = 1;
    g_gameActive[kFear] = 1;
  }
  // The filters go first, and the filter code lets go of the settings store before the store is
  // destroyed, so it is not left with a dangling pointer.
  void TearDown() override {
    filter_FreeAll();
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    m_settings.reset();
    for (auto& active : g_gameActive) active = 0;
    filter_SetEnabled(1);
    unsetenv("SV_REGISTRY_DIR");
  }

  // A listed filter at the path below "/inst/Filters/".
  CServerFilter* Listed(DWORD game, const std::string& relative, const char* description, int active = 0) {
    // The list owns the filter once it is added, and TearDown frees it, so callers merely borrow
    // the result. The active flag is set directly on the filter without being stored in the
    // settings.
    CServerFilter* filter = filter_NewFilter();
    filter->gameType = static_cast<int32_t>(game);
    filter->active = active;
    filter_SetText(filter->description, description);
    filter_SetText(filter->path, (std::string(kRoot) + "/Filters/" + relative).c_str());
    filter_AddFilter(filter);
    return filter;
  }

  // Returns the first match in AllRows order, where a folder precedes its content. When a folder
  // and a filter share a text, as "Fast" and "Rock" do, the folder is found. Gives null when there
  // is no such row.
  static CFilterBrowserRow* Find(const CFilterBrowserModel& model, const std::string& text) {
    for (CFilterBrowserRow* row : model.AllRows()) {
      if (row->text == text) return row;
    }
    return nullptr;
  }
  // Climbs the parent links and puts each text in front, so a filter T in folder Teams reads as
  // group/Teams/T. A null row gives an empty path.
  static std::string PathOf(const CFilterBrowserRow* row) {
    std::string path;
    for (const CFilterBrowserRow* at = row; at; at = at->parent) path = at->text + (path.empty() ? "" : "/" + path);
    return path;
  }
  // Looks at a single level, without the rows' children.
  static std::vector<std::string> Texts(const std::vector<std::unique_ptr<CFilterBrowserRow>>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row->text);
    return texts;
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsFramework> m_settings;
};

TEST(FilterBrowserRules, FolderPathOnlyBelowTheBaseFolder) {
  // The base uses backslashes and the paths use slashes, and they still have to match. After the
  // base is taken off and the file name dropped, "Pings/Fast/a.svf" leaves "Pings\Fast". The
  // base's closing separator matters: without it the folder "Quake III Arenas" would pass as a
  // match.
  const std::string base = "/inst\\Filters\\Game\\Quake III Arena\\";
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/inst/Filters/Game/Quake III Arena/Pings/Fast/a.svf", "Pings\\Fast"},
      {"/INST/filters/game/quake iii arena/Pings/a.svf", "Pings"},  // letter case aside
      {"/inst/Filters/Game/Quake III Arena/a.svf", ""},
      // Outside the base: no folder rows from a cut at the base's length.
      {"/elsewhere/Filters/Game/Quake III Arena/Pings/a.svf", ""},
      {"/inst/Filters/Game/Quake III Arenas/Pings/a.svf", ""},
      {"/inst/Filters/Game/Quake III Arena/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(filterbrowser_FolderPath(c.path, base), c.folder) << c.path;
}

TEST(FilterBrowserRules, CaptionsBaseFoldersAndStateKeys) {
  // The doubled backslash is one real character followed by the three-digit game number, not an
  // octal escape. The number lets a caption be turned back into its game. Game 0 has no such
  // suffix, and its leading space sorts before letters.
  EXPECT_EQ(filterbrowser_GroupCaption(GAME_QUAKE3), "Quake III Arena\\021");
  EXPECT_EQ(filterbrowser_GroupCaption(0), " Any Game");
  EXPECT_EQ(filterbrowser_CaptionGame("Quake III Arena\\021"), static_cast<DWORD>(GAME_QUAKE3));
  EXPECT_EQ(filterbrowser_CaptionGame(" Any Game"), 0u);
  EXPECT_EQ(filterbrowser_CaptionText("F.E.A.R.\\090"), "F.E.A.R.");

  // Just the closing dot is dropped for the folder name, while the inner dots stay.
  EXPECT_EQ(filter_GameFolderName(kFear), "F.E.A.R");
  EXPECT_EQ(filter_GameFolderName(67), "Contract J.A.C.K");
  // A trailing slash on the root makes no difference, and slashes come out as backslashes. Game 0
  // and the music kind add no folder for the game, so 18 does not appear in the music path.
  EXPECT_EQ(filterbrowser_BaseFolder("/inst/", FILTERBROWSER_GAME, 0), "\\inst\\Filters\\Game\\");
  EXPECT_EQ(filterbrowser_BaseFolder("/inst", FILTERBROWSER_GAME, kFear), "\\inst\\Filters\\Game\\F.E.A.R\\");
  EXPECT_EQ(filterbrowser_BaseFolder("/inst", FILTERBROWSER_MUSIC, 18), "\\inst\\Filters\\Music\\");

  std::string group, path;
  DWORD game = 0;
  // The key is a five-digit game number and the folder path. The settings group gets the number
  // without its zeros and has double quotes turned into apostrophes, while the returned path keeps
  // the quotes. A key with nothing after the separator is refused.
  ASSERT_TRUE(filterbrowser_FolderStateKey("00021\\Say \"hi\"\\Fast", &group, &game, &path));
  EXPECT_EQ(game, 21u);
  EXPECT_EQ(path, "Say \"hi\"\\Fast");
  EXPECT_EQ(group, std::string(kGroups) + "21\\Say 'hi'\\Fast");
  EXPECT_FALSE(filterbrowser_FolderStateKey("00021\\", &group, &game, &path));
}

TEST(FilterBrowserRules, CheckSummary) {
  // The arguments are the number of filters and how many of them are checked. Zero of zero counts
  // as none, not as all, so an empty folder does not look checked.
  EXPECT_EQ(check_Summary(0, 0), CHECKSUMMARY_NONE);
  EXPECT_EQ(check_Summary(3, 0), CHECKSUMMARY_NONE);
  EXPECT_EQ(check_Summary(1, 1), CHECKSUMMARY_ALL);
  EXPECT_EQ(check_Summary(3, 2), CHECKSUMMARY_SOME);
}

// The filters are listed out of order and with differing letter case, to show that the rows come
// out sorted and that equal folders share one row. The inactive game's filter and the music filter
// must leave no trace, not even a group.
TEST_F(FilterBrowserModelTest, GameKindGroupsFoldersAndSkips) {
  Listed(0, "Game/Any.svf", "Everything");
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Pings/Fast/fast.svf", "Fast");
  Listed(GAME_QUAKE3, "Game/quake iii arena/pings/slow.svf", "Slow");  // same folder row
  Listed(GAME_QUAKE3, "Game/Quake III Arena/root.svf", "Root");
  // The joined path is "/inst/Filters//other/Pings/stray.svf". It does not start with the game's
  // base folder, so its Pings part makes no folder and the row sits directly under the group.
  Listed(GAME_QUAKE3, "/other/Pings/stray.svf", "Stray");  // path outside its base
  Listed(kFear, "Game/F.E.A.R/Teams/t.svf", "Teams only");
  Listed(kInactiveGame, "Game/Wolfenstein Enemy Territory/w.svf", "Inactive");
  Listed(FILTER_MUSIC_GAMETYPE, "Music/m.svf", "Music");

  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());

  EXPECT_EQ(Texts(model.TopRows()),
            (std::vector<std::string>{" Any Game", "F.E.A.R.\\090", "Quake III Arena\\021"}));
  // AllRows lists a parent before its children, and within Pings the folder Fast comes before the
  // filter Slow.
  std::vector<std::string> paths;
  for (CFilterBrowserRow* row : model.AllRows()) paths.push_back(PathOf(row));
  EXPECT_EQ(paths, (std::vector<std::string>{
                       " Any Game", " Any Game/Everything",
                       "F.E.A.R.\\090", "F.E.A.R.\\090/Teams", "F.E.A.R.\\090/Teams/Teams only",
                       "Quake III Arena\\021", "Quake III Arena\\021/Pings", "Quake III Arena\\021/Pings/Fast",
                       "Quake III Arena\\021/Pings/Fast/Fast", "Quake III Arena\\021/Pings/Slow",
                       "Quake III Arena\\021/Root", "Quake III Arena\\021/Stray"}));
  // The empty key takes index 0, so real keys start at 1 and 0 can mean that no key was made. One
  // filter may add several keys: "Pings\Fast" adds one for Pings and one for Fast.
  EXPECT_EQ(model.FolderKeys(), (std::vector<std::string>{"", "00021\\Pings", "00021\\Pings\\Fast", "00090\\Teams"}));
  // Filter rows carry the key made last in their call, 0 when none was made.
  EXPECT_EQ(Find(model, "Fast")->sort, FBROW_FOLDER);
  // Its folder already had a row from the filter before it, so adding Slow made no key. Teams did
  // need a new one, the fourth in the list, hence index 3 below.
  EXPECT_EQ(Find(model, "Slow")->keyIndex, 0);
  EXPECT_EQ(Find(model, "Teams only")->keyIndex, 3);
  EXPECT_EQ(Find(model, "Root")->groupCaption, "Quake III Arena\\021");
}

TEST_F(FilterBrowserModelTest, MusicKindTakesOnlyMusicFilters) {
  Listed(0, "Game/Any.svf", "Everything");
  Listed(FILTER_MUSIC_GAMETYPE, "Music/Genres/Rock/r.svf", "Rock");
  Listed(FILTER_MUSIC_GAMETYPE, "Music/all.svf", "All");
  // The fill offers only filters of active games, music included.
  CFilterBrowserModel model(FILTERBROWSER_MUSIC, kRoot);
  model.Fill(FILTERBROWSER_MUSIC, 0, m_settings.get());
  // Both music filters are listed, but game 18 is still switched off. The same model is filled
  // again after the switch and then shows them.
  EXPECT_TRUE(model.TopRows().empty());
  g_gameActive[FILTER_MUSIC_GAMETYPE] = 1;
  model.Fill(FILTERBROWSER_MUSIC, 0, m_settings.get());
  // Music rows have no group above them, so filters and folders stand at the top together. The
  // folder keys still carry 00018.
  EXPECT_EQ(Texts(model.TopRows()), (std::vector<std::string>{"All", "Genres"}));
  EXPECT_EQ(model.FolderKeys(), (std::vector<std::string>{"", "00018\\Genres", "00018\\Genres\\Rock"}));
  // Both the folder and the filter in it are called Rock. Find stops at the folder, so the filter
  // is reached through its children.
  EXPECT_EQ(PathOf(Find(model, "Rock")->children.front().get()), "Genres/Rock/Rock");
}

TEST_F(FilterBrowserModelTest, FirstRunSwitchesOnActiveServersOnce) {
  CServerFilter* any = Listed(0, "Game/Active.svf", "ACTIVE SERVERS");
  CServerFilter* game = Listed(GAME_QUAKE3, "Game/Quake III Arena/a.svf", "Active servers");
  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  // The 1 marks a first run, which switches on the any-game filter with this description whatever
  // its letter case. The filter of game 21 with the same description stays off.
  model.Fill(FILTERBROWSER_GAME, 1, m_settings.get());
  EXPECT_EQ(any->active, 1);
  EXPECT_EQ(Find(model, "ACTIVE SERVERS")->checked, 1);
  EXPECT_EQ(game->active, 0) << "only an any-game filter";
  // The new state must also be in the settings, not just on the filter, or it would be lost at the
  // next start.
  EXPECT_TRUE(m_settings->GetBool(filter_SettingsGroup(any).c_str(), "Active", 0, 0));

  // Later runs keep what the user stored.
  filter_SaveActive(any, 0);
  // Without the first-run mark the fill leaves the stored 0 alone, although the description still
  // matches.
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());
  EXPECT_EQ(Find(model, "ACTIVE SERVERS")->checked, 0);
}

TEST_F(FilterBrowserModelTest, ExpandStatesDefaultsMigrationAndStores) {
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Pings/Fast/f.svf", "F");
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Say \"hi\"/s.svf", "S");
  Listed(kFear, "Game/F.E.A.R/Teams/t.svf", "T");
  const std::string quake = std::string(kGroups) + "21";
  // An older version kept the folder's state under the game's group.
  m_settings->SetBool(quake.c_str(), "Pings", 1);
  // Groups start expanded by default, so a stored 0 shows that the saved value wins.
  m_settings->SetBool((std::string(kGroups) + "90").c_str(), "Expanded", 0);

  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());

  EXPECT_EQ(Find(model, "Quake III Arena\\021")->expanded, 1);  // default, stored
  EXPECT_TRUE(m_settings->Exists(quake.c_str(), "Expanded"));
  EXPECT_EQ(Find(model, "F.E.A.R.\\090")->expanded, 0);
  EXPECT_EQ(Find(model, "Pings")->expanded, 1);  // from the older value
  // The old form was a value called Pings in the group "21". It moves to the value Expanded in the
  // group "21\Pings", and the old one is deleted so that it cannot override a later change.
  EXPECT_FALSE(m_settings->Exists(quake.c_str(), "Pings"));
  EXPECT_TRUE(m_settings->GetBool((quake + "\\Pings").c_str(), "Expanded", 0, 0));
  EXPECT_EQ(Find(model, "Fast")->expanded, 0);  // folders start collapsed
  // A default is written out at the first fill too, even when it is the collapsed state.
  EXPECT_TRUE(m_settings->Exists((quake + "\\Pings\\Fast").c_str(), "Expanded"));
  EXPECT_TRUE(m_settings->Exists((quake + "\\Say 'hi'").c_str(), "Expanded"));

  // The user's changes are stored and win at the next fill.
  model.SetExpanded(Find(model, "Pings"), 0, m_settings.get());
  model.SetExpanded(Find(model, "Say \"hi\""), 1, m_settings.get());
  model.SetExpanded(Find(model, "Quake III Arena\\021"), 0, m_settings.get());
  // The rows are looked up again after this fill instead of being kept from before it.
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());
  EXPECT_EQ(Find(model, "Pings")->expanded, 0);
  EXPECT_EQ(Find(model, "Say \"hi\"")->expanded, 1);
  EXPECT_EQ(Find(model, "Quake III Arena\\021")->expanded, 0);
}

TEST_F(FilterBrowserModelTest, AddReplaceAndRemoveRows) {
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Pings/p.svf", "Pings 100");
  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());
  RecordedRows recorded;
  // The view is attached after the fill, so the record starts with the changes made below.
  model.SetRowsView(&recorded);

  // PINGS differs from the existing folder in letter case alone, so that row is reused under its
  // old text. Fast is the one new folder, and the view hears of it before the filter inside it.
  CServerFilter* added = Listed(GAME_QUAKE3, "Game/Quake III Arena/PINGS/Fast/n.svf", "New one", 1);
  CFilterBrowserRow* row = model.AddFilterRow(added, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(PathOf(row), "Quake III Arena\\021/Pings/Fast/New one");
  EXPECT_EQ(row->bold, 1);
  EXPECT_EQ(row->checked, 1);
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"add Fast", "add New one"}));

  // Skipped: another kind, an inactive game.
  EXPECT_EQ(model.AddFilterRow(Listed(FILTER_MUSIC_GAMETYPE, "Music/m.svf", "M"), 1), nullptr);
  EXPECT_EQ(model.AddFilterRow(Listed(kInactiveGame, "Game/x.svf", "X"), 1), nullptr);

  // A second add takes the bold away from the first row.
  CFilterBrowserRow* second = model.AddFilterRow(Listed(0, "Game/a.svf", "Any"), 1);
  EXPECT_EQ(row->bold, 0);
  EXPECT_EQ(second->bold, 1);

  // Saved in place: the row stays where it is and shows the new filter.
  CServerFilter* saved = filter_NewFilter();
  filter_CopyFilter(saved, added);
  filter_SetText(saved->description, "Renamed");
  saved->active = 0;
  CFilterBrowserRow* replaced = model.ReplaceFilter(added, saved);
  // The same row object is kept, so pointers held by a view stay valid. Only its filter, text,
  // check mark and bold state change, and the bold moves back here from the row added later.
  EXPECT_EQ(replaced, row);
  EXPECT_EQ(row->text, "Renamed");
  EXPECT_EQ(row->filter, saved);
  EXPECT_EQ(row->bold, 1);
  EXPECT_EQ(row->checked, 0);
  EXPECT_EQ(second->bold, 0);
  // Without a row for the old filter the new one is added.
  CServerFilter* fresh = Listed(GAME_QUAKE3, "Game/Quake III Arena/f.svf", "Fresh");
  // Null stands for a filter that has no row yet, in which case the call works like an add and
  // marks the new row bold.
  CFilterBrowserRow* freshRow = model.ReplaceFilter(nullptr, fresh);
  ASSERT_NE(freshRow, nullptr);
  EXPECT_EQ(freshRow->bold, 1);

  // Removing leaves the folder rows, even empty.
  recorded.events.clear();
  EXPECT_TRUE(model.RemoveFilter(saved));
  // A second removal finds no row and returns false, and the view is not told again.
  EXPECT_FALSE(model.RemoveFilter(saved));
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"remove Renamed"}));
  ASSERT_NE(Find(model, "Fast"), nullptr);
  EXPECT_TRUE(Find(model, "Fast")->children.empty());
  // Freed after its row is gone, because the row pointed at it.
  filter_FreeFilter(saved);
}

// Top holds A and the folder Sub with B and C, so its summary counts three filters over two
// levels, while Sub counts two.
TEST_F(FilterBrowserModelTest, CheckSummaryAndTheFolderImage) {
  CServerFilter* a = Listed(GAME_QUAKE3, "Game/Quake III Arena/Top/a.svf", "A");
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Top/Sub/b.svf", "B");
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Top/Sub/c.svf", "C");
  Listed(GAME_QUAKE3, "Game/Quake III Arena/Empty/Deeper/d.svf", "D");
  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());
  CFilterBrowserRow* top = Find(model, "Top");
  CFilterBrowserRow* sub = Find(model, "Sub");
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(top), CHECKSUMMARY_NONE);
  EXPECT_EQ(CFilterBrowserModel::RowImage(top), FBIMAGE_FOLDER);

  model.SetChecked(Find(model, "B"), 1);  // nested one level down
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(top), CHECKSUMMARY_SOME);
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(sub), CHECKSUMMARY_SOME);
  // One checked filter of the three below is enough for the active folder image.
  EXPECT_EQ(CFilterBrowserModel::RowImage(top), FBIMAGE_FOLDER_ACTIVE);
  model.SetChecked(Find(model, "C"), 1);
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(sub), CHECKSUMMARY_ALL);
  // With B and C checked, Sub is complete at two of two, but Top has two of three until A is
  // checked.
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(top), CHECKSUMMARY_SOME);
  model.SetChecked(Find(model, "A"), 1);
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(top), CHECKSUMMARY_ALL);
  // SetChecked reaches past the row: it sets the filter's own flag and stores it in the settings.
  EXPECT_EQ(a->active, 1);
  EXPECT_TRUE(m_settings->GetBool(filter_SettingsGroup(a).c_str(), "Active", 0, 0));
  // A folder whose only content is a folder counts what lies below.
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(Find(model, "Empty")), CHECKSUMMARY_NONE);
  model.SetChecked(Find(model, "D"), 1);
  EXPECT_EQ(CFilterBrowserModel::CheckSummary(Find(model, "Empty")), CHECKSUMMARY_ALL);
  // A group's image index is the first game image plus the game number, here plus 21.
  EXPECT_EQ(CFilterBrowserModel::RowImage(Find(model, "Quake III Arena\\021")), int{FBIMAGE_GAME_FIRST} + int{GAME_QUAKE3});
}

TEST_F(FilterBrowserModelTest, ContextMenuTargets) {
  CServerFilter* filter = Listed(kFear, "Game/F.E.A.R/Teams/t.svf", "T");
  Listed(0, "Game/a.svf", "Any");
  CFilterBrowserModel model(FILTERBROWSER_GAME, kRoot);
  model.Fill(FILTERBROWSER_GAME, 0, m_settings.get());
  struct Case {
    const char* row;  // null: a click beside the rows
    // The game comes from the group the row belongs to, so a group, a folder and a filter row all
    // give 90. Any Game and a click beside the rows both give 0.
    DWORD game;
    bool hasFilter;
  } cases[] = {
      {"F.E.A.R.\\090", kFear, false}, {"Teams", kFear, false}, {"T", kFear, true},
      {" Any Game", 0, false},         {nullptr, 0, false},
  };
  for (const Case& c : cases) {
    model.SetContextRow(c.row ? Find(model, c.row) : nullptr);
    EXPECT_EQ(model.ContextGame(), c.game) << (c.row ? c.row : "none");
    EXPECT_EQ(model.ContextFilter(), c.hasFilter ? filter : nullptr);
    EXPECT_TRUE(model.IsCommandEnabled(ID_FILTER_CREATE));
    EXPECT_TRUE(model.IsCommandEnabled(ID_FILTER_STOPFILTERING));
    // Editing and deleting need a filter under the click, while the two commands above stay
    // enabled in each case. The comparison with FALSE turns the BOOL into a bool that can be
    // compared with hasFilter.
    EXPECT_EQ(model.IsCommandEnabled(ID_FILTER_EDIT) != FALSE, c.hasFilter);
    EXPECT_EQ(model.IsCommandEnabled(ID_FILTER_DELETE) != FALSE, c.hasFilter);
  }
  // The menu item is checked when filtering is off, the reverse of the enabled flag.
  EXPECT_FALSE(model.IsCommandChecked(ID_FILTER_STOPFILTERING));
  filter_SetEnabled(0);
  EXPECT_TRUE(model.IsCommandChecked(ID_FILTER_STOPFILTERING));
  // Removing the context filter's row forgets it.
  model.SetContextRow(Find(model, "T"));
  // Takes away the row alone. The filter stays on the list until TearDown, so the context must be
  // cleared by the model itself and not by the filter's end.
  model.RemoveFilter(filter);
  EXPECT_EQ(model.ContextFilter(), nullptr);
}

}  // namespace

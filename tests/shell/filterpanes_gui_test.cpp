// The filter browser and the filter properties pane in real windows, over a
// Filters tree on disk: the rows the control shows, a click on a check box,
// a double click, the context menu's requests, rows added and replaced by
// an editor's saves; the properties' items, a game change, the browse
// result, the modified flag and ApplyToFilter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/game.h"
#include "core/messages.h"
#include "core/neighbours/views.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterpanehooks.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "filters/wx/filterbrowser.h"
#include "filters/wx/filterproperties.h"
#include "platform/resources.h"
#include "platform/syscolors.h"
#include "platform/wx/wxcanvas.h"
#include "query/lanstate.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/filterpanes_helpers.h"
#include "tests/support/tempdir.h"

namespace {

using namespace filterpanes;

std::string g_install;  // the hooks' install folder

// Returns the name by value, so it can be joined straight into the text of a filter file.
std::string CompactName(DWORD game) {
  std::string name;
  game_GetCompactName(game, &name);
  return name;
}

// Makes a folder with all its parents. For "/a/b/c" the search starts after the first slash, so
// the loop makes "/a" and "/a/b" and the last call "/a/b/c". The results are ignored because mkdir
// fails on folders that already exist, which is normal here.
void MakeFolders(const std::string& folder) {
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    mkdir(folder.substr(0, at).c_str(), 0755);
  mkdir(folder.c_str(), 0755);
}

// Tests the two panes without the main frame: they sit in a bare wxFrame, m_main receives what
// would go to the main window, and m_list what would go to the server list. As no frame loads the
// filters, SetUp scans the tree itself, and the tests post the messages the panes expect.
class FilterPanesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    g_install = m_dir.File("install");
    MakeFolders(g_install + "/Graphics/Icons");
    // The copy makes the Glyphs folder but needs Icons to exist already, which the call above
    // takes care of.
    std::filesystem::copy(std::string(SV_SHIPPED_DIR) + "/Graphics/Icons/Glyphs", g_install + "/Graphics/Icons/Glyphs");
    res_SetRoot(std::string(SV_SHIPPED_DIR) + "/resources");
    Write("Game/Any.svf", "description Everything\ngame any\n");
    Write("Game/Quake III Arena/Pings/Fast/fast.svf", "description Fast pings\ngame " + CompactName(GAME_QUAKE3) + "\n");
    // Unlike fast.svf this file lies directly in Pings, so a single expanded folder is enough to
    // click on it.
    Write("Game/Quake III Arena/Pings/slow.svf", "description Slow pings\ngame " + CompactName(GAME_QUAKE3) + "\n");
    Write("Game/Quake III Arena/full.svf", "description Full servers\ngame " + CompactName(GAME_QUAKE3) + "\n");
    m_settings.SetPath(m_dir.File("Settings.xml").c_str());
    m_settings.StartLoad(0);
    g_pSettingsFramework = &m_settings;
    filter_SetSettingsStore(&m_settings);
    filter_SetRootFolder(g_install.c_str());
    filter_SetEnabled(1);
    // Leaves one active game, so the browser has two groups and the game choice of the properties
    // has two entries.
    for (auto& active : g_gameActive) active = 0;
    g_gameActive[GAME_QUAKE3] = 1;
    // Runs after the settings store and the root folder are set and before any view exists, so a
    // browser finds the finished list when it fills.
    filter_ScanFolder((g_install + "/Filters/").c_str());
    CFilterPaneHooks hooks;
    hooks.installFolder = [] { return g_install; };
    filterpane_SetHooks(hooks);
    g_pContentsView = &m_list;
    m_frame = new wxFrame(nullptr, wxID_ANY, "filters", wxPoint(0, 0), wxSize(320, 480));
  }
  void TearDown() override {
    // A top-level window is destroyed later, in the event loop. The flush lets that happen now,
    // before the filters that the rows and panes point to are freed.
    m_frame->Destroy();
    gui_Flush();
    g_pContentsView = nullptr;
    filterpane_SetHooks(CFilterPaneHooks());
    res_SetRoot("");
    filter_FreeAll();
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    g_pSettingsFramework = nullptr;
    for (auto& active : g_gameActive) active = 0;
    unsetenv("SV_REGISTRY_DIR");
  }

  void Write(const std::string& relative, const std::string& text) {
    const std::string path = g_install + "/Filters/" + relative;
    MakeFolders(path.substr(0, path.rfind('/')));
    // The folders are made first, then the path is cut down to its part below the temporary
    // folder, because TempDir adds its own root.
    m_dir.Write(path.substr(m_dir.Path().size() + 1), text);
  }
  // Finds a filter by its exact description and returns null when there is none. Empty places in
  // the list are skipped.
  CServerFilter* Listed(const char* description) {
    for (int i = 0; i < filter_GetCount(); ++i) {
      CServerFilter* filter = filter_GetFilter(i);
      if (filter && std::string(filter->description) == description) return filter;
    }
    return nullptr;
  }

  CFilterBrowserView* OpenBrowser() {
    auto* browser = new CFilterBrowserView(m_frame, m_main.Handle(), g_install);
    m_frame->Show();
    // The constructor alone does not fill the browser. This message tells it which kind of filters
    // to show, and the wait ends when the first rows are there.
    PostMessage(browser->GetSafeHwnd(), WM_SV_PANECREATED, FILTERBROWSER_GAME, 0);
    EXPECT_TRUE(gui_PumpUntil([&] { return !browser->GetModel()->TopRows().empty(); }));
    gui_Pump(100);
    return browser;
  }
  int MainMessages(UINT message) const {
    int count = 0;
    for (const auto& m : m_main.Messages()) count += m.message == message ? 1 : 0;
    return count;
  }

  // The first member is destroyed last, so the folder is still there while the settings object
  // goes.
  TempDir m_dir;
  CSettingsFramework m_settings;
  RecordingList m_list;
  CRecordingTarget m_main;  // the main window, as far as the browser reaches it
  // Owned by wxWidgets, and in turn the owner of the views made with it as their parent. TearDown
  // therefore destroys the frame and no view is deleted by hand.
  wxFrame* m_frame = nullptr;
};

TEST_F(FilterPanesGui, BrowserShowsGroupsFoldersAndItsOwnImages) {
  CFilterBrowserView* browser = OpenBrowser();
  // Groups start expanded, folders collapsed.
  EXPECT_FALSE(RectOf(browser, Row(browser, " Any Game"), 0).IsEmpty());
  EXPECT_FALSE(RectOf(browser, Row(browser, "Everything"), 0).IsEmpty());
  EXPECT_FALSE(RectOf(browser, Row(browser, "Pings"), 0).IsEmpty());
  EXPECT_FALSE(RectOf(browser, Row(browser, "Full servers"), 0).IsEmpty());
  EXPECT_TRUE(RectOf(browser, Row(browser, "Slow pings"), 0).IsEmpty());
  // Any Game sorts above the games.
  EXPECT_LT(RectOf(browser, Row(browser, " Any Game"), 0).y, RectOf(browser, Row(browser, "Quake III Arena\\021"), 0).y);

  // The loop visits each picture that a filter or folder row can show, and prints the number of
  // the one that failed to load.
  for (int image : {FBIMAGE_FILTER, FBIMAGE_FOLDER, FBIMAGE_FOLDER_ACTIVE, FBIMAGE_CHECKED, FBIMAGE_UNCHECKED})
    EXPECT_TRUE(browser->GetImages().Get(image).IsOk()) << image;

  // A second browser goes away; the first still draws from its own images.
  auto* other = new CFilterBrowserView(m_frame, m_main.Handle(), g_install);
  PostMessage(other->GetSafeHwnd(), WM_SV_PANECREATED, FILTERBROWSER_MUSIC, 0);
  gui_Pump(100);
  other->Destroy();
  gui_Flush();
  // Taken after the other browser is gone, so the glyph has to come from images that this browser
  // still holds.
  const wxImage shot = gui_Capture(browser);
  const wxRect check = RectOf(browser, Row(browser, "Full servers"), 1);
  // Finding either of the two greys in the check box cell is enough.
  EXPECT_GT(gui_CountPixels(shot, check, RGB(32, 32, 32)) + gui_CountPixels(shot, check, RGB(90, 90, 90)), 0)
      << "the check box glyph";
}

TEST_F(FilterPanesGui, ClickingACheckBoxStoresActiveAndRefilters) {
  CFilterBrowserView* browser = OpenBrowser();
  CServerFilter* full = Listed("Full servers");
  ASSERT_NE(full, nullptr);
  // Column 1 is the check box. One click must change the filter, the stored setting and the row,
  // and send the list a single refilter message.
  Click(browser, RectOf(browser, Row(browser, "Full servers"), 1));
  EXPECT_TRUE(gui_PumpUntil([&] { return full->active == 1; }));
  EXPECT_TRUE(m_settings.GetBool(filter_SettingsGroup(full).c_str(), "Active", 0, 0));
  EXPECT_TRUE(gui_PumpUntil([&] { return m_list.Count(WM_SV_REFILTER) == 1; }));
  EXPECT_EQ(Row(browser, "Full servers")->checked, 1);

  // A folder shows whether something below it is on.
  browser->GetControl()->Expand(wxDataViewItem(Row(browser, "Pings")));
  gui_Pump(100);
  // The folder's own picture is read before and after the click, so the change can only come from
  // the filter below it.
  EXPECT_EQ(CFilterBrowserModel::RowImage(Row(browser, "Pings")), FBIMAGE_FOLDER);
  Click(browser, RectOf(browser, Row(browser, "Slow pings"), 1));
  EXPECT_TRUE(gui_PumpUntil([&] { return Listed("Slow pings")->active == 1; }));
  EXPECT_EQ(CFilterBrowserModel::RowImage(Row(browser, "Pings")), FBIMAGE_FOLDER_ACTIVE);
  // The user's expand state was stored; the fill's own were not the user's.
  EXPECT_TRUE(m_settings.GetBool("Settings\\Window\\FilterBrowser\\Games\\21\\Pings", "Expanded", 0, 0));
}

TEST_F(FilterPanesGui, DoubleClickAndContextMenuPostRequests) {
  CFilterBrowserView* browser = OpenBrowser();
  CServerFilter* full = Listed("Full servers");
  Click(browser, RectOf(browser, Row(browser, "Full servers"), 0), true);
  // The browser opens no editor itself. It posts a request that carries the filter's address in
  // lParam.
  ASSERT_TRUE(m_main.WaitForCount(1));
  EXPECT_EQ(m_main.Messages()[0].message, WM_SV_EDITFILTER);
  EXPECT_EQ(m_main.Messages()[0].lParam, reinterpret_cast<LPARAM>(full));
  EXPECT_EQ(browser->GetSelectedFilter(), full);
  // Emptied so that the indexes below count from 0 again.
  m_main.Clear();

  // On a folder row Edit and Delete are off; Create carries the game.
  browser->SetContextRow(Row(browser, "Pings"));
  std::unique_ptr<wxMenu> menu = browser->MakeContextMenu();
  EXPECT_FALSE(menu->IsEnabled(CFilterBrowserView::MenuItemId(ID_FILTER_EDIT)));
  EXPECT_FALSE(menu->IsEnabled(CFilterBrowserView::MenuItemId(ID_FILTER_DELETE)));
  EXPECT_TRUE(menu->IsEnabled(CFilterBrowserView::MenuItemId(ID_FILTER_CREATE)));
  // With a folder as the context there is no filter to pass on, so the request carries the game in
  // wParam and 0 in lParam.
  browser->OnContextCommand(ID_FILTER_CREATE);
  browser->SetContextRow(Row(browser, "Full servers"));
  EXPECT_TRUE(browser->MakeContextMenu()->IsEnabled(CFilterBrowserView::MenuItemId(ID_FILTER_DELETE)));
  browser->OnContextCommand(ID_FILTER_DELETE);
  browser->OnContextCommand(ID_FILTER_EDIT);  // the context went with Delete
  browser->OnContextCommand(ID_FILTER_STOPFILTERING);
  // Four commands are sent after the clear but three messages are expected, because Edit finds no
  // context row after Delete has used it up.
  ASSERT_TRUE(m_main.WaitForCount(3));
  const auto messages = m_main.Messages();
  EXPECT_EQ(messages[0].message, WM_SV_NEWFILTER);
  EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(GAME_QUAKE3));
  EXPECT_EQ(messages[0].lParam, 0);
  EXPECT_EQ(messages[1].message, WM_SV_DELETEFILTER);
  EXPECT_EQ(messages[1].lParam, reinterpret_cast<LPARAM>(full));
  EXPECT_EQ(messages[2].message, WM_COMMAND);
  // Stop Filtering needs no row. It travels to the main window as an ordinary command with its id
  // in wParam.
  EXPECT_EQ(messages[2].wParam, static_cast<WPARAM>(ID_FILTER_STOPFILTERING));
  // The wait above is content with three or more messages, so this check rules out a fourth one
  // from Edit.
  EXPECT_EQ(messages.size(), 3u);
}

TEST_F(FilterPanesGui, SavedFiltersArriveBoldAndSelected) {
  CFilterBrowserView* browser = OpenBrowser();
  // Written after SetUp's scan, so the filter is in neither the list nor the browser until the
  // steps below put it there, in the order of an editor's save: read, add, then tell the browser.
  Write("Game/Quake III Arena/Pings/Fast/new.svf", "description Brand new\ngame " + CompactName(GAME_QUAKE3) + "\n");
  CServerFilter* added = filter_ReadFile((g_install + "/Filters/Game/Quake III Arena/Pings/Fast/new.svf").c_str());
  filter_AddFilter(added);
  PostMessage(browser->GetSafeHwnd(), WM_SV_FILTERADDED, 0, reinterpret_cast<LPARAM>(added));
  EXPECT_TRUE(gui_PumpUntil([&] { return browser->GetSelectedFilter() == added; }));
  EXPECT_EQ(Row(browser, "Brand new")->bold, 1);
  // The new row lies two closed folders deep, in Pings and then Fast. It has a rectangle only if
  // the browser opened both of them.
  EXPECT_FALSE(RectOf(browser, Row(browser, "Brand new"), 0).IsEmpty()) << "its folders opened";

  // Replays an edit of an existing filter: a changed copy takes the place of the original at the
  // same index, and the original moves to the removed list.
  CServerFilter* copy = filter_NewFilter();
  filter_CopyFilter(copy, added);
  filter_SetText(copy->description, "Renamed");
  filter_SetFilterAt(filter_IndexOf(added), copy);
  // The old filter is not deleted here, because the row still points to it until the message
  // posted below is handled.
  filter_AddRemovedFilter(added);
  // The row's address is kept to show that a replacement changes the row in place. A row that was
  // removed and inserted again would not have to match it.
  CFilterBrowserRow* row = Row(browser, "Brand new");
  PostMessage(browser->GetSafeHwnd(), WM_SV_FILTERREPLACED, reinterpret_cast<WPARAM>(added),
              reinterpret_cast<LPARAM>(copy));
  EXPECT_TRUE(gui_PumpUntil([&] { return browser->GetSelectedFilter() == copy; }));
  EXPECT_EQ(Row(browser, "Renamed"), row);
  EXPECT_EQ(row->bold, 1);

  // Only the browser is told, so this checks that the message by itself removes the row and clears
  // the selection. The folder above, which still holds fast.svf, must stay.
  PostMessage(browser->GetSafeHwnd(), WM_SV_FILTERREMOVED, 0, reinterpret_cast<LPARAM>(copy));
  EXPECT_TRUE(gui_PumpUntil([&] { return Row(browser, "Renamed") == nullptr; }));
  EXPECT_EQ(browser->GetSelectedFilter(), nullptr);
  EXPECT_NE(Row(browser, "Fast"), nullptr);
}

// ---- the properties pane --------------------------------------------------------------------

std::string Text(wxPGProperty* item) { return item ? item->GetValueAsString().utf8_string() : std::string("<none>"); }

// Checks the pane in its two states. Before SetFilter it shows sample texts, has no game item and
// reports game 0; afterwards the same items hold the filter's own values.
TEST_F(FilterPanesGui, PropertiesShowPlaceholdersThenTheFilter) {
  auto* view = new CFilterPropertiesView(m_frame);
  m_frame->Show();
  gui_Pump(50);
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_DESCRIPTION)), "description");
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_VERSION)), "1.25");
  EXPECT_EQ(view->FindItem(FILTERPROP_GAME), nullptr);
  EXPECT_EQ(view->GetGame(), 0);

  CServerFilter* slow = Listed("Slow pings");
  // The directory, version and colour are set in memory because the file has none of them. The
  // version 2.0 must then show with two decimals, as "2.00".
  filter_SetText(slow->directory, "Pings");
  slow->version = 2.0f;
  slow->backgroundColor = RGB(10, 20, 30);
  view->SetFilter(slow);
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_DESCRIPTION)), "Slow pings");
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_VERSION)), "2.00");
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_GAME)), "Quake III Arena");
  EXPECT_EQ(view->GetGame(), GAME_QUAKE3);
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "Pings");
  EXPECT_EQ(view->FindItem(FILTERPROP_FOLDER)->GetLabel(), "Folder");
  EXPECT_TRUE(view->FindItem(FILTERPROP_FOLDER)->GetHelpString().StartsWith("Where this filter will be stored"));
  EXPECT_EQ(view->FindItem(FILTERPROP_AUTHOR)->GetLabel(), "Name");
  std::string base = g_install + "/Filters/Game/Quake III Arena";
  // The pane reports its base folder with backslashes, so the expected path is converted before it
  // is compared.
  std::replace(base.begin(), base.end(), '/', '\\');
  EXPECT_EQ(view->GetBaseFolder(), base);
  const wxPGChoices& games = view->FindItem(FILTERPROP_GAME)->GetChoices();
  // One entry for Any Game and one for the single game that SetUp made active.
  ASSERT_EQ(games.GetCount(), 2u);
  EXPECT_EQ(games.GetLabel(0), "Any Game");
  // Filling the items from a filter must not count as an edit by the user.
  EXPECT_FALSE(view->IsModified());

  // The folder takes no typing: its button alone, no text field.
  view->GetGrid()->SelectProperty(view->FindItem(FILTERPROP_FOLDER), true);
  gui_Pump(50);
  // The cast gives null both when there is no control and when it is not a text field. Either way
  // there is nothing to type into.
  EXPECT_EQ(wxDynamicCast(view->GetGrid()->GetEditorControl(), wxTextCtrl), nullptr);
  EXPECT_NE(view->GetGrid()->GetEditorControlSecondary(), nullptr);
}

// Works through one editing session: browse results, a change of game and back, then
// ApplyToFilter, which writes the items into the filter. The order matters because each step
// changes the folder item or the base that the next one is measured against.
TEST_F(FilterPanesGui, PropertiesGameChangeBrowseAndApply) {
  auto* view = new CFilterPropertiesView(m_frame);
  m_frame->Show();
  CServerFilter* slow = Listed("Slow pings");
  filter_SetText(slow->directory, "Pings");
  view->SetFilter(slow);
  const std::string quakeBase = view->GetBaseFolder();

  // A browse result below the base, outside it, and the base itself.
  view->TakeBrowseResult(g_install + "/Filters/Game/Quake III Arena/Pings/Fast");
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "Pings\\Fast");
  EXPECT_TRUE(view->IsModified());
  // A path outside the base cannot be shortened and is shown as it came. GetFolder still returns a
  // relative form, without the leading slash and with backslashes: "somewhere\Else".
  view->TakeBrowseResult("/somewhere/Else");
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "/somewhere/Else");
  std::string folder;
  view->GetFolder(folder);
  EXPECT_EQ(folder, "somewhere\\Else");

  // Any Game: the folder empties and its base moves.
  view->ChangeItem(FILTERPROP_GAME, wxVariant(0L));
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "");
  EXPECT_EQ(view->GetBaseFolder(), quakeBase.substr(0, quakeBase.rfind('\\')));
  view->ChangeItem(FILTERPROP_GAME, wxVariant(static_cast<long>(GAME_QUAKE3)));
  // The letters differ in case from the real folder names, yet the path must count as lying below
  // the base. The directory checked after applying is therefore "Pings".
  view->TakeBrowseResult(g_install + "/filters/game/QUAKE III ARENA/Pings");
  // Longer than a description may be: of the 300 characters the filter keeps the first 256.
  view->ChangeItem(FILTERPROP_DESCRIPTION, wxVariant(wxString(std::string(300, 'x'))));
  // A colour equal to the system window colour stays the default.
  wxVariant background;
  // The variant is filled through the colour's stream operator, the form in which a colour
  // property takes its value.
  background << wx_Colour(GetSysColor(COLOR_WINDOW));
  view->ChangeItem(FILTERPROP_BACKGROUND, background);
  wxVariant text;
  text << wx_Colour(RGB(200, 0, 0));
  view->ChangeItem(FILTERPROP_TEXTCOLOR, text);

  view->ApplyToFilter();
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(std::string(slow->description), std::string(256, 'x'));
  EXPECT_STREQ(slow->directory, "Pings");
  EXPECT_EQ(slow->gameType, GAME_QUAKE3);
  // The background equalled the system window colour, so -1 is stored in its place. The red text
  // colour differs from the default and is kept as it is.
  EXPECT_EQ(slow->backgroundColor, static_cast<COLORREF>(-1));
  EXPECT_EQ(slow->textColor, RGB(200, 0, 0));
  // Applying changes the colours of rows on display, so the list is asked to redraw, once for the
  // whole set of changes.
  EXPECT_TRUE(gui_PumpUntil([&] { return m_list.Count(WM_SV_REDRAWLIST) == 1; }));

  // After Save As the editor shows the directory it computed.
  filter_SetText(slow->directory, "Elsewhere");
  view->RefreshFolder(FILTERPROP_GAME);
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "Pings");
  view->RefreshFolder(FILTERPROP_FOLDER);
  EXPECT_EQ(Text(view->FindItem(FILTERPROP_FOLDER)), "Elsewhere");
  view->SetModified(TRUE);
  EXPECT_TRUE(view->IsModified());
}

}  // namespace

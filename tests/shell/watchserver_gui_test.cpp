// The "Watch server..." dialog for real: the grid's items and texts from the
// shipped language file, the map items with their delete buttons, "Watch"
// for two servers and the close report to the owner.
#include "filters/wx/watchserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>

#include "controls/gridtheme.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/settings.h"
#include "filters/serverwatch.h"
#include "platform/wx/window.h"
#include "shell/stringtable.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

// The server list's part: it records the dialog's close reports.
class COwnerPanel : public wxPanel, public CWndBase {
 public:
  // AttachWindow links the message-handling half to the wx window. Open hands this object's
  // GetSafeHwnd() to the dialog as its owner, so the reports arrive in WindowProc.
  explicit COwnerPanel(wxWindow* parent) : wxPanel(parent) { AttachWindow(this); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Kept as a (wParam, lParam) pair. The tests expect 12 first, then 0 after "Watch" or 1 after
    // "Cancel". Other messages are dropped.
    if (message == WM_SV_DIALOGDONE) done.push_back({wParam, lParam});
    return 0;
  }
  std::vector<std::pair<WPARAM, LPARAM>> done;
};

wxBitmap Square(const wxColour& colour) {
  wxImage image(16, 16);
  image.SetRGB(wxRect(0, 0, 16, 16), colour.Red(), colour.Green(), colour.Blue());
  return wxBitmap(image);
}

// Handlers run before this returns, with no pointer or focus involved. The button's enabled state
// is not looked at, so tests check that through WatchEnabled. The event object lets a handler
// further up tell which control sent the event.
void Click(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

class WatchServerGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    // The settings file lies in the temporary directory, so no stored "Action" exists when a test
    // starts.
    m_store.SetPath(m_dir.File("Settings.xml").c_str());
    m_store.StartLoad(0);
    g_pSettingsFramework = &m_store;
    ASSERT_GT(app_LoadStringTable(SV_SOURCE_RESOURCES "/strings/strings.tsv"), 0);
    lang_SetStringLoader(&app_StringKey);
    ASSERT_EQ(lang_LoadFile(SV_SOURCE_RESOURCES "/Data/Languages/lang-en.xml"), 1);
    // Built anew for each test and destroyed in TearDown, so the count of 0 after "Cancel" cannot
    // be upset by an earlier test.
    watch_CreateServerTable();
    m_frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(800, 600));
    m_owner = new COwnerPanel(m_frame);
    m_frame->Show();
    for (const char* key : {"127.0.0.1:27960", "127.0.0.1:27961"}) {
      CServerRecord* server = srv_Create(key, nullptr, key, nullptr, nullptr, nullptr, 0, 0, 21);
      srv_SetMap(server, "q3dm1");
      m_servers.push_back(server);
    }
  }
  // The order matters: Destroy on a top-level window only queues the deletion, and gui_Flush lets
  // it happen. The table and the records the dialog was given are freed only afterwards.
  void TearDown() override {
    if (m_dialog) m_dialog->Destroy();
    m_frame->Destroy();
    gui_Flush();
    watch_DestroyServerTable();
    for (CServerRecord* server : m_servers) srv_FreeServer(server);
    lang_SetStringLoader(nullptr);
    lang_Clear();
    g_pSettingsFramework = nullptr;
    unsetenv("SV_REGISTRY_DIR");
  }
  // Servers, images and theme are set before the window is created. A failed ASSERT here leaves
  // only Open, not the calling test.
  void Open(int theme = 0) {
    m_dialog = new CWatchServer(m_owner->GetSafeHwnd());
    for (CServerRecord* server : m_servers) m_dialog->AddServer(server);
    m_dialog->SetImages(Square(*wxGREEN), Square(*wxLIGHT_GREY), Square(*wxRED));
    m_dialog->SetTheme(theme);
    ASSERT_TRUE(m_dialog->CreateAndShow(m_frame));
    ASSERT_TRUE(gui_PumpUntil([this] { return m_dialog->IsShownOnScreen(); }));
  }
  void Change(wxPGProperty* property, const wxVariant& value) {
    ASSERT_NE(property, nullptr);
    // ChangePropertyValue acts like an edit by the user and sends the grid's change events, which
    // plain value setting would not. The flush then lets queued follow-up work finish before the
    // caller looks at the result.
    ASSERT_TRUE(m_dialog->GetGrid()->ChangePropertyValue(property, value));
    gui_Flush();
  }
  int WatchEnabled() const { return m_dialog->GetWatchButton()->IsEnabled() ? 1 : 0; }

  TempDir m_dir;
  CSettingsFramework m_store;
  // wx owns the windows: they go through Destroy, never delete, and m_owner goes with its parent
  // m_frame.
  wxFrame* m_frame = nullptr;
  COwnerPanel* m_owner = nullptr;
  CWatchServer* m_dialog = nullptr;
  std::vector<CServerRecord*> m_servers;
};

TEST_F(WatchServerGuiTest, ItemsAndTextsComeFromTheLanguageFile) {
  Open();
  wxPGProperty* freeSlots = m_dialog->GetItem(WATCH_ITEM_MIN_FREE_SLOTS);
  ASSERT_NE(freeSlots, nullptr);
  std::string title;
  std::string description;
  ASSERT_EQ(lang_GetTitleAndDescription("watch_server.criteria.players.players_freeslots", &title, &description), 1);
  EXPECT_EQ(freeSlots->GetLabel().utf8_string(), title);
  EXPECT_EQ(freeSlots->GetHelpString().utf8_string(), description);
  EXPECT_EQ(freeSlots->GetChoices().GetCount(), 66u);
  // -1 is the value of "disabled", here and in the watch entries checked further down.
  EXPECT_EQ(freeSlots->GetValue().GetLong(), -1);
  const wxPGChoices& below = m_dialog->GetItem(WATCH_ITEM_PLAYERS_BELOW)->GetChoices();
  // Index 1 already holds 64, so a choice's value must be read from the choice and not taken from
  // its position.
  EXPECT_EQ(below.GetValue(1), 64);
  // item 4: "disabled" and the one numbered choice the shipped file has
  const wxPGChoices& change = m_dialog->GetItem(WATCH_ITEM_MAP_CHANGE)->GetChoices();
  ASSERT_EQ(change.GetCount(), 2u);
  EXPECT_EQ(change.GetLabel(1), "Yes");
  EXPECT_EQ(m_dialog->GetActionCombo()->GetCount(), 2u);
  EXPECT_EQ(m_dialog->GetActionCombo()->GetSelection(), 0);
  // The fallback 7 differs from the expected 0, so only a value really stored by the dialog
  // passes.
  EXPECT_EQ(m_store.GetInt(WATCHDLG_SETTINGS_GROUP, "Action", 7, 0), 0) << "written when missing";
  EXPECT_EQ(WatchEnabled(), 0);

  const wxImage shot = gui_Capture(m_dialog);
  if (const char* keep = std::getenv("SV_SHOT")) shot.SaveFile(keep, wxBITMAP_TYPE_PNG);
  // Despite its name this is the centre pixel. Fewer than nine tenths of all pixels may share its
  // colour: of 400 x 300 = 120000, at most 107999. A blank window fails.
  const COLORREF corner = gui_PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2);
  EXPECT_LT(gui_CountPixels(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()), corner),
            shot.GetWidth() * shot.GetHeight() * 9 / 10)
      << "the dialog shows more than one colour";
}

TEST_F(WatchServerGuiTest, WatchAddsEqualEntriesForBothServersAndReportsDone) {
  Open();
  Change(m_dialog->GetItem(WATCH_ITEM_MIN_FREE_SLOTS), wxVariant(1L));
  EXPECT_EQ(WatchEnabled(), 1);

  // Item 32 is the entry for new maps. Text put there moves to an item with the next id and 32 is
  // empty again: "q3dm7" becomes 33, "q3tourney2" becomes 34, without its surrounding blanks.
  Change(m_dialog->GetMapItem(32), wxVariant("q3dm7"));
  Change(m_dialog->GetMapItem(32), wxVariant(" q3tourney2 "));
  ASSERT_NE(m_dialog->GetMapItem(33), nullptr);
  ASSERT_NE(m_dialog->GetMapItem(34), nullptr);
  ASSERT_NE(m_dialog->GetMapItem(32), nullptr);
  EXPECT_EQ(m_dialog->GetMapItem(32)->GetValueAsString(), "");
  // the new empty item is the last one and takes the selection
  ASSERT_TRUE(gui_PumpUntil([this] { return m_dialog->GetGrid()->GetSelection() == m_dialog->GetMapItem(32); }));

  // the delete button of the first map, pressed in place
  wxPropertyGrid* grid = m_dialog->GetGrid();
  // The editor controls exist only for the selected property, so the item must be selected before
  // its button can be fetched.
  ASSERT_TRUE(grid->SelectProperty(m_dialog->GetMapItem(33), true));
  gui_Flush();
  wxWindow* button = grid->GetEditorControlSecondary();
  ASSERT_NE(button, nullptr);
  auto* native = wxDynamicCast(button, wxButton);
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(native->GetBitmap().IsOk()) << "the button shows the delete image";
  Click(button);
  // The removal may come in a later pass of the event loop. The button belongs to the removed
  // item's editor, so it is not touched after the click.
  ASSERT_TRUE(gui_PumpUntil([this] { return m_dialog->GetMapItem(33) == nullptr; }));
  // The empty item 32 is still in the grid but adds no name.
  EXPECT_EQ(m_dialog->MapItems().MapNames(), std::vector<std::string>{"q3tourney2"});

  // SetSelection sends no event, so the action 1 expected below must be read from the combo box
  // when "Watch" is pressed.
  m_dialog->GetActionCombo()->SetSelection(1);
  Click(m_dialog->GetWatchButton());

  for (CServerRecord* server : m_servers) {
    const CServerWatchEntry* entry = watch_FindServerEntry(server);
    ASSERT_NE(entry, nullptr);
    // Two bits, 0x01 and 0x04, for the two criteria in use: free slots and map names. The
    // untouched player criteria stay at -1.
    EXPECT_EQ(entry->flags, 0x05);
    EXPECT_EQ(entry->minFreeSlots, 1);
    EXPECT_EQ(entry->minPlayers, -1);
    EXPECT_EQ(entry->playersBelow, -1);
    EXPECT_EQ(entry->action, 1);
    EXPECT_EQ(entry->mapNames, std::vector<std::string>{"q3tourney2"});
    // Empty although the server is on q3dm1, since the map change item was left disabled.
    EXPECT_EQ(entry->capturedMap, "");
    EXPECT_EQ(server->watchStatus.load(), 2);
  }
  EXPECT_EQ(m_store.GetInt(WATCHDLG_SETTINGS_GROUP, "Action", 0, 0), 1);
  ASSERT_TRUE(gui_PumpUntil([this] { return !m_owner->done.empty(); }));
  EXPECT_EQ(m_owner->done[0].first, 12u);
  EXPECT_EQ(m_owner->done[0].second, 0);
}

TEST_F(WatchServerGuiTest, WatchStaysDisabledWhileEverythingIsDisabledOrBlank) {
  Open();

  // The steps share one dialog and run in order, each starting from the state the last one left.
  struct Step {
    const char* what;
    std::function<void()> act;
    int enabled;
  };
  // Blanks put into item 32 still create item 33, which the next step fills. In the last step 0 is
  // a real choice and enables the button; only -1 means disabled.
  const Step steps[] = {
      {"players chosen", [&] { Change(m_dialog->GetItem(WATCH_ITEM_MIN_PLAYERS), wxVariant(3L)); }, 1},
      {"players disabled again", [&] { Change(m_dialog->GetItem(WATCH_ITEM_MIN_PLAYERS), wxVariant(-1L)); }, 0},
      {"a blank map", [&] { Change(m_dialog->GetMapItem(32), wxVariant("   ")); }, 0},
      {"the map filled", [&] { Change(m_dialog->GetMapItem(33), wxVariant("q3dm17")); }, 1},
      {"the map erased", [&] { Change(m_dialog->GetMapItem(33), wxVariant("")); }, 0},
      {"map change chosen", [&] { Change(m_dialog->GetItem(WATCH_ITEM_MAP_CHANGE), wxVariant(0L)); }, 1},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(WatchEnabled(), step.enabled) << step.what;
  }
  // "Cancel": result 1, nothing watched
  Click(m_dialog->FindWindow(CWatchServer::IDC_CANCEL));
  ASSERT_TRUE(gui_PumpUntil([this] { return !m_owner->done.empty(); }));
  EXPECT_EQ(m_owner->done[0].second, 1);
  // The map change criterion was still chosen when "Cancel" was pressed, yet no server may have
  // been added.
  EXPECT_EQ(watch_GetServerCount(), 0);
}

TEST_F(WatchServerGuiTest, ThemeThreeKeepsTheGridsOwnColours) {
  Open(0);
  const wxColour themed = m_dialog->GetGrid()->GetMarginColour();
  XTPPropertyGridPaintThemes::CXTPPropertyGridWindowsTheme probe(nullptr);
  // Fills the palette that the comparison below reads.
  probe.RefreshMetrics();
  EXPECT_EQ(themed, wxColour(GetRValue(probe.Palette().metrics3), GetGValue(probe.Palette().metrics3),
                             GetBValue(probe.Palette().metrics3)));
  // The pointer is cleared so that Open can store a second dialog and TearDown does not destroy
  // the first one again.
  m_dialog->Destroy();
  m_dialog = nullptr;
  Open(3);
  // An untouched grid supplies the expected colour, so the test holds on any desktop theme. It
  // lives on the stack and is gone before TearDown destroys its parent.
  wxPropertyGrid plain(m_frame, wxID_ANY);
  EXPECT_EQ(m_dialog->GetGrid()->GetMarginColour(), plain.GetMarginColour());
}

}  // namespace

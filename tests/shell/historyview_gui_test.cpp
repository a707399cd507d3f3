// The history browser for real: the frame, calendar and list over a real
// history store, fed by the store's messages.
#include "filters/wx/historyview.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "controls/menuids.h"
#include "core/intern.h"
#include "core/settings.h"
#include "filters/history.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/history_days.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kQuake3 = 21;

using historytest::OtherDay;
using historytest::Today;

// Noon unless an hour is given, for tests where only the day matters.
time_t DayOfThisMonth(int day, int hour = 12) { return historytest::ThisMonth(day, hour); }

// Chooses a menu entry by its command instead of showing the menu.
class ScriptedList : public CHistoryListView {
 public:
  using CHistoryListView::CHistoryListView;
  // The command to choose from the next menu; 0 dismisses it.
  UINT choice = 0;
  std::vector<std::string> seen;

 protected:
  // Notes what the menu offers, then returns the wx id of the choice, just as a click would. The
  // popup itself never opens.
  int TrackMenu(wxMenu& menu, const wxPoint&) override {
    Collect(menu);
    return choice ? frame_CommandToWxId(choice) : wxID_NONE;
  }

 private:
  // Flattens the menu depth first: a submenu's label comes before its entries, and a separator
  // becomes "-". GetItemLabel keeps the mnemonics, hence "&Connect to Server" in the expected
  // list.
  void Collect(wxMenu& menu) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
      if (item->IsSeparator()) {
        seen.push_back("-");
      } else {
        seen.push_back(item->GetItemLabel().ToStdString());
        if (item->GetSubMenu()) Collect(*item->GetSubMenu());
      }
    }
  }
};

// Puts a fresh settings store and history store behind the globals the browser reads. Tests add
// items before Open to check the first fill, or after it to check the messages the store sends to
// an open browser.
class HistoryViewGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    str_InternInit();
    m_settings.SetPath(m_dir.File("Settings.xml").c_str());
    m_settings.StartLoad(0);
    g_pSettingsFramework = &m_settings;
    // No path is set for this store. The test that reads the written file replaces it with a store
    // that has one.
    m_store = std::make_unique<CHistoryFramework>(nullptr);
    m_store->Load(0);
    g_pHistoryFramework = m_store.get();
  }
  void TearDown() override {
    // Null when the test opened no window or has already destroyed it.
    if (m_window) m_window->Destroy();
    // The window is deleted only when pending events run, so this must come before the store it
    // shows is reset.
    gui_Flush();
    g_pHistoryFramework = nullptr;
    m_store.reset();
    g_pSettingsFramework = nullptr;
    unsetenv("SV_REGISTRY_DIR");
  }
  // Builds the browser inside a plain top-level window. wx owns both, so m_window only serves to
  // destroy them. Call it at most once per test, since a second call would lose the first window.
  CHistoryNavFrame* Open() {
    m_window = new wxFrame(nullptr, wxID_ANY, "History", wxDefaultPosition, wxSize(300, 520));
    auto* frame = historybrowser_Create(m_window);
    m_window->Show();
    gui_Flush();
    return frame;
  }
  // The subjects in the order of the rows, so one comparison checks both content and sorting.
  std::vector<std::string> Subjects(CHistoryListView* list) {
    std::vector<std::string> subjects;
    for (const auto& row : list->Model().Rows()) subjects.push_back(row.subject);
    return subjects;
  }

  TempDir m_dir;
  CSettingsFramework m_settings;
  std::unique_ptr<CHistoryFramework> m_store;
  wxFrame* m_window = nullptr;
};

TEST_F(HistoryViewGuiTest, TodaysItemsAndNewOnesAppearInTimeOrder) {
  // The 10 o'clock item is added before the 8 o'clock one, so the expected order can only come
  // from sorting by time. The item of the other day must not be listed and shows only as a bold
  // day.
  m_store->AddItem(DayOfThisMonth(Today(), 10), HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  m_store->AddItem(DayOfThisMonth(Today(), 8), HISTORY_FRIEND_LOGON, kQuake3, "^1Red", "10.0.0.1", 27960, "Bob");
  m_store->AddItem(DayOfThisMonth(OtherDay()), HISTORY_SERVER_CONNECT, kQuake3, "Far", "10.0.0.2", 27960, nullptr);
  CHistoryNavFrame* frame = Open();
  CHistoryListView* list = frame->GetNavView()->GetList();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetRowCount() == 2; }));
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"Friend Playing", "Application Startup"}));
  // The colour code of "^1Red" is gone from the preview text.
  EXPECT_EQ(list->Model().Rows()[0].preview, "\"Bob\" playing on \"Red\" running at 10.0.0.1:27960.");
  EXPECT_TRUE(frame->GetNavView()->IsDayBold(Today()));
  EXPECT_TRUE(frame->GetNavView()->IsDayBold(OtherDay()));

  // a new item shows up at once, in its place by time
  m_store->AddItem(DayOfThisMonth(Today(), 9), HISTORY_SERVER_CONNECT, kQuake3, "Near", "10.0.0.3", 27960, nullptr);
  // 9 o'clock falls between the two rows already there, so the new one has to be inserted in the
  // middle and not appended.
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetRowCount() == 3; }));
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"Friend Playing", "Connect", "Application Startup"}));

  // another day from the calendar
  wxCalendarEvent pick(frame->GetNavView()->GetCalendar(), wxDateTime(DayOfThisMonth(OtherDay())),
                       wxEVT_CALENDAR_SEL_CHANGED);
  // Setting the date from code sends no selection event in wx, so the test builds the event a
  // click would send. ProcessEvent runs the handler at once, and the rows can be read without
  // pumping.
  frame->GetNavView()->GetCalendar()->GetEventHandler()->ProcessEvent(pick);
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"Connect"}));

  const wxImage shot = gui_Capture(m_window);
  ASSERT_TRUE(shot.IsOk());
  std::set<unsigned> colours;
  for (int y = 0; y < shot.GetHeight(); y += 3)
    for (int x = 0; x < shot.GetWidth(); x += 3)
      colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
  EXPECT_GT(colours.size(), 4u);
}

TEST_F(HistoryViewGuiTest, HidingFriendEventsRemovesRowsAndBoldDays) {
  // The other day has nothing but a friend entry, while today also has a connect. Hiding the
  // friend events must therefore clear the first day's bold mark and keep today's.
  m_store->AddItem(DayOfThisMonth(Today()), HISTORY_SERVER_CONNECT, kQuake3, "S", "10.0.0.1", 27960, nullptr);
  m_store->AddItem(DayOfThisMonth(Today(), 13), HISTORY_FRIEND_LOGOFF, kQuake3, "S", "10.0.0.1", 27960, "Bob");
  m_store->AddItem(DayOfThisMonth(OtherDay()), HISTORY_FRIEND_LOGON, kQuake3, "S", "10.0.0.1", 27960, "Bob");
  CHistoryNavFrame* frame = Open();
  CHistoryNavView* view = frame->GetNavView();
  CHistoryListView* list = view->GetList();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetRowCount() == 2; }));
  ASSERT_TRUE(view->IsDayBold(OtherDay()));
  EXPECT_TRUE(frame->IsGroupShown(ID_HISTORY_FRIEND_EVENTS));

  frame->ToggleGroup(ID_HISTORY_FRIEND_EVENTS);
  EXPECT_FALSE(frame->IsGroupShown(ID_HISTORY_FRIEND_EVENTS));
  // The button has to follow when the group is toggled from code and not by a click on the
  // toolbar.
  EXPECT_FALSE(frame->GetToolbar()->GetToolState(frame_CommandToWxId(ID_HISTORY_FRIEND_EVENTS)));
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"Connect"}));
  EXPECT_FALSE(view->IsDayBold(OtherDay()));
  EXPECT_TRUE(view->IsDayBold(Today()));
  // One group covers both friend actions, and the toggle sets the filter in the store, not just in
  // the view.
  EXPECT_TRUE(m_store->IsActionFiltered(HISTORY_FRIEND_LOGON));
  EXPECT_TRUE(m_store->IsActionFiltered(HISTORY_FRIEND_LOGOFF));
  // saved with the history
  EXPECT_NE(history_FileText(m_store.get(), std::time(nullptr)).find("<action>FRIEND_LOGON</action>"),
            std::string::npos);
  // a new friend entry stays out of the list
  m_store->AddItem(0, HISTORY_FRIEND_LOGON, kQuake3, "S", "10.0.0.1", 27960, "Amy");
  // Waits a fixed time, because an entry that is rightly kept out gives no change to poll for.
  gui_Pump(100);
  EXPECT_EQ(list->GetRowCount(), 1);

  frame->ToggleGroup(ID_HISTORY_FRIEND_EVENTS);
  // Three rows: the connect, the logoff and Amy's logon, added while the group was hidden.
  // Filtering hides entries but the store keeps them.
  EXPECT_EQ(list->GetRowCount(), 3);
  EXPECT_TRUE(view->IsDayBold(OtherDay()));
  EXPECT_FALSE(m_store->IsActionFiltered(HISTORY_FRIEND_LOGON));
}

// Nothing else changed the history, so only the toggle's mark makes the
// store write at its end.
TEST_F(HistoryViewGuiTest, HidingAGroupMarksTheHistoryModified) {
  const std::string path = m_dir.File("History.xml");
  // Replaces the store from SetUp before any window is open. g_pHistoryFramework points to the
  // deleted store until it is set again below, so nothing may use it in between.
  m_store.reset();
  m_store = std::make_unique<CHistoryFramework>(nullptr);
  // The path must be known before Load, and the store's destructor writes to the same file later.
  m_store->SetPath(path.c_str());
  m_store->Load(0);
  g_pHistoryFramework = m_store.get();
  CHistoryNavFrame* frame = Open();
  frame->ToggleGroup(ID_HISTORY_SERVER_EVENTS);
  m_window->Destroy();
  // Keeps TearDown from destroying the window a second time.
  m_window = nullptr;
  gui_Flush();
  g_pHistoryFramework = nullptr;
  // Destroying the store is what writes the file, so the file is opened only after this.
  m_store.reset();
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // No item was ever added, so these action names can only come from the saved filters.
  EXPECT_NE(text.find("<action>SERVER_CONNECT</action>"), std::string::npos) << text;
  EXPECT_NE(text.find("<action>SERVER_DISCONNECT</action>"), std::string::npos) << text;
}

TEST_F(HistoryViewGuiTest, SetDurationAddsThePlaytimeToTheRow) {
  CHistoryNavFrame* frame = Open();
  CHistoryListView* list = frame->GetNavView()->GetList();
  // The name has a colour code and a space at each end; the preview must show plain "Green"
  // without either.
  HistoryItemHandle connect =
      m_store->AddItem(0, HISTORY_SERVER_CONNECT, kQuake3, " ^2Green ", "10.0.0.9", 27961, nullptr);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetRowCount() == 1; }));
  EXPECT_EQ(list->Model().Rows()[0].preview, "Now playing on \"Green\" running at 10.0.0.9:27961.");
  // 3725 seconds are 3600 + 2 * 60 + 5, shown as 1h2m5s.
  m_store->SetDuration(connect, 3725, 1);
  // Indexing row 0 is valid here because the wait above has already seen one row.
  ASSERT_TRUE(gui_PumpUntil([&] { return list->Model().Rows()[0].preview.find("Playtime") != std::string::npos; }));
  EXPECT_EQ(list->Model().Rows()[0].preview, "Now playing on \"Green\" running at 10.0.0.9:27961.  Playtime: 1h2m5s");
  // The duration changes the existing row in place and adds no second one.
  EXPECT_EQ(list->GetRowCount(), 1);
}

TEST_F(HistoryViewGuiTest, ClearedItemsMessageChangesNothing) {
  CHistoryNavFrame* frame = Open();
  CHistoryListView* list = frame->GetNavView()->GetList();
  // cleared before its message arrives, without a reset to refill
  m_store->AddItem(0, HISTORY_APPLICATION_STARTUP, 0, nullptr, nullptr, 0, nullptr);
  // The message about the new item is still queued when the item goes away, so the browser later
  // handles a message whose item no longer exists and must add no row.
  m_store->Clear(0);
  gui_Pump(150);
  EXPECT_EQ(list->GetRowCount(), 0);
}

TEST_F(HistoryViewGuiTest, ToolbarFollowsTheStoreAndMenu813) {
  // Set before Open, because the frame takes the toolbar's first state from the store.
  m_store->SetToolbarFilters(0);
  CHistoryNavFrame* frame = Open();
  EXPECT_FALSE(frame->IsToolbarVisible(HISTORY_FILTERS_TOOLBAR));
  frame->ShowToolbar(HISTORY_FILTERS_TOOLBAR, 1, 1);
  EXPECT_TRUE(frame->IsToolbarVisible(HISTORY_FILTERS_TOOLBAR));
  // Showing the toolbar also writes the state back to the store.
  EXPECT_EQ(m_store->GetToolbarFilters(), 1);

  // a folder of the game, one of another game
  m_settings.SetInt("Folders", "Count", 2);
  m_settings.SetInt("Folders\\0", "GameType", kQuake3);
  m_settings.SetString("Folders\\0", "Name", "Clan");
  m_settings.SetInt("Folders\\1", "GameType", 44);
  m_settings.SetString("Folders\\1", "Name", "Other");
  m_store->AddItem(0, HISTORY_SERVER_CONNECT, kQuake3, "S", "10.0.0.1", 27960, nullptr);
  // A second list beside the frame's own, needed for its scripted menu. Its wx parent deletes it,
  // so the test doesn't.
  auto* list = new ScriptedList(frame->GetNavView());
  list->SetFrame(frame);
  // Fills the rows straight from the store, so the count can be checked without pumping.
  list->FillDay();
  ASSERT_EQ(list->GetRowCount(), 1);
  // The toolbar is visible at this point, so choosing its entry has to hide it.
  list->choice = ID_HISTORY_TOOLBAR;
  list->OpenMenu(0, wxPoint(1, 1));
  // "Clan" is offered because its folder has the game type of the clicked row, 21; "Other", with
  // 44, is left out.
  EXPECT_EQ(list->seen, (std::vector<std::string>{"Move to", "New Folder...", "-", "Clan", "&Connect to Server",
                                                  "Settings", "Toolbars", "History Filters"}));
  EXPECT_EQ(list->GetClickedGameType(), kQuake3);
  EXPECT_FALSE(frame->IsToolbarVisible(HISTORY_FILTERS_TOOLBAR));
  EXPECT_EQ(m_store->GetToolbarFilters(), 0);
}

}  // namespace

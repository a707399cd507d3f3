// The players, rules and teams panes in real windows: a server given from
// a worker thread reaches the window thread, the rows and cells follow the
// server, the background commands store and apply their colour, the rules
// pane copies what is selected and the teams pane keeps its rows.
#include <gtest/gtest.h>

#include <thread>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "core/colorcode.h"
#include "core/intern.h"
#include "core/messages.h"
#include "core/records.h"
#include "shell/playerview.h"
#include "shell/ruleview.h"
#include "shell/teamview.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/test_settings.h"

namespace {

// Drives the three server panes inside one shown frame. A test makes a pane through its factory,
// gives it a record filled by the helpers below, and reads the outcome from the pane's list
// control. What comes from a worker thread or a posted message takes effect only when the event
// loop runs, so those checks wait in gui_PumpUntil, while calls made on the window thread are
// checked at once. Stored colours are read back through the fixture's own settings.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

// Sets all team colours to kNone, whose bits are all set, so no 24-bit colour can be mistaken for
// it.
CServerRecord* NewServer(const char* key, int game) {
  CServerRecord* server = srv_Create(nullptr, nullptr, key, nullptr, nullptr, nullptr, 0xE0000001, 0, game);
  server->gameType.store(game);
  for (auto& colour : server->teamColors) colour.store(kNone);
  return server;
}

// Calling this again for a player already on the server marks it as seen and adds no second one;
// the purge check in the first test relies on that.
void AddPlayer(CServerRecord* server, int id, const char* name, int team, const char* teamName, int frags) {
  srv_UpdatePlayer(server, name, frags, 0, 10 * id, teamName, 0, team, team, 0, 0, 0, 0, id, nullptr, -1, 0, 0, kNone,
                   1);
}

class ServerPanesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    str_InternInit();
    m_frame = new wxFrame(nullptr, wxID_ANY, "panes", wxPoint(0, 0), wxSize(500, 400));
    m_frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_frame->Show();
  }
  // Destroy only queues a top-level window for deletion, so the flush lets it go, child panes
  // included, before the next test and while the settings still exist.
  void TearDown() override { m_frame->Destroy(); gui_Flush(); }

  template <class View>
  View* Make(ViewFactory factory) {
    auto* view = dynamic_cast<View*>(factory(m_frame));
    m_frame->GetSizer()->Add(view, 1, wxEXPAND);
    // The frame is already shown when the pane is added, so without this call the pane would not
    // get its size from the sizer.
    m_frame->Layout();
    return view;
  }

  // Must stay declared before m_settings, which is built from it.
  TempDir m_dir;
  TestSettings m_settings{m_dir};
  wxFrame* m_frame = nullptr;
};

TEST_F(ServerPanesGui, PlayersFromAWorkerThreadWithTheirCells) {
  auto* view = Make<CPlayerView>(playerview_Factory());
  ASSERT_NE(view, nullptr);
  CServerRecord* server = NewServer("10.0.5.1:27960", 1);
  AddPlayer(server, 1, "one", 0, nullptr, 5);
  AddPlayer(server, 2, "two", 0, nullptr, 7);
  // After the join SetServer has returned, but this thread has run no events, so the null check
  // that follows does not depend on timing.
  std::thread worker([&] { view->SetServer(server, 0); });
  worker.join();
  EXPECT_EQ(view->GetServer(), nullptr);  // only posted
  ASSERT_TRUE(gui_PumpUntil([&] { return view->GetListCtrl()->GetItemCount() == 2; }));
  CListCtrlEx* list = view->GetListCtrl();
  list->SetSortColumn(PLAYER_COL_FRAGS, 1);
  list->Sort(0);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemText(0, PLAYER_COL_NAME) == "one"; }));
  EXPECT_EQ(list->GetItemText(1, PLAYER_COL_FRAGS), "7");
  list->SelectItem(1, 1, 1);
  ASSERT_NE(view->GetSelectedPlayer(), nullptr);

  // A new player arrives with the next reply; the update adds its row and
  // keeps the focused player focused.
  AddPlayer(server, 3, "three", 0, nullptr, 1);
  PostMessage(view->GetSafeHwnd(), WM_SV_SERVERUPDATED, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 3; }));
  // With 1 frag "three" sorts to row 0 and pushes "two" from row 1 to row 2, so the focus must
  // follow the player and not the row number.
  EXPECT_EQ(list->GetItemText(list->GetFocusedItem(), PLAYER_COL_NAME), "two");
  EXPECT_EQ(list->GetItemText(0, PLAYER_COL_NAME), "three");

  // The player that left is gone from the selection and from the rows.
  srv_ClearPlayersSeen(server);
  // Only "one" is marked as seen again, so the purge drops "two", the selected player, and
  // "three". The selection is null at once; the rows wait for RefreshRows.
  AddPlayer(server, 1, "one", 0, nullptr, 5);
  srv_PurgeUnseenPlayers(server);
  EXPECT_EQ(view->GetSelectedPlayer(), nullptr);
  view->RefreshRows();
  EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ServerPanesGui, BackgroundColourCommandsStoreAndApply) {
  auto* view = Make<CPlayerView>(playerview_Factory());
  CServerRecord* server = NewServer("10.0.5.2:27960", 1);
  view->SetServer(server, 1);
  COLORREF gameDefault = 0;
  colorcode_GetDefaultColors(1, nullptr, &gameDefault);
  EXPECT_EQ(view->GetBackgroundColor(), gameDefault);
  EXPECT_EQ(view->IsAutomaticColour(), 1);
  view->RunCommand(PLAYER_CMD_CHOOSECOLOR, 0x204060);
  EXPECT_EQ(view->GetBackgroundColor(), 0x204060u);
  EXPECT_EQ(view->IsAutomaticColour(), 0);
  const std::string group = playerview_SettingsGroup(1, "10.0.5.2:27960", 1, "");
  EXPECT_EQ(m_settings->GetDword(group.c_str(), "BackgroundColor", 0, 0), 0x204060u);
  view->RunCommand(PLAYER_CMD_AUTOMATICCOLOR);
  EXPECT_EQ(view->GetBackgroundColor(), gameDefault);
  EXPECT_EQ(view->IsAutomaticColour(), 1);
  // Getting the fallback 7 back proves that the stored value was removed and not overwritten with
  // the default colour.
  EXPECT_EQ(m_settings->GetDword(group.c_str(), "BackgroundColor", 7, 0), 7u);
}

TEST_F(ServerPanesGui, RulesCopyTheSelectedRows) {
  auto* view = Make<CRuleView>(ruleview_Factory());
  CServerRecord* server = NewServer("10.0.5.3:27910", 5);
  // Added in reverse order, so that finding "a_key" in row 0 proves the sort.
  srv_SetRule(server, "b_key", "2", 1);
  srv_SetRule(server, "a_key", "1", 1);
  std::thread worker([&] { view->SetServer(server); });
  worker.join();
  CListCtrlEx* list = view->GetListCtrl();
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(list->GetItemText(0, 0), "a_key");  // sorted by Setting, ascending
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->CopyText(RULE_CMD_COPYBOTH), "");
  list->SelectItem(0, 0, 1);
  // Set through the model to add row 1 to the selection while row 0 stays selected.
  list->Model().SetState(1, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  EXPECT_TRUE(view->HasSelection());
  EXPECT_EQ(view->CopyText(RULE_CMD_COPYBOTH), "a_key\t1\r\nb_key\t2");
  view->RunCommand(RULE_CMD_COPYVALUE);
  // Opening the clipboard can fail, for instance while another program holds it; the check is then
  // left out.
  if (wxTheClipboard->Open()) {
    wxTextDataObject text;
    if (wxTheClipboard->IsSupported(wxDF_TEXT) && wxTheClipboard->GetData(text)) {
      EXPECT_EQ(text.GetText().utf8_string(), "1\r\n2");
    }
    wxTheClipboard->Close();
  }
  // Create Filter waits for the filter language: nothing happens.
  EXPECT_EQ(SendMessage(view->GetSafeHwnd(), WM_COMMAND, RULE_CMD_CREATEFILTER, 0), 0);
  EXPECT_EQ(list->GetItemCount(), 2);
}

TEST_F(ServerPanesGui, TeamsRebuildOnTheirMessage) {
  auto* view = Make<CTeamView>(teamview_Factory());
  CServerRecord* server = NewServer("10.0.5.4:27960", 5);
  srv_SetTeamName(server, 1, "Red");
  AddPlayer(server, 1, "a", 1, "RED", 3);
  view->SetServer(server);
  CListCtrlEx* list = view->GetListCtrl();
  ASSERT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetColumnCount(), 3);
  AddPlayer(server, 2, "b", 1, "RED", 4);
  // The row is rebuilt on this message: two players and 3 + 4 = 7 frags. The name stays "Red", as
  // set on the server, although the players carry "RED".
  PostMessage(view->GetSafeHwnd(), WM_SV_TEAMSUPDATED, 0, 0);
  ASSERT_TRUE(gui_PumpUntil([&] { return list->GetItemText(0, 1) == "2"; }));
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetItemText(0, 0), "Red");
  EXPECT_EQ(list->GetItemText(0, 2), "7");
}

}  // namespace

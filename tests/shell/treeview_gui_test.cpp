// The games-and-folders tree in a real window: the start-up worker fills it
// through posted steps only, the control mirrors the model's labels, order
// and selection, a click selects (and tells the server list), nodes on
// demand appear, closing saves the expand state and the selection, and a
// game that leaves the tree has the frame fill its filter browsers again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/mainframe.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/wx/wxstring.h"
#include "query/lanstate.h"
#include "shell/app.h"
#include "shell/treeview.h"
#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

namespace {

const char* const kCatalogue =
    "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n<server-side-filters>\r\n"
    "<modification id=\"302\" description=\"Rocket Arena\" game-type-compact=\"Quake3\" server-count=\"12\"/>\r\n"
    "</server-side-filters>\r\n</sorvenix-data>\r\n";

class FakeServerList : public CContentsView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  std::vector<LPARAM> Shown() {
    std::vector<LPARAM> codes;
    for (const auto& m : target.Messages())
      if (m.message == WM_SV_SHOWFOLDER) codes.push_back(m.lParam);
    return codes;
  }
  CRecordingTarget target;
};

class FakeMainFrame : public CMainFrame {
 public:
  HWND FindServerWindow(const char*) override { return 0; }
  HWND GetHwnd() override { return target.Handle(); }
  int Refills() {
    int count = 0;
    for (const auto& m : target.Messages()) count += m.message == WM_SV_FILTERSRELOADED;
    return count;
  }
  CRecordingTarget target;
};

class TreeViewGui : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    g_appFolder = m_dir.Path();
    m_settings = new CSettingsFramework;
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    folder_ResetQueryFlags();
    m_dir.Write("server-side-filters.xml", kCatalogue);
    modcat_Load(m_dir.File("server-side-filters.xml").c_str(), m_dir.File("icons").c_str(), 0, m_settings);
    for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
      std::string key;
      game_GetCompactName(game, &key);
      m_settings->SetBool(tree_LocationGroup(key).c_str(), "Active",
                          game == GAME_QUAKE3 || game == GAME_OPENARENA ? 1 : 0);
    }
    m_settings->SetInt("Folders\\0", "GameType", GAME_QUAKE3);
    m_settings->SetString("Folders\\0", "Name", "My Servers");
    m_settings->SetInt("Folders\\1", "GameType", GAME_QUAKE3);
    m_settings->SetString("Folders\\1", "Name", "Clan");
    m_settings->SetDword("Folders", "Count", 2);
    m_settings->SetDword("Settings\\Folders", "SelectedFolder", 0xE0000001);
    m_settings->SetBool("Settings\\Locations\\Quake3", "Expand", 1);
    g_pContentsView = &m_list;

    m_frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(320, 480));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_view = static_cast<CSorvenixTreeView*>(treeview_Create(m_frame));
    sizer->Add(m_view, 1, wxEXPAND);
    m_frame->SetSizer(sizer);
    m_frame->Show();
    m_frame->Raise();
    gui_Pump(100);
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    gui_Pump(50);
    g_pContentsView = nullptr;
    modcat_FreeAll();
    srv_FreeRegistries();
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
  }

  // Labels of the control's items, depth-first, indented by depth.
  std::string ControlDump(const wxTreeItemId& parent, int depth = 0) {
    std::string out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId id = m_view->GetFirstChild(parent, cookie); id.IsOk(); id = m_view->GetNextChild(parent, cookie)) {
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + wx_ToBytes(m_view->GetItemText(id)) + "\n";
      out += ControlDump(id, depth + 1);
    }
    return out;
  }
  std::string ModelDump(TreeItem parent, int depth = 0) {
    std::string out;
    for (TreeItem item : m_view->Model().GetChildren(parent)) {
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + m_view->Model().GetDisplayLabel(item) + "\n";
      out += ModelDump(item, depth + 1);
    }
    return out;
  }
  bool Started() {
    return m_view->GetSelection().IsOk() && m_view->Model().Current().code != 0 &&
           m_view->IsTimerRunning(JOBCTL_TIMER_COUNTDOWN);
  }

  TempDir m_dir;
  CSettingsFramework* m_settings = nullptr;
  FakeServerList m_list;
  wxFrame* m_frame = nullptr;
  CSorvenixTreeView* m_view = nullptr;
};

TEST_F(TreeViewGui, TheTreeShowsSelectsAndSavesOnClose) {
  EXPECT_EQ(static_cast<CSorvenixView*>(m_view), g_pTreeView.load());
  m_view->StartStartupThread();
  ASSERT_TRUE(gui_PumpUntil([this] { return Started(); }, 5000));

  // The control mirrors the model: labels, order, nesting.
  const std::string shown = ControlDump(m_view->GetRootItem());
  EXPECT_EQ(ModelDump(TREE_ROOT), shown);
  EXPECT_EQ(
      " All Servers\nOpenArena\n  Internet Games\nQuake III Arena\n  Clan\n  Internet Games\n    Mods\n"
      "      Rocket Arena (12) (12)\n      Standard / Other\n  My Servers\n",
      shown);
  EXPECT_TRUE(m_view->IsBold(m_view->ControlItem(m_view->FindItemByData(TREEITEM_ALL_SERVERS))));

  // The saved folder is selected, in the control and in the model, and the
  // server list was told.
  EXPECT_EQ(0xE0000001u, m_view->Model().Current().code);
  EXPECT_EQ(m_view->ModelItem(m_view->GetSelection()), m_view->FindItemByData(0xE0000001));
  EXPECT_EQ(GAME_QUAKE3, m_view->GetSelectedGame());
  ASSERT_FALSE(m_list.Shown().empty());
  EXPECT_EQ(static_cast<LPARAM>(0xE0000001), m_list.Shown().back());

  // A click on another folder selects it.
  const wxTreeItemId target = m_view->ControlItem(m_view->FindItemByData(0xE0000000));
  ASSERT_TRUE(target.IsOk());
  m_view->EnsureVisible(target);
  gui_Pump(100);
  wxRect rect;
  ASSERT_TRUE(m_view->GetBoundingRect(target, rect, true));
  const wxPoint centre = m_view->ClientToScreen(rect.GetPosition() + wxPoint(rect.GetWidth() / 2, rect.GetHeight() / 2));
  // As a drop target: a folder of the dragged game only.
  EXPECT_EQ(m_view->FindItemByData(0xE0000000), m_view->HitTestFolder(&centre, GAME_QUAKE3));
  EXPECT_EQ(m_view->FindItemByData(0xE0000000), m_view->HitTestFolder(&centre, 0));
  EXPECT_EQ(TREE_ROOT, m_view->HitTestFolder(&centre, GAME_OPENARENA));
  EXPECT_EQ(TREE_ROOT, m_view->HitTestFolder(nullptr, 0));
  wxUIActionSimulator sim;
  sim.MouseMove(centre);
  gui_Pump(50);
  sim.MouseClick();
  EXPECT_TRUE(gui_PumpUntil([this] { return m_view->Model().Current().code == 0xE0000000; }, 3000));
  EXPECT_EQ(static_cast<LPARAM>(0xE0000000), m_list.Shown().back());

  // The first LAN server brings the LAN node, right after All Servers; a
  // folder code brings nothing.
  PostMessage(m_view->GetHwnd(), WM_SV_FOLDERNOTEMPTY, 1, 0x90000015);
  PostMessage(m_view->GetHwnd(), WM_SV_FOLDERNOTEMPTY, 1, 0xE0000000);
  gui_Pump(100);
  EXPECT_EQ(" All Servers\n Local Area Network\nOpenArena\n  Internet Games\nQuake III Arena\n  Clan\n"
            "  Internet Games\n    Mods\n      Rocket Arena (12) (12)\n      Standard / Other\n  My Servers\n",
            ControlDump(m_view->GetRootItem()));

  // A game switched off in the options leaves the tree.
  g_gameActive[GAME_OPENARENA].store(0);
  m_view->ReadHtmlUpdateInterval(1);
  EXPECT_EQ(TREE_ROOT, m_view->FindItemByData(0x10000000 | GAME_OPENARENA));
  g_gameActive[GAME_OPENARENA].store(1);
  m_view->ReadHtmlUpdateInterval(1);
  EXPECT_NE(TREE_ROOT, m_view->FindItemByData(0x10000000 | GAME_OPENARENA));

  // A later count of an entry changes its label.
  m_view->Model().SetItemText(m_view->FindItemByData(0x5000012E), "Rocket Arena (13)");
  EXPECT_EQ("Rocket Arena (13) (12)",
            wx_ToBytes(m_view->GetItemText(m_view->ControlItem(m_view->FindItemByData(0x5000012E)))));

  // The user collapses the game, which moves the selection from the hidden
  // folder to the game; closing stores both.
  m_view->Collapse(m_view->ControlItem(m_view->FindItemByData(0x10000015)));
  gui_Pump(50);
  EXPECT_EQ(0, m_view->IsGameExpanded(GAME_QUAKE3));
  EXPECT_EQ(0x10000015u, m_view->Model().Current().code);
  m_frame->Destroy();
  m_frame = nullptr;
  gui_Pump(100);
  EXPECT_EQ(nullptr, g_pTreeView.load());
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\Quake3", "Expand", 1, 0));
  EXPECT_EQ(0x10000015u, m_settings->GetDword("Settings\\Folders", "SelectedFolder", 0, 0));
}

TEST_F(TreeViewGui, AGameLeavingTheTreeRefillsTheFramesFilterBrowsers) {
  FakeMainFrame frame;
  g_pMainFrame = &frame;
  m_view->StartStartupThread();
  ASSERT_TRUE(gui_PumpUntil([this] { return Started(); }, 5000));
  const auto hide = [this](DWORD code) {
    m_view->SelectTreeItem(m_view->FindItemByData(code), 1);
    ASSERT_EQ(code, m_view->Model().Current().code);
    m_view->OnFolderCommand(code >> 28 == 0x5 ? 117 : 116);
  };

  // Hiding an entry keeps its game: the browsers stay as they are.
  hide(0x5000012E);
  EXPECT_EQ(TREE_ROOT, m_view->FindItemByData(0x5000012E));
  gui_Pump(20);
  EXPECT_EQ(0, frame.Refills());

  hide(0x10000000 | GAME_OPENARENA);
  EXPECT_EQ(TREE_ROOT, m_view->FindItemByData(0x10000000 | GAME_OPENARENA));
  EXPECT_EQ(0, g_gameActive[GAME_OPENARENA].load());
  std::string key;
  game_GetCompactName(GAME_OPENARENA, &key);
  EXPECT_EQ(0, m_settings->GetBool(tree_LocationGroup(key).c_str(), "Active", 1, 0));
  EXPECT_TRUE(gui_PumpUntil([&] { return frame.Refills() == 1; }));

  // The options bring it back: once more; no change, no refill.
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) g_gameActivePrev[game].store(g_gameActive[game].load());
  g_gameActive[GAME_OPENARENA].store(1);
  m_view->ReadHtmlUpdateInterval(1);
  EXPECT_NE(TREE_ROOT, m_view->FindItemByData(0x10000000 | GAME_OPENARENA));
  m_view->ReadHtmlUpdateInterval(1);
  gui_Pump(20);
  EXPECT_EQ(2, frame.Refills());
  g_pMainFrame = nullptr;
}

}  // namespace

// The games-and-folders tree as data: the golden dump of a fixture catalogue
// and folders, nodes on demand, selection, the start-up worker's hand-over
// (posts only) and the pieces it runs (images, folder servers, installer).
#include "shell/treemodel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/icon.h"
#include "query/lanstate.h"
#include "shell/treestartup.h"
#include "tests/support/tempdir.h"

namespace {

class FreeRecordsAtExit : public testing::Environment {
 public:
  void TearDown() override { srv_FreeAll(); }
};
const testing::Environment* const g_freeRecords = testing::AddGlobalTestEnvironment(new FreeRecordsAtExit);

constexpr DWORD Q3 = GAME_QUAKE3;
constexpr DWORD HL = GAME_HALFLIFE;
constexpr DWORD OA = GAME_OPENARENA;
constexpr DWORD MUSIC = GAME_MUSIC;

// Entries of two games: a game type, two modifications (one named in lower
// case, to show the order ignores case), a disabled one, and one entry of
// Half-Life.
const char* const kCatalogue =
    "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n<server-side-filters>\r\n"
    "<modification id=\"301\" description=\"CTF\" game-type-compact=\"Quake3\" server-count=\"5\""
    " rule-type=\"GAMETYPE\"/>\r\n"
    "<modification id=\"302\" description=\"Rocket Arena\" game-type-compact=\"Quake3\" server-count=\"12\"/>\r\n"
    "<modification id=\"303\" description=\"defrag\" game-type-compact=\"Quake3\" server-count=\"3\"/>\r\n"
    "<modification id=\"304\" description=\"Hidden\" game-type-compact=\"Quake3\" server-count=\"9\"/>\r\n"
    "<modification id=\"305\" description=\"Counter-Strike\" game-type-compact=\"HalfLife\""
    " server-count=\"42\"/>\r\n"
    "</server-side-filters>\r\n</sorvenix-data>\r\n";

// What the window does to the control, as the model tells it; a selection
// comes back as the control's change notification.
class RecordingObserver : public ITreeModelObserver {
 public:
  void OnItemInserted(TreeItem) override { ++inserted; }
  void OnItemDeleting(TreeItem) override { ++deleted; }
  void OnItemChanged(TreeItem) override {}
  void OnChildrenSorted(TreeItem) override {}
  void OnItemExpanded(TreeItem) override {}
  void OnSelectItem(TreeItem item) override {
    selected.push_back(item);
    if (model) model->SelectTreeItem(item, 0);
  }
  void OnEnsureVisible(TreeItem item) override { visible.push_back(item); }
  void OnCurrentItemChanged() override { ++commandUpdates; }

  CTreeModel* model = nullptr;
  int inserted = 0;
  int deleted = 0;
  int commandUpdates = 0;
  std::vector<TreeItem> selected;
  std::vector<TreeItem> visible;
};

// The real services, with the server list a recording target and the folder
// loading recorded.
class TestSource : public ITreeSource {
 public:
  void LoadFolderServers(DWORD slot) override { loaded.push_back(slot); }
  HWND ServerList() override { return list.Handle(); }
  CRecordingTarget list;
  std::vector<DWORD> loaded;
};

class TreeFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("SV_REGISTRY_DIR")) m_oldRegistryDir = old;
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_settings = new CSettingsFramework;
    g_pSettingsFramework = m_settings;
    g_pViewFramework = new CViewFramework;
    g_changedServers = g_pViewFramework->GetOrCreateSet(0);
    srv_InitRegistries();
    folder_ResetQueryFlags();

    m_settings->SetBool("Settings\\ServerSideFilters\\Modifications\\304", "Enabled", 0);
    m_dir.Write("server-side-filters.xml", kCatalogue);
    modcat_Load(m_dir.File("server-side-filters.xml").c_str(), m_dir.File("icons").c_str(), 0, m_settings);

    AddFolder(0, Q3, "My Servers");
    AddFolder(1, Q3, "lan party");
    m_settings->SetBool("Folders\\1", "Query", 0);
    AddFolder(3, OA, "Friends");
    m_settings->SetBool("Folders\\3", "AllowFiltering", 1);
    m_settings->SetDword("Folders", "Count", 4);  // slot 2 is free
    m_settings->SetBool("Settings\\Locations\\Quake3", "Expand", 1);
    m_settings->SetBool("Settings\\Locations\\Quake3", "Expand-Modifications", 1);

    m_model = std::make_unique<CTreeModel>(&m_source, &m_observer);
    m_observer.model = m_model.get();
  }
  void TearDown() override {
    m_model.reset();
    modcat_FreeAll();
    srv_FreeRegistries();
    g_changedServers.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_pSettingsFramework = nullptr;
    delete m_settings;
    if (m_oldRegistryDir.empty()) unsetenv("SV_REGISTRY_DIR");
    else setenv("SV_REGISTRY_DIR", m_oldRegistryDir.c_str(), 1);
  }

  void AddFolder(DWORD slot, DWORD game, const char* name) {
    const std::string group = tree_FolderGroup(slot);
    m_settings->SetInt(group.c_str(), "GameType", static_cast<int>(game));
    m_settings->SetString(group.c_str(), "Name", name);
  }

  void BuildTree() {
    m_model->InsertAllServers();
    for (DWORD game : {HL, MUSIC, Q3, OA}) ASSERT_NE(TREE_ROOT, m_model->AddGameToTree(game));
  }

  std::vector<UINT> ListMessages() {
    std::vector<UINT> out;
    for (const auto& m : m_source.list.Messages()) out.push_back(m.message);
    return out;
  }

  TempDir m_dir;
  std::string m_oldRegistryDir;
  CSettingsFramework* m_settings = nullptr;
  TestSource m_source;
  RecordingObserver m_observer;
  std::unique_ptr<CTreeModel> m_model;
};

// The branch of each game: Internet node, Game types with plain names, Mods
// with counts and Standard / Other, folders with their query images, the
// blue count in every entry's label; roots and children in case-blind order.
const char* const kGolden =
    "00ffffff img=2 bold \" All Servers\"\n"
    "1000000d img=17 \"Half-Life\"\n"
    "  2000000d img=4 open \"Internet Games\"\n"
    "    4000000d img=4 \"Mods\"\n"
    "      50000131 img=4 \"Counter-Strike (42) (42)\"\n"
    "      6000000d img=4 \"Standard / Other\"\n"
    "10000012 img=22 \"Music\"\n"
    "  20000012 img=4 open \"Internet Music\"\n"
    "10000071 img=117 \"OpenArena\"\n"
    "  e0000003 img=0 \"Friends\"\n"
    "  20000071 img=4 open \"Internet Games\"\n"
    "10000015 img=25 open \"Quake III Arena\"\n"
    "  20000015 img=4 open \"Internet Games\"\n"
    "    70000015 img=4 \"Game types\"\n"
    "      5000012d img=4 \"CTF (5)\"\n"
    "    40000015 img=4 open \"Mods\"\n"
    "      5000012f img=4 \"defrag (3) (3)\"\n"
    "      5000012e img=4 \"Rocket Arena (12) (12)\"\n"
    "      60000015 img=4 \"Standard / Other\"\n"
    "  e0000001 img=3 \"lan party\"\n"
    "  e0000000 img=0 \"My Servers\"\n";

TEST_F(TreeFixture, GoldenDumpOfCatalogueAndFolders) {
  BuildTree();
  EXPECT_EQ(kGolden, m_model->Dump());
  // Each folder set was new, so its servers were loaded once.
  EXPECT_EQ((std::vector<DWORD>{0, 1, 3}), m_source.loaded);
  // Every node has its server set; a folder admits everything unless it
  // allows filtering.
  for (DWORD code : {0x1000000Du, 0x2000000Du, 0x4000000Du, 0x6000000Du, 0x50000131u, 0x9000000Du, 0x70000015u,
                     0x5000012Du, 0xE0000000u, 0xE0000003u})
    EXPECT_NE(nullptr, g_pViewFramework->FindSet(code)) << std::hex << code;
  EXPECT_EQ(nullptr, g_pViewFramework->FindSet(0x50000130));  // the disabled entry
  EXPECT_EQ(nullptr, g_pViewFramework->FindSet(0xE0000002));
  // Reads store their defaults.
  EXPECT_TRUE(m_settings->Exists("Settings\\Locations\\HalfLife", "Expand"));
}

TEST_F(TreeFixture, ANewFolderTakesTheFreeSlotAndSitsUnderItsGame) {
  BuildTree();
  const TreeItem folder = m_model->CreateFolder(OA, "Zeta");
  ASSERT_NE(TREE_ROOT, folder);
  EXPECT_EQ(0xE0000002u, m_model->GetItemCode(folder));  // slot 2 was free
  EXPECT_EQ(4u, m_settings->GetDword("Folders", "Count", 0, 0));
  EXPECT_EQ(m_model->FindItemByData(0x10000071), m_model->GetParent(folder));
  EXPECT_EQ(1, m_model->IsItemExpanded(0x10000071));
  EXPECT_NE(nullptr, g_pViewFramework->FindSet(0xE0000002));
  EXPECT_EQ(TREE_ROOT, m_model->CreateFolder(0, "None"));
  EXPECT_EQ(TREE_ROOT, m_model->CreateFolder(OA, nullptr));
  // The next one takes a new slot at the end.
  EXPECT_EQ(0xE0000004u, m_model->GetItemCode(m_model->CreateFolder(Q3, "Next")));
  EXPECT_EQ(5u, m_settings->GetDword("Folders", "Count", 0, 0));
}

TEST_F(TreeFixture, AGameIsAddedOnceAndRemovedWithItsBranch) {
  BuildTree();
  EXPECT_EQ(TREE_ROOT, m_model->AddGameToTree(Q3));
  EXPECT_EQ(TREE_ROOT, m_model->AddGameToTree(7));  // not listed
  EXPECT_EQ(TREE_ROOT, m_model->AddGameToTree(0));
  m_model->RemoveGameFromTree(HL);
  EXPECT_EQ(0, m_model->IsGameInTree(HL));
  EXPECT_EQ(TREE_ROOT, m_model->FindItemByData(0x50000131));
  EXPECT_EQ(0, m_model->IsGameExpanded(HL));
  // Activated again, the branch lists every enabled entry again; the folder
  // sets exist already, so nothing is loaded twice.
  m_source.loaded.clear();
  EXPECT_NE(TREE_ROOT, m_model->AddGameToTree(HL));
  EXPECT_EQ(kGolden, m_model->Dump());
  EXPECT_TRUE(m_source.loaded.empty());
}

TEST_F(TreeFixture, CatalogueEntriesArrivingLaterShowTheirCount) {
  BuildTree();
  CModificationEntry* entry = modcat_NewEntry();
  entry->id = 400;
  entry->name = "Freeze Tag";
  entry->gameType = Q3;
  entry->serverCount = 7;
  entry->gameTypeRule = 1;
  ASSERT_GE(modcat_AddEntry(entry), 0);
  m_model->OnAddModification(400);
  const TreeItem node = m_model->FindItemByData(0x50000190);
  ASSERT_NE(TREE_ROOT, node);
  EXPECT_EQ("Freeze Tag (7)", m_model->Node(node)->text);
  EXPECT_EQ(0x70000015u, m_model->GetItemCode(m_model->GetParent(node)));
  // A second announcement of the same entry adds nothing.
  m_model->OnAddModification(400);
  EXPECT_EQ(2u, m_model->GetChildren(m_model->GetParent(node)).size());

  modcat_SetTreeImageIndex(400, 130);
  m_model->OnModIconLoaded(400, 130);
  EXPECT_EQ(130, m_model->GetDisplayImage(node));

  // An entry of a game that is not shown creates nothing.
  CModificationEntry* other = modcat_NewEntry();
  other->id = 401;
  other->name = "Elsewhere";
  other->gameType = GAME_QUAKE2;
  ASSERT_GE(modcat_AddEntry(other), 0);
  m_model->OnAddModification(401);
  EXPECT_EQ(TREE_ROOT, m_model->FindItemByData(0x50000191));
  EXPECT_EQ(nullptr, g_pViewFramework->FindSet(0x50000191));
}

// Each row runs on the tree left by the rows before it.
struct NotEmptyCase {
  WPARAM notEmpty;
  DWORD code;
  const char* rootOrder;   // codes of the root's children after the row
  const char* q3Children;  // codes of Quake III Arena's children
  DWORD current;           // current item code after the row (0: unchanged)
};

std::string Codes(const CTreeModel& model, TreeItem parent) {
  std::string out;
  for (TreeItem item : model.GetChildren(parent)) {
    char text[16];
    std::snprintf(text, sizeof(text), "%s%x", out.empty() ? "" : " ", model.GetItemCode(item));
    out += text;
  }
  return out;
}

TEST_F(TreeFixture, FolderNotEmptyActsOnlyOnLanAndInternetNodes) {
  BuildTree();
  const char* kRoots = "ffffff 1000000d 10000012 10000071 10000015";
  const char* kRootsLan = "ffffff 90000000 1000000d 10000012 10000071 10000015";
  const char* kQ3 = "20000015 e0000001 e0000000";
  const NotEmptyCase cases[] = {
      {1, 0x90000015, kRootsLan, kQ3, 0},      // the first LAN server: right after All Servers
      {1, 0x90000000, kRootsLan, kQ3, 0},      // never twice
      {0, 0x90000003, kRoots, kQ3, 0},         // any LAN set emptied removes it
      {0, 0x20000015, kRoots, "e0000001 e0000000", 0},
      {1, 0x20000015, kRoots, "20000015 e0000001 e0000000", 0x20000015},
      {1, 0xE0000000, kRoots, "20000015 e0000001 e0000000", 0},  // a folder: no bogus Internet node
      {0, 0xE0000000, kRoots, "20000015 e0000001 e0000000", 0},  // and the folder stays
      {1, 0x5000012D, kRoots, "20000015 e0000001 e0000000", 0},
      {0, 0x4000000D, kRoots, "20000015 e0000001 e0000000", 0},
      {1, 0x20000005, kRoots, "20000015 e0000001 e0000000", 0},  // a game not shown
      {1, 0xFFFFFF, kRoots, "20000015 e0000001 e0000000", 0},
  };
  for (const NotEmptyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.notEmpty << " " << c.code);
    m_model->OnFolderNotEmpty(c.notEmpty, c.code);
    EXPECT_EQ(c.rootOrder, Codes(*m_model, TREE_ROOT));
    EXPECT_EQ(c.q3Children, Codes(*m_model, m_model->FindItemByData(0x10000015)));
    if (c.current) {
      EXPECT_EQ(c.current, m_model->Current().code);
    }
  }
  const TreeItem lanFirst = m_model->GetChildren(TREE_ROOT)[0];
  EXPECT_EQ(TREEITEM_ALL_SERVERS, m_model->GetItemCode(lanFirst));
  // The Internet node made on demand is bold and takes the branch image;
  // its game is expanded.
  const TreeItem internet = m_model->FindItemByData(0x20000015);
  EXPECT_EQ(1, m_model->Node(internet)->bold);
  EXPECT_EQ(TREE_IMAGE_BRANCH, m_model->GetDisplayImage(internet));
  EXPECT_EQ(1, m_model->IsGameExpanded(Q3));

  // Music's node is "Internet Music"; without All Servers the LAN node goes last.
  m_model->OnFolderNotEmpty(0, 0x20000012);
  m_model->OnFolderNotEmpty(1, 0x20000012);
  EXPECT_EQ("Internet Music", m_model->Node(m_model->FindItemByData(0x20000012))->text);
  m_model->DeleteItem(m_model->FindItemByData(TREEITEM_ALL_SERVERS));
  m_model->OnFolderNotEmpty(1, 0x90000001);
  EXPECT_EQ(TREEITEM_LAN_NODE, m_model->GetItemCode(m_model->GetChildren(TREE_ROOT).back()));
  EXPECT_EQ(TREE_IMAGE_LAN, m_model->GetDisplayImage(m_model->GetChildren(TREE_ROOT).back()));
}

struct SelectCase {
  DWORD code;
  int gameType;
  int hasChildren;
  WPARAM admitted;
};

TEST_F(TreeFixture, SelectionTable) {
  BuildTree();
  // Two servers in "My Servers": both in the game's set, only the answered
  // one admitted by All Servers.
  CServerSetPtr all = g_pViewFramework->GetOrCreateSet(TREEITEM_ALL_SERVERS);
  all->SetFilterCallback(tree_IncludeAnswered);
  CServerRecord* a = srv_Create(nullptr, nullptr, "10.0.0.1:27960", nullptr, nullptr, nullptr, 0xE0000000, 0, Q3);
  CServerRecord* b = srv_Create(nullptr, nullptr, "10.0.0.2:27960", nullptr, nullptr, nullptr, 0xE0000000, 1, Q3);
  ASSERT_TRUE(a && b);
  a->answerCount = 1;
  g_pViewFramework->UpdateInclusionInAllSets(a, 1);

  const SelectCase cases[] = {
      {0xFFFFFF, 0, 0, 1},
      {0x10000015, 21, 1, 2},
      {0x20000015, 21, 1, 0},
      {0x40000015, 21, 1, 0},
      {0x70000015, 21, 1, 0},
      {0x60000015, 21, 0, 0},
      {0x5000012D, 21, 0, 0},
      {0x50000131, 13, 0, 0},
      {0xE0000000, 21, 0, 2},
      {0xE0000003, 113, 0, 0},
      {0x20000012, 18, 0, 0},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    m_source.list.Clear();
    const int updates = m_observer.commandUpdates;
    ASSERT_EQ(1, m_model->SelectByCode(c.code, 0));
    EXPECT_EQ(c.code, m_model->Current().code);
    EXPECT_EQ(c.gameType, m_model->GetSelectedGame());
    EXPECT_EQ(c.hasChildren, m_model->Current().hasChildren);
    const auto messages = m_source.list.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(WM_SV_SHOWFOLDER, messages[0].message);
    EXPECT_EQ(c.admitted, messages[0].wParam);
    EXPECT_EQ(static_cast<LPARAM>(c.code), messages[0].lParam);
    EXPECT_EQ(updates + 1, m_observer.commandUpdates);
  }
  // All Servers has no folder group.
  EXPECT_EQ(0, m_settings->Exists("Folders\\ffffff", "GameType"));
  EXPECT_EQ(0, m_model->SelectByCode(0x12345678, 0));

  // Mode 1 goes through the control, which reports the change back, and
  // makes the branch visible.
  m_observer.selected.clear();
  m_observer.visible.clear();
  ASSERT_EQ(1, m_model->SelectByCode(0x5000012F, 1));
  ASSERT_EQ(1u, m_observer.selected.size());
  EXPECT_EQ(0x5000012Fu, m_model->Current().code);
  EXPECT_EQ(0x40000015u, m_model->GetItemCode(m_observer.visible.back()));
}

TEST_F(TreeFixture, ExpandStateIsSavedPerGame) {
  BuildTree();
  m_model->SetExpandedState(m_model->FindItemByData(0x10000015), 0);
  m_model->SetExpandedState(m_model->FindItemByData(0x70000015), 1);
  m_model->SetExpandedState(m_model->FindItemByData(0x20000012), 0);
  m_model->SaveExpandState();
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\Quake3", "Expand", 1, 0));
  EXPECT_EQ(1, m_settings->GetBool("Settings\\Locations\\Quake3", "Expand-Gametypes", 0, 0));
  EXPECT_EQ(1, m_settings->GetBool("Settings\\Locations\\Quake3", "Expand-Modifications", 0, 0));
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\Music", "Expand-InternetGames", 1, 0));
  // Nodes of a game that is not shown are not written; the game itself
  // reads as collapsed.
  EXPECT_EQ(0, m_settings->Exists("Settings\\Locations\\Quake2", "Expand-InternetGames"));
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\Quake2", "Expand", 1, 0));
}

// ---- the start-up worker ------------------------------------------------------------------

class RecordingSink : public ITreeStartupSink {
 public:
  void AttachImages(std::vector<HICON>* list) override {
    images = list->size();
    for (HICON icon : *list) DestroyIcon(icon);
    list->clear();
  }
  void LoadModificationIcons() override { ++modIcons; }
  void SetBusy(int value) override { busy.push_back(value); }
  void ArmTimers() override { ++timers; }
  HWND ServerList() override { return list.Handle(); }
  void StartupDone() override { ++done; }
  size_t images = 0;
  int modIcons = 0;
  int timers = 0;
  int done = 0;
  std::vector<int> busy;
  CRecordingTarget list;
};

class StartupFixture : public TreeFixture {
 protected:
  CTreeStartupContext Context() {
    CTreeStartupContext context;
    context.tree = m_tree.Handle();
    context.appFolder = m_dir.Path();
    context.settings = m_settings;
    context.folders = g_pViewFramework;
    context.detect = [this](DWORD game, int* found) {
      detected.push_back(game);
      *found = game == Q3 || game == GAME_MUSIC ? 1 : 0;
      return 1;
    };
    context.importLogin = [](DWORD) {};
    context.clearLobbyCommandLines = [this] { ++lobbiesCleared; };
    context.runStartupAction = [] { return static_cast<CServerRecord*>(nullptr); };
    context.startCatalogueUpdate = [this](HWND tree, const std::string& folder) {
      updateWindow = tree;
      updateFolder = folder;
    };
    context.loadStrip = [](const std::string&, std::vector<unsigned char>* rgb, int* width, int* height) {
      *width = TREE_IMAGE_WIDTH * 3;
      *height = TREE_IMAGE_HEIGHT;
      rgb->assign(static_cast<size_t>(*width) * *height * 3, 0x80);
      return 1;
    };
    context.gameIcon = [](DWORD) { return static_cast<HICON>(nullptr); };
    return context;
  }
  void ActivateOnly(std::initializer_list<DWORD> games) {
    for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
      std::string key;
      game_GetCompactName(game, &key);
      m_settings->SetBool(tree_LocationGroup(key).c_str(), "Active", 0);
    }
    for (DWORD game : games) {
      std::string key;
      game_GetCompactName(game, &key);
      m_settings->SetBool(tree_LocationGroup(key).c_str(), "Active", 1);
    }
  }
  // Runs the worker on a thread of its own, as the program does.
  void RunWorker(const CTreeStartupContext& context) {
    std::thread worker(tree_RunStartup, context);
    worker.join();
  }
  std::vector<std::unique_ptr<CTreeStartupStep>> TakeSteps() {
    std::vector<std::unique_ptr<CTreeStartupStep>> steps;
    for (const auto& m : m_tree.Messages()) {
      EXPECT_EQ(WM_SV_TREESTARTUP, m.message);
      auto* step = reinterpret_cast<CTreeStartupStep*>(m.lParam);
      EXPECT_EQ(static_cast<WPARAM>(step->kind), m.wParam);
      steps.emplace_back(step);
    }
    m_tree.Clear();
    return steps;
  }

  CRecordingTarget m_tree;
  std::vector<DWORD> detected;
  int lobbiesCleared = 0;
  HWND updateWindow = 0;
  std::string updateFolder;
};

TEST_F(StartupFixture, TheWorkerOnlyPostsAndTheWindowBuildsTheSameTree) {
  ActivateOnly({HL, MUSIC, Q3, OA});
  m_settings->SetDword("Settings\\Folders", "SelectedFolder", 0xE0000001);
  m_settings->SetString("Folders\\0\\Servers", "0", "127.0.0.1:27960");
  m_settings->SetDword("Folders\\0\\Servers", "Count", 1);

  RunWorker(Context());
  auto steps = TakeSteps();

  std::vector<int> kinds;
  std::vector<DWORD> games;
  for (const auto& step : steps) {
    kinds.push_back(step->kind);
    if (step->kind == TREE_STEP_ADDGAME) games.push_back(step->value);
  }
  const std::vector<int> expected = {TREE_STEP_IMAGES,  TREE_STEP_MODICONS, TREE_STEP_ALLSERVERS, TREE_STEP_ADDGAME,
                                     TREE_STEP_ADDGAME, TREE_STEP_ADDGAME,  TREE_STEP_ADDGAME,    TREE_STEP_REFILTER,
                                     TREE_STEP_SELECT,  TREE_STEP_SETBUSY,  TREE_STEP_TIMERS,     TREE_STEP_DONE};
  EXPECT_EQ(expected, kinds);
  EXPECT_EQ((std::vector<DWORD>{HL, MUSIC, Q3, OA}), games);
  EXPECT_EQ(126u, detected.size());
  EXPECT_EQ(1, lobbiesCleared);
  EXPECT_EQ(m_tree.Handle(), updateWindow);
  EXPECT_NE(std::string::npos, updateFolder.find("Modifications"));
  EXPECT_EQ(1, g_gameActive[Q3].load());
  EXPECT_EQ(0, g_gameActive[GAME_QUAKE2].load());

  // The worker prepared the folders: their sets exist with their servers
  // before the window applied anything.
  CServerSetPtr folder = g_pViewFramework->FindSet(0xE0000000);
  ASSERT_NE(nullptr, folder);
  EXPECT_EQ(1, folder->GetIncludedCount());
  EXPECT_NE(nullptr, srv_FindServerByAddress(Q3, "127.0.0.1:27960"));
  CServerSetPtr all = g_pViewFramework->FindSet(TREEITEM_ALL_SERVERS);
  ASSERT_NE(nullptr, all);
  CServerRecord* quiet = srv_Create(nullptr, nullptr, "10.1.1.1:1", nullptr, nullptr, nullptr, 0xE0000000, 5, Q3);
  all->Add(quiet, 1);
  EXPECT_EQ(0, all->GetIncludedCount());  // not answered yet

  // The window applies the steps in order.
  RecordingSink sink;
  for (const auto& step : steps) tree_ApplyStartupStep(m_model.get(), &sink, step.get());
  EXPECT_EQ(kGolden, m_model->Dump());
  EXPECT_EQ(5u, sink.images);  // three strip cells, filled up to the branch image
  EXPECT_EQ(1, sink.modIcons);
  EXPECT_EQ((std::vector<int>{0}), sink.busy);
  EXPECT_EQ(1, sink.timers);
  EXPECT_EQ(1, sink.done);
  EXPECT_EQ(0xE0000001u, m_model->Current().code);
  ASSERT_EQ(1u, sink.list.Messages().size());
  EXPECT_EQ(WM_SV_REFILTER, sink.list.Messages()[0].message);
  // The folder loaded by the worker is not loaded again by the window.
  EXPECT_TRUE(m_source.loaded.empty());
}

TEST_F(StartupFixture, ADeletedSelectedFolderSelectsAllServers) {
  ActivateOnly({Q3});
  m_settings->SetDword("Settings\\Folders", "SelectedFolder", 0xE0000002);
  RunWorker(Context());
  RecordingSink sink;
  for (const auto& step : TakeSteps()) tree_ApplyStartupStep(m_model.get(), &sink, step.get());
  EXPECT_EQ(TREEITEM_ALL_SERVERS, m_model->Current().code);
}

TEST_F(StartupFixture, TheStartupActionSelectsItsServer) {
  ActivateOnly({Q3});
  CServerRecord* server = srv_Create(nullptr, nullptr, "10.9.9.9:27960", nullptr, nullptr, nullptr, 0x20000015, 0, Q3);
  CTreeStartupContext context = Context();
  context.runStartupAction = [server] { return server; };
  RunWorker(context);
  RecordingSink sink;
  for (const auto& step : TakeSteps()) tree_ApplyStartupStep(m_model.get(), &sink, step.get());
  EXPECT_EQ(0x20000015u, m_model->Current().code);
  const auto messages = sink.list.Messages();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(WM_SV_SELECTSERVER, messages[1].message);
  EXPECT_EQ(0u, messages[1].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(server), messages[1].lParam);
}

TEST_F(StartupFixture, AFirstRunActivatesTheInstalledGamesButNeverMusic) {
  CTreeStartupContext context = Context();
  context.firstRun = 1;
  RunWorker(context);
  TakeSteps();
  EXPECT_EQ(1, m_settings->GetBool("Settings\\Locations\\Quake3", "Active", 0, 0));
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\Music", "Active", 1, 0));
  EXPECT_EQ(0, m_settings->GetBool("Settings\\Locations\\HalfLife", "Active", 1, 0));
}

TEST_F(StartupFixture, AStopEndsTheWorkerEarlyAndAGoneWindowTakesNothing) {
  std::atomic<int> stop{1};
  CTreeStartupContext context = Context();
  context.stop = &stop;
  RunWorker(context);
  std::vector<int> kinds;
  for (const auto& step : TakeSteps()) kinds.push_back(step->kind);
  EXPECT_EQ((std::vector<int>{TREE_STEP_IMAGES, TREE_STEP_MODICONS, TREE_STEP_ALLSERVERS, TREE_STEP_DONE}), kinds);
  EXPECT_EQ(0, updateWindow);

  // No window: every step is freed by the worker (the sanitizer build sees
  // a leak otherwise).
  context.tree = 0;
  context.stop = nullptr;
  RunWorker(context);
}

// ---- images --------------------------------------------------------------------------------

TEST(TreeImages, TheStripIsCutIntoMaskedCells) {
  const int width = TREE_IMAGE_WIDTH * 2 + 5;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * TREE_IMAGE_HEIGHT * 3, 0x10);
  // Pixel (0, 0) of the second cell in the mask colour RGB(0, 255, 255).
  unsigned char* p = &rgb[TREE_IMAGE_WIDTH * 3];
  p[0] = 0;
  p[1] = 255;
  p[2] = 255;
  std::vector<HICON> cells = tree_SliceStrip(rgb.data(), width, TREE_IMAGE_HEIGHT, 0x00FFFF00);
  ASSERT_EQ(2u, cells.size());
  EXPECT_EQ(0xFF101010u, icon_Image(cells[1])->argb[1]);
  EXPECT_EQ(0u, icon_Image(cells[1])->argb[0]);
  EXPECT_EQ(0xFF101010u, icon_Image(cells[0])->argb[0]);
  for (HICON cell : cells) DestroyIcon(cell);
  EXPECT_TRUE(tree_SliceStrip(rgb.data(), 16, 16, 0).empty());
  EXPECT_TRUE(tree_SliceStrip(nullptr, 64, 16, 0).empty());
}

HICON Solid(uint32_t argb) {
  std::vector<uint32_t> pixels(16 * 16, argb);
  return icon_Create(16, 16, pixels.data());
}

uint32_t Pixel(const std::vector<HICON>& images, size_t index) { return icon_Image(images[index])->argb[0]; }

TEST(TreeImages, GameAndApplicationIconsTakeTheirPlaces) {
  HICON q3 = Solid(0xFF000021);
  HICON last = Solid(0xFF000126);
  CTreeAppIcons app;
  app.folder11 = Solid(0xFF000011);
  app.branch53 = Solid(0xFF000053);
  app.allServers21 = Solid(0xFF000021 + 0x100);
  std::vector<HICON> images;
  images.push_back(icon_Create(TREE_IMAGE_WIDTH, TREE_IMAGE_HEIGHT, nullptr));  // a one-cell strip
  tree_ComposeImages(&images, [&](DWORD game) { return game == Q3 ? q3 : game == 126 ? last : nullptr; }, app);
  // A short strip is filled, so image g + 4 is still game g.
  ASSERT_EQ(131u, images.size());
  EXPECT_EQ(0xFF000021u, Pixel(images, Q3 + 4));
  EXPECT_EQ(0xFF000126u, Pixel(images, 130));
  EXPECT_EQ(0u, Pixel(images, 5));
  EXPECT_EQ(0xFF000011u, Pixel(images, TREE_IMAGE_FOLDER_QUERIED));
  EXPECT_EQ(0xFF000053u, Pixel(images, TREE_IMAGE_BRANCH));
  EXPECT_EQ(0xFF000121u, Pixel(images, TREE_IMAGE_ALL_SERVERS));  // 21 comes after 53
  EXPECT_EQ(0u, Pixel(images, TREE_IMAGE_LAN));
  // The cell is 17 wide; the icon's 16 columns come first.
  EXPECT_EQ(TREE_IMAGE_WIDTH, icon_Image(images[Q3 + 4])->width);
  EXPECT_EQ(0u, icon_Image(images[Q3 + 4])->argb[16]);
  for (HICON icon : images) DestroyIcon(icon);
  for (HICON icon : {q3, last, app.folder11, app.branch53, app.allServers21}) DestroyIcon(icon);
}

// ---- folder servers --------------------------------------------------------------------------

TEST_F(TreeFixture, FolderServersAreCompletedAndLoadedOnce) {
  const char* servers = "Folders\\0\\Servers";
  m_settings->SetString(servers, "0", "192.0.2.1");            // no port: the game's default
  m_settings->SetString(servers, "1", "192.0.2.2:00027961");   // three leading zeros at most
  m_settings->SetString(servers, "2", "");                     // a free entry
  m_settings->SetString(servers, "3", "192.0.2.9:1");
  m_settings->SetInt(servers, "3-Region", 70000);
  m_settings->SetString(servers, "3-Comments", "ours");
  m_settings->SetString(servers, "4", "10.0.0.1:5");
  m_settings->SetString(servers, "4-Hostname", "localhost");  // resolved again and written back
  m_settings->SetDword(servers, "Count", 5);
  // The same address in a second folder of the game is not loaded again.
  m_settings->SetString("Folders\\1\\Servers", "0", "192.0.2.1:27960");
  m_settings->SetDword("Folders\\1\\Servers", "Count", 1);

  EXPECT_EQ(4, tree_LoadFolderServers(m_settings, 0));
  EXPECT_EQ(0, tree_LoadFolderServers(m_settings, 1));
  EXPECT_EQ(0, tree_LoadFolderServers(m_settings, 2));  // a free slot
  EXPECT_NE(nullptr, srv_FindServerByAddress(Q3, "192.0.2.1:27960"));
  EXPECT_NE(nullptr, srv_FindServerByAddress(Q3, "192.0.2.2:27961"));
  CServerRecord* third = srv_FindServerByAddress(Q3, "192.0.2.9:1");
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(65535, third->regionId.load());
  EXPECT_EQ(0xE0000000u, third->treeItemCode.load());
  EXPECT_EQ(3u, third->folderSlot.load());
  EXPECT_EQ(1, third->ipFlag.load());
  std::string comments;
  srv_GetText(third, SRV_TEXT_COMMENTS, &comments);
  EXPECT_EQ("ours", comments);
  std::string address;
  m_settings->GetString(servers, "4", &address, "", 0);
  EXPECT_EQ("127.0.0.1:5", address);
  CServerRecord* named = srv_FindServerByAddress(Q3, "127.0.0.1:5");
  ASSERT_NE(nullptr, named);
  std::string host;
  srv_GetText(named, SRV_TEXT_HOSTNAME, &host);
  EXPECT_EQ("localhost", host);
}

// ---- installer hand-over --------------------------------------------------------------------

TEST(TreeInstaller, TheNewInstallerReplacesTheOldByRename) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.File("Applications").c_str(), 0700));
  dir.Write("Applications/Tollvane", "old");
  dir.Write("Tollvane2", "new");
  EXPECT_EQ(1, tree_HandOverInstaller(dir.Path()));
  EXPECT_EQ("new", dir.Read("Applications/Tollvane"));
  struct stat st {};
  EXPECT_NE(0, stat(dir.File("Tollvane2").c_str(), &st));

  // Later sources win, in order.
  dir.Write("Tollvane", "first");
  dir.Write("Applications/Tollvane2", "second");
  EXPECT_EQ(2, tree_HandOverInstaller(dir.Path()));
  EXPECT_EQ("second", dir.Read("Applications/Tollvane"));
}

TEST(TreeInstaller, AMoveThatFailsKeepsTheOldInstaller) {
  TempDir dir;
  ASSERT_EQ(0, mkdir(dir.File("Applications").c_str(), 0700));
  dir.Write("Applications/Tollvane", "old");
  // A folder can be opened for reading but not renamed over a file.
  ASSERT_EQ(0, mkdir(dir.File("Tollvane").c_str(), 0700));
  EXPECT_EQ(0, tree_HandOverInstaller(dir.Path()));
  EXPECT_EQ("old", dir.Read("Applications/Tollvane"));

  // Without the Applications folder nothing moves and nothing is lost.
  TempDir bare;
  bare.Write("Tollvane2", "new");
  EXPECT_EQ(0, tree_HandOverInstaller(bare.Path()));
  EXPECT_EQ("new", bare.Read("Tollvane2"));
}

}  // namespace

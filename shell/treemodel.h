#pragma once
// The games-and-folders tree as data: its nodes with their item codes,
// texts, images, bold flags, expand states and order, and the rules that
// build and change them (a game's branch, the catalogue entries, the LAN and
// Internet nodes on demand, selection, the saved expand state).  Free of the
// window toolkit: the tree window mirrors it through ITreeModelObserver, and
// tests drive it headlessly.
//
// Threads: window thread only.  The start-up worker never calls the model;
// it posts its steps to the tree window (shell/treestartup.h), which applies
// them here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;
class CViewFramework;
struct CModificationEntry;
struct CServerRecord;

// ---- item codes ------------------------------------------------------------------

constexpr DWORD TREEITEM_KIND_MASK = 0xF0000000;
constexpr DWORD TREEITEM_LOW_MASK = 0x0FFFFFFF;
constexpr DWORD TREEITEM_GAME = 0x10000000;
constexpr DWORD TREEITEM_INTERNET = 0x20000000;
constexpr DWORD TREEITEM_MODS = 0x40000000;
constexpr DWORD TREEITEM_ENTRY = 0x50000000;
constexpr DWORD TREEITEM_STANDARD = 0x60000000;
constexpr DWORD TREEITEM_GAMETYPES = 0x70000000;
constexpr DWORD TREEITEM_LAN = 0x90000000;
constexpr DWORD TREEITEM_FOLDER = 0xE0000000;
constexpr DWORD TREEITEM_ALL_SERVERS = 0xFFFFFF;
constexpr DWORD TREEITEM_LAN_NODE = 0x90000000;
// Folder slots run from 0 to 1023.
constexpr DWORD TREE_FOLDER_SLOTS = 1024;

// ---- images ----------------------------------------------------------------------

enum {
  TREE_IMAGE_FOLDER_QUERIED = 0,
  TREE_IMAGE_LAN = 1,
  TREE_IMAGE_ALL_SERVERS = 2,
  TREE_IMAGE_FOLDER_NOT_QUERIED = 3,
  TREE_IMAGE_BRANCH = 4,  // also image g + 4 is game g
};
// A node whose image is worked out when it is shown (GetDisplayImage).
constexpr int TREE_IMAGE_ON_DEMAND = -1;

// Texts of the fixed nodes.  The leading blank sorts the two lists of all
// games before every game name.
constexpr const char* TREE_TEXT_ALL_SERVERS = " All Servers";
constexpr const char* TREE_TEXT_LAN = " Local Area Network";
constexpr const char* TREE_TEXT_INTERNET_GAMES = "Internet Games";
constexpr const char* TREE_TEXT_INTERNET_MUSIC = "Internet Music";
constexpr const char* TREE_TEXT_GAMETYPES = "Game types";
constexpr const char* TREE_TEXT_MODS = "Mods";
constexpr const char* TREE_TEXT_STANDARD = "Standard / Other";

// A node handle; 0 is the invisible root (and "no node").
using TreeItem = int;
constexpr TreeItem TREE_ROOT = 0;

struct CTreeNode {
  DWORD code = 0;
  std::string text;
  int image = TREE_IMAGE_ON_DEMAND;
  int bold = 0;
  int expanded = 0;
  TreeItem parent = TREE_ROOT;
  std::vector<TreeItem> children;
};

// What the window does to mirror the model.  Every call comes after the
// model changed.
class ITreeModelObserver {
 public:
  virtual ~ITreeModelObserver() = default;
  // The node is in place (parent and position known); its children follow
  // with their own calls.
  virtual void OnItemInserted(TreeItem item) = 0;
  // Called before the node and its subtree leave the model; the subtree is
  // still readable.
  virtual void OnItemDeleting(TreeItem item) = 0;
  // Text, image or bold flag changed.
  virtual void OnItemChanged(TreeItem item) = 0;
  virtual void OnChildrenSorted(TreeItem parent) = 0;
  virtual void OnItemExpanded(TreeItem item) = 0;
  // Make the node the control's selection; the control then reports the
  // change, which calls SelectTreeItem (item, 0).
  virtual void OnSelectItem(TreeItem item) = 0;
  virtual void OnEnsureVisible(TreeItem item) = 0;
  // The current item changed (SelectTreeItem mode 0): the job control
  // updates the command states.
  virtual void OnCurrentItemChanged() {}
};

// What the model reads of the program.  The defaults are the real ones
// (game catalogue, settings store, folder store, modification catalogue).
class ITreeSource {
 public:
  virtual ~ITreeSource() = default;
  virtual std::string GameName(DWORD game);
  virtual std::string GameKey(DWORD game);
  virtual int IsListed(DWORD game);
  virtual CSettingsFramework* Settings();
  virtual CViewFramework* Folders();
  // 1 when the folder's servers are queried when refreshing.
  virtual int FolderQueryFlag(DWORD code);
  // Copies of the catalogue entries in catalogue order.
  virtual std::vector<CModificationEntry> CatalogueEntries();
  virtual int CatalogueEntry(DWORD id, CModificationEntry* out);
  // Loads a user folder's servers (when its set is new).
  virtual void LoadFolderServers(DWORD slot);
  // The server list's window (WM_SV_SHOWFOLDER goes there); 0 for none.
  virtual HWND ServerList();
};

// The current item and what SelectTreeItem derived from it.
struct CTreeSelection {
  TreeItem item = TREE_ROOT;
  DWORD code = 0;
  DWORD kind = 0;
  DWORD low = 0;
  int gameType = 0;
  int hasChildren = 0;
};

class CTreeModel {
 public:
  // Neither is owned; a null source uses the real services.
  explicit CTreeModel(ITreeSource* source = nullptr, ITreeModelObserver* observer = nullptr);
  CTreeModel(const CTreeModel&) = delete;
  CTreeModel& operator=(const CTreeModel&) = delete;

  void SetObserver(ITreeModelObserver* observer) { m_observer = observer; }
  ITreeSource* Source() const { return m_source; }

  // ---- the tree as a control has it ----
  // Appends a node as the last child; returns it (never 0).
  TreeItem InsertItem(TreeItem parent, const char* text, DWORD code, int image, int bold);
  // Inserts after a sibling (0: first).
  TreeItem InsertItemAfter(TreeItem parent, TreeItem after, const char* text, DWORD code, int image, int bold);
  void DeleteItem(TreeItem item);
  void DeleteAllItems();
  // Orders the children by text without regard to case; equal texts keep
  // their order.
  void SortChildren(TreeItem parent);
  void SetItemText(TreeItem item, const std::string& text);
  void SetItemImage(TreeItem item, int image);
  void Expand(TreeItem item);
  // The window reports what the user expanded or collapsed (no callback).
  void SetExpandedState(TreeItem item, int expanded);

  const CTreeNode* Node(TreeItem item) const;
  bool Exists(TreeItem item) const { return Node(item) != nullptr; }
  TreeItem GetParent(TreeItem item) const;
  const std::vector<TreeItem>& GetChildren(TreeItem item) const;
  DWORD GetItemCode(TreeItem item) const;
  // Image to show: the node's fixed image, else the on-demand rule.
  int GetDisplayImage(TreeItem item) const;
  // Label to show: the text, and for a catalogue entry its server count,
  // which the tree cannot draw in blue behind the text.
  std::string GetDisplayLabel(TreeItem item) const;

  // ---- the tree's operations ----
  TreeItem FindItemByData(DWORD code, TreeItem start = TREE_ROOT) const;
  TreeItem FindChildByCode(TreeItem parent, DWORD code) const;
  // 1 expanded, 0 collapsed, -1 no such item.
  int IsItemExpanded(DWORD code) const;
  // The same for a game node found by its display text; 0 also when the game
  // is not in the tree.
  int IsGameExpanded(DWORD game) const;
  int IsGameInTree(DWORD game) const;

  TreeItem InsertAllServers();
  TreeItem AddGameToTree(DWORD game);
  void RemoveGameFromTree(DWORD game);
  void OnAddModification(DWORD entryId);
  void OnModificationCountChanged(DWORD entryId);
  // The entry's icon is now image `image` of the tree's list.
  void OnModIconLoaded(DWORD entryId, int image);
  void OnFolderNotEmpty(WPARAM notEmpty, DWORD code);
  // Stores a new user folder of the game (shell/folderstore), inserts its
  // node as the last child of the game's node (the first root node when
  // the game has none), expands that node and makes the folder's set.
  // Returns the node, TREE_ROOT for game 0 or a null name.
  TreeItem CreateFolder(DWORD game, const char* name);
  void SelectTreeItem(TreeItem item, int mode);
  // 1 when an item with the code exists (and was selected).
  int SelectByCode(DWORD code, int mode);
  void EnsureBranchVisible(TreeItem item);
  const CTreeSelection& Current() const { return m_current; }
  int GetSelectedGame() const { return m_current.gameType; }

  // Writes the expand state of every game as "Expand", "Expand-InternetGames",
  // "Expand-Modifications" and "Expand-Gametypes".
  void SaveExpandState();

  // One line per node, depth-first, indented by depth: code, image, bold,
  // expanded and label.  Tests compare it with a golden text.
  std::string Dump() const;

 private:
  CTreeNode* MutableNode(TreeItem item);
  TreeItem NewNode(TreeItem parent, size_t position, const char* text, DWORD code, int image, int bold);
  void Forget(TreeItem item);
  TreeItem FindGameNode(DWORD game) const;
  TreeItem InsertEntryNode(TreeItem internet, const CModificationEntry& entry, const std::string& text, int image);
  TreeItem FindOrInsertGameTypesNode(TreeItem internet, DWORD game);
  TreeItem FindOrInsertModsNode(TreeItem internet, DWORD game);
  void AddFolders(TreeItem gameNode, DWORD game);
  void ExpandBySetting(TreeItem item, const std::string& group, const char* id, int defaultValue);
  void CreateSet(DWORD code);
  int ReadExpand(const std::string& group, const char* id, int defaultValue);
  void DumpNode(TreeItem item, int depth, std::string* out) const;

  ITreeSource m_defaultSource;
  ITreeSource* m_source;
  ITreeModelObserver* m_observer;
  std::vector<CTreeNode> m_nodes;  // index = TreeItem; [0] is the root
  std::vector<int> m_live;         // 1 while the node exists
  std::vector<TreeItem> m_free;
  int m_inTree[GAME_TABLE_SIZE] = {};
  CTreeSelection m_current;
};

// "Settings\Locations\<game key>".
std::string tree_LocationGroup(const std::string& gameKey);
// "Folders\<slot in hex>".
std::string tree_FolderGroup(DWORD slot);
// Case-insensitive (ASCII) order of two labels: <0, 0, >0.
int tree_CompareText(const std::string& a, const std::string& b);

// The inclusion rule of the All Servers and LAN sets: the record exists and
// answered its last query.
int tree_IncludeAnswered(CServerRecord* server);

/*
 * Keeps the tree as a vector of nodes addressed by integer handles, with slot 0 as the root, and
 * builds its branches from catalogue, settings and folder data. An item code joins a kind in the
 * top four bits with a number such as a game, entry id or folder slot in the rest, and lookups,
 * images and selection work from it. Insertions, sorts and text or image changes reach the
 * observer after they are made, deletions before. A game needs its m_inTree mark, set by
 * AddGameToTree, before later catalogue updates for it take effect. Deleting the selected node, or
 * a branch holding it, clears the selection.
 */
#include "shell/treemodel.h"

#include <algorithm>
#include <cstdio>

#include "core/game.h"
#include "core/messages.h"
#include "core/modcatalog.h"
#include "core/neighbours/views.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "shell/folderstore.h"
#include "shell/treestartup.h"

namespace {

// GetChildren returns a reference, so the answer for a missing node must outlive the call; this
// shared empty vector does.
const std::vector<TreeItem> kNoChildren;

// Writes lower-case hex without padding or prefix, so 26 gives "1a". Eight digits and the
// terminator fit the buffer for every 32-bit value.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

std::string NameWithCount(const CModificationEntry& entry) {
  return entry.name + " (" + std::to_string(static_cast<int>(entry.serverCount)) + ")";
}

// A negative index means the entry has no image of its own, and it then gets the plain branch
// image.
int EntryImage(const CModificationEntry& entry) {
  return entry.treeImageIndex >= 0 ? entry.treeImageIndex : TREE_IMAGE_BRANCH;
}

DWORD KindOf(DWORD code) { return code & TREEITEM_KIND_MASK; }
DWORD LowOf(DWORD code) { return code & TREEITEM_LOW_MASK; }

}  // namespace

// ---- the real services -------------------------------------------------------------

std::string ITreeSource::GameName(DWORD game) {
  std::string name;
  game_GetName(game, &name);
  return name;
}

std::string ITreeSource::GameKey(DWORD game) {
  std::string key;
  game_GetCompactName(game, &key);
  return key;
}

int ITreeSource::IsListed(DWORD game) { return game_IsListed(game); }
CSettingsFramework* ITreeSource::Settings() { return g_pSettingsFramework; }
CViewFramework* ITreeSource::Folders() { return g_pViewFramework; }
int ITreeSource::FolderQueryFlag(DWORD code) { return folder_GetQueryFlag(code); }

// Entries are returned by value, so callers hold no pointers into the catalogue. A null entry or a
// failed copy is left out, which can make the result shorter than the catalogue's count.
std::vector<CModificationEntry> ITreeSource::CatalogueEntries() {
  std::vector<CModificationEntry> entries;
  const int count = modcat_GetCount();
  for (int i = 0; i < count; ++i) {
    CModificationEntry* entry = modcat_GetAt(i);
    CModificationEntry copy;
    if (entry && modcat_GetEntryCopy(entry->id, &copy)) entries.push_back(copy);
  }
  return entries;
}

int ITreeSource::CatalogueEntry(DWORD id, CModificationEntry* out) { return modcat_GetEntryCopy(id, out); }

void ITreeSource::LoadFolderServers(DWORD slot) { tree_LoadFolderServers(Settings(), slot); }

HWND ITreeSource::ServerList() {
  // The pointer is loaded once, so the null test and the call use the same view even if the global
  // changes in between.
  CContentsView* list = g_pContentsView.load();
  return list ? list->GetHwnd() : 0;
}

// ---- helpers -----------------------------------------------------------------------

std::string tree_LocationGroup(const std::string& gameKey) { return "Settings\\Locations\\" + gameKey; }
std::string tree_FolderGroup(DWORD slot) { return "Folders\\" + Hex(slot); }

// Only A to Z are folded, so the order does not depend on the locale. When one text is the start
// of the other the shorter comes first: "Mods" against "mods 2" agrees on four characters and
// gives -1.
int tree_CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Comparing as unsigned places bytes above 127 after all ASCII characters, whether or not
    // plain char is signed.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int tree_IncludeAnswered(CServerRecord* server) { return server && server->answerCount.load() != 0 ? 1 : 0; }

// ---- the node store ----------------------------------------------------------------

CTreeModel::CTreeModel(ITreeSource* source, ITreeModelObserver* observer)
    : m_source(source ? source : &m_defaultSource), m_observer(observer) {
  // Slot 0 becomes the root and is marked live, so it passes the parent check in NewNode and real
  // nodes start at handle 1.
  m_nodes.emplace_back();
  m_live.push_back(1);
}

// The pointer is good only until the next insertion, because growing m_nodes can move every node.
// Handles stay good across that, so code that inserts should keep the handle and look the node up
// again.
CTreeNode* CTreeModel::MutableNode(TreeItem item) {
  if (item < 0 || static_cast<size_t>(item) >= m_nodes.size() || !m_live[item]) return nullptr;
  return &m_nodes[item];
}

const CTreeNode* CTreeModel::Node(TreeItem item) const {
  if (item < 0 || static_cast<size_t>(item) >= m_nodes.size() || !m_live[item]) return nullptr;
  return &m_nodes[item];
}

// All insertions end here. It takes a slot, fills it, links it into the parent's list and only
// then calls the observer, which can therefore already read the parent and position. A missing
// parent yields TREE_ROOT and changes nothing.
TreeItem CTreeModel::NewNode(TreeItem parent, size_t position, const char* text, DWORD code, int image, int bold) {
  if (!Node(parent)) return TREE_ROOT;
  TreeItem item;
  // The most recently freed slot is used first. A handle kept after its node was deleted can thus
  // name a different, newer node, and Node cannot tell the difference.
  if (!m_free.empty()) {
    item = m_free.back();
    m_free.pop_back();
    m_nodes[item] = CTreeNode();
    m_live[item] = 1;
  } else {
    item = static_cast<TreeItem>(m_nodes.size());
    m_nodes.emplace_back();
    m_live.push_back(1);
  }
  CTreeNode& node = m_nodes[item];
  node.code = code;
  node.text = text ? text : "";
  node.image = image;
  node.bold = bold;
  node.parent = parent;
  // The parent's list is fetched only after the new slot exists, since emplace_back above may have
  // moved the parent.
  std::vector<TreeItem>& siblings = m_nodes[parent].children;
  // Positions past the end are clamped, so a large position simply appends.
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(position, siblings.size())), item);
  if (m_observer) m_observer->OnItemInserted(item);
  return item;
}

TreeItem CTreeModel::InsertItem(TreeItem parent, const char* text, DWORD code, int image, int bold) {
  const CTreeNode* node = Node(parent);
  return node ? NewNode(parent, node->children.size(), text, code, image, bold) : TREE_ROOT;
}

TreeItem CTreeModel::InsertItemAfter(TreeItem parent, TreeItem after, const char* text, DWORD code, int image,
                                     int bold) {
  const CTreeNode* node = Node(parent);
  if (!node) return TREE_ROOT;
  size_t position = 0;
  // With children 4, 7 and 9, inserting after 7 finds index 1 and uses position 2. A sibling that
  // is not under this parent leads to an append.
  if (after != TREE_ROOT) {
    auto found = std::find(node->children.begin(), node->children.end(), after);
    position = found == node->children.end() ? node->children.size()
                                             : static_cast<size_t>(found - node->children.begin()) + 1;
  }
  return NewNode(parent, position, text, code, image, bold);
}

// Frees the subtree from the leaves up. It leaves the parent's child list alone, so the caller
// must unlink the top node first, and it sends no notifications for the nodes below.
void CTreeModel::Forget(TreeItem item) {
  for (TreeItem child : m_nodes[item].children) Forget(child);
  m_nodes[item] = CTreeNode();
  m_live[item] = 0;
  m_free.push_back(item);
  // Without this the selection would keep a handle that the next insertion may give to another
  // node.
  if (m_current.item == item) m_current = CTreeSelection();
}

// The order matters: the observer is told while the subtree is still readable, then the node is
// unlinked using its parent field, and Forget clears that field last. The root cannot be deleted.
void CTreeModel::DeleteItem(TreeItem item) {
  if (item == TREE_ROOT || !Node(item)) return;
  if (m_observer) m_observer->OnItemDeleting(item);
  std::vector<TreeItem>& siblings = m_nodes[m_nodes[item].parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  Forget(item);
}

void CTreeModel::DeleteAllItems() {
  // Works on a copy because each DeleteItem erases from the root's own child list.
  const std::vector<TreeItem> top = m_nodes[TREE_ROOT].children;
  for (TreeItem item : top) DeleteItem(item);
}

// Only the order of handles in the child list changes; nodes keep their slots, so handles held by
// callers remain right after a sort. The observer is told even when the order was already correct.
void CTreeModel::SortChildren(TreeItem parent) {
  CTreeNode* node = MutableNode(parent);
  if (!node) return;
  std::stable_sort(node->children.begin(), node->children.end(), [this](TreeItem a, TreeItem b) {
    return tree_CompareText(m_nodes[a].text, m_nodes[b].text) < 0;
  });
  if (m_observer) m_observer->OnChildrenSorted(parent);
}

// Changing the text does not move the node; a caller that needs the new order has to call
// SortChildren.
void CTreeModel::SetItemText(TreeItem item, const std::string& text) {
  CTreeNode* node = MutableNode(item);
  if (!node || item == TREE_ROOT) return;
  node->text = text;
  if (m_observer) m_observer->OnItemChanged(item);
}

void CTreeModel::SetItemImage(TreeItem item, int image) {
  CTreeNode* node = MutableNode(item);
  if (!node || item == TREE_ROOT) return;
  node->image = image;
  if (m_observer) m_observer->OnItemChanged(item);
}

void CTreeModel::Expand(TreeItem item) {
  CTreeNode* node = MutableNode(item);
  if (!node || item == TREE_ROOT) return;
  node->expanded = 1;
  if (m_observer) m_observer->OnItemExpanded(item);
}

// Sends no notification, since the window is the source of this change and would otherwise be told
// to repeat it.
void CTreeModel::SetExpandedState(TreeItem item, int expanded) {
  if (CTreeNode* node = MutableNode(item); node && item != TREE_ROOT) node->expanded = expanded ? 1 : 0;
}

TreeItem CTreeModel::GetParent(TreeItem item) const {
  const CTreeNode* node = Node(item);
  return node ? node->parent : TREE_ROOT;
}

const std::vector<TreeItem>& CTreeModel::GetChildren(TreeItem item) const {
  const CTreeNode* node = Node(item);
  return node ? node->children : kNoChildren;
}

DWORD CTreeModel::GetItemCode(TreeItem item) const {
  const CTreeNode* node = Node(item);
  return node && item != TREE_ROOT ? node->code : 0;
}

int CTreeModel::GetDisplayImage(TreeItem item) const {
  const CTreeNode* node = Node(item);
  if (!node || item == TREE_ROOT) return TREE_IMAGE_BRANCH;
  // A fixed image wins. Only nodes carrying TREE_IMAGE_ON_DEMAND go through the rules below, so
  // their picture can follow the current query flag without the node being updated.
  if (node->image != TREE_IMAGE_ON_DEMAND) return node->image;
  const DWORD code = node->code;
  // This code has no kind bits, so it must be tested before the switch or it would be treated as a
  // folder.
  if (code == TREEITEM_ALL_SERVERS) return TREE_IMAGE_ALL_SERVERS;
  switch (KindOf(code)) {
    case TREEITEM_LAN: return TREE_IMAGE_LAN;
    case TREEITEM_INTERNET: return TREE_IMAGE_BRANCH;
    // Game images follow the fixed ones, so game 5 uses image 9.
    case TREEITEM_GAME: return static_cast<int>(LowOf(code)) + TREE_IMAGE_BRANCH;
    default:
      return m_source->FolderQueryFlag(code) == 1 ? TREE_IMAGE_FOLDER_QUERIED : TREE_IMAGE_FOLDER_NOT_QUERIED;
  }
}

std::string CTreeModel::GetDisplayLabel(TreeItem item) const {
  const CTreeNode* node = Node(item);
  if (!node) return std::string();
  if (KindOf(node->code) != TREEITEM_ENTRY) return node->text;
  CModificationEntry entry;
  if (!m_source->CatalogueEntry(LowOf(node->code), &entry)) return node->text;
  return node->text + " (" + std::to_string(entry.serverCount) + ")";
}

// ---- lookups -----------------------------------------------------------------------

TreeItem CTreeModel::FindItemByData(DWORD code, TreeItem start) const {
  const std::vector<TreeItem>* level = nullptr;
  size_t first = 0;
  if (start == TREE_ROOT) {
    level = &m_nodes[TREE_ROOT].children;
  } else {
    const CTreeNode* node = Node(start);
    if (!node) return TREE_ROOT;
    level = &m_nodes[node->parent].children;
    // A node is always in its parent's list, so the search gives its index.
    first = static_cast<size_t>(std::find(level->begin(), level->end(), start) - level->begin());
  }
  for (size_t i = first; i < level->size(); ++i) {
    const TreeItem item = (*level)[i];
    // The recursion starts at the first child. An empty list has none to offer, and passing
    // TREE_ROOT instead would restart the search from the top of the tree.
    if (!m_nodes[item].children.empty()) {
      const TreeItem found = FindItemByData(code, m_nodes[item].children.front());
      if (found != TREE_ROOT) return found;
    }
    if (m_nodes[item].code == code) return item;
  }
  return TREE_ROOT;
}

TreeItem CTreeModel::FindChildByCode(TreeItem parent, DWORD code) const {
  for (TreeItem child : GetChildren(parent))
    if (m_nodes[child].code == code) return child;
  return TREE_ROOT;
}

int CTreeModel::IsItemExpanded(DWORD code) const {
  const TreeItem item = FindItemByData(code);
  return item == TREE_ROOT ? -1 : m_nodes[item].expanded;
}

// The bound check comes first so that a game number taken from outside never indexes past the
// table.
int CTreeModel::IsGameInTree(DWORD game) const {
  return game < static_cast<DWORD>(GAME_TABLE_SIZE) && m_inTree[game] ? 1 : 0;
}

// Matches the node by display text among the root's children, so it depends on the game node
// keeping the name it was inserted with.
int CTreeModel::IsGameExpanded(DWORD game) const {
  if (!IsGameInTree(game)) return 0;
  const std::string name = m_source->GameName(game);
  for (TreeItem item : m_nodes[TREE_ROOT].children)
    if (m_nodes[item].text == name) return m_nodes[item].expanded;
  return -1;
}

TreeItem CTreeModel::FindGameNode(DWORD game) const {
  return FindChildByCode(TREE_ROOT, TREEITEM_GAME | LowOf(game));
}

// ---- building ----------------------------------------------------------------------

void CTreeModel::CreateSet(DWORD code) {
  if (CViewFramework* folders = m_source->Folders()) folders->GetOrCreateSet(code);
}

// Without a settings store the default decides, so a tree built that way still opens its Internet
// nodes.
int CTreeModel::ReadExpand(const std::string& group, const char* id, int defaultValue) {
  CSettingsFramework* settings = m_source->Settings();
  return settings ? settings->GetBool(group.c_str(), id, defaultValue, 1) : defaultValue;
}

void CTreeModel::ExpandBySetting(TreeItem item, const std::string& group, const char* id, int defaultValue) {
  // Read (and so stored) even while the node is missing, as every tree
  // setting is.
  if (ReadExpand(group, id, defaultValue) == 1 && item != TREE_ROOT) Expand(item);
}

TreeItem CTreeModel::InsertAllServers() {
  return InsertItem(TREE_ROOT, TREE_TEXT_ALL_SERVERS, TREEITEM_ALL_SERVERS, TREE_IMAGE_ON_DEMAND, 1);
}

// LowOf keeps the entry id out of the kind bits: id 0x1A becomes code 0x5000001A. The set is
// requested before the node is inserted, so an observer reacting to the insertion can already look
// it up.
TreeItem CTreeModel::InsertEntryNode(TreeItem parent, const CModificationEntry& entry, const std::string& text,
                                     int image) {
  CreateSet(TREEITEM_ENTRY | LowOf(entry.id));
  return InsertItem(parent, text.c_str(), TREEITEM_ENTRY | LowOf(entry.id), image, 0);
}

// The set is requested even when the node is found. Callers can use this for each entry in turn,
// as a second call returns the existing node.
TreeItem CTreeModel::FindOrInsertGameTypesNode(TreeItem internet, DWORD game) {
  const DWORD code = TREEITEM_GAMETYPES | game;
  CreateSet(code);
  const TreeItem found = FindChildByCode(internet, code);
  return found != TREE_ROOT ? found : InsertItem(internet, TREE_TEXT_GAMETYPES, code, TREE_IMAGE_BRANCH, 0);
}

// Also keeps a "Standard / Other" node under the mods node, adding it when it is absent. Both
// codes carry the game number, which lets SelectTreeItem read the game straight from them.
TreeItem CTreeModel::FindOrInsertModsNode(TreeItem internet, DWORD game) {
  const DWORD code = TREEITEM_MODS | game;
  CreateSet(code);
  CreateSet(TREEITEM_STANDARD | game);
  TreeItem mods = FindChildByCode(internet, code);
  if (mods == TREE_ROOT) mods = InsertItem(internet, TREE_TEXT_MODS, code, TREE_IMAGE_BRANCH, 0);
  if (FindChildByCode(mods, TREEITEM_STANDARD | game) == TREE_ROOT)
    InsertItem(mods, TREE_TEXT_STANDARD, TREEITEM_STANDARD | game, TREE_IMAGE_BRANCH, 0);
  return mods;
}

void CTreeModel::AddFolders(TreeItem gameNode, DWORD game) {
  CSettingsFramework* settings = m_source->Settings();
  if (!settings) return;
  // The stored count is capped at the number of slots, so an oversized value cannot lengthen the
  // loop.
  const DWORD count = std::min<DWORD>(settings->GetDword("Folders", "Count", 0, 1), TREE_FOLDER_SLOTS);
  for (DWORD slot = 0; slot < count; ++slot) {
    const std::string group = tree_FolderGroup(slot);
    // Folders of all games share one slot range, so each slot is read and those of other games are
    // skipped.
    if (settings->GetInt(group.c_str(), "GameType", 0, 1) != static_cast<int>(game)) continue;
    std::string name;
    settings->GetString(group.c_str(), "Name", &name, "", 1);
    // The slot becomes the low part of the code, and SelectTreeItem later uses it to find the
    // folder's settings group again.
    InsertItem(gameNode, name.c_str(), TREEITEM_FOLDER | slot, TREE_IMAGE_ON_DEMAND, 0);
    tree_PrepareFolderSet(settings, m_source->Folders(), slot, [this](DWORD s) { m_source->LoadFolderServers(s); });
  }
}

// The folder is stored before its node is made, because the node's code needs the slot that
// folder_Create returns. If no slot is given, the tree stays unchanged.
TreeItem CTreeModel::CreateFolder(DWORD game, const char* name) {
  CSettingsFramework* settings = m_source->Settings();
  if (game == 0 || !name || !settings) return TREE_ROOT;
  TreeItem gameNode = FindGameNode(game);
  // With an empty tree there is no first node either; the handle stays TREE_ROOT and the folder
  // lands at the top level, where the Expand below has no effect.
  if (gameNode == TREE_ROOT && !GetChildren(TREE_ROOT).empty()) gameNode = GetChildren(TREE_ROOT).front();
  const DWORD slot = folder_Create(settings, game, name);
  if (slot == FOLDER_NONE) return TREE_ROOT;
  const TreeItem node = InsertItem(gameNode, name, TREEITEM_FOLDER | slot, TREE_IMAGE_ON_DEMAND, 0);
  Expand(gameNode);
  tree_PrepareFolderSet(settings, m_source->Folders(), slot, [this](DWORD s) { m_source->LoadFolderServers(s); });
  return node;
}

// Builds the whole branch of a game: its node, the Internet node, catalogue entries and user
// folders. Returns TREE_ROOT without changes for a number out of range, a game already present or
// one that is not listed.
TreeItem CTreeModel::AddGameToTree(DWORD game) {
  if (game < 1 || game > GAME_MAX_ID || m_inTree[game]) return TREE_ROOT;
  if (!m_source->IsListed(game)) return TREE_ROOT;
  // Marked before any insertion, so a repeated call for the same game is turned away and cannot
  // make a second branch.
  m_inTree[game] = 1;
  const std::string name = m_source->GameName(game);
  const std::string group = tree_LocationGroup(m_source->GameKey(game));

  const TreeItem gameNode = InsertItem(TREE_ROOT, name.c_str(), TREEITEM_GAME | game, TREE_IMAGE_ON_DEMAND, 0);
  CreateSet(TREEITEM_GAME | game);
  // Sorting here places the game among the others; gameNode stays valid because only the order of
  // the root's list changes.
  SortChildren(TREE_ROOT);

  CreateSet(TREEITEM_INTERNET | game);
  const char* internetText = game == GAME_MUSIC ? TREE_TEXT_INTERNET_MUSIC : TREE_TEXT_INTERNET_GAMES;
  const TreeItem internet = InsertItem(gameNode, internetText, TREEITEM_INTERNET | game, TREE_IMAGE_BRANCH, 0);

  // These stay TREE_ROOT until the first matching entry, so a game without enabled entries of a
  // group gets no empty node for it.
  TreeItem gameTypes = TREE_ROOT;
  TreeItem mods = TREE_ROOT;
  for (const CModificationEntry& entry : m_source->CatalogueEntries()) {
    if (entry.gameType != static_cast<int32_t>(game) || !entry.enabled) continue;
    if (entry.gameTypeRule) {
      gameTypes = FindOrInsertGameTypesNode(internet, game);
      InsertEntryNode(gameTypes, entry, entry.name, EntryImage(entry));
    } else {
      mods = FindOrInsertModsNode(internet, game);
      InsertEntryNode(mods, entry, NameWithCount(entry), EntryImage(entry));
    }
    if (gameTypes != TREE_ROOT) SortChildren(gameTypes);
    if (mods != TREE_ROOT) SortChildren(mods);
    SortChildren(internet);
    if (m_observer) m_observer->OnItemChanged(internet);
  }

  // Internet nodes open by default while the two groups start closed. Either group may still be
  // TREE_ROOT here; its setting is read all the same and nothing is expanded.
  ExpandBySetting(internet, group, "Expand-InternetGames", 1);
  ExpandBySetting(mods, group, "Expand-Modifications", 0);
  ExpandBySetting(gameTypes, group, "Expand-Gametypes", 0);
  // The insertions and sorts may have moved the selected item out of view. With no selection this
  // does nothing.
  EnsureBranchVisible(m_current.item);

  CreateSet(TREEITEM_LAN | game);
  AddFolders(gameNode, game);

  // Folders were appended after the Internet node, so the sort mixes them by name: a folder called
  // "Arena" ends up before "Internet Games".
  SortChildren(gameNode);
  ExpandBySetting(gameNode, group, "Expand", 0);
  EnsureBranchVisible(m_current.item);
  return gameNode;
}

void CTreeModel::RemoveGameFromTree(DWORD game) {
  if (!IsGameInTree(game)) return;
  const std::string name = m_source->GameName(game);
  for (TreeItem item : m_nodes[TREE_ROOT].children) {
    if (m_nodes[item].text != name) continue;
    DeleteItem(item);
    // The loop has to stop here, because DeleteItem has just erased from the list being iterated.
    break;
  }
  m_inTree[game] = 0;
  SortChildren(TREE_ROOT);
}

// ---- catalogue entries arriving later ---------------------------------------------------

void CTreeModel::OnAddModification(DWORD entryId) {
  CModificationEntry entry;
  if (!m_source->CatalogueEntry(entryId, &entry)) return;
  const DWORD game = static_cast<DWORD>(entry.gameType);
  // A negative game type turns into a very large number in the cast above and is rejected by the
  // range check in IsGameInTree.
  if (game == 0 || !IsGameInTree(game)) return;
  const TreeItem gameNode = FindGameNode(game);
  const TreeItem internet = FindChildByCode(gameNode, TREEITEM_INTERNET | game);
  if (gameNode == TREE_ROOT || internet == TREE_ROOT) return;
  if (FindItemByData(TREEITEM_ENTRY | LowOf(entry.id)) != TREE_ROOT) return;
  TreeItem parent;
  const char* expandKey;
  if (entry.gameTypeRule) {
    parent = FindOrInsertGameTypesNode(internet, game);
    expandKey = "Expand-Gametypes";
  } else {
    parent = FindOrInsertModsNode(internet, game);
    expandKey = "Expand-Modifications";
  }
  const TreeItem node = InsertEntryNode(parent, entry, NameWithCount(entry), TREE_IMAGE_BRANCH);
  if (m_observer) m_observer->OnItemChanged(parent);
  SortChildren(parent);
  // The node starts with the branch image and takes the entry's own one only if its index is
  // valid; OnModIconLoaded can replace it later.
  if (entry.treeImageIndex >= 0) SetItemImage(node, entry.treeImageIndex);
  ExpandBySetting(parent, tree_LocationGroup(m_source->GameKey(game)), expandKey, 0);
  EnsureBranchVisible(m_current.item);
}

// Rebuilds the text from the name and current count instead of editing the old text, so counts do
// not pile up. The node keeps its place among its siblings.
void CTreeModel::OnModificationCountChanged(DWORD entryId) {
  CModificationEntry entry;
  if (!m_source->CatalogueEntry(entryId, &entry)) return;
  if (!IsGameInTree(static_cast<DWORD>(entry.gameType))) return;
  const TreeItem node = FindItemByData(TREEITEM_ENTRY | LowOf(entry.id));
  if (node != TREE_ROOT) SetItemText(node, NameWithCount(entry));
}

void CTreeModel::OnModIconLoaded(DWORD entryId, int image) {
  const TreeItem node = FindItemByData(TREEITEM_ENTRY | LowOf(entryId));
  if (node != TREE_ROOT && image >= 0) SetItemImage(node, image);
}

// ---- nodes on demand ----------------------------------------------------------------

void CTreeModel::OnFolderNotEmpty(WPARAM notEmpty, DWORD code) {
  // Only the LAN node and the Internet nodes come and go with their sets; a
  // folder or an entry never does, so their codes change nothing.
  if (KindOf(code) == TREEITEM_LAN) {
    // LAN codes of every game share this one top-level node, so the game number in the code is not
    // used here.
    const TreeItem lan = FindChildByCode(TREE_ROOT, TREEITEM_LAN_NODE);
    if (notEmpty == 0) {
      if (lan != TREE_ROOT) DeleteItem(lan);
      return;
    }
    if (lan != TREE_ROOT) return;
    const TreeItem all = FindChildByCode(TREE_ROOT, TREEITEM_ALL_SERVERS);
    // Placing it after All Servers gives the intended order without sorting the root; if that node
    // is absent, the LAN node is appended.
    if (all != TREE_ROOT) InsertItemAfter(TREE_ROOT, all, TREE_TEXT_LAN, TREEITEM_LAN_NODE, TREE_IMAGE_ON_DEMAND, 1);
    else InsertItem(TREE_ROOT, TREE_TEXT_LAN, TREEITEM_LAN_NODE, TREE_IMAGE_ON_DEMAND, 1);
    return;
  }
  if (KindOf(code) != TREEITEM_INTERNET) return;
  const TreeItem gameNode = FindGameNode(LowOf(code));
  if (gameNode == TREE_ROOT) return;
  const TreeItem child = FindChildByCode(gameNode, code);
  if (notEmpty == 0) {
    if (child != TREE_ROOT) DeleteItem(child);
    return;
  }
  if (child != TREE_ROOT) return;
  const char* text = LowOf(code) == GAME_MUSIC ? TREE_TEXT_INTERNET_MUSIC : TREE_TEXT_INTERNET_GAMES;
  // The handle is kept across the sort and then selected in mode 1, which asks the observer to
  // move the control's selection to it.
  const TreeItem added = InsertItem(gameNode, text, code, TREE_IMAGE_ON_DEMAND, 1);
  SortChildren(gameNode);
  Expand(gameNode);
  SelectTreeItem(added, 1);
}

// ---- selection ----------------------------------------------------------------------

void CTreeModel::EnsureBranchVisible(TreeItem item) {
  if (item == TREE_ROOT || !Node(item)) return;
  const TreeItem parent = m_nodes[item].parent;
  const TreeItem target = parent != TREE_ROOT ? parent : item;
  for (TreeItem up = m_nodes[target].parent; up != TREE_ROOT; up = m_nodes[up].parent) m_nodes[up].expanded = 1;
  if (m_observer) m_observer->OnEnsureVisible(target);
}

// Derives the selection from the item's code and stores it. Mode 1 then asks the observer to
// select the item, while other modes show the item's servers in the list and report the change.
void CTreeModel::SelectTreeItem(TreeItem item, int mode) {
  if (item == TREE_ROOT || !Node(item)) return;
  CTreeSelection selection;
  selection.item = item;
  selection.code = m_nodes[item].code;
  selection.kind = KindOf(selection.code);
  selection.low = LowOf(selection.code);
  switch (selection.kind) {
    case TREEITEM_ENTRY: {
      CModificationEntry entry;
      // If the entry is no longer in the catalogue, the game type stays 0.
      if (m_source->CatalogueEntry(selection.low, &entry)) selection.gameType = entry.gameType;
      break;
    }
    case TREEITEM_STANDARD:
      selection.gameType = static_cast<int>(selection.low);
      break;
    case TREEITEM_GAMETYPES:
    case TREEITEM_GAME:
    case TREEITEM_INTERNET:
    case TREEITEM_MODS:
    case TREEITEM_LAN:
      selection.gameType = static_cast<int>(selection.low);
      selection.hasChildren = m_nodes[item].children.empty() ? 0 : 1;
      break;
    case TREEITEM_FOLDER:
      if (CSettingsFramework* settings = m_source->Settings())
        selection.gameType = settings->GetInt(tree_FolderGroup(selection.low).c_str(), "GameType", 0, 1);
      break;
    default:
      // All Servers has no folder group: reading one would store a bogus
      // "Folders\ffffff" entry.
      break;
  }
  // Stored before any callback, because the observer can call back into this method while handling
  // OnSelectItem and must find the new state.
  m_current = selection;
  if (mode == 1) {
    if (m_observer) m_observer->OnSelectItem(item);
    EnsureBranchVisible(item);
    // The list is not told in this mode; that happens when the control reports the new selection
    // with mode 0, which avoids posting twice.
    return;
  }
  // Remains 0 when there is no folder store or no set for this code, and the list is still told to
  // switch.
  int admitted = 0;
  if (CViewFramework* folders = m_source->Folders()) {
    if (CServerSetPtr set = folders->FindSet(selection.code)) admitted = set->GetIncludedCount();
  }
  if (HWND list = m_source->ServerList())
    PostMessage(list, WM_SV_SHOWFOLDER, static_cast<WPARAM>(admitted), static_cast<LPARAM>(selection.code));
  if (m_observer) m_observer->OnCurrentItemChanged();
}

int CTreeModel::SelectByCode(DWORD code, int mode) {
  const TreeItem item = FindItemByData(code);
  if (item == TREE_ROOT) return 0;
  SelectTreeItem(item, mode);
  return 1;
}

// ---- saving -------------------------------------------------------------------------

void CTreeModel::SaveExpandState() {
  CSettingsFramework* settings = m_source->Settings();
  if (!settings) return;
  for (DWORD game = 1; game <= GAME_MAX_ID; ++game) {
    const std::string group = tree_LocationGroup(m_source->GameKey(game));
    const struct {
      int state;
      const char* id;
    } values[] = {
        {IsGameExpanded(game), "Expand"},
        {IsItemExpanded(TREEITEM_INTERNET | game), "Expand-InternetGames"},
        {IsItemExpanded(TREEITEM_MODS | game), "Expand-Modifications"},
        {IsItemExpanded(TREEITEM_GAMETYPES | game), "Expand-Gametypes"},
    };
    for (const auto& value : values)
      if (value.state != -1) settings->SetBool(group.c_str(), value.id, value.state);
  }
}

// ---- dump ---------------------------------------------------------------------------

void CTreeModel::DumpNode(TreeItem item, int depth, std::string* out) const {
  const CTreeNode& node = m_nodes[item];
  char head[96];
  std::snprintf(head, sizeof(head), "%08x img=%d%s%s ", node.code, GetDisplayImage(item), node.bold ? " bold" : "",
                node.expanded ? " open" : "");
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(head);
  out->append("\"" + GetDisplayLabel(item) + "\"\n");
  for (TreeItem child : node.children) DumpNode(child, depth + 1, out);
}

std::string CTreeModel::Dump() const {
  std::string out;
  // Starts with the root's children, so the invisible root has no line and top-level nodes are not
  // indented.
  for (TreeItem item : m_nodes[TREE_ROOT].children) DumpNode(item, 0, &out);
  return out;
}

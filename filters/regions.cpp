/*
 * Loads areas, nested groups and regions from an XML file, adds three built-in regions, and
 * decides which servers pass the region filter. Load reads the switches and starts LoadFile once,
 * on a thread of its own or on the caller's. LoadFile fills a private tree, and Publish hands it
 * to the model under the lock, raises the loaded flag and posts to the listeners. Readers check
 * IsLoaded and then use the tree without the lock, so a published tree must stay in place until
 * the model dies. Switching a region also writes its setting to the store.
 */
#include "filters/regions.h"

#include <chrono>
#include <cstdlib>
#include <new>

#include "core/fileutil.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "platform/paths.h"

namespace {

// Both loaders are null until region_SetIconLoaders runs, and regions then load without icons.
// They are atomic because the load thread reads them.
std::atomic<RegionAppIconLoader> g_appIconLoader{nullptr};
std::atomic<RegionIconFileLoader> g_iconFileLoader{nullptr};

// Application icon files of the built-in regions.
constexpr unsigned kIconUnidentified = 39;
constexpr unsigned kIconLan = 40;
constexpr unsigned kIconSearching = 94;
constexpr int kSmallIconSize = 16;

// A large file must not starve the other start-up threads.
void PoliteStep(int* counter) {
  // Sleeps on steps 9, 18, 27 and so on, so 90 elements add at least 10 milliseconds in total.
  if (++*counter % 9 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  return (child && child->value) ? std::string(child->value) : std::string();
}

// Numbers of the file are unsigned decimal; absent gives the fallback.  A
// number too large for an int is no region id or area either.
int ChildNumber(CXmlNode* node, const char* name, int fallback) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  if (!child || !child->value) return fallback;
  // Text without digits gives 0, not the fallback. 3000000000 is above the int range and gives the
  // fallback, and so does "-1", which strtoul wraps to its largest value.
  const unsigned long value = std::strtoul(child->value, nullptr, 10);
  return value > 0x7FFFFFFFul ? fallback : static_cast<int>(value);
}

std::string Description(CXmlNode* node) {
  std::string text = ChildText(node, "description");
  // Works on the copy that ChildText returned, so the document's own text stays as it was read.
  xml_Unescape(&text);
  return text;
}

}  // namespace

void region_SetIconLoaders(RegionAppIconLoader appIcons, RegionIconFileLoader iconFiles) {
  g_appIconLoader.store(appIcons);
  g_iconFileLoader.store(iconFiles);
}

HICON region_LoadAppIcon(unsigned number, int size) {
  // The pointer is read once, so the test and the call use the same loader even if another is set
  // in between.
  RegionAppIconLoader loader = g_appIconLoader.load();
  return loader ? loader(number, size) : nullptr;
}

// Region 12 gives "Settings\Regions\12". The id is the key, so a region renamed in the file keeps
// its setting.
std::string region_SettingsGroup(int regionId) { return "Settings\\Regions\\" + std::to_string(regionId); }

// ---- CRegion ----------------------------------------------------------------------------

CRegion::CRegion(int id, const char* description, int iconNumber, int active, CSettingsFramework* store)
    : m_id(id), m_description(description ? description : ""), m_iconNumber(iconNumber), m_active(active),
      m_store(store) {}

CRegion::~CRegion() {
  // The region owns its icon; handles given out by GetSmallIcon end with it.
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

void CRegion::AddChild(CRegion* child) {
  // Takes ownership, so the child must come from new and belong to no other group or area.
  if (child) m_children.emplace_back(child);
}

CRegion* CRegion::GetChild(int index) const {
  return (index >= 0 && index < GetChildCount()) ? m_children[static_cast<size_t>(index)].get() : nullptr;
}

void CRegion::GetDescription(std::string* out) const {
  if (out) *out = m_description;
}

HICON CRegion::LoadSmallIcon(unsigned appIconNumber, const char* path) {
  // The old handle is destroyed and cleared first, so a failed load leaves null and not a dead
  // handle. Handles fetched earlier are invalid from here on.
  if (m_smallIcon) DestroyIcon(m_smallIcon);
  m_smallIcon = nullptr;
  // A nonzero application icon number takes precedence and the path is then ignored. A missing or
  // empty file leaves the region without an icon.
  if (appIconNumber != 0) {
    m_smallIcon = region_LoadAppIcon(appIconNumber, kSmallIconSize);
  } else if (path && util_GetFileSize(path) > 0) {
    if (RegionIconFileLoader loader = g_iconFileLoader.load()) m_smallIcon = loader(path, kSmallIconSize);
  }
  return m_smallIcon;
}

void CRegion::SetActive(int active) {
  // A group has no flag or setting of its own: it passes the call down until it reaches regions
  // with an id, and those store the value.
  if (m_id == 0) {
    for (auto& child : m_children) child->SetActive(active);
    return;
  }
  m_active.store(active ? 1 : 0, std::memory_order_relaxed);
  if (m_store) m_store->SetBool(region_SettingsGroup(m_id).c_str(), "Active", active ? 1 : 0);
}

int CRegion::IsAnyActive() const {
  for (const auto& child : m_children) {
    // A node without children answers with its own flag. That suits an empty group too: it was
    // made with 0 and SetActive does not change it.
    if (child->GetChildCount() == 0 ? child->IsActive() : child->IsAnyActive()) return 1;
  }
  return 0;
}

// ---- CRegionParent ----------------------------------------------------------------------

CRegionParent::CRegionParent(int indexId, const char* description)
    : m_indexId(indexId), m_description(description ? description : "") {}

CRegionParent::~CRegionParent() = default;

void CRegionParent::AddRegion(CRegion* region) {
  // Takes ownership like AddChild. An area's direct entries can be groups or single regions.
  if (region) m_regions.emplace_back(region);
}

CRegion* CRegionParent::GetRegion(int index) const {
  return (index >= 0 && index < GetRegionCount()) ? m_regions[static_cast<size_t>(index)].get() : nullptr;
}

void CRegionParent::SetAllActive(int active) {
  for (auto& region : m_regions) region->SetActive(active);
}

int CRegionParent::IsAnyActive() const {
  for (const auto& region : m_regions) {
    if (region->GetChildCount() == 0 ? region->IsActive() : region->IsAnyActive()) return 1;
  }
  return 0;
}

// ---- the tree and its loader ------------------------------------------------------------

struct CRegionModel::Tree {
  std::vector<std::unique_ptr<CRegionParent>> parents;
  // Borrowed pointers into parents. They survive the vector's growth because the areas themselves
  // are on the heap.
  std::unordered_map<int, CRegionParent*> parentsById;
  // Every region with an id, in the order made; the file's are owned by
  // their areas, the built-in ones here.
  std::vector<CRegion*> regions;
  // Lookup by id; groups are left out because they share id 0.
  std::unordered_map<int, CRegion*> regionsById;
  std::vector<std::unique_ptr<CRegion>> builtIn;
  // Counts regions read from the file, without groups and built-in ones. ServerPassesFilter stops
  // filtering while it is 0.
  int fileRegions = 0;
};

namespace {

// Carries what the helpers share during one LoadFile call. stop and regionCount point to the
// model's own members, so a stop request arrives at once and the count rises before the tree is
// published.
struct LoadContext {
  CRegionModel::Tree* tree;  // not yet published
  CSettingsFramework* store;
  std::string iconFolder;
  const std::atomic<int>* stop;
  std::atomic<int>* regionCount;
  int steps = 0;
};

}  // namespace

// The loader's helpers see the private tree; they are members' friends by
// living in this file only.
namespace region_loader {

void AddRegion(LoadContext& c, CRegion* region, int force) {
  c.tree->regions.push_back(region);
  // Id 0 normally stays out of the map; force lets the built-in unidentified region in, so
  // FindRegion(0) can find it. emplace keeps an entry that is already there.
  if (region->GetId() != 0 || force) c.tree->regionsById.emplace(region->GetId(), region);
  // Pairs with the acquire load in ServerPassesFilter, which may see a nonzero count while the
  // tree is still private.
  c.regionCount->fetch_add(1, std::memory_order_release);
}

void ReadIndex(LoadContext& c, CXmlNode* index) {
  // position carries the search from one match to the next, so it must live outside the loop.
  int position = -1;
  while (CXmlNode* node = xml_FindChild(index, "region_parent", &position)) {
    const int indexId = ChildNumber(node, "index_id", 0);
    // The first entry with an id wins and later ones are dropped. Entries with id 0, or without a
    // number, are each listed.
    if (!c.tree->parentsById.count(indexId) || indexId == 0) {
      auto parent = std::make_unique<CRegionParent>(indexId, Description(node).c_str());
      // Area 0 is listed but cannot be found, so nothing is ever read into it.
      if (indexId != 0) c.tree->parentsById.emplace(indexId, parent.get());
      c.tree->parents.push_back(std::move(parent));
    }
    PoliteStep(&c.steps);
    if (c.stop->load()) return;
  }
}

void AddBuiltIn(LoadContext& c, int id, const char* description, unsigned icon) {
  // Starts inactive without asking the store, unlike a region from the file.
  auto region = std::make_unique<CRegion>(id, description, -1, 0, c.store);
  region->LoadSmallIcon(icon, nullptr);
  // The raw pointer goes into the lists before ownership moves to builtIn; the move does not
  // change the region's address.
  AddRegion(c, region.get(), id == REGION_ID_UNIDENTIFIED);
  c.tree->builtIn.push_back(std::move(region));
}

void LoadGroup(LoadContext& c, CXmlNode* element, CRegionParent* area, CRegion* group);

// Makes one CRegion with id 0 for each group element and calls LoadGroup for its contents, which
// calls back here for nested groups. A null group means the top level of the area.
void ReadGroups(LoadContext& c, CXmlNode* element, CRegionParent* area, CRegion* group) {
  int position = -1;
  while (CXmlNode* node = xml_FindChild(element, "region_group", &position)) {
    auto* child = new CRegion(0, Description(node).c_str(), -1, 0, c.store);
    // Attached before its contents are read, so a stop halfway leaves no group without an owner.
    if (group) group->AddChild(child);
    else area->AddRegion(child);
    LoadGroup(c, node, area, child);
    PoliteStep(&c.steps);
    if (c.stop->load()) return;
  }
}

void ReadRegion(LoadContext& c, CXmlNode* node, CRegionParent* area, CRegion* group) {
  const int id = ChildNumber(node, "id", 0);
  // The first occurrence of an id wins; ids 0 to 2 are the built-in ones.
  if (id == 0 || c.tree->regionsById.count(id)) return;
  // Without an icon_id this is -1 and no icon file is tried.
  const int iconNumber = ChildNumber(node, "icon_id", -1);
  // Without a store the region starts active.
  const int active = c.store ? c.store->GetBool(region_SettingsGroup(id).c_str(), "Active", 1, 1) : 1;
  auto* region = new CRegion(id, Description(node).c_str(), iconNumber, active, c.store);
  // Icon number 7 reads "7.ico" in the icon folder, which already ends in a separator.
  if (iconNumber >= 0) region->LoadSmallIcon(0, (c.iconFolder + std::to_string(iconNumber) + ".ico").c_str());
  AddRegion(c, region, 0);
  ++c.tree->fileRegions;
  if (group) group->AddChild(region);
  else area->AddRegion(region);
}

void LoadGroup(LoadContext& c, CXmlNode* element, CRegionParent* area, CRegion* group) {
  if (c.stop->load()) return;
  // Nested groups come before the element's own regions. If id 50 stands both in a subgroup and
  // directly in the element, the one in the subgroup is kept.
  ReadGroups(c, element, area, group);
  int position = -1;
  while (!c.stop->load()) {
    CXmlNode* node = xml_FindChild(element, "region", &position);
    if (!node) break;
    ReadRegion(c, node, area, group);
    PoliteStep(&c.steps);
  }
}

void ReadAreas(LoadContext& c, CXmlNode* filters) {
  int position = -1;
  while (CXmlNode* node = xml_FindChild(filters, "region_parent", &position)) {
    // Contents are read only for areas that ReadIndex entered in the map, so that pass must come
    // first. An element with an unknown index_id is skipped with all it holds.
    auto found = c.tree->parentsById.find(ChildNumber(node, "index_id", 0));
    if (found != c.tree->parentsById.end()) LoadGroup(c, node, found->second, nullptr);
    PoliteStep(&c.steps);
    if (c.stop->load()) return;
  }
}

}  // namespace region_loader

CRegionModel::CRegionModel() = default;

CRegionModel::~CRegionModel() {
  // Raised before the join, so the loader leaves its loops early and the destructor does not wait
  // for the whole file.
  m_stop.store(1);
  std::thread loader;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The thread is moved out under the lock but joined after its release: LoadFile and Publish
    // take the same lock, and joining while holding it would deadlock.
    loader = std::move(m_loader);
  }
  if (loader.joinable()) loader.join();
}

void CRegionModel::SetFilePath(const char* path) {
  if (!path) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // LoadFile copies the path when it starts, so a later change has no effect on that load. A null
  // path keeps the earlier one.
  m_filePath = path;
}

void CRegionModel::SetIconFolder(const char* folder) {
  if (!folder) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_iconFolder = folder;
  // "flags" becomes "flags/", so a file name can be appended directly. An empty folder stays
  // empty.
  if (!m_iconFolder.empty() && m_iconFolder.back() != '/' && m_iconFolder.back() != '\\') m_iconFolder += '/';
}

void CRegionModel::Load(int onThread) {
  // The two switches are read again on every call, even when the file was loaded before.
  if (m_store) {
    m_includeUnidentified.store(m_store->GetBool("Settings\\Regions", "IncludeUnidentifiedServers", 1, 1) ? 1 : 0);
    m_filteringEnabled.store(m_store->GetBool("Settings\\Regions", "FilteringEnabled", 1, 1) ? 1 : 0);
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A second call returns at once and does not wait for a load still running.
    if (m_loadStarted) return;
    m_loadStarted = true;
    if (onThread == 1) {
      // Started under the lock, so the destructor finds either no loader or a complete one. The
      // new thread waits at its first lock until this one is released.
      m_loader = std::thread([this] { LoadFile(); });
      return;
    }
  }
  // Runs after the guard's scope has ended, because LoadFile locks the same non-recursive mutex.
  LoadFile();
}

void CRegionModel::LoadFile() {
  std::string path, iconFolder;
  {
    // The settings are copied so that the lock is not held while the file is read.
    std::lock_guard<std::mutex> guard(m_lock);
    path = m_filePath;
    iconFolder = m_iconFolder;
  }
  auto tree = std::make_unique<Tree>();
  LoadContext c{tree.get(), m_store, path_ToNative(iconFolder), &m_stop, &m_regionCount};
  CXmlDocument* document = path.empty() ? nullptr : xml_LoadFile(path_ToNative(path).c_str(), 0);
  CXmlNode* root = xml_FindTopNode(document, "sorvenix-data");
  CXmlNode* filters = xml_FindChild(root, "region-filters", nullptr);
  region_loader::ReadIndex(c, xml_FindChild(filters, "region_index", nullptr));
  // The built-in regions go in before ReadAreas, so their ids are taken and a file region with the
  // same id is ignored.
  region_loader::AddBuiltIn(c, REGION_ID_UNIDENTIFIED, "Unidentified", kIconUnidentified);
  region_loader::AddBuiltIn(c, REGION_ID_LAN, "LAN", kIconLan);
  region_loader::AddBuiltIn(c, REGION_ID_SEARCHING, "Searching...", kIconSearching);
  region_loader::ReadAreas(c, filters);
  delete document;
  // Also reached after a stop, with whatever was read by then.
  Publish(std::move(tree));
}

void CRegionModel::Publish(std::unique_ptr<Tree> tree) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_tree = std::move(tree);
  // The flag goes up after the tree is in place; the other way round, a reader without the lock
  // could meet a null tree.
  m_loaded.store(1, std::memory_order_release);
  // Under the lock, so a listener added now either sees the loaded flag or
  // gets the message.
  for (HWND window : m_listeners) PostMessage(window, WM_SV_REGIONSLOADED, 0, 0);
}

// ---- readers ------------------------------------------------------------------------------

CRegionParent* CRegionModel::FindParent(int indexId) const {
  // Null until the load is finished, so callers must expect a known area to be missing at first.
  // Area 0 is not found after that either.
  if (!IsLoaded()) return nullptr;
  auto found = m_tree->parentsById.find(indexId);
  return found == m_tree->parentsById.end() ? nullptr : found->second;
}

CRegion* CRegionModel::FindRegion(int id) const {
  if (!IsLoaded()) return nullptr;
  auto found = m_tree->regionsById.find(id);
  return found == m_tree->regionsById.end() ? nullptr : found->second;
}

int CRegionModel::GetParentCount() const { return IsLoaded() ? static_cast<int>(m_tree->parents.size()) : 0; }

CRegionParent* CRegionModel::GetParent(int index) const {
  if (index < 0 || index >= GetParentCount()) return nullptr;
  return m_tree->parents[static_cast<size_t>(index)].get();
}

int CRegionModel::GetRegionName(int regionId, std::string* name) {
  // Returns 0 and leaves name untouched while the tree is loading or for an unknown id.
  CRegion* region = FindRegion(regionId);
  if (!region) return 0;
  region->GetDescription(name);
  return 1;
}

void* CRegionModel::GetRegionIcon(int regionId) {
  CRegion* region = FindRegion(regionId);
  // The region keeps ownership of the icon, so the caller must not destroy it.
  return region ? region->GetSmallIcon() : nullptr;
}

void CRegionModel::GetActiveRegionIds(std::vector<uint16_t>* ids) {
  if (!ids) return;
  ids->clear();
  // Id 0 comes from this switch alone: the built-in unidentified region starts inactive and
  // SetActive cannot turn it on, so the loop below adds no second 0.
  if (IsIncludeUnidentified()) ids->push_back(0);
  if (!IsLoaded()) return;
  for (CRegion* region : m_tree->regions)
    if (region->IsActive()) ids->push_back(static_cast<uint16_t>(region->GetId()));
}

int CRegionModel::ServerPassesFilter(CServerRecord* server) {
  // The count includes the built-in regions, so it is 0 only until the loader adds the first of
  // them. This test precedes the null check, so a null server passes while filtering is off.
  if (!IsFilteringEnabled() || m_regionCount.load(std::memory_order_acquire) == 0) return 1;
  if (!server) return 0;
  // LAN servers pass whatever regions are chosen.
  if (server->lanFlag.load(std::memory_order_relaxed) == 1) return 1;
  const int regionId = server->regionId.load(std::memory_order_relaxed);
  if (regionId == 0) return IsIncludeUnidentified();
  // Until the tree is published, identified servers pass instead of vanishing during start-up.
  if (!IsLoaded()) return 1;
  // A file that gave no region would hide every identified server the
  // master sends: with nothing to choose from, nothing is filtered.
  if (m_tree->fileRegions == 0) return 1;
  for (const CRegion* region : m_tree->regions)
    if (region->GetId() == regionId) return region->IsActive();
  // An identified server whose region is not in the tree is hidden: with regions 10 and 11 loaded,
  // a server of region 12 fails even if both are on.
  return 0;
}

// ---- switches and listeners ----------------------------------------------------------------

void CRegionModel::SetFilteringEnabled(int enabled) {
  // The flag changes before the store is written and also without a store, so the filter follows
  // the switch at once.
  m_filteringEnabled.store(enabled ? 1 : 0);
  if (m_store) m_store->SetBool("Settings\\Regions", "FilteringEnabled", enabled ? 1 : 0);
}

void CRegionModel::SetIncludeUnidentified(int include) {
  m_includeUnidentified.store(include ? 1 : 0);
  if (m_store) m_store->SetBool("Settings\\Regions", "IncludeUnidentifiedServers", include ? 1 : 0);
}

void CRegionModel::AddListener(HWND window) {
  if (!window) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // A window is listed once, so adding it again does not double its messages.
  for (HWND listed : m_listeners)
    if (listed == window) return;
  m_listeners.push_back(window);
}

void CRegionModel::NotifyListeners(UINT message, LPARAM lParam) {
  // PostMessage queues and returns without running the window's handler, so a handler that calls
  // back into the model cannot deadlock on this lock.
  std::lock_guard<std::mutex> guard(m_lock);
  for (HWND window : m_listeners) PostMessage(window, message, 0, lParam);
}

CRegionFramework* region_CreateFramework(CSettingsFramework* settings, const char* regionsFile,
                                         const char* flagFolder) {
  auto* model = new (std::nothrow) CRegionModel;
  if (!model) return nullptr;
  model->SetSettingsStore(settings);
  model->SetFilePath(regionsFile);
  model->SetIconFolder(flagFolder);
  // Store, path and folder must be set before this call, because the thread it starts reads them.
  // The caller gets the model while the file may still be loading.
  model->Load(1);
  return model;
}

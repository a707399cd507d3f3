#pragma once
// The region model: the world-map areas, region groups and regions of
// Data/region-filters.xml, each region's "Active" choice, and the region
// filter test the server list and the master request use.  No wxWidgets
// here: the uplink program links this model too.
//
// Threads: the loader builds the tree privately on a thread of its own and
// publishes it at the end (the loaded flag is set last, with release order),
// so every reader of the tree waits for IsLoaded() and the tree never
// changes afterwards.  Active flags, the two switches, the loaded flag and
// the region count are atomics: the window thread writes them while the
// server list's threads read them without a lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/neighbours/regions.h"
#include "platform/icon.h"
#include "platform/winmsg.h"

class CSettingsFramework;

// To the region model's listeners once the tree is loaded (wParam 0, lParam 0).
constexpr UINT WM_SV_REGIONSLOADED = WM_USER + 702;
// From the world map to its notify window: wParam the area double-clicked.
constexpr UINT WM_SV_REGIONTOGGLE = WM_USER + 703;
// From the world map to its notify window: wParam the area clicked.  Shares
// its number with WM_SV_SELECTPANE, which goes to other receivers.
constexpr UINT WM_SV_REGIONSELECT = WM_USER + 659;
// From the region browser to a new area view: wParam the area, lParam the
// browser.  Shares its number with WM_SV_PANECREATED.
constexpr UINT WM_SV_REGIONVIEWINIT = WM_USER + 658;

// The world map has this many areas, numbered 0 to 31.
constexpr int REGION_AREA_COUNT = 32;
// Built-in regions, made before the file's regions: ids the file cannot use.
constexpr int REGION_ID_UNIDENTIFIED = 0;
constexpr int REGION_ID_LAN = 1;
constexpr int REGION_ID_SEARCHING = 2;

// Icons come through hooks the window side installs, so that the model
// needs no window system.  Application icon files by number (null: none),
// and an icon file by path; both at the size asked, owned by the caller.
using RegionAppIconLoader = HICON (*)(unsigned number, int size);
using RegionIconFileLoader = HICON (*)(const char* path, int size);
void region_SetIconLoaders(RegionAppIconLoader appIcons, RegionIconFileLoader iconFiles);
HICON region_LoadAppIcon(unsigned number, int size);

// "Settings\Regions\%d" for a region id.
std::string region_SettingsGroup(int regionId);

// A region, or a region group when its id is 0.
class CRegion {
 public:
  CRegion(int id, const char* description, int iconNumber, int active, CSettingsFramework* store);
  ~CRegion();
  CRegion(const CRegion&) = delete;
  CRegion& operator=(const CRegion&) = delete;

  void AddChild(CRegion* child);  // takes ownership; null ignored
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CRegion* GetChild(int index) const;
  int GetId() const { return m_id; }
  int GetIconNumber() const { return m_iconNumber; }
  int IsActive() const { return m_active.load(std::memory_order_relaxed); }
  HICON GetSmallIcon() const { return m_smallIcon; }
  void GetDescription(std::string* out) const;
  const std::string& Description() const { return m_description; }
  // Loads application icon file appIconNumber when it is not 0, else the
  // icon file at path when it exists and is not empty; the new icon or null.
  HICON LoadSmallIcon(unsigned appIconNumber, const char* path);
  // A region stores its flag; a group passes it to every child.
  void SetActive(int active);
  // Groups: 1 when a region anywhere below is active.
  int IsAnyActive() const;

 private:
  const int m_id;
  const std::string m_description;
  const int m_iconNumber;
  std::atomic<int> m_active;
  std::vector<std::unique_ptr<CRegion>> m_children;
  HICON m_smallIcon = nullptr;
  CSettingsFramework* const m_store;
};

// One world-map area.
class CRegionParent {
 public:
  CRegionParent(int indexId, const char* description);
  ~CRegionParent();
  void AddRegion(CRegion* region);  // takes ownership; null ignored
  int GetRegionCount() const { return static_cast<int>(m_regions.size()); }
  CRegion* GetRegion(int index) const;
  int GetIndexId() const { return m_indexId; }
  const std::string& Description() const { return m_description; }
  void SetAllActive(int active);
  int IsAnyActive() const;

 private:
  const int m_indexId;
  const std::string m_description;
  std::vector<std::unique_ptr<CRegion>> m_regions;
};

// The region model (the system's CRegionFramework; the interface of that
// name is what the core sees of it).
class CRegionModel : public CRegionFramework {
 public:
  CRegionModel();
  // Stops and joins a running loader, then frees the tree.
  ~CRegionModel() override;
  CRegionModel(const CRegionModel&) = delete;
  CRegionModel& operator=(const CRegionModel&) = delete;

  void SetSettingsStore(CSettingsFramework* store) { m_store = store; }
  CSettingsFramework* GetSettingsStore() const { return m_store; }
  void SetFilePath(const char* path);
  // Keeps the folder with a separator at its end when it is not empty.
  void SetIconFolder(const char* folder);
  // Reads the two switches, then loads the file on a worker (1) or here (0).
  // Only the first call loads.
  void Load(int onThread);
  int IsLoaded() const { return m_loaded.load(std::memory_order_acquire); }

  // The tree; every reader waits for IsLoaded() (empty before).
  CRegionParent* FindParent(int indexId) const;
  CRegion* FindRegion(int id) const;
  int GetParentCount() const;
  CRegionParent* GetParent(int index) const;

  int GetRegionName(int regionId, std::string* name) override;
  void GetActiveRegionIds(std::vector<uint16_t>* ids) override;
  int ServerPassesFilter(CServerRecord* server) override;
  void* GetRegionIcon(int regionId) override;
  int IsFilteringEnabled() override { return m_filteringEnabled.load(std::memory_order_relaxed); }
  int IsIncludeUnidentified() const { return m_includeUnidentified.load(std::memory_order_relaxed); }
  void SetFilteringEnabled(int enabled);
  void SetIncludeUnidentified(int include);

  // Listeners are window handles; each is posted WM_SV_REGIONSLOADED.
  void AddListener(HWND window);
  void NotifyListeners(UINT message, LPARAM lParam);

  // The loaded tree, private to regions.cpp.
  struct Tree;

 private:
  void LoadFile();
  void Publish(std::unique_ptr<Tree> tree);

  std::mutex m_lock;  // the paths, the listeners and the loader thread
  std::string m_filePath;
  std::string m_iconFolder;
  std::vector<HWND> m_listeners;
  std::thread m_loader;
  bool m_loadStarted = false;

  CSettingsFramework* m_store = nullptr;
  std::atomic<int> m_stop{0};
  std::atomic<int> m_loaded{0};
  // Regions made so far, built-in ones included; grows while loading.
  std::atomic<int> m_regionCount{0};
  std::atomic<int> m_filteringEnabled{1};
  std::atomic<int> m_includeUnidentified{1};
  // Written once by the loader before m_loaded.
  std::unique_ptr<Tree> m_tree;
};

// Made by the start-up: the model with its store, file and flag folder,
// loading on a thread of its own.
CRegionFramework* region_CreateFramework(CSettingsFramework* settings, const char* regionsFile,
                                         const char* flagFolder);

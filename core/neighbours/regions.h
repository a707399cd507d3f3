#pragma once
// What the core and the query engine use of the region model.  Called only
// while g_pRegionFramework is set.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CRegionFramework {
 public:
  virtual ~CRegionFramework() = default;
  // Copies the region's description and returns 1; 0 for an unknown id.
  virtual int GetRegionName(int regionId, std::string* name) = 0;
  // The ids of the active regions (0 first when unidentified servers are
  // included).
  virtual void GetActiveRegionIds(std::vector<uint16_t>* ids) = 0;
  // 1 when the server lies in an active region.  Until the region filters
  // exist every server passes.
  virtual int ServerPassesFilter(struct CServerRecord* /*server*/) { return 1; }
  // The region's flag icon (owned by the model), null when none.
  virtual void* GetRegionIcon(int /*regionId*/) { return nullptr; }
  // The region model's "FilteringEnabled": 1 while region filtering is on.
  virtual int IsFilteringEnabled() { return 0; }
};

extern std::atomic<CRegionFramework*> g_pRegionFramework;

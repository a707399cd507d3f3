#pragma once
// The region model's stand-in: what the start-up calls to make it.  The
// interface the core and the server list call is core/neighbours/regions.h.
#include "core/neighbours/regions.h"

class CSettingsFramework;

// Creates the region model with the settings store, its regions file and the
// folder of its flag icons, and starts loading on a thread of its own; null
// while the regions are not part of the program.
inline CRegionFramework* region_CreateFramework(CSettingsFramework* /*settings*/, const char* /*regionsFile*/,
                                                const char* /*flagFolder*/) {
  return nullptr;
}

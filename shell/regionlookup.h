#pragma once
// Region Lookup (the frame's command): the selected servers show
// "Searching..." in their Region column and go to the master server, whose
// reply gives each its region.  The exchange runs on a thread of its own
// (master_SubmitServers), which applies the regions, hands each server to
// the callback and frees the job; the window thread never waits for it.
#include <vector>

#include "query/refreshjob.h"

struct CServerRecord;

// The region id a server shows while its lookup runs ("Searching...").
constexpr int REGION_SEARCHING = 2;

// 1 when the exchange started; 0 for no servers, or when no job or thread
// could be made (the servers keep their regions then).
int frame_StartRegionLookup(const std::vector<CServerRecord*>& servers, RefreshServerCallback callback,
                            void* context);

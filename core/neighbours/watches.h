#pragma once
// What the core uses of the server watches: the hook that forgets a freed
// server.  The rest is the watches' stand-in in filters/watches.h.
#include <atomic>

struct CServerRecord;

// watch_RemoveServer: when the record is watched, clears its watch status and
// removes and frees its watch entry; null when it was not watched or there is
// no watch table.  The watches install their implementation here at start-up;
// while none is installed the call is skipped.
using WatchRemoveServerFunction = void* (*)(CServerRecord* server);
extern std::atomic<WatchRemoveServerFunction> g_watchRemoveServer;

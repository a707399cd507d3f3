#pragma once
// What the core uses of the server watches and the filter engine.
#include <atomic>

struct CServerRecord;

// watch_RemoveServer: when the record is watched, clears its watch status and
// removes and frees its watch entry; null when it was not watched or there is
// no watch table.  The watches install their implementation here at start-up;
// while none is installed the call is skipped.
using WatchRemoveServerFunction = void* (*)(CServerRecord* server);
extern std::atomic<WatchRemoveServerFunction> g_watchRemoveServer;

// 1 while an active game or music filter tests the ping or the response time;
// set by the filter engine whenever filters are loaded or switched.
extern std::atomic<int> g_filtersNeedPing;

// The server-watch table, made at start-up and freed at exit after every
// thread that reads it has ended.  Nothing to make while the watches are not
// part of the program.
inline void watch_CreateServerTable() {}
inline void watch_DestroyServerTable() {}

#pragma once
// What the server list and the job control use of the filter engine: the
// decision whether a server passes the active filters (which also records
// the filters it matched), the row colours those matched filters give, the
// filtering switch and the needs-ping flag.
//
// filter_ApplyToServer and filter_GetMatchedColors may run on any thread:
// they read the filter list's published snapshot (filters/filterlist.h).
// filter_UpdateNeedsPing reads the list itself: window thread.
#include <atomic>
#include <vector>

#include "platform/types.h"

struct CServerRecord;

// 1 while an active game or music filter tests the ping or the response
// time: the job control then pings every server of a job, since the
// filters need the pings to decide.
extern std::atomic<int> g_filtersNeedPing;

// 1 when the server passes the active filters that apply to its game (and
// always while filtering is switched off, which leaves the matched list as
// it was).  Rewrites the server's matched-filter list.
int filter_ApplyToServer(CServerRecord* server);

// The colours of the first matched filter that has any: 1 when one was
// found; *hasBackground and *hasText tell which of the two it gives.
int filter_GetMatchedColors(CServerRecord* server, int* hasBackground, COLORREF* background, int* hasText,
                            COLORREF* text);
// The server's matched filter positions, ascending.
void filter_GetMatchedFilters(CServerRecord* server, std::vector<int>* positions);

// The filtering switch, 1 at start.
int filter_IsEnabled();
void filter_SetEnabled(int enabled);

// Recomputes the share of one kind of filters (1 music, 0 the others) in
// the needs-ping flag; the flag is the OR of both kinds' shares.
void filter_UpdateNeedsPing(int kind);

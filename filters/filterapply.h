#pragma once
// What the server list uses of the filter engine: the decision whether a
// server passes the active filters (which also records the filters it
// matched) and the row colours those matched filters give.  Until the
// filter engine is part of the program every server passes and no filter
// colours a row.
#include "platform/types.h"

struct CServerRecord;

// 1 when the server passes every active filter.
inline int filter_ApplyToServer(CServerRecord* /*server*/) { return 1; }

// The colours of the first matched filter that has any: 1 when one was
// found; *hasBackground and *hasText tell which of the two it gives.
inline int filter_GetMatchedColors(CServerRecord* /*server*/, int* /*hasBackground*/, COLORREF* /*background*/,
                                   int* /*hasText*/, COLORREF* /*text*/) {
  return 0;
}

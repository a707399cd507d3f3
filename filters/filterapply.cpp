/*
 * Decides whether a server passes the active filters and remembers which ones it matched.
 * filter_ApplyToServer tests the rules and stores the matched positions in the server record, and
 * filter_GetMatchedColors later looks them up to choose colours. A position is a slot index in the
 * filter snapshot, so it must be checked against the snapshot in use. Separately,
 * filter_UpdateNeedsPing keeps a global flag that tells whether active filters have rules that
 * need a ping.
 */
#include "filters/filterapply.h"

#include <memory>
#include <mutex>

#include "core/records.h"
#include "filters/filtereval.h"
#include "filters/filterlist.h"
#include "filters/filterrule.h"
#include "filters/serverfilter.h"

std::atomic<int> g_filtersNeedPing{0};

namespace {

std::atomic<int> g_filteringEnabled{1};
// Each kind's share of the needs-ping flag: music filters (1), the others (0).
std::atomic<int> g_needsPingShare[2] = {0, 0};

// A filter whose gameType is 0 applies to every game.
bool Applies(const CServerFilter* filter, int gameType) {
  return filter && filter->active == 1 && (filter->gameType == 0 || filter->gameType == gameType);
}

// Filters over the same variables are alternatives: a failed one is made up
// for by a matched one with an equal variable set.  An empty set has no
// alternatives.
bool MadeUpFor(const CServerFilter* failed, const std::vector<const CServerFilter*>& matched) {
  if (failed->variableSet.empty()) return false;
  for (const CServerFilter* m : matched)
    if (m->variableSet == failed->variableSet) return true;
  return false;
}

void StoreMatched(CServerRecord* server, std::vector<int32_t>* positions) {
  // The swap keeps the locked time short: the old list ends up in the caller's vector and is freed
  // there, after the lock is released.
  std::lock_guard<std::mutex> guard(server->matchedFiltersLock);
  server->matchedFilters.swap(*positions);
}

}  // namespace

int filter_ApplyToServer(CServerRecord* server) {
  // With filtering off every server passes, and the matches stored by an earlier run stay in the
  // record.
  if (!server || g_filteringEnabled.load() != 1) return 1;
  // Held until the return, because matched and failed keep bare pointers to the snapshot's
  // filters.
  const std::shared_ptr<const CFilterSnapshot> snapshot = filter_GetSnapshot();
  const int gameType = server->gameType.load();
  std::vector<int32_t> positions;
  std::vector<const CServerFilter*> matched, failed;
  for (size_t i = 0; i < snapshot->slots.size(); ++i) {
    const CServerFilter* filter = snapshot->slots[i].get();
    if (!Applies(filter, gameType)) continue;
    if (filter_MatchRules(filter->rules, server) == 1) {
      positions.push_back(static_cast<int32_t>(i));
      matched.push_back(filter);
    } else {
      failed.push_back(filter);
    }
  }
  // Stored before the verdict, so a server that is filtered out still has its matches recorded.
  StoreMatched(server, &positions);
  // If two filters share a variable set and one matches, the other's failure is forgiven. A third
  // that fails on a different set still gives 0.
  for (const CServerFilter* f : failed)
    if (!MadeUpFor(f, matched)) return 0;
  return 1;
}

void filter_GetMatchedFilters(CServerRecord* server, std::vector<int>* positions) {
  if (!positions) return;
  positions->clear();
  if (!server) return;
  std::lock_guard<std::mutex> guard(server->matchedFiltersLock);
  positions->assign(server->matchedFilters.begin(), server->matchedFilters.end());
}

int filter_GetMatchedColors(CServerRecord* server, int* hasBackground, COLORREF* background, int* hasText,
                            COLORREF* text) {
  if (!server || !hasBackground || !background || !hasText || !text) return 0;
  std::vector<int> positions;
  filter_GetMatchedFilters(server, &positions);
  const std::shared_ptr<const CFilterSnapshot> snapshot = filter_GetSnapshot();
  const COLORREF none = static_cast<COLORREF>(-1);
  // Positions were collected in slot order, so the first filter with a colour wins. One that sets
  // only the text colour gives hasBackground 0 and a background of -1. When none has a colour, the
  // outputs are left untouched.
  for (int position : positions) {
    // A position of a list that a reload has replaced may be gone.
    if (position < 0 || static_cast<size_t>(position) >= snapshot->slots.size()) continue;
    const CServerFilter* filter = snapshot->slots[static_cast<size_t>(position)].get();
    if (!filter || (filter->backgroundColor == none && filter->textColor == none)) continue;
    *hasBackground = filter->backgroundColor != none ? 1 : 0;
    *background = filter->backgroundColor;
    *hasText = filter->textColor != none ? 1 : 0;
    *text = filter->textColor;
    return 1;
  }
  return 0;
}

int filter_IsEnabled() { return g_filteringEnabled.load(); }
// Only the value 1 turns filtering on, since filter_ApplyToServer compares with exactly that.
void filter_SetEnabled(int enabled) { g_filteringEnabled.store(enabled); }

void filter_UpdateNeedsPing(int kind) {
  const int k = kind == 1 ? 1 : 0;
  int share = 0;
  const int count = filter_GetCount();
  for (int i = 0; i < count && !share; ++i) {
    const CServerFilter* filter = filter_GetFilter(i);
    if (!filter || filter->active != 1 || filter_KindOf(filter) != k) continue;
    if (filter_RulesNeedPing(filter->rules)) share = 1;
  }
  // Only this kind's share is replaced, so the other kind's need survives: with a music share of
  // 1, an update of the others that finds nothing gives 0 | 1 = 1.
  g_needsPingShare[k].store(share);
  g_filtersNeedPing.store(g_needsPingShare[0].load() | g_needsPingShare[1].load());
}

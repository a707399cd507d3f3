#include "filters/filterlist.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>

#include "filters/serverfilter.h"

namespace {

using PublishedFilter = std::shared_ptr<const CServerFilter>;

// The window side's list.  The lock only keeps a test thread or a stray
// caller from tearing it; workers never take it.
struct CFilterStore {
  std::mutex lock;
  std::vector<CServerFilter*> slots;
  std::vector<CServerFilter*> removed;
  std::vector<PublishedFilter> published;  // parallel to slots
};

CFilterStore& Store() {
  static CFilterStore* store = new CFilterStore;  // outlives static destruction
  return *store;
}

std::mutex g_snapshotLock;
std::shared_ptr<const CFilterSnapshot> g_snapshot = std::make_shared<CFilterSnapshot>();

// An immutable copy for the workers; null for an empty slot or when memory
// ran out (the workers then skip the filter until its next change).
PublishedFilter CopyForWorkers(const CServerFilter* filter) {
  if (!filter) return nullptr;
  CServerFilter* copy = filter_NewFilter();
  if (!copy) return nullptr;
  if (!filter_CopyFilter(copy, filter)) {
    filter_FreeFilter(copy);
    return nullptr;
  }
  try {
    return PublishedFilter(copy, [](const CServerFilter* f) { filter_FreeFilter(const_cast<CServerFilter*>(f)); });
  } catch (const std::bad_alloc&) {
    filter_FreeFilter(copy);
    return nullptr;
  }
}

// With the store's lock held.
void PublishLocked(CFilterStore& store) {
  std::shared_ptr<CFilterSnapshot> next;
  try {
    next = std::make_shared<CFilterSnapshot>();
    next->slots = store.published;
  } catch (const std::bad_alloc&) {
    return;  // the workers keep the previous snapshot
  }
  std::lock_guard<std::mutex> guard(g_snapshotLock);
  g_snapshot = std::move(next);
}

int IndexOfLocked(const CFilterStore& store, const CServerFilter* filter) {
  if (!filter) return -1;
  auto it = std::find(store.slots.begin(), store.slots.end(), filter);
  return it == store.slots.end() ? -1 : static_cast<int>(it - store.slots.begin());
}

bool InRange(const CFilterStore& store, int position) {
  return position >= 0 && static_cast<size_t>(position) < store.slots.size();
}

}  // namespace

int filter_GetCount() {
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  return static_cast<int>(store.slots.size());
}

CServerFilter* filter_GetFilter(int position) {
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  return InRange(store, position) ? store.slots[static_cast<size_t>(position)] : nullptr;
}

int filter_AddFilter(CServerFilter* filter) {
  CFilterStore& store = Store();
  PublishedFilter copy = CopyForWorkers(filter);
  std::lock_guard<std::mutex> guard(store.lock);
  try {
    store.slots.reserve(store.slots.size() + 1);
    store.published.reserve(store.slots.size() + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  store.slots.push_back(filter);
  store.published.push_back(std::move(copy));
  PublishLocked(store);
  return static_cast<int>(store.slots.size()) - 1;
}

void filter_SetFilterAt(int position, CServerFilter* filter) {
  CFilterStore& store = Store();
  PublishedFilter copy = CopyForWorkers(filter);
  std::lock_guard<std::mutex> guard(store.lock);
  if (!InRange(store, position)) return;
  const size_t at = static_cast<size_t>(position);
  store.slots[at] = filter;
  store.published[at] = std::move(copy);
  PublishLocked(store);
}

int filter_IndexOf(const CServerFilter* filter) {
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  return IndexOfLocked(store, filter);
}

void filter_RemoveFilter(CServerFilter* filter) {
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  const int position = IndexOfLocked(store, filter);
  if (position < 0) return;
  try {
    store.removed.push_back(filter);
  } catch (const std::bad_alloc&) {
    return;
  }
  store.slots[static_cast<size_t>(position)] = nullptr;
  store.published[static_cast<size_t>(position)] = nullptr;
  PublishLocked(store);
}

void filter_AddRemovedFilter(CServerFilter* filter) {
  if (!filter) return;
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  try {
    store.removed.push_back(filter);
  } catch (const std::bad_alloc&) {
    // Leaked rather than freed while a caller may still hold it.
  }
}

void filter_FreeAll() {
  CFilterStore& store = Store();
  std::vector<CServerFilter*> slots, removed;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    slots.swap(store.slots);
    removed.swap(store.removed);
    store.published.clear();
    PublishLocked(store);
  }
  // The published copies live on in the workers' snapshots; these are the
  // window side's own and nobody else holds them now.
  // A filter may sit in both lists (an editor moved it to the removed ones
  // and put it back); each is freed once.
  slots.insert(slots.end(), removed.begin(), removed.end());
  std::sort(slots.begin(), slots.end(), std::less<CServerFilter*>());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (CServerFilter* filter : slots) filter_FreeFilter(filter);
}

void filter_PublishFilter(CServerFilter* filter) {
  CFilterStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  const int position = IndexOfLocked(store, filter);
  if (position < 0) return;
  store.published[static_cast<size_t>(position)] = CopyForWorkers(filter);
  PublishLocked(store);
}

std::shared_ptr<const CFilterSnapshot> filter_GetSnapshot() {
  std::lock_guard<std::mutex> guard(g_snapshotLock);
  return g_snapshot;
}

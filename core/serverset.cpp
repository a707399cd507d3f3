#include "core/serverset.h"

#include <algorithm>
#include <new>

CViewFramework* g_pViewFramework = nullptr;
CServerSetPtr g_changedServers;

namespace {

// Takes a lock only when asked to; a lock that cannot be taken (no mutex)
// makes the operation change nothing.
class OptionalLock {
 public:
  OptionalLock(SyncHandle handle, int take) : m_handle(take ? handle : nullptr) {
    m_owned = take ? sync_Lock(handle) : 1;
  }
  ~OptionalLock() {
    if (m_handle && m_owned) sync_Unlock(m_handle);
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;
  bool Owned() const { return m_owned != 0; }

 private:
  SyncHandle m_handle;
  int m_owned;
};

int PositionOf(const std::vector<CServerRecord*>& array, const CServerRecord* record) {
  auto it = std::find(array.begin(), array.end(), record);
  return it == array.end() ? -1 : static_cast<int>(it - array.begin());
}

// Removes the record from one array.  Later elements move up, so their cached
// positions go stale; every reader checks a cached position against the
// array before trusting it, so only the removed record's entry is dropped
// (clearing the whole cache on every removal made mass removals quadratic).
int EraseFrom(std::vector<CServerRecord*>& array, std::unordered_map<const CServerRecord*, int>& positions,
              const CServerRecord* record) {
  auto cached = positions.find(record);
  int position = cached != positions.end() ? cached->second : -1;
  if (position < 0 || position >= static_cast<int>(array.size()) || array[position] != record)
    position = PositionOf(array, record);
  if (position >= 0) array.erase(array.begin() + position);
  positions.erase(record);
  return position;
}

}  // namespace

// ---- CServerSet ----------------------------------------------------------

CServerSet::CServerSet(DWORD id) : m_lock(sync_CreateMutex()), m_id(id) {}

CServerSet::~CServerSet() { sync_CloseHandle(m_lock); }

void CServerSet::Lock() { sync_Lock(m_lock); }

void CServerSet::Unlock() { sync_Unlock(m_lock); }

int CServerSet::Admits(CServerRecord* record, int include) const {
  FilterCallback callback = m_callback.load();
  if (callback) return callback(record) == 1;
  if (m_includeAll.load() == 1) return 1;
  return include == 1;
}

int CServerSet::AppendIncluded(CServerRecord* record) {
  int position = static_cast<int>(m_included.size());
  m_included.push_back(record);
  m_includedSet.insert(record);
  m_includedPositions[record] = position;
  return position;
}

int CServerSet::RemoveIncluded(CServerRecord* record) {
  if (!m_includedSet.erase(record)) return -1;
  return EraseFrom(m_included, m_includedPositions, record);
}

int CServerSet::Add(CServerRecord* record, int include) {
  if (!record) return -1;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned() || m_memberSet.count(record)) return -1;
  m_memberPositions[record] = static_cast<int>(m_members.size());
  m_members.push_back(record);
  m_memberSet.insert(record);
  if (!Admits(record, include)) return -1;
  return AppendIncluded(record);
}

void CServerSet::Remove(CServerRecord* record, int lock) {
  if (!record) return;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned()) return;
  if (m_memberSet.erase(record)) EraseFrom(m_members, m_memberPositions, record);
  RemoveIncluded(record);
}

void CServerSet::RemoveAll() {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  m_members.clear();
  m_included.clear();
  m_memberSet.clear();
  m_memberPositions.clear();
  m_includedSet.clear();
  m_includedPositions.clear();
}

int CServerSet::UpdateInclusion(CServerRecord* record, int include, int lock, int* position) {
  if (position) *position = -1;
  if (!record) return 0;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned() || !m_memberSet.count(record)) return 0;
  bool included = m_includedSet.count(record) != 0;
  bool admitted = Admits(record, include) != 0;
  if (admitted == included) return 0;
  int changedAt = admitted ? AppendIncluded(record) : RemoveIncluded(record);
  if (position) *position = changedAt;
  return 1;
}

int CServerSet::IsIncluded(CServerRecord* record) {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() && m_includedSet.count(record) ? 1 : 0;
}

int CServerSet::GetCount() {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() ? static_cast<int>(m_members.size()) : 0;
}

int CServerSet::GetIncludedCount() {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() ? static_cast<int>(m_included.size()) : 0;
}

CServerRecord* CServerSet::GetAt(int position) {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned() || position < 0 || position >= static_cast<int>(m_members.size())) return nullptr;
  return m_members[position];
}

CServerRecord* CServerSet::GetIncludedAt(int position, int lock) {
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned() || position < 0 || position >= static_cast<int>(m_included.size())) return nullptr;
  return m_included[position];
}

int CServerSet::GetIncludedIndex(CServerRecord* record, int lock) {
  if (!record) return -1;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned()) return -1;
  auto cached = m_includedPositions.find(record);
  if (cached != m_includedPositions.end()) {
    const int at = cached->second;
    if (at >= 0 && at < static_cast<int>(m_included.size()) && m_included[at] == record) return at;
  }
  int position = PositionOf(m_included, record);
  m_includedPositions[record] = position;
  return position;
}

void CServerSet::ResetIncludedIndexCache(int lock) {
  OptionalLock guard(m_lock, lock);
  if (guard.Owned()) m_includedPositions.clear();
}

// ---- CViewFramework --------------------------------------------------------

CViewFramework::CViewFramework() : m_lock(sync_CreateMutex()) {}

CViewFramework::~CViewFramework() {
  {
    OptionalLock lock(m_lock, 1);
    m_setMap.clear();
    m_sets.clear();
  }
  sync_CloseHandle(m_lock);
}

CServerSetPtr CViewFramework::FindSet(DWORD id) {
  if (id == 0) return nullptr;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return nullptr;
  auto it = m_setMap.find(id);
  return it == m_setMap.end() ? nullptr : it->second;
}

CServerSetPtr CViewFramework::GetOrCreateSet(DWORD id) {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return nullptr;
  if (id != 0) {
    auto it = m_setMap.find(id);
    if (it != m_setMap.end() && it->second) return it->second;
  }
  CServerSet* created = new (std::nothrow) CServerSet(id);
  if (!created) return nullptr;
  CServerSetPtr set(created);
  m_sets.push_back(set);
  if (id != 0) m_setMap[id] = set;
  return set;
}

void CViewFramework::DeleteSet(DWORD id) {
  if (id == 0) return;
  CServerSetPtr released;  // freed after the store's lock is let go
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  auto it = m_setMap.find(id);
  if (it == m_setMap.end()) return;
  released = it->second;
  m_setMap.erase(it);
  m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), released), m_sets.end());
}

void CViewFramework::AddToSet(CServerRecord* record, DWORD id, int include) {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  CServerSetPtr set = FindSet(id);  // the store's lock is re-entrant
  if (set) set->Add(record, include);
}

void CViewFramework::RemoveFromSet(CServerRecord* record, DWORD id) {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  CServerSetPtr set = FindSet(id);  // the store's lock is re-entrant
  if (set) set->Remove(record, 1);
}

void CViewFramework::RemoveFromAllSets(CServerRecord* record) {
  if (!record) return;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  for (const CServerSetPtr& set : m_sets) set->Remove(record, 1);
}

int CViewFramework::FindSetsIncluding(CServerRecord* record, std::vector<CServerSetPtr>* sets) {
  if (!record || !sets) return -1;
  sets->clear();
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return 0;
  for (const CServerSetPtr& set : m_sets)
    if (set->IsIncluded(record)) sets->push_back(set);
  return static_cast<int>(sets->size());
}

void CViewFramework::UpdateInclusionInAllSets(CServerRecord* record, int include) {
  if (!record) return;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  for (const CServerSetPtr& set : m_sets) set->UpdateInclusion(record, include, 1, nullptr);
}

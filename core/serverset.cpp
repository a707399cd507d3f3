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
  ++m_includedChanges;
  m_includedPositions[record] = static_cast<int>(m_included.size());
  m_included.push_back(record);
  return IncludedCount() - 1;
}

// Leaves a hole where the record was.  Only a caller that wants the
// position pays for closing the holes before it.
int CServerSet::RemoveIncluded(CServerRecord* record, bool wantPosition) {
  if (!m_includedPositions.count(record)) return -1;
  if (wantPosition) CloseIncludedHoles();
  auto found = m_includedPositions.find(record);
  const int position = found->second;
  ++m_includedChanges;
  ++m_includedRearrangements;
  m_included[static_cast<size_t>(position)] = nullptr;
  m_includedPositions.erase(found);
  ++m_includedHoles;
  if (m_includedHoles * 2 > static_cast<int>(m_included.size())) CloseIncludedHoles();
  return wantPosition ? position : 0;
}

void CServerSet::CloseIncludedHoles() {
  if (m_includedHoles == 0) return;
  m_included.erase(std::remove(m_included.begin(), m_included.end(), nullptr), m_included.end());
  m_includedHoles = 0;
  IndexIncludedPositions();
}

// The entries are rewritten in place: the included records are the same,
// only their places changed, so no entry is freed or made.
void CServerSet::IndexIncludedPositions() {
  for (size_t i = 0; i < m_included.size(); ++i)
    if (m_included[i]) m_includedPositions[m_included[i]] = static_cast<int>(i);
}

int CServerSet::Add(CServerRecord* record, int include) {
  if (!record) return -1;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned() || m_memberSet.count(record)) return -1;
  m_memberPositions[record] = static_cast<int>(m_members.size());
  m_members.push_back(record);
  m_memberSet.insert(record);
  if (m_store) m_store->NoteJoined(record, this);
  if (!Admits(record, include)) return -1;
  return AppendIncluded(record);
}

void CServerSet::Remove(CServerRecord* record, int lock) {
  if (!record) return;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned()) return;
  if (m_memberSet.erase(record)) {
    EraseFrom(m_members, m_memberPositions, record);
    if (m_store) m_store->NoteLeft(record, this);
  }
  RemoveIncluded(record, false);
}

void CServerSet::RemoveAll() {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  if (m_store)
    for (const CServerRecord* record : m_members) m_store->NoteLeft(record, this);
  m_members.clear();
  m_included.clear();
  m_memberSet.clear();
  m_memberPositions.clear();
  m_includedPositions.clear();
  m_includedHoles = 0;
  ++m_includedChanges;
  ++m_includedRearrangements;
}

int CServerSet::UpdateInclusion(CServerRecord* record, int include, int lock, int* position) {
  if (position) *position = -1;
  if (!record) return 0;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned() || !m_memberSet.count(record)) return 0;
  bool included = m_includedPositions.count(record) != 0;
  bool admitted = Admits(record, include) != 0;
  if (admitted == included) return 0;
  int changedAt = admitted ? AppendIncluded(record) : RemoveIncluded(record, position != nullptr);
  if (position) *position = changedAt;
  return 1;
}

int CServerSet::IsIncluded(CServerRecord* record) {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() && m_includedPositions.count(record) ? 1 : 0;
}

int CServerSet::GetCount() {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() ? static_cast<int>(m_members.size()) : 0;
}

int CServerSet::GetIncludedCount() {
  OptionalLock lock(m_lock, 1);
  return lock.Owned() ? IncludedCount() : 0;
}

CServerRecord* CServerSet::GetAt(int position) {
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned() || position < 0 || position >= static_cast<int>(m_members.size())) return nullptr;
  return m_members[position];
}

CServerRecord* CServerSet::GetIncludedAt(int position, int lock) {
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned() || position < 0 || position >= IncludedCount()) return nullptr;
  CloseIncludedHoles();
  return m_included[position];
}

int CServerSet::GetIncludedIndex(CServerRecord* record, int lock) {
  if (!record) return -1;
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned()) return -1;
  CloseIncludedHoles();
  auto found = m_includedPositions.find(record);
  return found == m_includedPositions.end() ? -1 : found->second;
}

void CServerSet::ResetIncludedIndexCache(int lock) {
  OptionalLock guard(m_lock, lock);
  if (!guard.Owned()) return;
  ++m_includedChanges;
  ++m_includedRearrangements;
  IndexIncludedPositions();
}

uint64_t CServerSet::GetIncludedChanges(int lock) {
  OptionalLock guard(m_lock, lock);
  return guard.Owned() ? m_includedChanges : 0;
}

uint64_t CServerSet::GetIncludedRearrangements(int lock) {
  OptionalLock guard(m_lock, lock);
  return guard.Owned() ? m_includedRearrangements : 0;
}

const std::vector<CServerRecord*>& CServerSet::GetIncludedArray() {
  CloseIncludedHoles();
  return m_included;
}

// ---- CViewFramework --------------------------------------------------------

CViewFramework::CViewFramework() : m_lock(sync_CreateMutex()) {}

CViewFramework::~CViewFramework() {
  {
    OptionalLock lock(m_lock, 1);
    // Sets still held elsewhere (the changed servers) outlive the store.
    for (const CServerSetPtr& set : m_sets) Detach(set.get());
    m_setMap.clear();
    m_sets.clear();
  }
  sync_CloseHandle(m_lock);
}

void CViewFramework::NoteJoined(const CServerRecord* record, CServerSet* set) {
  std::lock_guard<std::mutex> guard(m_indexLock);
  m_memberOf[record].push_back(set);
}

void CViewFramework::NoteLeft(const CServerRecord* record, CServerSet* set) {
  std::lock_guard<std::mutex> guard(m_indexLock);
  auto found = m_memberOf.find(record);
  if (found == m_memberOf.end()) return;
  std::vector<CServerSet*>& sets = found->second;
  sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
  if (sets.empty()) m_memberOf.erase(found);
}

void CViewFramework::SetsHolding(const CServerRecord* record, SetList* sets) {
  std::lock_guard<std::mutex> guard(m_indexLock);
  auto found = m_memberOf.find(record);
  if (found != m_memberOf.end()) sets->assign(found->second.begin(), found->second.end());
}

// The set stops telling the store of its members, and the store forgets it.
// Taken under the set's lock, so no change of its members slips in between.
void CViewFramework::Detach(CServerSet* set) {
  OptionalLock lock(set->m_lock, 1);
  if (!lock.Owned()) return;
  set->m_store = nullptr;
  for (const CServerRecord* record : set->m_members) NoteLeft(record, set);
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
  created->m_store = this;  // not yet seen by any other thread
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
  Detach(released.get());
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

// The store's lock keeps every set of the index alive: a set leaves the
// index (DeleteSet) only under that lock.
void CViewFramework::RemoveFromAllSets(CServerRecord* record) {
  if (!record) return;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  SetListBuffer buffer;
  SetList sets(&buffer);
  SetsHolding(record, &sets);
  for (CServerSet* set : sets) set->Remove(record, 1);
}

int CViewFramework::FindSetsIncluding(CServerRecord* record, std::vector<CServerSetPtr>* sets) {
  if (!record || !sets) return -1;
  sets->clear();
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return 0;
  // Only the sets the record is a member of are asked (a search asks this
  // for every match); the walk over the store keeps creation order.
  SetListBuffer buffer;
  SetList holding(&buffer);
  SetsHolding(record, &holding);
  if (holding.empty()) return 0;
  for (const CServerSetPtr& set : m_sets)
    if (std::find(holding.begin(), holding.end(), set.get()) != holding.end() && set->IsIncluded(record))
      sets->push_back(set);
  return static_cast<int>(sets->size());
}

void CViewFramework::UpdateInclusionInAllSets(CServerRecord* record, int include) {
  if (!record) return;
  OptionalLock lock(m_lock, 1);
  if (!lock.Owned()) return;
  SetListBuffer buffer;
  SetList sets(&buffer);
  SetsHolding(record, &sets);
  for (CServerSet* set : sets) set->UpdateInclusion(record, include, 1, nullptr);
}

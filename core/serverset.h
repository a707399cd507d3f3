#pragma once
// Server sets: thread-safe collections of server records with a filtered
// collection inside (the members the set's inclusion rule admits, in the
// order they were admitted), and the folder store that keeps one set per node
// of the games-and-folders tree.
//
// A set never owns its records: records live until exit.  The store hands
// its sets out as shared pointers, so a set that is deleted from the store
// (a user folder removed) stays valid for any thread that still holds it and
// is freed when the last holder lets go.
//
// Lock order: the store's lock first, then a set's lock, then the store's
// membership index lock (a leaf: nothing else is taken while it is held).
// Nothing takes the store's lock while holding a set's lock.  The inclusion
// callback runs with the set's lock held on the calling thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sync.h"
#include "platform/types.h"

struct CServerRecord;
class CViewFramework;

// Tree item codes of the sets the core code itself addresses.
constexpr DWORD SET_ALL_SERVERS = 0xFFFFFF;
constexpr DWORD SET_LAN_ALL_GAMES = 0x90000000;

class CServerSet {
 public:
  // Returns 1 to admit the record.
  using FilterCallback = int (*)(CServerRecord* record);

  explicit CServerSet(DWORD id);
  ~CServerSet();
  CServerSet(const CServerSet&) = delete;
  CServerSet& operator=(const CServerSet&) = delete;

  DWORD GetId() const { return m_id; }

  // Re-entrant: a thread may lock again and must unlock as often.
  void Lock();
  void Unlock();

  // Position in included, or -1 (not admitted, or already a member).
  int Add(CServerRecord* record, int include);
  void Remove(CServerRecord* record, int lock);
  void RemoveAll();
  // Returns 1 when included changed; *position gets the new position (or the
  // one the record had), -1 when nothing changed.  Never admits a record
  // that is not a member.  Pass a null position when it is not needed:
  // reporting where a dropped record was costs a pass over the set.
  int UpdateInclusion(CServerRecord* record, int include, int lock, int* position);

  int IsIncluded(CServerRecord* record);
  int GetCount();
  int GetIncludedCount();
  CServerRecord* GetAt(int position);
  CServerRecord* GetIncludedAt(int position, int lock);
  int GetIncludedIndex(CServerRecord* record, int lock);
  // Re-reads the included records' positions after the holder of the lock
  // reordered the included array.
  void ResetIncludedIndexCache(int lock);
  // Grows with every change of the included records or of their order, so a
  // holder can tell that the array is still as it left it.
  uint64_t GetIncludedChanges(int lock);
  // Grows with every change other than a record appended at the end, so a
  // holder can tell that its copy is still the start of the array.
  uint64_t GetIncludedRearrangements(int lock);
  // Only while the caller holds the set's lock; the array may be reordered
  // in place (then call ResetIncludedIndexCache) but not resized.
  const std::vector<CServerRecord*>& GetIncludedArray();

  void SetFilterCallback(FilterCallback callback) { m_callback.store(callback); }
  // A folder whose "AllowFiltering" setting is not 1 admits everything.
  void SetIncludeAll(int flag) { m_includeAll.store(flag); }

 private:
  friend class CViewFramework;

  int Admits(CServerRecord* record, int include) const;
  int AppendIncluded(CServerRecord* record);
  int RemoveIncluded(CServerRecord* record, bool wantPosition);
  void CloseIncludedHoles();
  void IndexIncludedPositions();
  int IncludedCount() const { return static_cast<int>(m_included.size()) - m_includedHoles; }

  SyncHandle m_lock;
  const DWORD m_id;
  std::vector<CServerRecord*> m_members;
  std::unordered_set<const CServerRecord*> m_memberSet;
  std::unordered_map<const CServerRecord*, int> m_memberPositions;
  // A record that leaves the included array leaves a null hole behind; the
  // holes are closed in one pass before anyone reads positions (or when they
  // outnumber the records), so dropping many records costs one pass, not a
  // shift of the array each.
  std::vector<CServerRecord*> m_included;
  int m_includedHoles = 0;
  uint64_t m_includedChanges = 0;
  uint64_t m_includedRearrangements = 0;
  // Exactly the included records, each with its place in m_included.
  std::unordered_map<const CServerRecord*, int> m_includedPositions;
  // The store told of every membership change; null outside a store.
  CViewFramework* m_store = nullptr;
  std::atomic<int> m_includeAll{0};
  std::atomic<FilterCallback> m_callback{nullptr};
};

using CServerSetPtr = std::shared_ptr<CServerSet>;

class CViewFramework {
 public:
  CViewFramework();
  ~CViewFramework();
  CViewFramework(const CViewFramework&) = delete;
  CViewFramework& operator=(const CViewFramework&) = delete;

  // Null for 0 or an unknown id.
  CServerSetPtr FindSet(DWORD id);
  // Id 0 always makes a new unkeyed set.
  CServerSetPtr GetOrCreateSet(DWORD id);
  // The store lets go of the set; holders keep it until they release it.
  void DeleteSet(DWORD id);
  void AddToSet(CServerRecord* record, DWORD id, int include);
  void RemoveFromSet(CServerRecord* record, DWORD id);
  void RemoveFromAllSets(CServerRecord* record);
  // Empties *sets and fills it with every set that includes the record;
  // returns the count, -1 for a null argument.
  int FindSetsIncluding(CServerRecord* record, std::vector<CServerSetPtr>* sets);
  // Visits only the sets the record is a member of.
  void UpdateInclusionInAllSets(CServerRecord* record, int include);

 private:
  friend class CServerSet;

  // Called by a set of the store while it holds its own lock.
  void NoteJoined(const CServerRecord* record, CServerSet* set);
  void NoteLeft(const CServerRecord* record, CServerSet* set);
  // A copy of the sets a record is a member of, made on the stack: a record
  // is in a handful of sets, and this runs for every server of a re-filter.
  struct SetListBuffer : std::pmr::monotonic_buffer_resource {
    SetListBuffer() : std::pmr::monotonic_buffer_resource(m_bytes, sizeof m_bytes) {}
    alignas(CServerSet*) std::byte m_bytes[16 * sizeof(CServerSet*)];
  };
  using SetList = std::pmr::vector<CServerSet*>;
  // The store's sets the record is a member of, in the order it joined them.
  void SetsHolding(const CServerRecord* record, SetList* sets);
  void Detach(CServerSet* set);

  SyncHandle m_lock;
  std::vector<CServerSetPtr> m_sets;
  std::unordered_map<DWORD, CServerSetPtr> m_setMap;
  // Which of the store's sets each record is a member of, so that a change
  // to one record touches its own sets rather than every set of the store.
  std::mutex m_indexLock;
  std::unordered_map<const CServerRecord*, std::vector<CServerSet*>> m_memberOf;
};

// Created at start-up and deleted at exit, both while no other thread runs.
extern CViewFramework* g_pViewFramework;
// Servers changed by queries, drained by the server list.  Assigned at
// start-up (GetOrCreateSet(0)) before any worker starts, reset at exit.
extern CServerSetPtr g_changedServers;

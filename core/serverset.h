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
// Lock order: the store's lock first, then a set's lock.  Nothing takes the
// store's lock while holding a set's lock.  The inclusion callback runs with
// the set's lock held on the calling thread.
#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sync.h"
#include "platform/types.h"

struct CServerRecord;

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
  // that is not a member.
  int UpdateInclusion(CServerRecord* record, int include, int lock, int* position);

  int IsIncluded(CServerRecord* record);
  int GetCount();
  int GetIncludedCount();
  CServerRecord* GetAt(int position);
  CServerRecord* GetIncludedAt(int position, int lock);
  int GetIncludedIndex(CServerRecord* record, int lock);
  void ResetIncludedIndexCache(int lock);
  // Only while the caller holds the set's lock.
  const std::vector<CServerRecord*>& GetIncludedArray() const { return m_included; }

  void SetFilterCallback(FilterCallback callback) { m_callback.store(callback); }
  // A folder whose "AllowFiltering" setting is not 1 admits everything.
  void SetIncludeAll(int flag) { m_includeAll.store(flag); }

 private:
  int Admits(CServerRecord* record, int include) const;
  int AppendIncluded(CServerRecord* record);
  int RemoveIncluded(CServerRecord* record);

  SyncHandle m_lock;
  const DWORD m_id;
  std::vector<CServerRecord*> m_members;
  std::vector<CServerRecord*> m_included;
  std::unordered_set<const CServerRecord*> m_memberSet;
  std::unordered_map<const CServerRecord*, int> m_memberPositions;
  std::unordered_set<const CServerRecord*> m_includedSet;
  // May hold -1 for a record looked up while not admitted.
  std::unordered_map<const CServerRecord*, int> m_includedPositions;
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
  void UpdateInclusionInAllSets(CServerRecord* record, int include);

 private:
  SyncHandle m_lock;
  std::vector<CServerSetPtr> m_sets;
  std::unordered_map<DWORD, CServerSetPtr> m_setMap;
};

// Created at start-up and deleted at exit, both while no other thread runs.
extern CViewFramework* g_pViewFramework;
// Servers changed by queries, drained by the server list.  Assigned at
// start-up (GetOrCreateSet(0)) before any worker starts, reset at exit.
extern CServerSetPtr g_changedServers;

// Server sets and the folder store.  A set never looks inside its records, so
// the tests use distinct addresses of a plain array as records.
#include "core/serverset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Record numbers run from 0 to 47. The pool is small, so random picks often hit a record that is
// already a member, already removed or about to be admitted again.
constexpr int kRecords = 48;
// One byte per record is enough: a pointer into this array serves as an identity, and nothing here
// reads what it points to.
char g_recordStore[kRecords];
// Verdicts for AdmitFromTable, indexed like the records. They are atomic because the writer
// threads flip entries while the callback reads them from other threads.
std::array<std::atomic<int>, kRecords> g_admit{};

// The result may be compared and handed to a set but not dereferenced, because there is no
// CServerRecord behind it. The index must lie in 0..47.
CServerRecord* Rec(int i) { return reinterpret_cast<CServerRecord*>(&g_recordStore[i]); }
// Inverse of Rec. Elements are one byte wide, so the byte distance is the record number: the
// address of g_recordStore[5] gives 5.
int IndexOf(const CServerRecord* record) {
  return static_cast<int>(reinterpret_cast<const char*>(record) - g_recordStore);
}
bool IsKnownRecord(const CServerRecord* record) {
  int i = IndexOf(record);
  return i >= 0 && i < kRecords;
}
// Filter callback for the sets. It indexes the table without a range check, so it must be given
// pointers made by Rec. A result of 1 admits the record.
int AdmitFromTable(CServerRecord* record) { return g_admit[IndexOf(record)].load(); }

// Entries beyond the given values become 0, so no verdict left by an earlier test survives: {1}
// admits record 0 and refuses the other 47.
void SetAdmitTable(const std::vector<int>& values) {
  for (int i = 0; i < kRecords; ++i) g_admit[i] = i < static_cast<int>(values.size()) ? values[i] : 0;
}

// ---- single set: the rules ------------------------------------------------

TEST(ServerSet, AddingTwiceKeepsOneMember) {
  CServerSet set(7);
  // Add returns the record's index among the included records, which is 0 for the first. It
  // returns -1 for a duplicate, a null record or a record that the filter refuses.
  EXPECT_EQ(set.Add(Rec(0), 1), 0);
  EXPECT_EQ(set.Add(Rec(0), 1), -1);
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetIncludedCount(), 1);
  EXPECT_EQ(set.Add(nullptr, 1), -1);
  EXPECT_EQ(set.GetCount(), 1);
}

// The rows fix the order of precedence: a callback decides alone, then include-all admits, and
// otherwise the flag must be exactly 1.
TEST(ServerSet, InclusionRuleTable) {
  struct Case {
    const char* what;
    bool callback;
    // Goes into the admit table for record 0; it has no effect in rows where callback is false.
    int admitByCallback;
    int includeAll;
    int includeFlag;
    int admitted;
  };
  const Case cases[] = {
      {"flag decides", false, 0, 0, 1, 1},
      {"flag refuses", false, 0, 0, 0, 0},
      {"flag 2 is not 1", false, 0, 0, 2, 0},
      {"include-all admits", false, 0, 1, 0, 1},
      {"callback admits over flag", true, 1, 0, 0, 1},
      {"callback refuses over flag", true, 0, 0, 1, 0},
      {"callback refuses over include-all", true, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAdmitTable({c.admitByCallback});
    CServerSet set(1);
    if (c.callback) set.SetFilterCallback(AdmitFromTable);
    set.SetIncludeAll(c.includeAll);
    EXPECT_EQ(set.Add(Rec(0), c.includeFlag), c.admitted ? 0 : -1);
    EXPECT_EQ(set.IsIncluded(Rec(0)), c.admitted);
    // A refused record still becomes a member, so -1 from Add does not mean that the set has
    // turned it away. A later UpdateInclusion can admit it.
    EXPECT_EQ(set.GetCount(), 1);
  }
}

TEST(ServerSet, UpdateInclusionNeverAdmitsANonMember) {
  CServerSet set(1);
  // Starts at a value the call would not give, so the -1 below proves that position is written
  // even when nothing changes.
  int position = 5;
  EXPECT_EQ(set.UpdateInclusion(Rec(3), 1, 1, &position), 0);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(set.GetIncludedCount(), 0);
}

TEST(ServerSet, UpdateInclusionAdmitsAndDropsWithPositions) {
  CServerSet set(1);
  set.Add(Rec(0), 1);
  set.Add(Rec(1), 0);
  set.Add(Rec(2), 1);
  int position = 0;
  // The included records are 0 and 2 at this point, so record 1 goes in behind them at index 2,
  // although it was added to the set before record 2.
  EXPECT_EQ(set.UpdateInclusion(Rec(1), 1, 1, &position), 1);
  EXPECT_EQ(position, 2);  // appended in admission order, not member order
  // The record is already in the wanted state, so the call reports no change.
  EXPECT_EQ(set.UpdateInclusion(Rec(1), 1, 1, &position), 0);
  // On a drop, position is the index the record had before it left. The included list then shrinks
  // from 0, 2, 1 to 2, 1, while all three records stay members.
  EXPECT_EQ(set.UpdateInclusion(Rec(0), 0, 1, &position), 1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(set.GetIncludedAt(0, 1), Rec(2));
  EXPECT_EQ(set.GetIncludedAt(1, 1), Rec(1));
  EXPECT_EQ(set.GetCount(), 3);
}

TEST(ServerSet, IndexOfLaterRecordMovesUpAfterRemoval) {
  CServerSet set(1);
  for (int i = 0; i < 4; ++i) set.Add(Rec(i), 1);
  // This lookup gives the set a chance to cache index 3. After record 1 is removed the right
  // answer is 2, so a cached index must not outlive a removal in front of it.
  EXPECT_EQ(set.GetIncludedIndex(Rec(3), 1), 3);
  EXPECT_EQ(set.GetIncludedIndex(Rec(9), 1), -1);  // cached as -1
  set.Remove(Rec(1), 1);
  EXPECT_EQ(set.GetIncludedIndex(Rec(3), 1), 2);
  EXPECT_EQ(set.GetAt(2), Rec(3));
  // Records 0, 2 and 3 remain, so the new one lands at index 3.
  EXPECT_EQ(set.Add(Rec(9), 1), 3);
  EXPECT_EQ(set.GetIncludedIndex(Rec(9), 1), 3);  // the cached -1 does not survive admission
  set.Remove(nullptr, 1);
  EXPECT_EQ(set.GetCount(), 4);
}

TEST(ServerSet, OutOfRangeLookupsGiveNull) {
  CServerSet set(1);
  set.Add(Rec(0), 1);
  EXPECT_EQ(set.GetAt(-1), nullptr);
  // With one member, index 1 is the first one past the end.
  EXPECT_EQ(set.GetAt(1), nullptr);
  EXPECT_EQ(set.GetIncludedAt(1, 1), nullptr);
  EXPECT_EQ(set.GetIncludedAt(-1, 1), nullptr);
  set.RemoveAll();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetIncludedIndex(Rec(0), 1), -1);
  // A result of 0 shows that RemoveAll forgot the membership too; a leftover member would make
  // this Add a duplicate and give -1.
  EXPECT_EQ(set.Add(Rec(0), 1), 0);
}

// ---- single set against a naive model --------------------------------------

struct NaiveSet {
  // Record numbers in the order they were added, whether or not the filter admitted them.
  std::vector<int> members;
  // A subset of members, in order of admission. A record that is dropped and admitted again moves
  // to the end.
  std::vector<int> included;
  int callback = 0;
  int includeAll = 0;

  bool Has(const std::vector<int>& v, int r) const { return std::find(v.begin(), v.end(), r) != v.end(); }
  // Linear search without a cache, so the answer cannot go stale; -1 means absent.
  int Pos(const std::vector<int>& v, int r) const {
    auto it = std::find(v.begin(), v.end(), r);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
  }
  // Works out the verdict anew at each call and stores nothing. Changing the table, the callback
  // or include-all therefore leaves earlier admissions alone until Update is called for the
  // record.
  int Admits(int r, int flag) const {
    if (callback) return g_admit[r].load() == 1;
    if (includeAll == 1) return 1;
    return flag == 1;
  }
  // The duplicate test comes first, so adding a member again does not run the filter or change its
  // inclusion. Membership is recorded before the filter, which keeps refused records in members.
  int Add(int r, int flag) {
    if (Has(members, r)) return -1;
    members.push_back(r);
    if (!Admits(r, flag)) return -1;
    included.push_back(r);
    return static_cast<int>(included.size()) - 1;
  }
  void Remove(int r) {
    members.erase(std::remove(members.begin(), members.end(), r), members.end());
    included.erase(std::remove(included.begin(), included.end(), r), included.end());
  }
  // Returns 1 if the inclusion changed. The position is the new index after an admission, the
  // former index after a drop, and -1 if nothing changed.
  int Update(int r, int flag, int* position) {
    *position = -1;
    if (!Has(members, r)) return 0;
    bool in = Has(included, r);
    bool admit = Admits(r, flag) != 0;
    if (admit == in) return 0;
    if (admit) {
      included.push_back(r);
      *position = static_cast<int>(included.size()) - 1;
    } else {
      *position = Pos(included, r);
      // The position has to be read before this erase, because afterwards the record has none to
      // report.
      included.erase(included.begin() + *position);
    }
    return 1;
  }
};

// Counts and membership after every step; positions only now and then, so
// that dropped records' holes pile up between the looks.
void ExpectSame(CServerSet& set, const NaiveSet& model, std::mt19937& rng) {
  // A failing ASSERT leaves just this helper, so the caller has to check HasFatalFailure to stop
  // its own loop.
  ASSERT_EQ(set.GetCount(), static_cast<int>(model.members.size()));
  ASSERT_EQ(set.GetIncludedCount(), static_cast<int>(model.included.size()));
  for (int r = 0; r < kRecords; ++r) ASSERT_EQ(set.IsIncluded(Rec(r)), model.Has(model.included, r) ? 1 : 0);
  // These draws come from the same generator as the operations, so adding or removing one here
  // changes all later steps of a seed.
  if (rng() % 6 != 0) return;
  for (size_t i = 0; i < model.members.size(); ++i) ASSERT_EQ(set.GetAt(static_cast<int>(i)), Rec(model.members[i]));
  for (size_t i = 0; i < model.included.size(); ++i)
    ASSERT_EQ(set.GetIncludedAt(static_cast<int>(i), 1), Rec(model.included[i]));
  // A few index lookups in random order, so cached answers are exercised too.
  for (int k = 0; k < 6; ++k) {
    // The record may be absent, so cached -1 answers are tested along with real positions.
    int r = static_cast<int>(rng() % kRecords);
    ASSERT_EQ(set.GetIncludedIndex(Rec(r), k & 1), model.Pos(model.included, r)) << "record " << r;
    // Asking for an index must not change whether the record is included.
    ASSERT_EQ(set.IsIncluded(Rec(r)), model.Has(model.included, r) ? 1 : 0);
  }
}

TEST(ServerSet, MatchesNaiveModelUnderRandomOperations) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int i = 0; i < kRecords; ++i) g_admit[i] = static_cast<int>(rng() % 2);
    CServerSet set(0x10000015);
    NaiveSet model;
    for (int step = 0; step < 1500; ++step) {
      int r = static_cast<int>(rng() % kRecords);
      int flag = static_cast<int>(rng() % 3);  // 2 is neither admit nor refuse-by-1
      // Of 16 equally likely values, 5 add, 3 remove and 3 update; the other 5 change the rules,
      // the cache or the whole set.
      switch (rng() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          ASSERT_EQ(set.Add(Rec(r), flag), model.Add(r, flag));
          break;
        case 5:
        case 6:
        case 7: {
          bool held = rng() % 2;
          if (held) set.Lock();
          // The last argument is 0 when the caller already holds the set's lock and 1 when the
          // call has to take it itself.
          set.Remove(Rec(r), held ? 0 : 1);
          if (held) set.Unlock();
          model.Remove(r);
          break;
        }
        case 8:
        case 9:
        case 10: {
          int got = 0, want = 0;
          const bool askPosition = rng() % 2;
          // A null position pointer is allowed. The model fills want in either case, but it is
          // compared only if the set was asked too.
          ASSERT_EQ(set.UpdateInclusion(Rec(r), flag, 1, askPosition ? &got : nullptr),
                    model.Update(r, flag, &want));
          if (askPosition) {
            ASSERT_EQ(got, want);
          }
          break;
        }
        case 11:
          // The set is not told about the flip. It must keep the record's current inclusion until
          // the next update, as the model does.
          g_admit[r] = !g_admit[r].load();
          break;
        case 12:
          model.callback = !model.callback;
          // Changing the rule likewise does not re-filter the members already held; the same goes
          // for include-all below.
          set.SetFilterCallback(model.callback ? AdmitFromTable : nullptr);
          break;
        case 13:
          model.includeAll = !model.includeAll;
          set.SetIncludeAll(model.includeAll);
          break;
        case 14:
          // The model has no counterpart to this call, because dropping the cache must not change
          // an answer.
          set.ResetIncludedIndexCache(1);
          break;
        case 15:
          // Happens in about one step out of 320, or roughly five times in 1500 steps, so the sets
          // have time to fill up in between.
          if (rng() % 20 == 0) {
            set.RemoveAll();
            model.members.clear();
            model.included.clear();
          }
          break;
      }
      ExpectSame(set, model, rng);
      if (HasFatalFailure()) return;
    }
  }
}

// ---- the store --------------------------------------------------------------

TEST(ViewFramework, KeyedAndUnkeyedSets) {
  CViewFramework store;
  // Id 0 creates a new set at each call, and such a set cannot be found by id afterwards. Its
  // holder has to keep the pointer.
  CServerSetPtr a = store.GetOrCreateSet(0);
  CServerSetPtr b = store.GetOrCreateSet(0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(store.FindSet(0), nullptr);
  CServerSetPtr lan = store.GetOrCreateSet(SET_LAN_ALL_GAMES);
  EXPECT_EQ(store.GetOrCreateSet(SET_LAN_ALL_GAMES), lan);
  EXPECT_EQ(store.FindSet(SET_LAN_ALL_GAMES), lan);
  EXPECT_EQ(lan->GetId(), SET_LAN_ALL_GAMES);
  EXPECT_EQ(store.FindSet(SET_ALL_SERVERS), nullptr);
  // Neither call names an existing keyed set, so both must leave the store as it is.
  store.DeleteSet(0);
  store.DeleteSet(0x1234);
  EXPECT_EQ(store.FindSet(SET_LAN_ALL_GAMES), lan);
}

TEST(ViewFramework, AddRemoveAndRefilterAcrossSets) {
  CViewFramework store;
  CServerSetPtr changed = store.GetOrCreateSet(0);
  CServerSetPtr all = store.GetOrCreateSet(SET_ALL_SERVERS);
  CServerSetPtr folder = store.GetOrCreateSet(0xE0000003);
  store.AddToSet(Rec(0), SET_ALL_SERVERS, 1);
  // Flag 0 makes the record a member of this folder without including it, which is why the count
  // of including sets below is 2 and not 3.
  store.AddToSet(Rec(0), 0xE0000003, 0);
  store.AddToSet(Rec(0), 0x55, 1);  // no such set: nothing
  changed->Add(Rec(0), 1);

  std::vector<CServerSetPtr> found;
  EXPECT_EQ(store.FindSetsIncluding(Rec(0), &found), 2);
  EXPECT_EQ(found, (std::vector<CServerSetPtr>{changed, all}));  // creation order
  // Bad arguments give -1, which is distinct from 0 for a record that no set includes.
  EXPECT_EQ(store.FindSetsIncluding(nullptr, &found), -1);
  EXPECT_EQ(store.FindSetsIncluding(Rec(0), nullptr), -1);

  store.UpdateInclusionInAllSets(Rec(0), 1);
  EXPECT_EQ(folder->IsIncluded(Rec(0)), 1);
  store.UpdateInclusionInAllSets(Rec(0), 0);
  EXPECT_EQ(store.FindSetsIncluding(Rec(0), &found), 0);
  EXPECT_EQ(all->GetCount(), 1);  // still a member, only filtered out

  store.RemoveFromSet(Rec(0), 0xE0000003);
  EXPECT_EQ(folder->GetCount(), 0);
  store.RemoveFromAllSets(Rec(0));
  EXPECT_EQ(changed->GetCount(), 0);  // the unkeyed sets too
  EXPECT_EQ(all->GetCount(), 0);
}

TEST(ViewFramework, DeletedSetStaysValidForItsHolders) {
  CViewFramework store;
  CServerSetPtr held = store.GetOrCreateSet(0xE0000007);
  // Watches the set without keeping it alive, so the end of the test can tell who else still owns
  // it.
  std::weak_ptr<CServerSet> watch = held;
  held->Add(Rec(1), 1);
  store.DeleteSet(0xE0000007);
  EXPECT_EQ(store.FindSet(0xE0000007), nullptr);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(held->GetIncludedAt(0, 1), Rec(1));
  store.RemoveFromAllSets(Rec(1));
  EXPECT_EQ(held->GetCount(), 1);  // no longer one of the store's sets
  CServerSetPtr again = store.GetOrCreateSet(0xE0000007);
  // The old set is still alive here, so its address cannot have been reused and the comparison is
  // meaningful.
  EXPECT_NE(again, held);
  // This was the last owner. If the store had kept a reference after DeleteSet, the set would live
  // on and the next check would fail.
  held.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ViewFramework, ChangedServersIsAnUnkeyedSetOfTheStore) {
  g_pViewFramework = new CViewFramework;
  g_changedServers = g_pViewFramework->GetOrCreateSet(0);
  g_changedServers->Add(Rec(4), 1);
  g_pViewFramework->RemoveFromAllSets(Rec(4));
  EXPECT_EQ(g_changedServers->GetCount(), 0);
  // The set is still held by g_changedServers while the store goes away. Both globals are cleared
  // afterwards so that no later test finds them pointing at this one's objects.
  delete g_pViewFramework;
  g_pViewFramework = nullptr;
  g_changedServers.reset();
}

// The store visits only the sets a record is a member of; whatever way the
// record joined or left them, the result is what a walk over every set of
// the store gives.
TEST(ViewFramework, RefilterMatchesAWalkOverEverySet) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    CViewFramework store;
    const DWORD ids[] = {0xE0000001, 0xE0000002, 0x10000003, SET_LAN_ALL_GAMES};
    // The unkeyed set is held here because FindSet cannot reach it, and the walk below must
    // include it.
    std::vector<CServerSetPtr> unkeyed = {store.GetOrCreateSet(0)};
    for (DWORD id : ids) store.GetOrCreateSet(id);
    for (int step = 0; step < 2000; ++step) {
      const int r = static_cast<int>(rng() % kRecords);
      const DWORD id = ids[rng() % 4];
      switch (rng() % 8) {
        case 0:
        case 1:
          // Adds through the set itself and not through the store, so the store has to learn of
          // the membership even when it is bypassed.
          if (CServerSetPtr set = store.FindSet(id)) set->Add(Rec(r), static_cast<int>(rng() % 2));
          break;
        case 2:
          unkeyed[0]->Add(Rec(r), 1);
          break;
        case 3:
          store.RemoveFromSet(Rec(r), id);
          break;
        case 4:
          store.RemoveFromAllSets(Rec(r));
          break;
        case 5:
          // An id is deleted in about one step out of 64. The last branch later brings it back as
          // an empty set, whose old members must not be remembered.
          if (rng() % 8 == 0) store.DeleteSet(id);
          else if (rng() % 8 == 0) unkeyed[0]->RemoveAll();
          else store.GetOrCreateSet(id);
          break;
        default: {
          const int flag = static_cast<int>(rng() % 2);
          store.UpdateInclusionInAllSets(Rec(r), flag);
          std::vector<CServerSetPtr> every(unkeyed);
          for (DWORD each : ids)
            if (CServerSetPtr set = store.FindSet(each)) every.push_back(set);
          for (const CServerSetPtr& set : every) {
            set->Lock();
            bool member = false;
            // Membership is worked out by scanning the members, independently of whatever record
            // the store uses to find a record's sets.
            for (int i = 0; i < set->GetCount(); ++i) member = member || set->GetAt(i) == Rec(r);
            // No callback or include-all is set in this test, so the flag alone decides: a member
            // with flag 1 is included, and everything else gives 0.
            ASSERT_EQ(set->IsIncluded(Rec(r)), member && flag == 1 ? 1 : 0) << "set " << set->GetId();
            set->Unlock();
          }
          break;
        }
      }
    }
  }
}

TEST(ViewFramework, ASetOutlivesItsStore) {
  CServerSetPtr held;
  {
    CViewFramework store;
    held = store.GetOrCreateSet(0);
    held->Add(Rec(2), 1);
  }
  // The store is gone, so adding a new record, removing an older one and clearing must all work
  // without touching it.
  held->Add(Rec(3), 1);
  held->Remove(Rec(2), 1);
  held->RemoveAll();
  EXPECT_EQ(held->GetCount(), 0);
}

// ---- threads (run this file under ThreadSanitizer) ------------------------

// Walks the included array under the set's lock and checks that it agrees
// with the index lookups made under the same lock.
bool WalkIncluded(CServerSet& set) {
  // The lock has to cover the whole walk; otherwise a writer could change the set between reading
  // the array and asking for an index.
  set.Lock();
  const std::vector<CServerRecord*>& included = set.GetIncludedArray();
  bool good = static_cast<int>(included.size()) == set.GetIncludedCount();
  // The loop ends at the first mismatch. IsKnownRecord comes first, so a stray pointer is not
  // passed on to the index lookup.
  for (size_t i = 0; good && i < included.size(); ++i)
    good = IsKnownRecord(included[i]) && set.GetIncludedIndex(included[i], 0) == static_cast<int>(i) &&
           set.GetIncludedAt(static_cast<int>(i), 0) == included[i];
  set.Unlock();
  return good;
}

TEST(ServerSetThreads, WritersAndAReaderAgree) {
  for (int i = 0; i < kRecords; ++i) g_admit[i] = i % 3 != 0;
  CServerSet set(SET_ALL_SERVERS);
  // Installed before the threads start, so none of them can see the rule change. With a callback
  // in place, the flag 1 passed below has no influence.
  set.SetFilterCallback(AdmitFromTable);
  std::atomic<bool> stop{false};
  std::atomic<int> badWalks{0};
  std::thread reader([&] {
    while (!stop.load())
      if (!WalkIncluded(set)) badWalks.fetch_add(1);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&set, t] {
      // Each thread has its own generator, as std::mt19937 must not be shared without a lock.
      std::mt19937 rng(100 + t);
      for (int step = 0; step < 3000; ++step) {
        int r = static_cast<int>(rng() % kRecords);
        switch (rng() % 5) {
          case 0:
          case 1:
            set.Add(Rec(r), 1);
            break;
          case 2:
            set.Remove(Rec(r), 1);
            break;
          case 3:
            g_admit[r] = !g_admit[r].load();
            set.UpdateInclusion(Rec(r), 1, 1, nullptr);
            break;
          case 4:
            // The answer is not used. The call lets index lookups compete with changes made by
            // other writers.
            set.GetIncludedIndex(Rec(r), 1);
            break;
        }
      }
    });
  }
  for (std::thread& w : writers) w.join();
  // Set after the writers have finished, so the reader keeps walking for as long as the set is
  // changing.
  stop = true;
  reader.join();
  EXPECT_EQ(badWalks.load(), 0);
  EXPECT_TRUE(WalkIncluded(set));
  // Every included record is a member, once; re-admission appends, so the
  // included order need not follow the member order.
  std::vector<CServerRecord*> members;
  for (int i = 0; i < set.GetCount(); ++i) members.push_back(set.GetAt(i));
  std::vector<CServerRecord*> included = set.GetIncludedArray();
  // adjacent_find and includes need sorted input, and sorting by address brings duplicates next to
  // each other.
  std::sort(members.begin(), members.end());
  std::sort(included.begin(), included.end());
  EXPECT_EQ(std::adjacent_find(members.begin(), members.end()), members.end());
  EXPECT_EQ(std::adjacent_find(included.begin(), included.end()), included.end());
  EXPECT_TRUE(std::includes(members.begin(), members.end(), included.begin(), included.end()));
}

// There is no final expectation: the test passes if it runs to its end without a crash or a
// sanitizer report.
TEST(ServerSetThreads, FoldersDeletedWhileWorkersHoldThem) {
  CViewFramework store;
  const DWORD folders[] = {0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004};
  for (DWORD id : folders) store.GetOrCreateSet(id);
  std::atomic<bool> stop{false};
  std::thread folderEditor([&] {
    std::mt19937 rng(7);
    while (!stop.load()) {
      DWORD id = folders[rng() % 4];
      if (rng() % 2)
        store.DeleteSet(id);
      else
        store.GetOrCreateSet(id);
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 rng(200 + t);
      std::vector<CServerSetPtr> found;
      for (int step = 0; step < 1500; ++step) {
        int r = static_cast<int>(rng() % kRecords);
        // The shared pointer keeps the set alive even if the editor thread deletes the folder
        // right after this. It is null while the folder is deleted.
        CServerSetPtr set = store.FindSet(folders[rng() % 4]);
        switch (rng() % 4) {
          case 0:
            if (set) {
              set->Add(Rec(r), 1);
              WalkIncluded(*set);
            }
            break;
          case 1:
            store.RemoveFromAllSets(Rec(r));
            break;
          case 2:
            store.UpdateInclusionInAllSets(Rec(r), static_cast<int>(rng() % 2));
            break;
          case 3:
            store.FindSetsIncluding(Rec(r), &found);
            break;
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  stop = true;
  folderEditor.join();
}

}  // namespace

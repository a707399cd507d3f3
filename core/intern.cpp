/*
 * Maps each key text to an index through two structures that change together: a hash map from the
 * folded, shortened key to the index, and a vector of entries at those indexes. Freed slots go on
 * a list and are reused before the vector grows. One mutex guards them all, and its handle doubles
 * as the sign that the table exists: apart from the unlocked lookup, calls answer 0 or do nothing
 * until str_InternInit has stored it and again after str_InternFree.
 */
#include "core/intern.h"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"

namespace {

// Longer keys are told apart by their first 511 characters only: the key
// that finds a text is also the key it was stored under, so a long key is
// found again rather than added on every reply.
constexpr size_t kKeyLength = 511;

struct InternEntry {
  std::string text;
  int references = 0;  // 0: a free slot
};

// All guarded by g_internLock.
std::atomic<SyncHandle> g_internLock{nullptr};
std::vector<InternEntry> g_internTexts;
std::unordered_map<std::string, int> g_internIndex;
std::vector<int> g_freeIndexes;
size_t g_internBytes = 0;

void ClearTable() {
  g_internTexts.clear();
  g_internIndex.clear();
  g_freeIndexes.clear();
  g_internBytes = 0;
}

int NewIndex() {
  if (g_freeIndexes.empty()) {
    g_internTexts.emplace_back();
    return static_cast<int>(g_internTexts.size()) - 1;
  }
  const int index = g_freeIndexes.back();
  g_freeIndexes.pop_back();
  return index;
}

std::string internKey(const char* text) {
  std::string key(text, strnlen(text, kKeyLength));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

}  // namespace

void str_InternInit() {
  if (g_internLock.load()) return;
  ClearTable();
  // Slot 0 is filled before the lock is published, so NewIndex hands out 1 first and 0 stays free
  // to mean "not found".
  g_internTexts.emplace_back();
  g_internLock.store(sync_CreateMutex());
}

void str_InternFree() {
  SyncHandle lock = g_internLock.exchange(nullptr);
  if (!lock) return;
  {
    SyncGuard guard(lock);
    ClearTable();
  }
  sync_CloseHandle(lock);
}

// Reads the map without locking; str_InternFind calls it with the lock held. A lookup takes no
// reference.
int str_InternFindUnlocked(const char* text) {
  if (!text) return 0;
  auto it = g_internIndex.find(internKey(text));
  return it == g_internIndex.end() ? 0 : it->second;
}

int str_InternFind(const char* text) {
  SyncHandle lock = g_internLock.load();
  if (!text || !lock) return 0;
  SyncGuard guard(lock);
  return str_InternFindUnlocked(text);
}

int str_Intern(const char* text) {
  SyncHandle lock = g_internLock.load();
  // without the table there is no reserved index 0 to keep free
  if (!text || !lock) return 0;
  SyncGuard guard(lock);
  std::string key = internKey(text);
  auto it = g_internIndex.find(key);
  if (it != g_internIndex.end()) {
    ++g_internTexts[static_cast<size_t>(it->second)].references;
    return it->second;
  }
  const int index = NewIndex();
  // Taken only after NewIndex, whose emplace_back may move the vector's entries.
  InternEntry& entry = g_internTexts[static_cast<size_t>(index)];
  entry.text = text;
  entry.references = 1;
  g_internBytes += entry.text.size();
  g_internIndex.emplace(std::move(key), index);
  return index;
}

void str_InternRelease(int index) {
  SyncHandle lock = g_internLock.load();
  if (index <= 0 || !lock) return;
  SyncGuard guard(lock);
  if (static_cast<size_t>(index) >= g_internTexts.size()) return;
  InternEntry& entry = g_internTexts[static_cast<size_t>(index)];
  // With two references the first release leaves 1 and returns; the second reaches 0 and goes on
  // to free the slot. A slot already at 0 stops at the first test, so it can't enter the free list
  // twice.
  if (entry.references <= 0 || --entry.references > 0) return;
  g_internIndex.erase(internKey(entry.text.c_str()));
  g_internBytes -= entry.text.size();
  std::string().swap(entry.text);
  g_freeIndexes.push_back(index);
}

int str_InternCount() {
  SyncHandle lock = g_internLock.load();
  if (!lock) return 0;
  SyncGuard guard(lock);
  return static_cast<int>(g_internIndex.size());
}

size_t str_InternBytes() {
  SyncHandle lock = g_internLock.load();
  if (!lock) return 0;
  SyncGuard guard(lock);
  return g_internBytes;
}

int str_InternGetText(int index, std::string* out) {
  SyncHandle lock = g_internLock.load();
  if (!out || index <= 0 || !lock) return 0;
  SyncGuard guard(lock);
  if (static_cast<size_t>(index) >= g_internTexts.size()) return 0;
  const InternEntry& entry = g_internTexts[static_cast<size_t>(index)];
  if (entry.references <= 0) return 0;
  *out = entry.text;
  return 1;
}

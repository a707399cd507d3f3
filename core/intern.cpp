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

std::atomic<SyncHandle> g_internLock{nullptr};
std::vector<std::string> g_internTexts;             // guarded by g_internLock
std::unordered_map<std::string, int> g_internIndex;  // guarded by g_internLock

std::string internKey(const char* text) {
  std::string key(text, strnlen(text, kKeyLength));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

}  // namespace

void str_InternInit() {
  if (g_internLock.load()) return;
  g_internTexts.clear();
  g_internIndex.clear();
  g_internTexts.emplace_back();
  g_internLock.store(sync_CreateMutex());
}

void str_InternFree() {
  SyncHandle lock = g_internLock.exchange(nullptr);
  if (!lock) return;
  {
    SyncGuard guard(lock);
    g_internTexts.clear();
    g_internIndex.clear();
  }
  sync_CloseHandle(lock);
}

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
  if (it != g_internIndex.end()) return it->second;
  int index = static_cast<int>(g_internTexts.size());
  g_internTexts.emplace_back(text);
  g_internIndex.emplace(std::move(key), index);
  return index;
}

int str_InternGetText(int index, std::string* out) {
  SyncHandle lock = g_internLock.load();
  if (!out || index <= 0 || !lock) return 0;
  SyncGuard guard(lock);
  if (static_cast<size_t>(index) >= g_internTexts.size()) return 0;
  *out = g_internTexts[static_cast<size_t>(index)];
  return 1;
}

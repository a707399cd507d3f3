/*
 * Keeps the open windows in two forms under one lock: a map from address key to window for
 * lookups, and a list for counting and visiting. Registering fills both, unregistering empties the
 * list slot and erases a mapping, and rekeying changes the map alone, so a window stays counted
 * while its key changes.
 */
#include "shell/serverwindows.h"

CServerWindowRegistry::CServerWindowRegistry() : m_lock(sync_CreateMutex()) {}

CServerWindowRegistry::~CServerWindowRegistry() { sync_CloseHandle(m_lock); }

HWND CServerWindowRegistry::Find(const char* addressKey) {
  if (!addressKey || !m_lock) return 0;
  SyncGuard guard(m_lock);
  auto it = m_byKey.find(addressKey);
  return it == m_byKey.end() ? 0 : it->second;
}

void CServerWindowRegistry::Register(HWND window, const char* addressKey) {
  if (!window || !addressKey) return;
  SyncGuard guard(m_lock);
  m_windows.push_back(window);
  m_byKey[addressKey] = window;
}

void CServerWindowRegistry::Unregister(HWND window) {
  if (!window) return;
  SyncGuard guard(m_lock);
  for (HWND& slot : m_windows) {
    if (slot == window) slot = 0;
  }
  for (auto it = m_byKey.begin(); it != m_byKey.end(); ++it) {
    if (it->second == window) {
      m_byKey.erase(it);
      break;
    }
  }
}

void CServerWindowRegistry::Rekey(const char* oldKey, const char* newKey) {
  if (!oldKey || !newKey) return;
  SyncGuard guard(m_lock);
  HWND window = 0;
  auto it = m_byKey.find(oldKey);
  if (it != m_byKey.end()) {
    window = it->second;
    m_byKey.erase(it);
  }
  m_byKey[newKey] = window;
}

void CServerWindowRegistry::ForEach(const std::function<void(HWND)>& function) {
  // The handles are copied under the lock and the calls made after it is released. A callback that
  // unregisters its window then meets no held lock, and the list being walked cannot change.
  std::vector<HWND> open;
  {
    SyncGuard guard(m_lock);
    for (HWND window : m_windows) {
      if (window) open.push_back(window);
    }
  }
  for (HWND window : open) function(window);
}

int CServerWindowRegistry::GetCount() {
  SyncGuard guard(m_lock);
  int count = 0;
  for (HWND window : m_windows) count += window ? 1 : 0;
  return count;
}

#pragma once
// The main frame's registry of open per-server windows, keyed by the
// server's address key.  The selected-server worker looks windows up while
// the window thread opens and closes them, so every operation runs under
// the registry's lock.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"
#include "platform/winmsg.h"

class CServerWindowRegistry {
 public:
  CServerWindowRegistry();
  ~CServerWindowRegistry();
  CServerWindowRegistry(const CServerWindowRegistry&) = delete;
  CServerWindowRegistry& operator=(const CServerWindowRegistry&) = delete;

  // The window registered under the key; 0 for a null key or none.
  HWND Find(const char* addressKey);
  // A later registration of the same key replaces the mapping.  Nothing
  // for a null window or key.
  void Register(HWND window, const char* addressKey);
  // Clears the window's slot and drops the first key that leads to it.
  void Unregister(HWND window);
  // Moves the window of the old key to the new one; with none under the old
  // key the new key leads nowhere.  Nothing when either key is null.
  void Rekey(const char* oldKey, const char* newKey);
  // Calls the function for every window open when the call began, outside
  // the lock, so the function may close windows (which unregister).
  void ForEach(const std::function<void(HWND)>& function);
  // Open windows.
  int GetCount();

 private:
  SyncHandle m_lock;
  std::unordered_map<std::string, HWND> m_byKey;
  std::vector<HWND> m_windows;  // an unregistered window leaves an empty slot
};

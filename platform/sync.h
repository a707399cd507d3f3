#pragma once
// Re-entrant locks.  A thread may take a lock again and must release it as
// often.  Workers never wait for the window thread (they only post), so a
// plain wait is enough: no message pumping happens while waiting.

struct SyncMutex;
using SyncHandle = SyncMutex*;

SyncHandle sync_CreateMutex();
void sync_CloseHandle(SyncHandle handle);
int sync_Lock(SyncHandle handle);
void sync_Unlock(SyncHandle handle);

// Holds a lock for one scope.
class SyncGuard {
 public:
  explicit SyncGuard(SyncHandle handle) : m_handle(handle) { sync_Lock(m_handle); }
  ~SyncGuard() { sync_Unlock(m_handle); }
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;

 private:
  SyncHandle m_handle;
};

/*
 * Implements the re-entrant locks on a heap-allocated recursive mutex; with a null handle locking
 * reports 0 and unlocking does nothing.
 */
#include "platform/sync.h"

#include <mutex>
#include <new>

struct SyncMutex {
  std::recursive_mutex mutex;
};

SyncHandle sync_CreateMutex() { return new (std::nothrow) SyncMutex; }

void sync_CloseHandle(SyncHandle handle) { delete handle; }

int sync_Lock(SyncHandle handle) {
  if (!handle) return 0;
  handle->mutex.lock();
  return 1;
}

void sync_Unlock(SyncHandle handle) {
  if (handle) handle->mutex.unlock();
}

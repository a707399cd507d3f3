/*
 * Passes job events from posting threads to the window thread through one locked deque. The queue
 * counts as open while its lock pointer is set, so query_InitEventQueue has to run before the
 * first post. A post appends and signals the window in one locked step; a pop hands over the
 * oldest event together with its ownership.
 */
#include "query/jobevents.h"

#include <new>

#include "core/messages.h"

CJobEventQueue g_jobEvents;

namespace {

// Queues the event; false when it could not be made or stored.
bool Append(int code, int value, CRefreshJob* job) {
  CJobEvent* event = new (std::nothrow) CJobEvent;
  if (event == nullptr) return false;
  event->code = code;
  event->value = value;
  event->job = job;
  try {
    g_jobEvents.events.push_back(event);
  } catch (...) {
    delete event;
    return false;
  }
  return true;
}

}  // namespace

void query_InitEventQueue() {
  if (g_jobEvents.lock.load() != nullptr) return;
  SyncHandle lock = sync_CreateMutex();
  if (lock == nullptr) return;
  SyncGuard guard(lock);
  g_jobEvents.events.clear();
  // Stored last, so a thread that finds the lock also finds an emptied queue; it waits until the
  // guard lets go on return.
  g_jobEvents.lock.store(lock);
}

void query_SetEventWindow(HWND window) { g_jobEvents.window.store(window); }

int query_PostEvent(int code, int value, CRefreshJob* job) {
  SyncHandle lock = g_jobEvents.lock.load();
  if (!sync_Lock(lock)) return -1;
  const int before = static_cast<int>(g_jobEvents.events.size());
  // With two events queued the new one gets position 2. A failed append gives -1, sign-extended
  // into wParam by the cast through intptr_t.
  const int position = Append(code, value, job) ? before : -1;
  // Posting under the lock keeps the messages in the order of the queue.  A
  // failed event still posts, so the handler's pops stay one per message.
  const HWND window = g_jobEvents.window.load();
  if (window != 0) PostMessage(window, WM_SV_JOBEVENT, static_cast<WPARAM>(static_cast<intptr_t>(position)), 0);
  sync_Unlock(lock);
  return position;
}

int query_GetEventCount() {
  SyncHandle lock = g_jobEvents.lock.load();
  if (!sync_Lock(lock)) return 0;
  const int count = static_cast<int>(g_jobEvents.events.size());
  sync_Unlock(lock);
  return count;
}

CJobEvent* query_PopEvent() {
  SyncHandle lock = g_jobEvents.lock.load();
  if (!sync_Lock(lock)) return nullptr;
  CJobEvent* event = nullptr;
  if (!g_jobEvents.events.empty()) {
    event = g_jobEvents.events.front();
    g_jobEvents.events.pop_front();
  }
  sync_Unlock(lock);
  return event;
}

void query_ClearEvents() {
  while (CJobEvent* event = query_PopEvent()) delete event;
}

void query_ShutdownEventQueue() {
  SyncHandle lock = g_jobEvents.lock.load();
  if (!sync_Lock(lock)) return;
  // Deleted here under one hold of the lock; query_ClearEvents would release it between events and
  // let a post slip in.
  for (CJobEvent* event : g_jobEvents.events) delete event;
  g_jobEvents.events.clear();
  g_jobEvents.lock.store(nullptr);
  sync_Unlock(lock);
  sync_CloseHandle(lock);
}

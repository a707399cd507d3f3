#pragma once
// The job event queue.  Job threads never touch windows: every progress,
// status and completion report of a refresh job is queued here, and each
// post also posts WM_SV_JOBEVENT to the event window (the games-and-folders
// tree view), whose handler pops one event per message.  Any thread posts;
// only the window thread pops.
#include <deque>
#include <atomic>

#include "platform/sync.h"
#include "platform/types.h"
#include "platform/winmsg.h"

class CRefreshJob;

// Event codes with the value each carries.  The list loading, its progress,
// its stop and the end of the ping phase have no sender in this engine yet;
// their codes are here so that every code the tree view knows has one name.
enum JobEventCode {
  JOBEVENT_MASTER_CONNECTING = 5024,    // index of the master used before this attempt
  JOBEVENT_MASTER_CONNECTED = 5025,
  JOBEVENT_MASTER_REQUESTED = 5026,     // request sent, waiting for the list
  JOBEVENT_MASTER_LIST_BEGINS = 5027,   // number of servers announced
  JOBEVENT_MASTER_LIST_PROGRESS = 5028, // lines read so far
  JOBEVENT_MASTER_LIST_DONE = 5029,     // the list limit when the list was cut there, else 0
  JOBEVENT_MASTER_STOPPED = 5030,
  JOBEVENT_LIST_LOAD_BEGINS = 5031,     // servers to load
  JOBEVENT_LIST_LOAD_PROGRESS = 5032,   // servers loaded
  JOBEVENT_LIST_LOADED = 5033,
  JOBEVENT_LIST_LOAD_STOPPED = 5034,
  JOBEVENT_QUERY_BEGINS = 5035,         // job total
  JOBEVENT_QUERY_PROGRESS = 5036,       // servers finished
  JOBEVENT_QUERY_DONE = 5037,
  JOBEVENT_QUERY_STOPPED = 5038,
  JOBEVENT_PING_BEGINS = 5039,          // job total
  JOBEVENT_PING_PROGRESS = 5040,        // servers finished
  JOBEVENT_PING_DONE = 5041,
  JOBEVENT_PING_STOPPED = 5042,
  JOBEVENT_REPLACE_SERVERS = 5125,      // 9999
  JOBEVENT_JOB_DONE = 5126,             // the tree view frees the job
  JOBEVENT_MASTER_UNREACHABLE = 5224,
  JOBEVENT_MASTER_BROKE_EXCHANGE = 5225,
  JOBEVENT_JOB_STOPPED = 5226,          // the tree view frees the job
};

// Created by the poster, owned by the queue until popped, then by whoever
// popped it.
class CJobEvent {
 public:
  int32_t code = 0;
  int32_t value = 0;
  CRefreshJob* job = nullptr;  // not owned
};

struct CJobEventQueue {
  std::deque<CJobEvent*> events;  // arrival order; guarded by lock
  std::atomic<SyncHandle> lock{nullptr};
  std::atomic<HWND> window{0};
};

extern CJobEventQueue g_jobEvents;

// Creates the lock and empties the queue; nothing when the lock exists.
void query_InitEventQueue();
void query_SetEventWindow(HWND window);
// Queues the event and, when a window is set, posts WM_SV_JOBEVENT with
// wParam = the event's position (the number of events queued before it; -1
// when no event could be made) and lParam 0.  Returns the position, or -1
// when the queue is not open or the event could not be made.
int query_PostEvent(int code, int value, CRefreshJob* job);
// 0 when the queue is not open.
int query_GetEventCount();
// The oldest event, now the caller's; null when there is none.
CJobEvent* query_PopEvent();
void query_ClearEvents();
void query_ShutdownEventQueue();

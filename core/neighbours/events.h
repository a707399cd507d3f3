#pragma once
// What the core and the query engine use of the events manager: raising a
// trigger runs the user's actions for it.  Called only while
// g_pEventsFramework is set.
#include <atomic>

enum {
  EVENT_APPLICATION_STARTUP = 1,
  EVENT_FRIEND_LOGON = 100,
  EVENT_FRIEND_LOGOFF = 101,
  EVENT_LIST_STARTED = 300,
  EVENT_LIST_COMPLETED = 301,
  EVENT_LIST_ABORTED = 302,
  EVENT_REFRESH_STARTED = 400,
  EVENT_REFRESH_COMPLETED = 401,
  EVENT_REFRESH_ABORTED = 402,
  EVENT_PING_STARTED = 500,
  EVENT_PING_COMPLETED = 501,
  EVENT_PING_ABORTED = 502,
  EVENT_FOUND_LANSERVER = 600,
};

class CEventsFramework {
 public:
  virtual ~CEventsFramework() = default;
  // An unknown or unconfigured trigger does nothing.
  virtual void FireEvent(int trigger) = 0;
};

extern std::atomic<CEventsFramework*> g_pEventsFramework;

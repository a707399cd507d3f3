#pragma once
// Local time for the history store.  glibc's localtime_r and mktime guard
// the time-zone state with a lock of their own, which ThreadSanitizer cannot
// see; the store's calls go through one lock here so that its saver, loader
// and adding threads are seen to take turns.
#include <ctime>
#include <mutex>

inline std::mutex& history_TimeLock() {
  static std::mutex lock;
  return lock;
}

inline void history_LocalTime(time_t time, struct tm* out) {
  std::lock_guard<std::mutex> hold(history_TimeLock());
  localtime_r(&time, out);
}

inline time_t history_MakeTime(struct tm* t) {
  std::lock_guard<std::mutex> hold(history_TimeLock());
  return mktime(t);
}

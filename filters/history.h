#pragma once
// What the application uses of the history store.  Until the store is part
// of the program the start-up makes none and g_pHistoryFramework stays null;
// every user tests it first.
#include <atomic>

class CHistoryFramework {
 public:
  // Stops the saver thread, which writes pending changes first.
  virtual ~CHistoryFramework() = default;
};

// Created at start-up, deleted at exit after the friends engine (which
// records sightings in it).
inline std::atomic<CHistoryFramework*> g_pHistoryFramework{nullptr};

// Creates the store with its file (History.xml of the settings folder) and
// starts loading it on a thread of its own; null while the history is not
// part of the program.
inline CHistoryFramework* history_CreateFramework(const char* /*historyFile*/) { return nullptr; }

#pragma once
// What the application uses of the history store.  Until the store is part
// of the program the start-up makes none and g_pHistoryFramework stays null;
// every user tests it first.
//
// Items are shared handles: a caller that found an item may keep using it
// after the store has dropped it (a day rolled away, a reset), so no pointer
// into the store ever dangles.  The store may be called from any thread.
#include <atomic>
#include <ctime>
#include <memory>
#include <string>

enum {
  HISTORY_APPLICATION_STARTUP = 1,
  HISTORY_APPLICATION_SHUTDOWN = 2,
  HISTORY_FRIEND_LOGON = 32,
  HISTORY_FRIEND_LOGOFF = 33,
};

struct CHistoryItem {
  int id = 0;  // never 0 for an item the store made
  time_t time = 0;
  int type = 0;
  int gameType = 0;
  std::string serverName;
  std::string hostText;
  int queryPort = 0;
  std::string playerName;
  std::atomic<long long> duration{0};  // seconds
};
using HistoryItemHandle = std::shared_ptr<CHistoryItem>;

class CHistoryFramework {
 public:
  // Stops the saver thread, which writes pending changes first.
  virtual ~CHistoryFramework() = default;
  // A new item with a fresh id, null when it could not be made.
  virtual HistoryItemHandle AddItem(time_t /*time*/, int /*type*/, int /*gameType*/, const char* /*serverName*/,
                                    const char* /*hostText*/, int /*queryPort*/, const char* /*playerName*/) {
    return nullptr;
  }
  // Null when the store no longer holds an item of that id.
  virtual HistoryItemHandle FindItem(int /*id*/) { return nullptr; }
  // Sets the duration; notify 1 tells the history windows.
  virtual void SetItemDuration(const HistoryItemHandle& /*item*/, long long /*seconds*/, int /*notify*/) {}
};

// Created at start-up, deleted at exit after the friends engine (which
// records sightings in it).
inline std::atomic<CHistoryFramework*> g_pHistoryFramework{nullptr};

// Creates the store with its file (History.xml of the settings folder) and
// starts loading it on a thread of its own; null while the history is not
// part of the program.
inline CHistoryFramework* history_CreateFramework(const char* /*historyFile*/) { return nullptr; }

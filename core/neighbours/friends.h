#pragma once
// What the core and the query engine use of the friends engine.  Called only
// while g_pFriendFramework is set.
#include <atomic>

struct CServerRecord;

class CFriendFramework {
 public:
  virtual ~CFriendFramework() = default;
  // After a reply's players were stored and the unseen ones purged; reads the
  // record's game type and players (under the players lock), never frees it.
  virtual void OnServerQueried(CServerRecord* server) = 0;
  // Forgets a server that is being freed or detached; 0 for null.
  virtual int RemoveServer(CServerRecord* server) = 0;
  // Pause and Resume of the jobs: whether jobs are paused, then the
  // engine's own pause (window thread).
  virtual void SetJobsPaused(int /*paused*/) {}
  virtual void Pause() {}
  virtual void Resume() {}
};

// Created at start-up, deleted at exit before the server records are freed.
extern std::atomic<CFriendFramework*> g_pFriendFramework;

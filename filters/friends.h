#pragma once
// The friends engine: finds the players of the player-watch list on the
// servers the program queries, keeps one record per watched player found
// with the servers where it is seen now, has those servers re-queried every
// 5 s, and tells its listener windows what changed.  A logon or logoff is
// recorded once in the history and fires its event once.  No wxWidgets here.
//
// Threads: OnServerQueried runs on many query workers at once; RemoveServer,
// the listeners, popping, deleting watch entries and pause run on the
// window thread; the engine's own thread runs beside them.  Locks are taken
// in this order: the data lock, a server's players lock, a player's or found
// player's name lock and the watch list's locks (inside the matcher), the
// listener-list lock, one listener's lock, then the history store's locks.
// Windows are reached only by posted messages; a listener is a window handle
// of the posting layer, so a message to a destroyed window is dropped, and
// the window pops its events through the engine by that handle.
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/neighbours/friends.h"
#include "platform/winmsg.h"

struct CColoredName;
struct CServerRecord;
class CRefreshScheduler;

enum {
  FRIEND_EVENT_FOUND = 0,         // a new record
  FRIEND_EVENT_GONE = 1,          // left its last server
  FRIEND_EVENT_ADDED_SERVER = 2,  // seen on a further server, or found again
  FRIEND_EVENT_LEFT_SERVER = 3,   // left one server, still seen elsewhere
  FRIEND_EVENT_WATCH_DELETED = 16,
};

// Re-query interval of the servers where a watched player is.
constexpr int FRIEND_REQUERY_SECONDS = 5;
constexpr size_t FOUND_PLAYER_NAME_MAX = 255;

class CFriendsEngine;

// One watched player found.  Owned by the engine and never freed before it,
// so a pointer taken from an event stays valid while the engine lives.
class CFoundPlayer {
 public:
  const std::string& GetName() const { return m_name; }  // raw, with codes
  int GetGameType() const { return m_gameType; }
  // Guarded by the engine's data lock; read it through the engine.
  int watchIndex = -1;
  // The name parsed for the game type, guarded by lock (the drawing code
  // reads it holding only that).
  CColoredName* parsedName = nullptr;
  std::mutex lock;

 private:
  friend class CFriendsEngine;
  CFoundPlayer() = default;
  ~CFoundPlayer();
  // Whether the server's players hold one of exactly this raw name.
  int IsOnServer(CServerRecord* server) const;

  std::string m_name;
  int m_gameType = 0;
  // Guarded by the data lock.
  std::vector<CServerRecord*> m_servers;
  int m_lastGameType = 0;
  std::string m_lastAddress;
  int m_logonItemId = 0;
  int m_logoffItemId = 0;
};

struct CFriendEvent {
  int kind = -1;
  CFoundPlayer* player = nullptr;
  CServerRecord* server = nullptr;
  int key = -1;  // the deleted entry's watch index for kind 16
};

// What the engine asks of its re-query scheduler (a fake in the tests).
class CFriendRequery {
 public:
  virtual ~CFriendRequery() = default;
  virtual void AddServer(CServerRecord* server) = 0;
  virtual void RemoveServer(CServerRecord* server) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

class CFriendsEngine : public CFriendFramework {
 public:
  using Clock = std::function<time_t()>;
  // Null requery: a CRefreshScheduler of its own (5 s, ping too); null
  // clock: the wall clock.  Starts the engine thread.
  explicit CFriendsEngine(std::unique_ptr<CFriendRequery> requery = nullptr, Clock clock = nullptr);
  ~CFriendsEngine() override;
  CFriendsEngine(const CFriendsEngine&) = delete;
  CFriendsEngine& operator=(const CFriendsEngine&) = delete;

  // The start-up step (it reads nothing: found players are not stored) on a
  // thread of its own (1) or at once (0).
  void Load(int onOwnThread);
  int IsLoaded();

  void OnServerQueried(CServerRecord* server) override;
  // The watch list changed: the thread takes the found players' indices again.
  void WakeThread();
  int RemoveServer(CServerRecord* server) override;
  void SetJobsPaused(int paused) override { m_jobsPaused.store(paused); }
  void Pause() override;
  void Resume() override;

  // Queues kind 16 on every listener, deletes the watch entry and saves.
  void RemoveWatchedPlayer(int watchIndex);
  // A listener exists per window; adding it again re-activates it.
  void AddListener(HWND window);
  // Deactivates the window's listener and drops its queued events.
  void RemoveListener(HWND window);
  // The oldest queued event of the window's listener, now the caller's;
  // null for an empty queue, a purged place or an unknown window.
  std::unique_ptr<CFriendEvent> PopEvent(HWND window);

  int GetFoundPlayerCount();
  CFoundPlayer* GetFoundPlayer(int index);
  // Under the data lock: the player's first server (null when it has none)
  // and its watch index, re-taken first when the list was rebuilt.
  CServerRecord* GetFirstServer(CFoundPlayer* player);
  int GetWatchIndex(CFoundPlayer* player);
  int GetServerCount(CFoundPlayer* player);

 public:
  struct ServerTexts;

 private:
  struct Listener {
    HWND window = 0;
    bool active = true;
    std::mutex lock;
    std::deque<std::unique_ptr<CFriendEvent>> queue;  // a purged place is null
  };

  // A player of a reply that matched a watch entry.
  struct CPlayerMatch {
    int gameType;
    std::string rawName;
    int watchIndex;
  };

  void ThreadMain();
  std::vector<CPlayerMatch> MatchPlayers(CServerRecord* server);
  void RefreshWatchIndicesLocked();
  int RecheckServerLocked(CServerRecord* server);
  void AddFoundPlayerLocked(int gameType, const std::string& name, int watchIndex, CServerRecord* server);
  void DropServerLocked(CFoundPlayer* player, size_t position, CServerRecord* server);
  void NotifyListeners(int kind, CFoundPlayer* player, CServerRecord* server, int key);
  bool PostEvent(Listener& listener, int kind, CFoundPlayer* player, CServerRecord* server, int key);
  void RecordTransition(int kind, CFoundPlayer* player, const ServerTexts& texts);
  void PurgeEvents(CServerRecord* server, CFoundPlayer* player);

  std::unique_ptr<CFriendRequery> m_requery;
  Clock m_clock;

  std::mutex m_dataLock;
  std::vector<CFoundPlayer*> m_found;  // guarded by m_dataLock
  int m_paused = 0;                    // guarded by m_dataLock
  int m_changed = 0;                   // guarded by m_dataLock
  int m_loaded = 0;                    // guarded by m_dataLock
  int m_watchVersion = 0;              // guarded by m_dataLock
  std::atomic<int> m_pausedFlag{0};    // a copy read without the lock
  std::atomic<int> m_jobsPaused{1};

  std::mutex m_listenerLock;
  std::vector<std::unique_ptr<Listener>> m_listeners;  // guarded by m_listenerLock

  std::atomic<int> m_threadRunning{0};
  std::mutex m_stopLock;
  std::condition_variable m_stopWake;
  bool m_wake = false;  // guarded by m_stopLock: the watch list changed
  std::thread m_thread;
  std::thread m_loader;
};

// 1 while the engine exists; its thread ends when it drops to 0.
extern std::atomic<int> g_friendThreadRun;

// The engine of the program (g_pFriendFramework as the windows need it),
// null while there is none.
CFriendsEngine* friends_GetEngine();

// Creates the engine and starts its load on a thread of its own.
CFriendFramework* friends_CreateFramework();

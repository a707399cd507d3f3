/*
 * Follows watched players across the queried servers and turns each change into events for
 * listener windows and, where one is due, a history item. A reply enters through OnServerQueried,
 * which first drops the server from players no longer there, then matches the reply's players
 * against the watch list and adds them. Both ways end in NotifyListeners, whose queued events
 * PopEvent hands out later. Records in m_found stay until the destructor, so a player with no
 * server left keeps its record and reuses it on return. The engine's thread renumbers the watch
 * indices after the list changes.
 */
#include "filters/friends.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "core/colorcode.h"
#include "core/messages.h"
#include "core/neighbours/events.h"
#include "core/records.h"
#include "filters/history.h"
#include "filters/playerwatch.h"
#include "query/scheduler.h"

std::atomic<int> g_friendThreadRun{0};

namespace {

// The engine's own scheduler keeps the id of the friends' scheduler.
constexpr int kFriendSchedulerId = 0;

// The engines whose threads a change of the watch list wakes.
std::mutex g_enginesLock;
// Pointers only, not owned: the constructor adds an engine and the destructor takes it out before
// tearing anything down.
std::vector<CFriendsEngine*> g_engines;  // guarded by g_enginesLock

void WakeEngines() {
  // Held over the whole loop, so a destructor about to unregister its engine waits until
  // WakeThread is done with it. WakeThread takes m_stopLock inside this lock; the destructor
  // releases this one before it takes the other.
  std::lock_guard<std::mutex> hold(g_enginesLock);
  for (CFriendsEngine* engine : g_engines) engine->WakeThread();
}

class SchedulerRequery : public CFriendRequery {
 public:
  SchedulerRequery() : m_scheduler(kFriendSchedulerId) {
    m_scheduler.SetInterval(FRIEND_REQUERY_SECONDS);
    m_scheduler.SetPingToo(1);
  }
  void AddServer(CServerRecord* server) override { m_scheduler.AddServer(server); }
  void RemoveServer(CServerRecord* server) override { m_scheduler.RemoveServer(server); }
  void Pause() override { m_scheduler.Pause(); }
  void Resume() override { m_scheduler.Resume(); }

 private:
  CRefreshScheduler m_scheduler;
};

}  // namespace

// What a history item tells of the server, read before any listener lock
// (the server's name lock comes earlier in the lock order).
struct CFriendsEngine::ServerTexts {
  // Stays false for a null server, or when NotifyListeners found no history to read for;
  // RecordTransition then records nothing.
  bool known = false;
  int gameType = 0;
  std::string name;
  std::string host;
  int queryPort = 0;
};

namespace {

CFriendsEngine::ServerTexts ReadServerTexts(CServerRecord* server) {
  CFriendsEngine::ServerTexts t;
  if (!server) return t;
  t.known = true;
  t.gameType = server->gameType.load();
  srv_GetName(server, &t.name);
  srv_GetText(server, SRV_TEXT_HOSTNAME, &t.host);
  // Without a host name the IP text stands in, so the history item still tells where the player
  // was.
  if (t.host.empty()) srv_GetText(server, SRV_TEXT_IPTEXT, &t.host);
  t.queryPort = static_cast<int>(server->queryPort.load());
  return t;
}

}  // namespace

// ---- found players ---------------------------------------------------------------

CFoundPlayer::~CFoundPlayer() {
  // Waits for a reader that holds the lock while using parsedName. The guard ends with the body,
  // before the mutex member itself is destroyed.
  std::lock_guard<std::mutex> hold(lock);
  colorcode_FreeName(parsedName);
  parsedName = nullptr;
}

int CFoundPlayer::IsOnServer(CServerRecord* server) const {
  // A server whose players cannot be locked counts as not having the player, so
  // RecheckServerLocked drops it from the record.
  if (!srv_LockPlayers(server)) return 0;
  int found = 0;
  for (const CPlayerRecord* p : server->players)
    if (p->rawName == m_name) found = 1;
  srv_UnlockPlayers(server);
  return found;
}

// ---- the engine -------------------------------------------------------------------

CFriendsEngine::CFriendsEngine(std::unique_ptr<CFriendRequery> requery, Clock clock)
    : m_requery(std::move(requery)), m_clock(std::move(clock)) {
  if (!m_requery) m_requery = std::make_unique<SchedulerRequery>();
  if (!m_clock) m_clock = [] { return time(nullptr); };
  // Taken without the data lock because no other thread knows the engine yet. From here on a
  // differing global version means the stored indices are out of date.
  m_watchVersion = g_playerWatchVersion.load();
  // Must be 1 before the thread starts, or ThreadMain would find 0 and leave its loop at once.
  g_friendThreadRun.store(1);
  m_thread = std::thread([this] { ThreadMain(); });
  std::lock_guard<std::mutex> hold(g_enginesLock);
  g_engines.push_back(this);
  // The hook stays set after an engine is gone; WakeEngines then finds no entry for it in
  // g_engines.
  g_playerWatchBumped.store(&WakeEngines);
}

CFriendsEngine::~CFriendsEngine() {
  {
    std::lock_guard<std::mutex> hold(g_enginesLock);
    std::erase(g_engines, this);
  }
  {
    std::lock_guard<std::mutex> hold(m_stopLock);
    // Stored under m_stopLock because the thread tests the flag under that lock. Otherwise the
    // change could fall between its test and its sleep, the notify would be missed and the join
    // below would wait for ever.
    g_friendThreadRun.store(0);
  }
  m_stopWake.notify_all();
  // Both threads use the data lock and the members it guards, so they end before the found players
  // are deleted.
  if (m_thread.joinable()) m_thread.join();
  if (m_loader.joinable()) m_loader.join();
  m_requery.reset();
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    for (CFoundPlayer* player : m_found) delete player;
    m_found.clear();
  }
  std::lock_guard<std::mutex> hold(m_listenerLock);
  m_listeners.clear();
}

void CFriendsEngine::Load(int onOwnThread) {
  auto step = [this] {
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_loaded = 1;
  };
  // A second call runs the step on the caller's thread: assigning to a std::thread that is still
  // joinable ends the program, and m_loader stays joinable until the destructor joins it, even
  // when its work is long done.
  if (onOwnThread != 1 || m_loader.joinable()) {
    step();
    return;
  }
  m_loader = std::thread(step);
}

int CFriendsEngine::IsLoaded() {
  std::lock_guard<std::mutex> hold(m_dataLock);
  return m_loaded;
}

void CFriendsEngine::ThreadMain() {
  m_threadRunning.store(1);
  std::unique_lock<std::mutex> stop(m_stopLock);
  while (g_friendThreadRun.load() == 1) {
    // The stop lock is let go during the pass, so WakeThread and the destructor need not wait for
    // the data lock's work.
    stop.unlock();
    {
      std::lock_guard<std::mutex> hold(m_dataLock);
      // Found players live only while the program runs: nothing to store.
      if (m_changed && m_loaded) m_changed = 0;
      RefreshWatchIndicesLocked();
    }
    stop.lock();
    // Nothing to do until the watch list changes: no pass on a timer.
    m_stopWake.wait(stop, [this] { return m_wake || g_friendThreadRun.load() != 1; });
    // A wake that came during the pass left m_wake set, so the wait returns at once and another
    // pass follows. Several wakes before this line merge into one pass.
    m_wake = false;
  }
  m_threadRunning.store(0);
}

void CFriendsEngine::WakeThread() {
  {
    std::lock_guard<std::mutex> hold(m_stopLock);
    m_wake = true;
  }
  m_stopWake.notify_all();
}

// Every rebuild of the watch list renumbers its entries, so an index taken
// before then may name another friend: take each one again.
void CFriendsEngine::RefreshWatchIndicesLocked() {
  const int version = g_playerWatchVersion.load();
  if (version == m_watchVersion) return;
  // Stored before matching: if the list is rebuilt during the loop, the version differs again and
  // the next call repeats the work. A player that matches nothing now keeps its record and gets a
  // negative index.
  m_watchVersion = version;
  for (CFoundPlayer* player : m_found)
    player->watchIndex = watch_MatchPlayerLocked(player->m_gameType, &player->lock, player->parsedName);
}

void CFriendsEngine::OnServerQueried(CServerRecord* server) {
  // The atomic copy turns replies away cheaply while paused; m_paused under the lock decides.
  if (!server || m_pausedFlag.load()) return;
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    if (m_paused) return;
    RefreshWatchIndicesLocked();
    // Runs before the early return for no matches, so a reply without any watched player still
    // removes those who have left.
    RecheckServerLocked(server);
  }
  // Matching takes the players' and the list's locks only, so the query
  // workers match their replies side by side; the found players are then
  // added under the data lock in one hold.
  const std::vector<CPlayerMatch> matches = MatchPlayers(server);
  if (matches.empty()) return;
  std::lock_guard<std::mutex> hold(m_dataLock);
  // Asked again because Pause may have run while the data lock was free for matching.
  if (m_paused) return;
  for (const CPlayerMatch& match : matches) AddFoundPlayerLocked(match.gameType, match.rawName, match.watchIndex, server);
}

std::vector<CFriendsEngine::CPlayerMatch> CFriendsEngine::MatchPlayers(CServerRecord* server) {
  std::vector<CPlayerMatch> matches;
  // With no watched name there is nothing to match, and no player's coloured
  // name needs building (names are built on request, not by the parsers).
  if (watch_GetPlayerEntryCount() == 0 || !srv_LockPlayers(server)) return matches;
  const int gameType = server->gameType.load();
  for (CPlayerRecord* p : server->players) {
    srv_RefreshPlayerColoredName(p, gameType);
    const int index = watch_MatchPlayer(gameType, p->nameLock, p->coloredName);
    // The raw name is copied out, as the player records may change once the players lock is
    // released.
    if (index >= 0) matches.push_back({gameType, p->rawName.str(), index});
  }
  srv_UnlockPlayers(server);
  return matches;
}

// Drops the server from every found player no longer seen there; 1 when one
// was dropped.
int CFriendsEngine::RecheckServerLocked(CServerRecord* server) {
  int stillThere = 0;
  int removed = 0;
  for (CFoundPlayer* player : m_found) {
    for (size_t i = 0; i < player->m_servers.size();) {
      if (player->m_servers[i] != server) {
        ++i;
        continue;
      }
      // The server stays on the record only while its players hold the same raw name and that name
      // still matches a watch entry. A player whose entry was deleted is therefore dropped here
      // too.
      if (player->IsOnServer(server) &&
          watch_MatchPlayerLocked(player->m_gameType, &player->lock, player->parsedName) >= 0) {
        ++stillThere;
        ++i;
        continue;
      }
      removed = 1;
      // The erase moves the next server into position i, so i is not advanced after a drop.
      DropServerLocked(player, i, server);
      if (player->m_servers.empty()) break;
    }
  }
  // Re-querying goes on while another found player is still there. With A and B on one server, A
  // leaving gives removed 1 and stillThere 1, and the server is kept; B leaving later gives 1 and
  // 0, and it is removed.
  if (removed && stillThere == 0) m_requery->RemoveServer(server);
  return removed;
}

void CFriendsEngine::DropServerLocked(CFoundPlayer* player, size_t position, CServerRecord* server) {
  // Erased before the emptiness test below: going from two servers to one sends LEFT_SERVER, from
  // one to none sends GONE.
  player->m_servers.erase(player->m_servers.begin() + static_cast<std::ptrdiff_t>(position));
  // Must come before the notify, because the new event names the same server and player and would
  // be purged with the old ones.
  PurgeEvents(server, player);
  NotifyListeners(player->m_servers.empty() ? FRIEND_EVENT_GONE : FRIEND_EVENT_LEFT_SERVER, player, server, -1);
}

void CFriendsEngine::AddFoundPlayerLocked(int gameType, const std::string& name, int watchIndex,
                                          CServerRecord* server) {
  CFoundPlayer* player = nullptr;
  for (CFoundPlayer* p : m_found)
    if (p->m_gameType == gameType && p->m_name == name) player = p;
  int kind = FRIEND_EVENT_ADDED_SERVER;
  if (player) {
    // A player still on a server matches again at every reply; returning here keeps that from
    // repeating the event and keeps a server at most once in m_servers.
    if (std::find(player->m_servers.begin(), player->m_servers.end(), server) != player->m_servers.end()) return;
    player->m_servers.push_back(server);
  } else {
    player = new (std::nothrow) CFoundPlayer;
    if (!player) return;
    player->m_name = name.substr(0, FOUND_PLAYER_NAME_MAX);
    player->m_gameType = gameType;
    player->watchIndex = watchIndex;
    player->parsedName = colorcode_ParseName(static_cast<DWORD>(gameType), player->m_name.c_str());
    player->m_servers.push_back(server);
    m_found.push_back(player);
    // Only a new record sends FOUND. One that lost all its servers and is seen again takes the
    // branch above and sends ADDED_SERVER.
    kind = FRIEND_EVENT_FOUND;
  }
  player->m_lastGameType = server->gameType.load();
  srv_GetAddressKey(server, &player->m_lastAddress);
  m_changed = 1;
  NotifyListeners(kind, player, server, -1);
  m_requery->AddServer(server);
}

int CFriendsEngine::RemoveServer(CServerRecord* server) {
  if (!server) return 0;
  // A null player means the waiting events of every player on this server. The result is 1 for any
  // non-null server, even if nobody was found there.
  PurgeEvents(server, nullptr);
  m_requery->RemoveServer(server);
  std::lock_guard<std::mutex> hold(m_dataLock);
  for (CFoundPlayer* player : m_found) {
    auto at = std::find(player->m_servers.begin(), player->m_servers.end(), server);
    if (at != player->m_servers.end())
      DropServerLocked(player, static_cast<size_t>(at - player->m_servers.begin()), server);
  }
  return 1;
}

void CFriendsEngine::Pause() {
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_paused = 1;
    // Both flags change in one hold of the data lock, so once it is released no worker is still
    // adding players and later ones see m_paused.
    m_pausedFlag.store(1);
  }
  m_requery->Pause();
}

void CFriendsEngine::Resume() {
  {
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_paused = 0;
    m_pausedFlag.store(0);
  }
  m_requery->Resume();
}

void CFriendsEngine::RemoveWatchedPlayer(int watchIndex) {
  {
    // The indices the rows hold must be those of the list being changed.
    std::lock_guard<std::mutex> hold(m_dataLock);
    RefreshWatchIndicesLocked();
  }
  // The key is the entry's index before the deletion. With no player given, RecordTransition
  // writes no history for it.
  NotifyListeners(FRIEND_EVENT_WATCH_DELETED, nullptr, nullptr, watchIndex);
  watch_DeletePlayerEntry(watchIndex);
  watch_SavePlayerList("delete");
}

// ---- listeners ----------------------------------------------------------------------

void CFriendsEngine::NotifyListeners(int kind, CFoundPlayer* player, CServerRecord* server, int key) {
  ServerTexts texts;
  if (server && g_pHistoryFramework.load()) texts = ReadServerTexts(server);
  std::lock_guard<std::mutex> hold(m_listenerLock);
  bool queued = false;
  for (auto& listener : m_listeners) {
    // Read without the listener's own lock: active is only written with m_listenerLock held as
    // well.
    if (!listener->active) continue;
    std::lock_guard<std::mutex> one(listener->lock);
    if (PostEvent(*listener, kind, player, server, key)) queued = true;
  }
  if (queued) RecordTransition(kind, player, texts);
}

// Under the listener's lock; false when the same event waits already.
bool CFriendsEngine::PostEvent(Listener& listener, int kind, CFoundPlayer* player, CServerRecord* server, int key) {
  // Purged places are null and are skipped, so an event that was purged can be queued again.
  for (const auto& queued : listener.queue)
    if (queued && queued->kind == kind && queued->player == player && queued->server == server && queued->key == key)
      return false;
  auto event = std::unique_ptr<CFriendEvent>(new (std::nothrow) CFriendEvent);
  if (!event) return false;
  event->kind = kind;
  event->player = player;
  event->server = server;
  event->key = key;
  listener.queue.push_back(std::move(event));
  if (listener.window) PostMessage(listener.window, WM_SV_FRIENDEVENT, 0, static_cast<LPARAM>(listener.window));
  return true;
}

// Once per transition that some active listener queued, not once per
// listener: a logoff clears both item ids, so a second listener would
// otherwise record the same logoff again.
void CFriendsEngine::RecordTransition(int kind, CFoundPlayer* player, const ServerTexts& t) {
  CHistoryFramework* history = g_pHistoryFramework.load();
  if (!history || !t.known || !player) return;
  int type = 0;
  if ((kind == FRIEND_EVENT_FOUND || kind == FRIEND_EVENT_ADDED_SERVER) && player->m_logonItemId == 0)
    type = HISTORY_FRIEND_LOGON;
  if ((kind == FRIEND_EVENT_GONE || kind == FRIEND_EVENT_LEFT_SERVER) && player->m_logoffItemId == 0)
    type = HISTORY_FRIEND_LOGOFF;
  if (type == 0) return;
  const time_t now = m_clock();
  long long duration = 0;
  // Example: a logon at 1000 and a logoff at 1600 give 600, written to the logon item here and to
  // the new logoff item below. With no logon open the duration stays 0.
  if (type == HISTORY_FRIEND_LOGOFF && player->m_logonItemId != 0) {
    if (HistoryItemHandle logon = history->FindItem(player->m_logonItemId)) {
      duration = static_cast<long long>(now - logon->GetTime());
      history->SetItemDuration(logon, duration, 1);
    }
  }
  HistoryItemHandle item =
      history->AddItem(now, type, t.gameType, t.name.c_str(), t.host.c_str(), t.queryPort, player->m_name.c_str());
  // The ids are still unchanged here, so the next transition of the same sort tries again.
  if (!item) return;
  history->SetItemDuration(item, duration, 1);
  CEventsFramework* events = g_pEventsFramework.load();
  if (type == HISTORY_FRIEND_LOGON) {
    player->m_logonItemId = item->GetId();
    if (events) events->FireEvent(EVENT_FRIEND_LOGON);
    return;
  }
  player->m_logoffItemId = item->GetId();
  if (events) events->FireEvent(EVENT_FRIEND_LOGOFF);
  // the next appearance records a new logon
  player->m_logonItemId = 0;
  player->m_logoffItemId = 0;
}

void CFriendsEngine::PurgeEvents(CServerRecord* server, CFoundPlayer* player) {
  std::lock_guard<std::mutex> hold(m_listenerLock);
  for (auto& listener : m_listeners) {
    std::lock_guard<std::mutex> one(listener->lock);
    // The places stay in the queue as nulls, so their number still fits the messages already
    // posted; PopEvent returns null for each.
    for (auto& queued : listener->queue)
      if (queued && queued->server == server && (!player || queued->player == player)) queued.reset();
  }
}

void CFriendsEngine::AddListener(HWND window) {
  std::lock_guard<std::mutex> hold(m_listenerLock);
  for (auto& listener : m_listeners) {
    if (listener->window != window) continue;
    std::lock_guard<std::mutex> one(listener->lock);
    listener->active = true;
    return;
  }
  auto listener = std::unique_ptr<Listener>(new (std::nothrow) Listener);
  if (!listener) return;
  listener->window = window;
  m_listeners.push_back(std::move(listener));
}

void CFriendsEngine::RemoveListener(HWND window) {
  std::lock_guard<std::mutex> hold(m_listenerLock);
  for (auto& listener : m_listeners) {
    if (listener->window != window) continue;
    std::lock_guard<std::mutex> one(listener->lock);
    // The listener itself stays in the list, so AddListener can turn it on again for the same
    // window.
    listener->active = false;
    listener->queue.clear();
  }
}

std::unique_ptr<CFriendEvent> CFriendsEngine::PopEvent(HWND window) {
  std::lock_guard<std::mutex> hold(m_listenerLock);
  for (auto& listener : m_listeners) {
    if (listener->window != window) continue;
    std::lock_guard<std::mutex> one(listener->lock);
    if (listener->queue.empty()) return nullptr;
    std::unique_ptr<CFriendEvent> event = std::move(listener->queue.front());
    listener->queue.pop_front();
    return event;
  }
  return nullptr;
}

// ---- accessors -----------------------------------------------------------------------

int CFriendsEngine::GetFoundPlayerCount() {
  std::lock_guard<std::mutex> hold(m_dataLock);
  return static_cast<int>(m_found.size());
}

CFoundPlayer* CFriendsEngine::GetFoundPlayer(int index) {
  std::lock_guard<std::mutex> hold(m_dataLock);
  if (index < 0 || index >= static_cast<int>(m_found.size())) return nullptr;
  // Entries are only appended until the destructor, so an index keeps naming the same player.
  return m_found[static_cast<size_t>(index)];
}

CServerRecord* CFriendsEngine::GetFirstServer(CFoundPlayer* player) {
  if (!player) return nullptr;
  std::lock_guard<std::mutex> hold(m_dataLock);
  return player->m_servers.empty() ? nullptr : player->m_servers.front();
}

int CFriendsEngine::GetWatchIndex(CFoundPlayer* player) {
  if (!player) return -1;
  std::lock_guard<std::mutex> hold(m_dataLock);
  // Gives the current index even when the engine's thread has not yet run after a change of the
  // list.
  RefreshWatchIndicesLocked();
  return player->watchIndex;
}

int CFriendsEngine::GetServerCount(CFoundPlayer* player) {
  if (!player) return 0;
  std::lock_guard<std::mutex> hold(m_dataLock);
  return static_cast<int>(player->m_servers.size());
}

// Null also when the framework set there is of another class.
CFriendsEngine* friends_GetEngine() { return dynamic_cast<CFriendsEngine*>(g_pFriendFramework.load()); }

// Returns null when memory runs out. The engine is not put into g_pFriendFramework here.
CFriendFramework* friends_CreateFramework() {
  CFriendsEngine* engine = new (std::nothrow) CFriendsEngine;
  if (engine) engine->Load(1);
  return engine;
}

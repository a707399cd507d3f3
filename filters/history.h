#pragma once
// The history store: what happened (the program started or stopped, the user
// joined or left a server, a watched friend came or went), kept in memory by
// calendar day, written with its settings to History.xml by a saver thread of
// its own, read back at start-up, optionally appended line by line to a text
// log.  Windows learn of changes only through posted messages
// (WM_SV_HISTORYDAYADDED, WM_SV_HISTORYITEM, WM_SV_HISTORYRESET in
// core/messages.h).  No wxWidgets here.
//
// Items are shared handles: whoever holds one (the friends engine, the
// connect code, a browser row) may keep using it after the store dropped it
// (a reset, the store's end), so no pointer into the store ever dangles.
// Every member may be called from any thread.
//
// Lock order: a caller's own locks first (the friends engine records while
// it holds its locks), then the data lock, then the state lock, the id index
// lock and an item's own lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "platform/winmsg.h"

// History entry types; the names (history_EventTypeToName) are written to
// the file and the log.
enum {
  HISTORY_APPLICATION_STARTUP = 1,
  HISTORY_APPLICATION_SHUTDOWN = 2,
  HISTORY_SERVER_CONNECT = 16,
  HISTORY_SERVER_DISCONNECT = 17,
  HISTORY_FRIEND_LOGON = 32,
  HISTORY_FRIEND_LOGOFF = 33,
};

// The code of a type name, without regard to ASCII case; 0 for none.
int history_EventTypeFromName(const char* name);
// Sets *name to the name of a type and returns 1; any other code leaves
// *name as it was and returns 0.
int history_EventTypeToName(int type, std::string* name);

class CHistoryFramework;

// Host texts are cut to this many characters.
constexpr int HISTORY_HOST_MAX = 24;

// One entry.  Fields are read and written under the item's own lock (a
// disconnect copies server data into an item the window thread may show).
class CSvHistoryItem {
 public:
  // A new item holds 1 January 1972 00:00 local time until it is set.
  explicit CSvHistoryItem(int id = 0);
  virtual ~CSvHistoryItem();
  CSvHistoryItem(const CSvHistoryItem&) = delete;
  CSvHistoryItem& operator=(const CSvHistoryItem&) = delete;

  int GetId() const { return m_id; }
  time_t GetTime() const { return m_time.load(); }
  void SetTime(time_t time) { m_time.store(time); }
  int GetType() const { return m_type.load(); }
  void SetType(int type) { m_type.store(type); }
  // Seconds; 0 unless set.  The store's SetDuration also tells the windows.
  long long GetDuration() const { return m_duration.load(); }
  void SetDuration(long long seconds) { m_duration.store(seconds); }
  int GetGameType() const { return m_gameType.load(); }
  unsigned short GetQueryPort() const { return m_queryPort.load(); }
  // Game type, server name (null keeps it), host (cut to HISTORY_HOST_MAX
  // characters; null keeps it), query port.
  void SetServer(int gameType, const char* serverName, const char* host, unsigned short queryPort);
  std::string GetServerName() const;
  // Copies at most size - 1 bytes and a zero; nothing for a null buffer or
  // a size below 1.
  void CopyServerName(char* buffer, int size) const;
  std::string GetIpAddress() const;
  void GetIpAddress(char* buffer, int size) const;
  std::string GetFriendName() const;
  void SetFriendName(const char* name);
  // The type's name; an unnamed type leaves the buffer as it was.
  void GetTypeName(char* buffer, int size) const;

 private:
  const int m_id;
  std::atomic<time_t> m_time;
  std::atomic<int> m_type{0};
  std::atomic<long long> m_duration{0};
  std::atomic<int> m_gameType{0};
  std::atomic<unsigned short> m_queryPort{0};
  mutable std::mutex m_lock;  // the texts
  std::string m_serverName;
  std::string m_host;
  std::string m_friendName;
};
using HistoryItemHandle = std::shared_ptr<CSvHistoryItem>;

// Time as the store sees it.  The saver pauses between its checks through
// the clock, so a test drives the saver tick by tick with a clock of its own.
class CHistoryClock {
 public:
  virtual ~CHistoryClock() = default;
  virtual time_t Now() = 0;
  // Waits about milliseconds, or less once Wake was called.
  virtual void Pause(int milliseconds) = 0;
  // Ends the current and every later pause at once (the store is stopping).
  virtual void Wake() = 0;
};
// The system clock (time(), a real wait); the caller owns it.
std::unique_ptr<CHistoryClock> history_NewSystemClock();

// Defaults.
constexpr int HISTORY_DEFAULT_DAYS_TO_KEEP = 90;
// The saver looks for changes this often (milliseconds) and writes them
// this long (seconds) after the first change of a quiet period.
constexpr int HISTORY_SAVER_TICK_MS = 100;
constexpr int HISTORY_SAVE_DELAY_S = 300;

class CHistoryFramework {
 public:
  // Sets the defaults and starts the saver thread, which writes nothing
  // before Load has finished.  clock: the caller's (it must outlive the
  // store), or null for the system clock.
  explicit CHistoryFramework(CHistoryClock* clock = nullptr);
  // Stops the saver, which writes pending changes first (when loaded), then
  // drops every item without notification.
  virtual ~CHistoryFramework();
  CHistoryFramework(const CHistoryFramework&) = delete;
  CHistoryFramework& operator=(const CHistoryFramework&) = delete;

  // ---- the file ---------------------------------------------------------
  // The path of History.xml (null is ignored).  Used before the load.
  void SetPath(const char* path);
  std::string GetPath() const;
  // Moves the file: the saver writes to the new path at once (the old file
  // stays).  Null is ignored.
  void SetFilePath(const char* path);
  // Reads the file on a thread of its own (1) or at once (0); at the end
  // posts WM_SV_HISTORYRESET.
  void Load(int onOwnThread);
  bool IsLoaded() const { return m_loaded.load(); }
  // Marks the history to be written by the saver.
  void SetModified();

  // ---- items ------------------------------------------------------------
  // Records a new item (time 0: now), logs it, posts WM_SV_HISTORYDAYADDED
  // when it is the first of its day and WM_SV_HISTORYITEM; null when memory
  // ran out.
  virtual HistoryItemHandle AddItem(time_t time, int type, int gameType, const char* serverName, const char* host,
                                    int queryPort, const char* friendName);
  // The item of that id while the store holds it, else null.
  virtual HistoryItemHandle FindItem(int id);
  // Sets an item's duration; notify 1 posts WM_SV_HISTORYITEM with its id.
  virtual void SetItemDuration(const HistoryItemHandle& item, long long seconds, int notify);
  void SetDuration(const HistoryItemHandle& item, long long seconds, int notify) {
    SetItemDuration(item, seconds, notify);
  }
  // Files an item under its day after the items already there, without log
  // line or message (the reader's way in).
  void AddItemToDay(const HistoryItemHandle& item);
  // Appends the items of that date in their order; skipFiltered 1 leaves out
  // the types in the action filters.
  void GetItemsOfDay(int year, int month, int day, std::vector<HistoryItemHandle>* items, int skipFiltered);
  // The number of that date's items whose type is not filtered.
  int CountItemsOfDay(int year, int month, int day);
  // Drops every item and day (held handles stay valid; FindItem no longer
  // finds them); notify 1 marks modified and posts WM_SV_HISTORYRESET.
  void Clear(int notify);

  // ---- listeners ----------------------------------------------------------
  // Windows that get the history messages (wParam 0): each added once.
  void AddListener(HWND window);
  void RemoveListener(HWND window);
  // Posts to every listener; lock 1 takes the data lock first.
  void NotifyListeners(UINT message, LPARAM lParam, int lock);

  // ---- settings -----------------------------------------------------------
  // Types the browser hides.  These do not mark modified: a caller that
  // wants them saved calls SetModified.
  void AddActionFilter(int type);
  void RemoveActionFilter(int type);
  int IsActionFiltered(int type);
  std::vector<uint16_t> GetActionFilters();
  // Whether the browser shows its "History Filters" toolbar; marks modified.
  void SetToolbarFilters(int show);
  int GetToolbarFilters();
  // Calendar days written to the file; notify 1 marks modified and posts
  // WM_SV_HISTORYRESET.
  void SetDaysToKeep(int days, int notify);
  int GetDaysToKeep();
  // The text log: enabled flag and path (null keeps the path); marks
  // modified.
  void SetLogFile(int enabled, const char* path);
  int IsLogFileEnabled();
  std::string GetLogFilePath();
  // Appends the item's line to the log when it is enabled.
  void WriteLogLine(const CSvHistoryItem& item);

  time_t Now() { return m_clock->Now(); }

 private:
  friend int history_SaveFile(CHistoryFramework* history);
  friend void history_LoadFile(CHistoryFramework* history);
  friend void history_SaverThread(CHistoryFramework* history);

  int NextId();
  HistoryItemHandle FileItemLocked(const std::string& dayKey, HistoryItemHandle item, bool* firstOfDay);

  std::unique_ptr<CHistoryClock> m_ownClock;
  CHistoryClock* m_clock;

  mutable std::recursive_mutex m_dataLock;  // items, days, settings, filters, listeners
  std::string m_path;
  int m_daysToKeep = HISTORY_DEFAULT_DAYS_TO_KEEP;
  int m_logEnabled = 0;
  std::string m_logPath;
  int m_toolbarFilters = 1;
  std::vector<uint16_t> m_actionFilters;
  std::vector<HWND> m_listeners;
  std::map<std::string, std::vector<HistoryItemHandle>> m_days;  // "%Y%m%d" -> items, every item held

  std::mutex m_stateLock;  // the modified flag and the pending path
  bool m_modified = false;
  bool m_pathPending = false;
  std::string m_pendingPath;

  std::mutex m_indexLock;
  std::map<int, std::weak_ptr<CSvHistoryItem>> m_index;
  std::mutex m_idLock;
  int m_nextId = 1;

  std::atomic<bool> m_loaded{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  std::thread m_saver;
  std::thread m_loader;
};

// Writes History.xml now (the saver's write): 0 on success, -1 when the file
// could not be replaced (the changes then stay pending).
int history_SaveFile(CHistoryFramework* history);
// Reads History.xml into the store, sets it loaded, posts WM_SV_HISTORYRESET.
void history_LoadFile(CHistoryFramework* history);
// The saver's loop (see the constructor).
void history_SaverThread(CHistoryFramework* history);

// The text of History.xml as the store would write it at time now (the
// saver's write puts exactly these bytes in the file).
std::string history_FileText(CHistoryFramework* history, time_t now);
// The log line of an item ("%c" time of the user's locale, tab, type name,
// tab, message, line feed).
std::string history_LogLine(const CSvHistoryItem& item);

// Created at start-up, deleted at exit after the friends engine (which
// records sightings in it).
inline std::atomic<CHistoryFramework*> g_pHistoryFramework{nullptr};

// Creates the store with its file (History.xml of the settings folder) and
// starts loading it on a thread of its own; null when memory ran out.
CHistoryFramework* history_CreateFramework(const char* historyFile);

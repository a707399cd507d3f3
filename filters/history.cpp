// The history store in memory: items, days, settings, listeners, the clock.
#include "filters/history.h"
#include "filters/historytime.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps items in one list per local calendar day, with an id index of weak handles beside them.
// AddItem creates an item, files it and logs it under the recursive data lock, then posts messages
// and marks the history modified once that lock is released. The constructor starts the saver
// thread, which polls the modified flag and the pending path and sleeps through the clock. The
// destructor waits for a running load, then for the saver, before it drops the items.
struct TypeName {
  int type;
  const char* name;
};
// Searched in both directions: a renamed entry would make the old name in an existing file read
// back as type 0, and a type without an entry is written with an empty name.
constexpr TypeName kTypeNames[] = {
    {HISTORY_APPLICATION_STARTUP, "APPLICATION_STARTUP"}, {HISTORY_APPLICATION_SHUTDOWN, "APPLICATION_SHUTDOWN"},
    {HISTORY_SERVER_CONNECT, "SERVER_CONNECT"},           {HISTORY_SERVER_DISCONNECT, "SERVER_DISCONNECT"},
    {HISTORY_FRIEND_LOGON, "FRIEND_LOGON"},               {HISTORY_FRIEND_LOGOFF, "FRIEND_LOGOFF"},
};

time_t FirstOf1972() {
  struct tm t = {};
  t.tm_year = 72;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return history_MakeTime(&t);
}

// One byte is kept for the zero, so "Server" in a buffer of 4 becomes "Ser". The size test comes
// first because size - 1 is cast to an unsigned type.
void CopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size < 1) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Padding makes 7 March 2024 "20240307", so for four-digit years the map's text order is date
// order.
std::string DayKeyOfDate(int year, int month, int day) {
  char key[32];
  std::snprintf(key, sizeof key, "%04d%02d%02d", year, month, day);
  return key;
}

std::string DayKeyOfTime(time_t time) {
  struct tm t = {};
  history_LocalTime(time, &t);
  return DayKeyOfDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

class CSystemClock : public CHistoryClock {
 public:
  time_t Now() override { return time(nullptr); }
  void Pause(int milliseconds) override {
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate is tested before the wait and after each wake-up, so an earlier Wake is not
    // missed and a spurious wake-up does not end the pause.
    m_woken.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_awake; });
  }
  void Wake() override {
    std::lock_guard<std::mutex> hold(m_lock);
    // Set under the lock, so it cannot slip in between a waiter's test and its sleep. Nothing sets
    // it back, so later pauses end at once too.
    m_awake = true;
    m_woken.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_woken;
  bool m_awake = false;
};

}  // namespace

int history_EventTypeFromName(const char* name) {
  if (!name) return 0;
  for (const TypeName& entry : kTypeNames)
    if (strcasecmp(entry.name, name) == 0) return entry.type;
  return 0;
}

int history_EventTypeToName(int type, std::string* name) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type != type) continue;
    if (name) *name = entry.name;
    return 1;
  }
  return 0;
}

std::unique_ptr<CHistoryClock> history_NewSystemClock() { return std::make_unique<CSystemClock>(); }

// ---- items ----------------------------------------------------------------------------

CSvHistoryItem::CSvHistoryItem(int id) : m_id(id), m_time(FirstOf1972()) {}
CSvHistoryItem::~CSvHistoryItem() = default;

// The two numbers are atomics; the lock guards only the texts. A null text keeps the old one here,
// while SetFriendName turns null into an empty name.
void CSvHistoryItem::SetServer(int gameType, const char* serverName, const char* host, unsigned short queryPort) {
  m_gameType.store(gameType);
  m_queryPort.store(queryPort);
  std::lock_guard<std::mutex> hold(m_lock);
  if (serverName) m_serverName = serverName;
  if (host) m_host.assign(host, strnlen(host, HISTORY_HOST_MAX));
}

std::string CSvHistoryItem::GetServerName() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_serverName;
}

void CSvHistoryItem::CopyServerName(char* buffer, int size) const { CopyText(GetServerName(), buffer, size); }

std::string CSvHistoryItem::GetIpAddress() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_host;
}

void CSvHistoryItem::GetIpAddress(char* buffer, int size) const { CopyText(GetIpAddress(), buffer, size); }

std::string CSvHistoryItem::GetFriendName() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_friendName;
}

void CSvHistoryItem::SetFriendName(const char* name) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_friendName = name ? name : "";
}

void CSvHistoryItem::GetTypeName(char* buffer, int size) const {
  std::string name;
  if (history_EventTypeToName(GetType(), &name)) CopyText(name, buffer, size);
}

// ---- the store ------------------------------------------------------------------------

CHistoryFramework::CHistoryFramework(CHistoryClock* clock) : m_clock(clock) {
  // The clock must be in place before the thread starts, because the saver reads m_clock straight
  // away.
  if (!m_clock) {
    m_ownClock = history_NewSystemClock();
    m_clock = m_ownClock.get();
  }
  m_saver = std::thread(history_SaverThread, this);
}

CHistoryFramework::~CHistoryFramework() {
  // A load still running finishes first, so that the last write holds it.
  if (m_loader.joinable()) m_loader.join();
  // The flag goes up before Wake, so the saver finds it set when its pause ends. Items are cleared
  // only after the join, since the saver's last write still needs them.
  m_stop.store(true);
  m_clock->Wake();
  if (m_saver.joinable()) m_saver.join();
  Clear(0);
}

void CHistoryFramework::SetPath(const char* path) {
  if (!path) return;
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_path = path;
}

std::string CHistoryFramework::GetPath() const {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_path;
}

// Only leaves a request: m_path keeps the old path until history_SaveFile has written the new
// file. A second call before that replaces the first request.
void CHistoryFramework::SetFilePath(const char* path) {
  if (!path) return;
  std::lock_guard<std::mutex> hold(m_stateLock);
  m_pendingPath = path;
  m_pathPending = true;
}

void CHistoryFramework::Load(int onOwnThread) {
  // Assigning to a thread that is still joinable would end the program, so an earlier load is
  // waited for.
  if (m_loader.joinable()) m_loader.join();
  if (onOwnThread)
    m_loader = std::thread(history_LoadFile, this);
  else
    history_LoadFile(this);
}

void CHistoryFramework::SetModified() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  m_modified = true;
}

// New and loaded items share this counter. Ids are not written to the file, so they hold for one
// run only.
int CHistoryFramework::NextId() {
  std::lock_guard<std::mutex> hold(m_idLock);
  return m_nextId++;
}

// The caller holds the data lock, and the index lock is taken inside it. The day's list keeps the
// item alive; the index does not. Items stay in filing order, and a later SetTime does not move
// one to another day.
HistoryItemHandle CHistoryFramework::FileItemLocked(const std::string& dayKey, HistoryItemHandle item,
                                                    bool* firstOfDay) {
  std::vector<HistoryItemHandle>& day = m_days[dayKey];
  day.push_back(item);
  if (firstOfDay) *firstOfDay = day.size() == 1;
  std::lock_guard<std::mutex> hold(m_indexLock);
  m_index[item->GetId()] = item;
  return item;
}

HistoryItemHandle CHistoryFramework::AddItem(time_t time, int type, int gameType, const char* serverName,
                                             const char* host, int queryPort, const char* friendName) {
  // Read once, so the item's time and its day key agree even if midnight passes during the call.
  const time_t when = time ? time : m_clock->Now();
  HistoryItemHandle item;
  bool first = false;
  try {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    item = std::make_shared<CSvHistoryItem>(NextId());
    item->SetTime(when);
    item->SetType(type);
    item->SetServer(gameType, serverName, host, static_cast<unsigned short>(queryPort));
    if (friendName) item->SetFriendName(friendName);
    FileItemLocked(DayKeyOfTime(when), item, &first);
    WriteLogLine(*item);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Posted after filing and outside the lock, so a window that reacts at once can find the item by
  // the id in lParam. The new day is announced before its item.
  if (first) NotifyListeners(WM_SV_HISTORYDAYADDED, 0, 1);
  NotifyListeners(WM_SV_HISTORYITEM, static_cast<LPARAM>(item->GetId()), 1);
  SetModified();
  return item;
}

HistoryItemHandle CHistoryFramework::FindItem(int id) {
  std::lock_guard<std::mutex> hold(m_indexLock);
  auto found = m_index.find(id);
  // Gives null when the item is already destroyed. Only the index lock is needed, so a lookup does
  // not wait for a log write.
  return found == m_index.end() ? nullptr : found->second.lock();
}

void CHistoryFramework::SetItemDuration(const HistoryItemHandle& item, long long seconds, int notify) {
  if (!item) return;
  item->SetDuration(seconds);
  // A held item the store no longer has changes nothing the windows show.
  if (notify && FindItem(item->GetId()) == item) NotifyListeners(WM_SV_HISTORYITEM, item->GetId(), 1);
}

void CHistoryFramework::AddItemToDay(const HistoryItemHandle& item) {
  if (!item) return;
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  FileItemLocked(DayKeyOfTime(item->GetTime()), item, nullptr);
}

// Appends without emptying the vector. The handles keep their items alive after the lock is
// released, even if the store is cleared meanwhile.
void CHistoryFramework::GetItemsOfDay(int year, int month, int day, std::vector<HistoryItemHandle>* items,
                                      int skipFiltered) {
  if (!items) return;
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  auto found = m_days.find(DayKeyOfDate(year, month, day));
  if (found == m_days.end()) return;
  for (const HistoryItemHandle& item : found->second)
    if (!skipFiltered || !IsActionFiltered(item->GetType())) items->push_back(item);
}

int CHistoryFramework::CountItemsOfDay(int year, int month, int day) {
  std::vector<HistoryItemHandle> items;
  GetItemsOfDay(year, month, day, &items, 1);
  return static_cast<int>(items.size());
}

void CHistoryFramework::Clear(int notify) {
  {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    m_days.clear();
    std::lock_guard<std::mutex> index(m_indexLock);
    m_index.clear();
  }
  // The destructor passes 0: by then the saver has ended and no write would follow.
  if (!notify) return;
  SetModified();
  NotifyListeners(WM_SV_HISTORYRESET, 0, 1);
}

// ---- listeners ------------------------------------------------------------------------

void CHistoryFramework::AddListener(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  if (std::find(m_listeners.begin(), m_listeners.end(), window) == m_listeners.end()) m_listeners.push_back(window);
}

void CHistoryFramework::RemoveListener(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), window), m_listeners.end());
}

void CHistoryFramework::NotifyListeners(UINT message, LPARAM lParam, int lock) {
  // Posting from a copy keeps the data lock free and the loop undisturbed by listeners coming or
  // going. With lock 0 the caller must already hold the data lock.
  std::vector<HWND> listeners;
  if (lock) {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    listeners = m_listeners;
  } else {
    listeners = m_listeners;
  }
  for (HWND window : listeners) PostMessage(window, message, 0, lParam);
}

// ---- settings -------------------------------------------------------------------------

void CHistoryFramework::AddActionFilter(int type) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  // Types are kept in 16 bits and the search narrows its argument the same way, so 65552 matches
  // 16.
  if (!IsActionFiltered(type)) m_actionFilters.push_back(static_cast<uint16_t>(type));
}

void CHistoryFramework::RemoveActionFilter(int type) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  m_actionFilters.erase(std::remove(m_actionFilters.begin(), m_actionFilters.end(), static_cast<uint16_t>(type)),
                        m_actionFilters.end());
}

int CHistoryFramework::IsActionFiltered(int type) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return std::find(m_actionFilters.begin(), m_actionFilters.end(), static_cast<uint16_t>(type)) !=
                 m_actionFilters.end()
             ? 1
             : 0;
}

std::vector<uint16_t> CHistoryFramework::GetActionFilters() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_actionFilters;
}

void CHistoryFramework::SetToolbarFilters(int show) {
  {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    m_toolbarFilters = show ? 1 : 0;
  }
  SetModified();
}

int CHistoryFramework::GetToolbarFilters() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_toolbarFilters;
}

// The value is taken as given; below 1 the writer writes no dates. Items in memory are not
// dropped, so a larger number set later in the same run brings their dates back into the file.
void CHistoryFramework::SetDaysToKeep(int days, int notify) {
  {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    m_daysToKeep = days;
  }
  if (!notify) return;
  SetModified();
  NotifyListeners(WM_SV_HISTORYRESET, 0, 1);
}

int CHistoryFramework::GetDaysToKeep() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_daysToKeep;
}

void CHistoryFramework::SetLogFile(int enabled, const char* path) {
  {
    std::lock_guard<std::recursive_mutex> hold(m_dataLock);
    m_logEnabled = enabled ? 1 : 0;
    if (path) m_logPath = path;
  }
  SetModified();
}

int CHistoryFramework::IsLogFileEnabled() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_logEnabled;
}

std::string CHistoryFramework::GetLogFilePath() {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  return m_logPath;
}

// Opened and closed for each line, so a new path applies from the next item on. If the file cannot
// be opened, the line is dropped and the store carries on.
void CHistoryFramework::WriteLogLine(const CSvHistoryItem& item) {
  std::lock_guard<std::recursive_mutex> hold(m_dataLock);
  if (!m_logEnabled || m_logPath.empty()) return;
  FILE* log = std::fopen(m_logPath.c_str(), "a");
  if (!log) return;
  const std::string line = history_LogLine(item);
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

CHistoryFramework* history_CreateFramework(const char* historyFile) {
  CHistoryFramework* history = nullptr;
  // Catches more than bad_alloc, because starting the saver thread in the constructor can throw
  // std::system_error.
  try {
    history = new CHistoryFramework;
  } catch (const std::exception&) {
    return nullptr;
  }
  // The path goes in first, as the loader reads it when it starts.
  history->SetPath(historyFile);
  history->Load(1);
  return history;
}

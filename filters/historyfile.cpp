// History.xml (writer, reader), the text log line and the saver thread.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "core/fileutil.h"
#include "core/game.h"
#include "core/xml.h"
#include "filters/history.h"
#include "filters/historytime.h"
#include "platform/filewriter.h"

namespace {

// Turns the store into XML text and back, formats log lines and decides when to write.
// history_FileText builds the whole text in memory, history_SaveFile replaces the file with it,
// and history_SaverThread calls that when a change has waited long enough or the file is to move.
// history_LoadFile goes the other way, from the XML tree into the store. The loaded flag links the
// two threads: the saver writes nothing until the reader has set it, or a half-filled store could
// overwrite the file.
constexpr int kNameBytes = 255;    // of a friend or server name in the file
constexpr int kHostChars = 23;     // of an ip_address read back
constexpr int kWritePause = 13;    // items or days written between 1 ms pauses
constexpr int kReadPause = 9;      // items or dates read between 1 ms pauses
constexpr long long kDay = 86400;  // seconds of the read cutoff's days

// Gives other threads room during a long history: with every at 13, it sleeps at counts 13, 26 and
// 39. The caller's counter runs on across dates.
void PolitePause(int* counter, int every) {
  if (++*counter % every == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string Tabs(int count) { return std::string(static_cast<size_t>(count), '\t'); }

void Line(std::string* out, int tabs, const std::string& text) {
  *out += Tabs(tabs);
  *out += text;
  *out += '\n';
}

std::string Escaped(std::string text) {
  xml_Escape(&text);
  return text;
}

std::string Base64(const std::string& text) {
  // 255 bytes become 85 groups of four characters, 340 in all, which fits. The size passed on is
  // one below the zeroed buffer's, which leaves a zero at the end.
  const std::string bytes = text.substr(0, kNameBytes);
  char encoded[512] = {};
  int size = static_cast<int>(sizeof encoded) - 1;
  util_Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), encoded, &size);
  return encoded;
}

std::string UpperGameKey(int gameType) {
  std::string key;
  game_GetCompactName(static_cast<DWORD>(gameType), &key);
  // Without the cast a negative char would be undefined behaviour in toupper.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

std::string TypeName(int type) {
  std::string name;
  history_EventTypeToName(type, &name);
  return name;
}

std::string Flag(int on) { return on ? "TRUE" : "FALSE"; }

std::string Attribute(const char* name, int value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

// Only the clock time is written here; the date stands in the enclosing history_date and
// StoredTime joins them. The reader ignores position and goes by element order.
void WriteItem(std::string* out, const CSvHistoryItem& item, int position) {
  const time_t time = item.GetTime();
  struct tm t = {};
  history_LocalTime(time, &t);
  Line(out, 3,
       "<history_item" + Attribute("hour", t.tm_hour) + Attribute("minute", t.tm_min) +
           Attribute("second", t.tm_sec) + Attribute("position", position) + ">");
  Line(out, 4, "<action>" + TypeName(item.GetType()) + "</action>");
  // The low 32 bits are written, the same range the reader accepts. A 0 is left out, and Number
  // returns 0 for an absent element.
  const auto low = static_cast<uint32_t>(static_cast<unsigned long long>(item.GetDuration()));
  if (low != 0) Line(out, 4, "<duration_seconds>" + std::to_string(low) + "</duration_seconds>");
  const std::string friendName = item.GetFriendName();
  if (!friendName.empty()) {
    Line(out, 4, "<friend_data>");
    Line(out, 5, "<name encoding=\"base64\">" + Base64(friendName) + "</name>");
    Line(out, 4, "</friend_data>");
  }
  // Without a game type above 0 the host and server name are left out too, and a loaded item keeps
  // its defaults for them.
  if (item.GetGameType() > 0) {
    Line(out, 4, "<server_data>");
    Line(out, 5, "<game>" + Escaped(UpperGameKey(item.GetGameType())) + "</game>");
    Line(out, 5, "<ip_address>" + Escaped(item.GetIpAddress()) + "</ip_address>");
    Line(out, 5, "<query_port>" + std::to_string(item.GetQueryPort()) + "</query_port>");
    Line(out, 5, "<name encoding=\"base64\">" + Base64(item.GetServerName()) + "</name>");
    Line(out, 4, "</server_data>");
  }
  Line(out, 3, "</history_item>");
}

// Each getter locks for itself, so this is no single snapshot. If a setter marks the history
// modified during a save, the saver writes again later.
void WriteSettings(std::string* out, CHistoryFramework* history) {
  Line(out, 2, "<settings>");
  Line(out, 3, "<days_to_keep_history>" + std::to_string(history->GetDaysToKeep()) + "</days_to_keep_history>");
  Line(out, 3, "<logfile_pathname>" + Escaped(history->GetLogFilePath()) + "</logfile_pathname>");
  Line(out, 3, "<logfile_enabled>" + Flag(history->IsLogFileEnabled()) + "</logfile_enabled>");
  Line(out, 3,
       "<toolbar_history_filters>" + Flag(history->GetToolbarFilters()) + "</toolbar_history_filters>");
  const std::vector<uint16_t> filters = history->GetActionFilters();
  if (!filters.empty()) {
    Line(out, 3, "<action_filters>");
    for (uint16_t type : filters) {
      std::string name;
      if (history_EventTypeToName(type, &name)) Line(out, 4, "<action>" + name + "</action>");
    }
    Line(out, 3, "</action_filters>");
  }
  Line(out, 2, "</settings>");
}

// The date `back` calendar days before now's.  Stepping by date, not by
// 86400 seconds: around a daylight-saving change a fixed step would skip a
// day or land on the same day twice.
struct tm DateBefore(time_t now, int back) {
  struct tm t = {};
  history_LocalTime(now, &t);
  // Relies on the conversion to normalise the day: 5 back from 3 March is day -2, which becomes 26
  // February in a non-leap year.
  t.tm_mday -= back;
  t.tm_hour = 12;  // midday exists on every date
  t.tm_min = 0;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  history_MakeTime(&t);
  return t;
}

// Writes the newest date first: 90 days means back runs from 0 to 89, today included. The fixed
// now keeps midnight from shifting the dates. Items outside that range, future dates included,
// stay in memory but are not written. Filtered types are written, as the last argument of
// GetItemsOfDay is 0.
void WriteDays(std::string* out, CHistoryFramework* history, time_t now) {
  int written = 0;
  const int days = history->GetDaysToKeep();
  for (int back = 0; back < days; ++back) {
    const struct tm date = DateBefore(now, back);
    std::vector<HistoryItemHandle> items;
    history->GetItemsOfDay(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, &items, 0);
    if (items.empty()) continue;
    Line(out, 2,
         "<history_date" + Attribute("year", date.tm_year + 1900) + Attribute("month", date.tm_mon + 1) +
             Attribute("day", date.tm_mday) + Attribute("item_count", static_cast<int>(items.size())) + ">");
    for (size_t i = 0; i < items.size(); ++i) {
      WriteItem(out, *items[i], static_cast<int>(i));
      PolitePause(&written, kWritePause);
    }
    Line(out, 2, "</history_date>");
    PolitePause(&written, kWritePause);
  }
}

// ---- reading ----------------------------------------------------------------------------

CXmlNode* Child(CXmlNode* node, const char* name) { return node ? xml_FindChild(node, name, nullptr) : nullptr; }

// Null for a missing element as well as an empty one; Child accepts null too, so lookups can be
// chained.
const char* TextOf(CXmlNode* node) { return node && node->value ? node->value : nullptr; }

// A value over the limit is cut, not refused: hour 99 becomes 23. Missing or non-numeric text
// gives 0. strtoul wraps negative numbers to huge ones, so hour -5 also becomes 23.
unsigned long Number(CXmlNode* node, const char* name, unsigned long limit) {
  const char* text = TextOf(Child(node, name));
  const unsigned long value = text ? std::strtoul(text, nullptr, 10) : 0;
  return value > limit ? limit : value;
}

std::string Unescaped(const char* text) {
  std::string value = text ? text : "";
  xml_Unescape(&value);
  return value;
}

std::string DecodedName(CXmlNode* node) {
  const char* text = TextOf(Child(node, "name"));
  if (!text) return std::string();
  // One zeroed byte more than the decoder may fill, so the strlen below finds an end. A negative
  // count gives an empty name.
  BYTE bytes[kNameBytes + 1] = {};
  const int n = util_Base64Decode(text, bytes, kNameBytes);
  std::string name(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n > 0 ? n : 0));
  return name.substr(0, std::strlen(name.c_str()));  // a NUL ends the text
}

bool IsTrue(CXmlNode* node) {
  const char* text = TextOf(node);
  return text && strcasecmp(text, "true") == 0;
}

// What the settings block holds; absent elements stay unset.
struct StoredSettings {
  // Here and in days, -1 means absent, so the loader keeps the store's own value.
  int toolbar = -1;
  long days = -1;
  bool logEnabled = false;
  std::string logPath;
  std::vector<int> filters;
};

StoredSettings ReadSettings(CXmlNode* settings) {
  StoredSettings s;
  if (!settings) return s;
  if (CXmlNode* toolbar = Child(settings, "toolbar_history_filters")) s.toolbar = IsTrue(toolbar) ? 1 : 0;
  // The mask keeps the number within 31 bits, so it fits an int and cannot turn into the -1 for
  // absent.
  if (const char* text = TextOf(Child(settings, "days_to_keep_history")))
    s.days = static_cast<long>(std::strtoul(text, nullptr, 10) & 0x7FFFFFFFul);
  // Without the log enabled, neither the flag nor the path is taken over.
  s.logEnabled = IsTrue(Child(settings, "logfile_enabled"));
  if (s.logEnabled) s.logPath = Unescaped(TextOf(Child(settings, "logfile_pathname")));
  if (CXmlNode* filters = Child(settings, "action_filters")) {
    for (CXmlNode* action : filters->children) {
      if (!action->name || std::strcmp(action->name, "action") != 0) continue;
      const int type = history_EventTypeFromName(TextOf(action));
      if (type > 0) s.filters.push_back(type);
    }
  }
  return s;
}

// The local time of a stored date and clock time; -1 below the writer's
// range (a year before 1900, a month or day of 0), which is skipped.
time_t StoredTime(CXmlNode* date, CXmlNode* item) {
  // The limits keep the casts to int in range. Year 2024 and month 3 become tm_year 124 and tm_mon
  // 2.
  const unsigned long year = Number(date, "year", 1000000);
  const unsigned long month = Number(date, "month", 12);
  const unsigned long day = Number(date, "day", 31);
  if (year < 1900 || month == 0 || day == 0) return -1;
  struct tm t = {};
  t.tm_year = static_cast<int>(year - 1900);
  t.tm_mon = static_cast<int>(month - 1);
  t.tm_mday = static_cast<int>(day);
  t.tm_hour = static_cast<int>(Number(item, "hour", 23));
  t.tm_min = static_cast<int>(Number(item, "minute", 59));
  t.tm_sec = static_cast<int>(Number(item, "second", 59));
  t.tm_isdst = -1;
  return history_MakeTime(&t);
}

// An action name not in the table gives type 0, and the item is still kept.
HistoryItemHandle ReadItem(CXmlNode* node, time_t time, int id) {
  auto item = std::make_shared<CSvHistoryItem>(id);
  item->SetTime(time);
  item->SetType(history_EventTypeFromName(TextOf(Child(node, "action"))));
  item->SetDuration(static_cast<long long>(Number(node, "duration_seconds", 0xFFFFFFFFul)));
  if (CXmlNode* friendData = Child(node, "friend_data")) item->SetFriendName(DecodedName(friendData).c_str());
  if (CXmlNode* server = Child(node, "server_data")) {
    const std::string key = Unescaped(TextOf(Child(server, "game")));
    const std::string host = Unescaped(TextOf(Child(server, "ip_address"))).substr(0, kHostChars);
    item->SetServer(static_cast<int>(game_IdFromCompactName(key.c_str())), DecodedName(server).c_str(), host.c_str(),
                    static_cast<unsigned short>(Number(server, "query_port", 0xFFFFFFFFul)));
  }
  return item;
}

}  // namespace

// ---- the log ----------------------------------------------------------------------------

std::string history_LogLine(const CSvHistoryItem& item) {
  const time_t time = item.GetTime();
  struct tm t = {};
  history_LocalTime(time, &t);
  char when[128] = {};
  // The long date and time of the user's locale.
  strftime(when, sizeof when, "%c", &t);
  const std::string place = "(" + UpperGameKey(item.GetGameType()) + ":" + item.GetIpAddress() + ":" +
                            std::to_string(item.GetQueryPort()) + ")";
  const std::string server = "\"" + item.GetServerName() + "\" " + place;
  const std::string player = "\"" + item.GetFriendName() + "\"";
  std::string message;
  // Other types get no message, so a start-up line ends with its type name, a tab and the line
  // feed.
  switch (item.GetType()) {
    case HISTORY_SERVER_CONNECT: message = "you are playing on " + server; break;
    case HISTORY_SERVER_DISCONNECT: message = "you are no longer playing on " + server; break;
    case HISTORY_FRIEND_LOGON: message = player + " is playing on " + server; break;
    case HISTORY_FRIEND_LOGOFF: message = player + " no longer playing on " + server; break;
    default: break;
  }
  return std::string(when) + "\t" + TypeName(item.GetType()) + "\t" + message + "\n";
}

// ---- the file ---------------------------------------------------------------------------

std::string history_FileText(CHistoryFramework* history, time_t now) {
  std::string out;
  Line(&out, 0, "<?xml version=\"1.0\"?>");
  Line(&out, 0, "<!DOCTYPE sorvenix-data>");
  Line(&out, 0, "<sorvenix-data>");
  Line(&out, 1, "<history>");
  WriteSettings(&out, history);
  WriteDays(&out, history, now);
  Line(&out, 1, "</history>");
  Line(&out, 0, "</sorvenix-data>");
  return out;
}

int history_SaveFile(CHistoryFramework* history) {
  const time_t now = history->Now();
  std::string newPath;
  bool moving = false;
  {
    std::lock_guard<std::mutex> hold(history->m_stateLock);
    // Copied so that the state lock is free during the write and SetModified does not wait for the
    // disk.
    moving = history->m_pathPending;
    newPath = history->m_pendingPath;
  }
  // During a move m_path still names the old file, so a failed write leaves the store on it with
  // the request pending.
  const std::string target = moving ? newPath : history->GetPath();
  if (target.empty()) return -1;
  const std::string text = history_FileText(history, now);
  // Through a temporary file beside the target, renamed over it: a failed
  // write never leaves a half-written History.xml.
  if (filewriter_Replace(target, text, filewriter_ModeOf(target, 0644)) != 0) return -1;
  if (!moving) return 0;
  // SetPath takes the data lock, so it must come before the state lock below to keep the lock
  // order.
  history->SetPath(newPath.c_str());
  std::lock_guard<std::mutex> hold(history->m_stateLock);
  // If SetFilePath was called with another path during the write, the request stays and the saver
  // moves the file again.
  if (history->m_pendingPath == newPath) history->m_pathPending = false;
  return 0;
}

void history_LoadFile(CHistoryFramework* history) {
  // With no document the null pointers pass through the steps below and the store keeps its
  // settings. Loaded is still set, or the saver would never write.
  std::unique_ptr<CXmlDocument> document(xml_LoadFile(history->GetPath().c_str(), 0));
  CXmlNode* root = document ? xml_FindTopNode(document.get(), "sorvenix-data") : nullptr;
  CXmlNode* store = Child(root, "history");
  const StoredSettings settings = ReadSettings(Child(store, "settings"));
  long days = 0;
  {
    // Taken over as they stand: reading is no change to be written.
    std::lock_guard<std::recursive_mutex> hold(history->m_dataLock);
    if (settings.toolbar >= 0) history->m_toolbarFilters = settings.toolbar;
    if (settings.days >= 0) history->m_daysToKeep = static_cast<int>(settings.days);
    if (settings.logEnabled) {
      history->m_logEnabled = 1;
      history->m_logPath = settings.logPath;
    }
    // Takes the data lock a second time, which works because the mutex is recursive.
    for (int type : settings.filters) history->AddActionFilter(type);
    days = history->m_daysToKeep;
  }
  const time_t cutoff = history->Now() - static_cast<time_t>(days * kDay);
  int read = 0;
  for (CXmlNode* date : store && days >= 1 ? store->children : std::vector<CXmlNode*>()) {
    if (!date->name || std::strcmp(date->name, "history_date") != 0) continue;
    for (CXmlNode* node : date->children) {
      if (!node->name || std::strcmp(node->name, "history_item") != 0 || !Child(node, "action")) continue;
      const time_t time = StoredTime(date, node);
      // The -1 needs its own test: a very large day count puts the cutoff far below it.
      if (time == -1 || time <= cutoff) continue;
      history->AddItemToDay(ReadItem(node, time, history->NextId()));
      PolitePause(&read, kReadPause);
    }
    PolitePause(&read, kReadPause);
  }
  document.reset();
  // Set after the last item and before the message, so a window answering the reset finds IsLoaded
  // true.
  history->m_loaded.store(true);
  history->NotifyListeners(WM_SV_HISTORYRESET, 0, 1);
}

// ---- the saver --------------------------------------------------------------------------

void history_SaverThread(CHistoryFramework* history) {
  history->m_running.store(true);
  CHistoryClock* clock = history->m_clock;
  // Moves along with each idle tick and stands still while a change is pending, so the delay
  // counts from about the first change and later ones do not push it back.
  time_t t0 = clock->Now();
  bool pending = false;
  bool failed = false;  // the last write failed: wait the full delay before the next
  // The flag is cleared before a write starts, so a change made during the write raises it again
  // and is not lost. The path request stays until history_SaveFile succeeds.
  auto takeChanges = [&]() {
    std::lock_guard<std::mutex> hold(history->m_stateLock);
    if (history->m_modified) pending = true;
    history->m_modified = false;
    return history->m_pathPending;
  };
  while (!history->m_stop.load()) {
    clock->Pause(HISTORY_SAVER_TICK_MS);
    if (history->m_stop.load()) break;
    const bool moving = takeChanges();
    if (!pending && !moving) {
      t0 = clock->Now();
      continue;
    }
    if (!history->m_loaded.load()) continue;
    // With t0 at 1000, a write is due from 1301 on. A move does not wait, except after a failed
    // write; otherwise a path that cannot be written would be tried at each tick.
    const bool due = clock->Now() - t0 > HISTORY_SAVE_DELAY_S || (moving && !failed);
    if (!due) continue;
    failed = history_SaveFile(history) != 0;
    // After a failure the changes stay pending, and t0 starts another full delay.
    if (!failed) pending = false;
    t0 = clock->Now();
  }
  // Collects changes made since the last tick. The loaded test keeps a store that was never loaded
  // from replacing the file with an empty history.
  const bool moving = takeChanges();
  if ((pending || moving) && history->m_loaded.load()) history_SaveFile(history);
  history->m_running.store(false);
}

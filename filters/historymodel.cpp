/*
 * Turns recorded history items into the rows, texts, click actions and menu entries that the
 * browser shows. An entry comes in through CHistoryRowModel::Apply, which drops it when it is
 * filtered or of another day, builds its subject, time and preview texts and places the row by
 * time. The shown day, the time format and the rows are the state kept between calls; the other
 * functions work from their arguments, the clock and the local time zone. For the menu, the list
 * from history_FolderCommands is handed to history_ContextMenu, which takes the enabled and
 * checked states from the two command functions.
 */
#include "filters/historymodel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "core/colorcode.h"
#include "core/messages.h"
#include "core/namechars.h"
#include "filters/history.h"
#include "platform/colorutil.h"

namespace {

constexpr int kStartup = HISTORY_APPLICATION_STARTUP;
constexpr int kShutdown = HISTORY_APPLICATION_SHUTDOWN;
constexpr int kConnect = HISTORY_SERVER_CONNECT;
constexpr int kDisconnect = HISTORY_SERVER_DISCONNECT;
constexpr int kFriendLogon = HISTORY_FRIEND_LOGON;
constexpr int kFriendLogoff = HISTORY_FRIEND_LOGOFF;

bool IsFriendType(int type) { return type == kFriendLogon || type == kFriendLogoff; }
bool IsServerType(int type) { return type == kConnect || type == kDisconnect; }

// The text is cut at 1023 characters, since vsnprintf stays within the size it is given and keeps
// room for the NUL. A very long server name can therefore cost a preview its tail, playtime
// included. The attribute lets the compiler check the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Text of blanks alone must leave here, because substr throws when its start is npos. Otherwise
  // " ab " gives first 1 and last 2, so 2 - 1 + 1 = 2 characters stay.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Stripped(int gameType, const std::string& raw) {
  // The colour codes are removed in place, so the call gets a writable copy that ends in a NUL.
  // The result is read back up to the first NUL.
  std::vector<char> buffer(raw.begin(), raw.end());
  buffer.push_back(0);
  game_StripColorCodes(static_cast<DWORD>(gameType), buffer.data(), 1);
  return std::string(buffer.data());
}

CHistoryMenuItem Item(UINT id, const char* text, int enabled = 1, int checked = 0) {
  CHistoryMenuItem item;
  item.id = id;
  item.text = text;
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

CHistoryMenuItem PopUp(const char* text, std::vector<CHistoryMenuItem> items) {
  CHistoryMenuItem item;
  // A pop-up needs an id other than 0, which would mark it as a separator.
  item.id = static_cast<UINT>(-1);
  item.text = text;
  item.items = std::move(items);
  return item;
}

}  // namespace

CHistoryDay history_DayOf(long long time) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  // A time that cannot be converted gives the day 0/0/0, which equals no real date.
  if (!localtime_r(&t, &local)) return CHistoryDay();
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return CHistoryDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CHistoryDay history_Today() { return history_DayOf(static_cast<long long>(std::time(nullptr))); }

std::string history_DurationText(long long d) {
  // Each part is the total in its unit less what the larger units cover. 93784 gives 1 day, 26 -
  // 24 = 2 hours, 1563 - 1560 = 3 minutes and 93784 - 93780 = 4 seconds. Division rounds towards
  // zero, so a negative duration leaves no part above 0.
  const long long days = d / 86400;
  const long long hours = d / 3600 - 24 * days;
  const long long minutes = d / 60 - 60 * (d / 3600);
  const long long seconds = d - 60 * (d / 60);
  std::string text;
  if (days > 0) text += Format("%lldd", days);
  if (hours > 0) text += Format("%lldh", hours);
  if (minutes > 0) text += Format("%lldm", minutes);
  if (seconds > 0) text += Format("%llds", seconds);
  return text;
}

const char* history_SubjectText(int type) {
  switch (type) {
    case kStartup: return "Application Startup";
    case kShutdown: return "Application Shutdown";
    case kConnect: return "Connect";
    case kDisconnect: return "Disconnect";
    case kFriendLogon: return "Friend Playing";
    case kFriendLogoff: return "Friend Stopped Playing";
    default: return "";
  }
}

std::string history_PlainServerName(int gameType, const std::string& raw) {
  const std::string stripped = Stripped(gameType, raw);
  // The parsed name is owned here and freed on return, after its plain text has been copied. When
  // the parser gives nothing, the stripped text is used instead.
  std::unique_ptr<CColoredName, void (*)(CColoredName*)> parsed(
      colorcode_ParseName(static_cast<DWORD>(gameType), stripped.c_str()), &colorcode_FreeName);
  return Trim(parsed ? std::string(parsed->plainText) : stripped);
}

std::string history_PlainFriendName(int gameType, const std::string& raw) { return Stripped(gameType, raw); }

std::string history_PreviewText(const CHistoryEntry& e) {
  const std::string playtime = history_DurationText(e.duration);
  const std::string server = history_PlainServerName(e.gameType, e.serverName);
  const std::string name = history_PlainFriendName(e.gameType, e.friendName);
  // An empty playtime text, from a duration of 0 or below, selects the sentence without the
  // playtime part.
  const bool timed = !playtime.empty();
  const char* host = e.host.c_str();
  const unsigned port = e.queryPort;
  switch (e.type) {
    case kConnect:
      return timed ? Format("Now playing on \"%s\" running at %s:%u.  Playtime: %s", server.c_str(), host, port,
                            playtime.c_str())
                   : Format("Now playing on \"%s\" running at %s:%u.", server.c_str(), host, port);
    case kDisconnect:
      return timed ? Format("No longer playing on \"%s\" running at %s:%u.  Playtime: %s", server.c_str(), host,
                            port, playtime.c_str())
                   : Format("No longer playing on \"%s\" running at %s:%u.", server.c_str(), host, port);
    case kFriendLogon:
      return timed ? Format("\"%s\" playing on \"%s\" running at %s:%u.  Playtime: %s", name.c_str(),
                            server.c_str(), host, port, playtime.c_str())
                   : Format("\"%s\" playing on \"%s\" running at %s:%u.", name.c_str(), server.c_str(), host, port);
    case kFriendLogoff:
      return timed ? Format("\"%s\" is no longer playing.  Playtime: %s", name.c_str(), playtime.c_str())
                   : Format("\"%s\" is no longer playing.", name.c_str());
    default: return std::string();
  }
}

std::string history_TimeText(long long time, const char* format) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  char buffer[128];
  // strftime returns 0 when the text does not fit; the buffer's contents are then unspecified and
  // must not be returned.
  if (!localtime_r(&t, &local) || !std::strftime(buffer, sizeof buffer, format, &local)) return std::string();
  return buffer;
}

COLORREF history_PreviewColour(COLORREF background) {
  // The red channel of the gray stands for the brightness: 128 still counts as dark and blends
  // with white, 129 blends with black.
  if (GetRValue(color_ToGray(background)) < 129) return color_Blend(background, RGB(255, 255, 255), 176);
  return color_Blend(background, RGB(0, 0, 0), 240);
}

// An unknown command returns before anything is written, so the caller's values stay as they were.
// Either pointer may be null when only one type is wanted.
int history_GroupTypes(UINT command, int* first, int* second) {
  int a = 0, b = 0;
  switch (command) {
    case ID_HISTORY_APPLICATION_EVENTS: a = kStartup, b = kShutdown; break;
    case ID_HISTORY_FRIEND_EVENTS: a = kFriendLogon, b = kFriendLogoff; break;
    case ID_HISTORY_SERVER_EVENTS: a = kConnect, b = kDisconnect; break;
    default: return 0;
  }
  if (first) *first = a;
  if (second) *second = b;
  return 1;
}

// ---- rows ------------------------------------------------------------------------------

CHistoryRowModel::CHistoryRowModel() : m_day(history_Today()), m_timeFormat("%X") {}

// Rows are told apart by the item's address alone. The index holds only until the next Apply or
// Clear, as both can move or remove rows.
int CHistoryRowModel::FindRow(const void* key) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].key == key) return static_cast<int>(i);
  return -1;
}

CHistoryRowModel::Change CHistoryRowModel::Apply(const void* key, const CHistoryEntry& entry, int filtered) {
  // An ignored entry leaves the rows untouched, even a row its key already has. SetDay does not
  // drop rows either, so Clear must go with a change of day.
  if (filtered || !key || !(history_DayOf(entry.time) == m_day)) return IGNORED;
  CRow row;
  row.key = key;
  row.time = entry.time;
  row.type = entry.type;
  row.gameType = entry.gameType;
  row.subject = history_SubjectText(entry.type);
  row.timeText = history_TimeText(entry.time, m_timeFormat.c_str());
  row.preview = history_PreviewText(entry);
  const int existing = FindRow(key);
  // With the time unchanged the row is replaced where it stands. Erasing and inserting it again
  // would move it behind other rows of the same time.
  if (existing >= 0 && m_rows[static_cast<size_t>(existing)].time == entry.time) {
    m_rows[static_cast<size_t>(existing)] = std::move(row);
    return UPDATED;
  }
  // The old row goes first, so that the item never has two rows and the new place is searched
  // among the remaining ones.
  if (existing >= 0) m_rows.erase(m_rows.begin() + existing);
  // upper_bound finds the first later row: with times 10, 20, 20, 30 a new 20 goes in before the
  // 30, after its equals.
  auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row.time,
                             [](long long time, const CRow& other) { return time < other.time; });
  m_rows.insert(at, std::move(row));
  return existing >= 0 ? UPDATED : ADDED;
}

// ---- clicks, menu and states -------------------------------------------------------------

CHistoryClick history_ClickAction(int doubleClick, int type, CServerRecord* server, int singlePlayerAction,
                                  int doubleServerAction, int doublePlayerAction) {
  CHistoryClick click;
  // Without a server record no click does anything, not even on a friend entry.
  if (!server) return click;
  if (IsFriendType(type)) {
    click.message = friends_ClickMessage(doubleClick ? doublePlayerAction : singlePlayerAction, server);
    // A setting that yields a message without a target leaves the kind at NONE, so nothing is
    // posted.
    if (click.message.target != CFriendsMessage::NONE) click.kind = CHistoryClick::POST;
    return click;
  }
  if (!doubleClick || !IsServerType(type)) return click;
  // Only the value 1 connects; any other setting opens the server window.
  click.kind = doubleServerAction == 1 ? CHistoryClick::CONNECT_ASKING_PASSWORD : CHistoryClick::OPEN_SERVER_WINDOW;
  return click;
}

std::vector<CHistoryFolderCommand> history_FolderCommands(const std::vector<CHistoryFolder>& folders, int gameType,
                                                          DWORD ownSlot, HistoryNameCompare compare) {
  std::vector<CHistoryFolderCommand> commands;
  for (const CHistoryFolder& folder : folders) {
    if (folder.gameType != gameType || folder.name.empty() || folder.slot == ownSlot) continue;
    // The limit counts accepted folders only, so skipped ones use up no command. It keeps the ids
    // within 2024 to 2150, the range history_CommandEnabled takes for folders.
    if (static_cast<int>(commands.size()) >= HISTORY_FOLDER_MAX) break;
    commands.push_back({ID_HISTORY_FOLDER_FIRST + static_cast<UINT>(commands.size()), folder.slot, folder.name});
  }
  // Sorting comes after the ids are given, so a command stays with its slot: "Zed" as 2024 and
  // "Alpha" as 2025 are shown as Alpha, Zed with the same ids.
  if (compare)
    std::stable_sort(commands.begin(), commands.end(),
                   [compare](const CHistoryFolderCommand& a, const CHistoryFolderCommand& b) {
                     return compare(a.name, b.name) < 0;
                   });
  return commands;
}

int history_CommandEnabled(UINT command, int gameType) {
  if (command == ID_HISTORY_SETTINGS || command == ID_HISTORY_TOOLBAR) return 1;
  const bool folder = command >= ID_HISTORY_FOLDER_FIRST && command <= ID_HISTORY_FOLDER_LAST;
  // These commands act on the clicked entry's game, so they need a game type above 0.
  if (folder || command == ID_HISTORY_NEW_FOLDER || command == ID_HISTORY_CONNECT) return gameType > 0 ? 1 : 0;
  return 0;
}

int history_CommandChecked(UINT command, int toolbarVisible) {
  return command == ID_HISTORY_TOOLBAR && toolbarVisible ? 1 : 0;
}

std::vector<CHistoryMenuItem> history_ContextMenu(int gameType, const std::vector<CHistoryFolderCommand>& folders,
                                                  int toolbarVisible) {
  std::vector<CHistoryMenuItem> moveTo{
      Item(ID_HISTORY_NEW_FOLDER, "New Folder...", history_CommandEnabled(ID_HISTORY_NEW_FOLDER, gameType))};
  // The separator is added only when folders follow it; without a game "New Folder..." stands
  // alone and disabled.
  if (gameType > 0 && !folders.empty()) {
    moveTo.push_back(Item(0, ""));
    for (const CHistoryFolderCommand& folder : folders)
      moveTo.push_back(Item(folder.command, folder.name.c_str(), history_CommandEnabled(folder.command, gameType)));
  }
  std::vector<CHistoryMenuItem> menu;
  menu.push_back(PopUp("Move to", std::move(moveTo)));
  menu.push_back(Item(ID_HISTORY_CONNECT, "&Connect to Server", history_CommandEnabled(ID_HISTORY_CONNECT, gameType)));
  menu.push_back(Item(ID_HISTORY_SETTINGS, "Settings"));
  menu.push_back(PopUp("Toolbars", {Item(ID_HISTORY_TOOLBAR, "History Filters", 1,
                                         history_CommandChecked(ID_HISTORY_TOOLBAR, toolbarVisible))}));
  return menu;
}

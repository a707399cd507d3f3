#pragma once
// What the history browser decides, without wxWidgets: the texts of an
// entry (subject, preview, playtime, time), the preview colour, the rows of
// the shown day in time order, the click actions, the context menu (813)
// with its folder commands and the command states.  The views in
// filters/wx/history* mirror it.
#include <ctime>
#include <string>
#include <vector>

#include "filters/friendsmodel.h"
#include "platform/types.h"
#include "platform/winmsg.h"

// Commands of the browser's toolbar and context menu.
enum : UINT {
  ID_HISTORY_FOLDER_FIRST = 2024,
  ID_HISTORY_NEW_FOLDER = 33267,
  ID_HISTORY_CONNECT = 33338,
  ID_HISTORY_APPLICATION_EVENTS = 33347,
  ID_HISTORY_FRIEND_EVENTS = 33348,
  ID_HISTORY_SERVER_EVENTS = 33350,
  ID_HISTORY_TOOLBAR = 33353,
  ID_HISTORY_SETTINGS = 33355,
};
constexpr int HISTORY_FOLDER_MAX = 127;
constexpr UINT ID_HISTORY_FOLDER_LAST = ID_HISTORY_FOLDER_FIRST + HISTORY_FOLDER_MAX - 1;
// The "History Filters" toolbar's resource id.
constexpr UINT HISTORY_FILTERS_TOOLBAR = 817;

// What the browser reads of one history item (names raw, as recorded).
struct CHistoryEntry {
  int type = 0;
  long long time = 0;  // seconds since 1970
  long long duration = 0;
  int gameType = 0;
  std::string serverName;
  std::string host;
  unsigned queryPort = 0;
  std::string friendName;
};

struct CHistoryDay {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CHistoryDay& other) const {
    return year == other.year && month == other.month && day == other.day;
  }
};
// The local date of a time.
CHistoryDay history_DayOf(long long time);
CHistoryDay history_Today();

// "1d2h3m4s" with only the parts above 0; empty for 0 and below.
std::string history_DurationText(long long seconds);
// The one-word subject of a type; empty for a type without one.
const char* history_SubjectText(int type);
// The server name without the game's colour codes, trimmed at both ends.
std::string history_PlainServerName(int gameType, const std::string& raw);
// The friend name without colour codes.
std::string history_PlainFriendName(int gameType, const std::string& raw);
// The sentence under the row; empty for the application entries.
std::string history_PreviewText(const CHistoryEntry& entry);
// The local time in the format ("%X": the locale's time).
std::string history_TimeText(long long time, const char* format);
// The preview's text colour on a background: lighter on a dark one, darker
// on a light one.
COLORREF history_PreviewColour(COLORREF background);

// The two entry types a toolbar command shows and hides; 0 for others.
int history_GroupTypes(UINT command, int* first, int* second);

// The rows of the shown day, in the order of the items' times (not of
// their time texts, which a 12-hour locale would misorder); equal times
// keep the order they were added in.
class CHistoryRowModel {
 public:
  struct CRow {
    const void* key = nullptr;  // the history item
    long long time = 0;
    int type = 0;
    int gameType = 0;
    std::string subject;
    std::string timeText;
    std::string preview;
  };
  enum Change { IGNORED = 0, ADDED, UPDATED };

  CHistoryRowModel();
  void SetDay(const CHistoryDay& day) { m_day = day; }
  const CHistoryDay& Day() const { return m_day; }
  // Tests inject a 12-hour format; the browser keeps "%X".
  void SetTimeFormat(const char* format) { m_timeFormat = format; }
  void Clear() { m_rows.clear(); }
  // Adds the item's row or updates the row it has.  Nothing for an item of
  // a filtered type or of another day.
  Change Apply(const void* key, const CHistoryEntry& entry, int filtered);
  int FindRow(const void* key) const;
  const std::vector<CRow>& Rows() const { return m_rows; }

 private:
  CHistoryDay m_day;
  std::string m_timeFormat;
  std::vector<CRow> m_rows;
};

// What a click on a row does.  kind: what to run; for POST the message,
// for the others the server.
struct CHistoryClick {
  enum Kind { NONE = 0, POST, CONNECT_ASKING_PASSWORD, OPEN_SERVER_WINDOW };
  Kind kind = NONE;
  CFriendsMessage message;
};
// A single or double click on an entry of the type whose server record is
// server (null when none is known), with the choices of the settings:
// "SingleClickPlayerAction", "DoubleClickServerAction",
// "DoubleClickPlayerAction".
CHistoryClick history_ClickAction(int doubleClick, int type, CServerRecord* server, int singlePlayerAction,
                                  int doubleServerAction, int doublePlayerAction);

// A user folder as the settings keep it.
struct CHistoryFolder {
  DWORD slot = 0;
  int gameType = 0;
  std::string name;
};
struct CHistoryFolderCommand {
  UINT command = 0;
  DWORD slot = 0;
  std::string name;
};
// The folders of the game with a name, other than the server's own folder
// (ownSlot, or any value no slot has), at most 127 with commands 2024 up
// in slot order, then sorted by name without regard to case (compare: the
// window side's locale-aware comparison; null leaves the slot order).
using HistoryNameCompare = int (*)(const std::string& a, const std::string& b);
std::vector<CHistoryFolderCommand> history_FolderCommands(const std::vector<CHistoryFolder>& folders, int gameType,
                                                          DWORD ownSlot, HistoryNameCompare compare = nullptr);

// One entry of the context menu; id 0 is a separator, an entry with items
// a pop-up.
struct CHistoryMenuItem {
  UINT id = 0;
  std::string text;
  int enabled = 1;
  int checked = 0;
  std::vector<CHistoryMenuItem> items;
};
// Menu 813 for the clicked entry's game type (0: no entry or none).
std::vector<CHistoryMenuItem> history_ContextMenu(int gameType, const std::vector<CHistoryFolderCommand>& folders,
                                                  int toolbarVisible);
// Whether a row command is enabled, and checked ("History Filters").
int history_CommandEnabled(UINT command, int gameType);
int history_CommandChecked(UINT command, int toolbarVisible);

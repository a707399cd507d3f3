#pragma once
// The server search, free of the window toolkit: the criteria and their
// match against a record, the walk over every game's registry that turns
// matches into result rows (one per folder or list that shows the server),
// the Location text of a row, the order of rows, the copy texts and the
// "Move to" entries of the result menu.  The search window (filters/wx)
// calls them on the window thread; the records' texts are read under their
// name lock, the numbers are atomics, so query threads may run meanwhile.
#include <atomic>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/winmsg.h"

class CSettingsFramework;
class CViewFramework;
struct CServerRecord;

// ---- criteria -----------------------------------------------------------------------

// The grid's values for one search.  A text is in use when not empty, a
// number when not 0; a choice ("Yes", "No", anything else) sets its pair.
struct CSearchCriteria {
  std::string address;
  std::string name;
  std::string map;
  std::string version;
  int minimumPlayers = 0;
  int minimumFreeSlots = 0;
  int botsWanted = 0;
  int botsUsed = 0;
  int passwordWanted = 0;
  int passwordUsed = 0;
  int punkBusterWanted = 0;
  int punkBusterUsed = 0;
};

// A choice's shown title into its pair: "Yes" wanted 1, "No" wanted 0,
// both compared exactly; any other title leaves the criterion unused.
void search_SetChoice(const std::string& title, int* wanted, int* used);
// The number of criteria in use.
int search_CountInUse(const CSearchCriteria& criteria);

// 1 when at least one criterion is in use and every used one holds.
// countBots: bots count as players for the minimum of players (the free
// slots always count them).
int search_MatchServer(CServerRecord* server, const CSearchCriteria& criteria, int countBots);

// ---- rows ---------------------------------------------------------------------------

struct CSearchRow {
  CServerRecord* server = nullptr;
  DWORD setCode = 0;
};

// Whether a set that includes a match gives it a row: not All Servers, not
// a game node, not the modification and game-type branches, not an
// unkeyed working set (code 0).
int search_SetGivesRow(DWORD setCode);
// The rows of one matched server, in the order the sets are found.
std::vector<CSearchRow> search_RowsForServer(CViewFramework* sets, CServerRecord* server);
// Walks every registry position of games 1 to 126 once; nothing (not even
// an empty result) when no criterion is in use: *ran is set to 0 then.
std::vector<CSearchRow> search_Run(CViewFramework* sets, const CSearchCriteria& criteria, int countBots,
                                   int* ran);

// The "Location" text of a row of the game's server in the set.
std::string search_LocationText(CSettingsFramework* settings, DWORD game, DWORD setCode);
// "players/maximum" of the "Users" column (bots left out unless counted,
// never below 0) and the players it sorts by.
std::string search_UsersText(CServerRecord* server, int countBots, int* players);

// ---- order --------------------------------------------------------------------------

constexpr int SEARCH_COLUMN_GAME = 2;
constexpr int SEARCH_COLUMN_NAME = 4;
constexpr int SEARCH_COLUMN_USERS = 6;
constexpr int SEARCH_COLUMN_ADDRESS = 7;
constexpr int SEARCH_COLUMN_PING = 8;
constexpr int SEARCH_COLUMN_RESPONSE_TIME = 10;
constexpr int SEARCH_COLUMN_LOCATION = 60;

// The server list's text and sort value of a cell (returns 0 for a column
// it does not know); the shell supplies it.
using SearchCellTextFunction = int (*)(int column, CServerRecord* server, std::string* text, double* sortValue);
extern std::atomic<SearchCellTextFunction> g_searchCellText;

// One side of a comparison: the row's server and, for the columns the
// server list does not know (the Location), the text the row shows.
struct CSearchCompareSide {
  CServerRecord* server = nullptr;
  const char* shownText = nullptr;
};
// The address column by the four numbers of the IP address, then the query
// port; other columns by the cell's sort value, or by its text when either
// value is -1 (the name ignoring punctuation, blanks and case, the others
// ignoring case).  Reversed when not ascending.
int search_CompareRows(const CSearchCompareSide& a, const CSearchCompareSide& b, int column, int ascending,
                       SearchCellTextFunction cellText);

// ---- copy ---------------------------------------------------------------------------

// The address a player connects to: the key with its last ':' part replaced
// by the connect port (or ':' and the port appended when the key has no
// ':'), the key itself when the port text is empty or "0".
std::string search_ConnectAddress(const std::string& addressKey, const std::string& connectPort);
// The two texts of a copy, one line per server joined by CR LF: the connect
// addresses and the address keys.  Null servers are skipped.
void search_BuildCopyTexts(const std::vector<CServerRecord*>& servers, std::string* connectText, std::string* keys);

// ---- "Move to" ----------------------------------------------------------------------

constexpr UINT SEARCH_MOVETO_FIRST = 2024;
constexpr int SEARCH_MOVETO_MAX = 127;
constexpr UINT SEARCH_NEW_FOLDER = 33267;

struct CSearchMoveEntry {
  UINT command = 0;
  DWORD folder = 0;  // the folder's code
  std::string name;
};
// The game's user folders that have a name, other than ownFolder (a code),
// in slot order with command ids from 2024, at most 127, then sorted by
// name without regard to case.
std::vector<CSearchMoveEntry> search_MoveToEntries(CSettingsFramework* settings, DWORD game, DWORD ownFolder);

// ---- drag ---------------------------------------------------------------------------

constexpr UINT SEARCH_DRAG_TIMER = 32;
constexpr UINT SEARCH_DRAG_SCROLL_MS = 128;
constexpr int SEARCH_DRAG_SCROLL_ZONE = 24;
// What the scroll timer does with the cursor at the tree's client y: -1 a
// line up, 1 a line down, 0 stop (also outside the tree).
int search_DragScrollDirection(int clientY, int treeHeight, int insideTree);

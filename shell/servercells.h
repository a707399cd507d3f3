#pragma once
// What every cell of the server list shows: its text, the number it sorts
// by, its icon, the row's colours, the cells the list draws itself (coloured
// names, player counts, ping bars) and the order of rows.  Pure functions of
// one server record and a few cached settings; free of any window, so they
// are tested on records and a recording canvas.
#include <atomic>
#include <string>
#include <vector>

#include "controls/listmodel.h"
#include "core/columns.h"
#include "platform/canvas.h"
#include "platform/types.h"

struct CServerRecord;
struct CServerWatchCriteria;
class CSettingsFramework;

// The ping thresholds and bar colours of "Settings\Pings" (Max_0..2 in
// milliseconds, Color_0..3 as COLORREF).  Written by the list when it starts
// and by the options page; read while cells are drawn.
struct CPingThresholds {
  std::atomic<DWORD> max[3] = {175, 275, 375};
  std::atomic<COLORREF> color[4] = {0x3FFF3F, 0x7FFFFF, 0x9393FF, 0x1F1FFF};
};
extern CPingThresholds g_pingThresholds;

// Each value first from the legacy registry (default as above), that result
// the default of the store.  Nothing without a store.
void list_LoadPingThresholds(CSettingsFramework* settings);

// Indices into the list's icon array of the cell icons (-1: none loaded).
struct CServerCellIcons {
  int steam = -1;
  int password = -1;
  int watched = -1;
  int storedPassword = -1;
  int bots = -1;
};
extern CServerCellIcons g_serverCellIcons;

// 1 when the "Ping" columns fall back on "PingServers" of "Settings\Pings";
// read from g_queryLimits.
int list_PingServersEnabled();

// The text and the numeric sort value of one column (0..21).  Either out
// pointer may be null; a column without a number leaves the value -1.0.
// Returns 1 for a known column and a record, else 0 (outputs untouched).
int list_GetServerCellText(int column, CServerRecord* server, std::string* text, double* sortValue);

// The status column's text for a watched server: the entry's conditions in
// order, or "Watching server for specified criteria" without an entry (null).
std::string list_WatchDescription(const CServerWatchCriteria* criteria);

// The name of a rank of game types 4 and 6 ("0-Unitiated" for any other).
const char* list_RankName(int rank);

// One row of the server list for the list control: colours, cell texts and
// values (one column, or all with -1), icons and the draw callback.  0 for a
// null server or record.
int list_FillServerRow(CServerRecord* server, int column, CListItemRecord* record);

// Draws the cells the list does not draw as plain text (the coloured server
// name, the player count and the ping bars).  1 when it drew the cell.
// align: 0 left, 1 centre, 2 right.
int list_DrawServerCell(ICanvas* canvas, int column, const RECT& rect, CServerRecord* server, int align);
// The list control's row draw callback around list_DrawServerCell (the
// record's context is the server).
int list_ServerCellDrawFunc(ICanvas* canvas, CListItemRecord* record, int column, const RECT& rect, int selected,
                            void* context, int align);

// The font of the ping bars' numbers: Arial, height 12.  The server list
// makes it as it starts (the family fontconfig stands in for Arial, so the
// font drawn is the one named) and drops it as it goes; until then the
// name alone.
void list_CreatePingBarFont();
void list_DestroyPingBarFont();
FontDesc list_PingBarFont();

// ---- sorting ------------------------------------------------------------------

// A server's sort key in one column, taken once per sort so that the order
// stays consistent while query threads change the records.
struct CServerSortKey {
  int kind = 0;  // 0 address, 1 number, 2 text
  uint32_t address = 0;
  uint32_t port = 0;
  double value = -1.0;
  std::string text;  // normalised for comparing
};
CServerSortKey list_ServerSortKey(CServerRecord* server, int column);

// A strict weak ordering of keys of one column: addresses by octets then
// port; numbers numerically; rows with a number before rows without one;
// texts without regard to case (the server name skipping blanks and
// punctuation).  Descending negates.  -1, 0 or 1.
int list_CompareSortKeys(const CServerSortKey& a, const CServerSortKey& b, int column, int ascending);

// The same for two records (keys taken now).
int list_CompareServers(CServerRecord* a, CServerRecord* b, int column, int ascending);

// Sorts the records stably by the column.
void list_SortServers(std::vector<CServerRecord*>& servers, int column, int ascending);

#pragma once
// The players pane's decisions, free of any window: its column table and
// the default set per game, where its layout, sort and background settings
// are read and written (per game type, or per server once a server has
// settings of its own), the two colours of the Color cell, the Player
// cell's tooltip and the rows (the server's players, in the sorted order).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/icon.h"
#include "platform/types.h"
#include "shell/menumodels.h"
#include "shell/playercells.h"

struct CPlayerRecord;
struct CServerRecord;
class CListColumns;
class CSettingsFramework;

// The colours of the colour indices 0..14 (0x00BBGGRR); the teams pane
// uses them too.
constexpr int PLAYER_PALETTE_SIZE = 15;
extern const COLORREF g_playerColorPalette[PLAYER_PALETTE_SIZE];

// One column of the pane's table.
struct CPlayerColumnDef {
  int id;
  const char* title;  // the Bot column shows its icon instead
  int width;
  int feature;        // GameFeature that puts it in the default set; -1 always, -2 never
};
// The table, in the default set's order (ids 0..18 less 12).
const std::vector<CPlayerColumnDef>& playerview_Columns();
// The entry of a column id, null for 12 and ids outside 0..18.
const CPlayerColumnDef* playerview_ColumnDef(int id);

struct CPlayerColumnLayout {
  int id;
  int width;
};
bool operator==(const CPlayerColumnLayout& a, const CPlayerColumnLayout& b);

// The default set of a game that has the features of the mask (bit 1 << f
// for GameFeature f) and shows its frags under fragsColumn (2, 6 or 17).
std::vector<CPlayerColumnLayout> playerview_DefaultColumns(uint32_t featureMask, int fragsColumn);
// The mask and frags column of a game type from the game table.
uint32_t playerview_FeatureMask(DWORD gameType);
int playerview_FragsColumn(DWORD gameType);
std::vector<CPlayerColumnLayout> playerview_DefaultColumnsForGame(DWORD gameType);

// Makes the record of every column (the Bot column an icon column showing
// the bot icon in its header) and removes them again, so that a layout can
// show any of them.
void playerview_CreateColumns(CListColumns* columns, HICON botIcon);
// Shows exactly the wanted columns, in their order and widths: columns not
// wanted go, shown ones move into place, hidden ones come back.
void playerview_ApplyColumns(CListColumns* columns, const std::vector<CPlayerColumnLayout>& wanted);

// The settings groups of the pane: per game type, or per server (address
// key) when perServer is 1.  suffix is appended ("", "\\Columns",
// "\\Columns\\Sequence", ...).
std::string playerview_SettingsGroup(DWORD gameType, const std::string& addressKey, int perServer,
                                     const char* suffix);

// What the pane shows for a server, read from the settings store.
struct CPlayerViewSettings {
  int perServer = 0;  // 1: the server has (or is to get) settings of its own
  COLORREF background = static_cast<COLORREF>(-1);
  int automaticColour = 1;
  std::vector<CPlayerColumnLayout> columns;
  int sortColumn = 0;
  int sortAscending = 0;
};
// The background, layout and sort of a game type and server.  perServer 1
// reads and keeps the per-server settings; 0 takes them only where the
// server already has them (then perServer becomes 1).  Saved ids outside
// 0..18 are skipped; a saved column without a width gets 50.  A null store
// gives the defaults.
CPlayerViewSettings playerview_ReadSettings(CSettingsFramework* settings, DWORD gameType,
                                            const std::string& addressKey, int perServer);

// One header column as saved: id, width and header format.
struct CPlayerColumnSave {
  int id;
  int width;
  int format;
};
// The header's columns in display order, as they are saved.
std::vector<CPlayerColumnSave> playerview_ShownColumns(const CListColumns* columns);
void playerview_SaveSort(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                         int perServer, int sortColumn, int ascending);
// The sort settings and the layout (Options\<id> Width and Format,
// Sequence\<i> Id, Sequence Count).
void playerview_SaveColumns(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                            int perServer, const std::vector<CPlayerColumnSave>& columns, int sortColumn,
                            int ascending);
// The background colour picked in the menu: stored in the players group;
// returns whether it is the game's default (the automatic colour).
int playerview_StoreBackground(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                               int perServer, COLORREF colour);
// "Automatic Color": the stored colour is deleted; returns the game's
// default background.
COLORREF playerview_ClearBackground(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                                    int perServer);

// Commands of the context menu (menu 247).
constexpr UINT PLAYER_CMD_CONNECT = 32775;
constexpr UINT PLAYER_CMD_CONNECTPASSWORD = 33033;
constexpr UINT PLAYER_CMD_RECORDDEMO = 32955;
constexpr UINT PLAYER_CMD_SPECTATE = 32951;
constexpr UINT PLAYER_CMD_ADDFRIEND = 32958;
constexpr UINT PLAYER_CMD_BACKGROUND = 33308;
constexpr UINT PLAYER_CMD_AUTOMATICCOLOR = 9948;
constexpr UINT PLAYER_CMD_CHOOSECOLOR = 253;
struct CPlayerMenuInput {
  int canSpectate = 0;
  int spectateOn = 0;
  int onRow = 0;            // opened on a row
  int automaticColour = 1;  // the background is the game's default
};
CMenuModel playerview_ContextMenu(const CPlayerMenuInput& input);

// The two colours of the Color cell.
struct CPlayerSwatch {
  COLORREF upper;
  COLORREF lower;
};
// teamColours: the server's 16 team colours ((COLORREF)-1: none).  The
// caller holds the server's players lock.
CPlayerSwatch playerview_SwatchColours(const CPlayerRecord& player, DWORD gameType, const COLORREF* teamColours);
CPlayerSwatch playerview_SwatchColoursOf(const CPlayerRecord& player, CServerRecord* server);

// Fills the Color cell's two halves (split at half the height; the upper
// one a pixel short of the right edge), under the cell's text.
void playerview_DrawSwatch(ICanvas* canvas, const RECT& rect, const CPlayerSwatch& swatch);

// The Player cell's tooltip text for the games that show the account or
// the address (last part replaced by "x"); empty for the others.  The
// caller holds the server's players lock.
std::string playerview_TooltipText(const CPlayerRecord& player, DWORD gameType);
std::string playerview_MaskAddress(const std::string& address);

// The pane's rows: the server's players in the shown order.  The players
// are the server's: a row's player is used only while the server still
// holds it, which every reader checks under the server's players lock.
class CPlayerRows {
 public:
  // Takes every player of the server in its order; without a server the
  // rows empty.  0 (rows kept) when the players lock cannot be taken.
  int Reload(CServerRecord* server);
  // Drops the players the server let go, then sorts stably by the column's
  // keys (a strict weak ordering: numbers before texts, texts without
  // regard to case; descending reverses).  Returns the row count.
  int Sort(CServerRecord* server, int column, int ascending);
  int Count();
  CPlayerRecord* At(int row);
  int IndexOf(const CPlayerRecord* player);
  void Clear();

 private:
  std::mutex m_lock;
  std::vector<CPlayerRecord*> m_players;
};

// Under the server's players lock: 1 when the server still holds the
// player (a player record is freed when it leaves).
int playerview_ServerHolds(CServerRecord* server, const CPlayerRecord* player);

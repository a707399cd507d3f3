/*
 * Turns a game type and a server into what the players pane shows: columns, sort order,
 * background, swatch colours, tooltip text and rows. Reading the settings starts from the game
 * type's defaults, lays saved values over them and may switch the result to the server's own
 * group; the save functions write to whichever group the caller names. A layout reaches the list
 * as plain id and width pairs that are matched against the header, and is read back from the
 * header for saving. The rows are pointers to records the server owns, so code here that takes
 * both locks takes the server's players lock first and the rows' own mutex second.
 */
#include "shell/playerviewmodel.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "controls/headermodel.h"
#include "controls/listcolumns.h"
#include "controls/listmodel.h"
#include "core/colorcode.h"
#include "core/game.h"
#include "core/records.h"
#include "core/settings.h"

const COLORREF g_playerColorPalette[PLAYER_PALETTE_SIZE] = {
    0xD0D7D0, 0x3F7F90, 0xC09790, 0x1F8C7F, 0x00008F, 0x307FAF, 0x40BFE0, 0x90AFCF,
    0xA090AF, 0x9F7FB0, 0xB0B8CF, 0x80907F, 0x20D7E0, 0xE01E2A, 0xFF0000,
};

namespace {

// Both markers are negative, so a test for feature >= 0 tells a real feature number from a marker
// before it is used as a shift count.
constexpr int kAlways = -1;
constexpr int kNever = -2;
constexpr int kSavedWidthDefault = 50;
// All bits set. A real colour is 0x00BBGGRR with a zero top byte, so this value can stand for
// "none" without clashing with one.
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);
constexpr COLORREF kPaletteFallback = 0xFF0000;

// The order here is both the order in which the columns are created and the order of the default
// set. Frags, Level and Kills share one feature, and playerview_DefaultColumns lets just one of
// them through.
const std::vector<CPlayerColumnDef> kColumns = {
    {PLAYER_COL_BOT, "Bot", 22, kAlways},
    {PLAYER_COL_NAME, "Player", 184, kAlways},
    {PLAYER_COL_COLOR, "Color", 50, GAME_FEATURE_COLOR},
    {PLAYER_COL_FRAGS, "Frags", 50, GAME_FEATURE_FRAGS},
    {PLAYER_COL_LEVEL, "Level", 50, GAME_FEATURE_FRAGS},
    {PLAYER_COL_KILLS, "Kills", 50, GAME_FEATURE_FRAGS},
    {PLAYER_COL_SCORE, "Score", 40, GAME_FEATURE_SCORE},
    {PLAYER_COL_PING, "Ping", 40, GAME_FEATURE_PING},
    {PLAYER_COL_TIMEON, "Time On", 60, GAME_FEATURE_TIMEON},
    {PLAYER_COL_DEATHS, "Deaths", 60, GAME_FEATURE_DEATHS},
    {PLAYER_COL_HONOR, "Honor", 46, GAME_FEATURE_HONOR},
    {PLAYER_COL_SKILL, "Skill", 46, GAME_FEATURE_SKILL},
    {PLAYER_COL_HEROPOINTS, "Hero Points", 46, GAME_FEATURE_HEROPOINTS},
    {PLAYER_COL_RATE, "Rate", 44, GAME_FEATURE_RATE},
    {PLAYER_COL_RANK, "Rank", 44, GAME_FEATURE_RANK},
    {PLAYER_COL_HEADSHOTS, "Headshots", 44, GAME_FEATURE_HEADSHOTS},
    {PLAYER_COL_EXPERIENCE, "Experience", 64, GAME_FEATURE_EXPERIENCE},
    {PLAYER_COL_PLAYERID, "Player Id", 64, kNever},
};

bool IsFragsColumn(int id) { return id == PLAYER_COL_FRAGS || id == PLAYER_COL_LEVEL || id == PLAYER_COL_KILLS; }

// The local starts as kNoColour, so if the call leaves it alone the result reads as "no default",
// which ReadBackground treats as automatic.
COLORREF DefaultBackground(DWORD gameType) {
  COLORREF background = kNoColour;
  colorcode_GetDefaultColors(gameType, nullptr, &background);
  return background;
}

std::string Group(DWORD gameType, const std::string& key, int perServer, const std::string& suffix) {
  return playerview_SettingsGroup(gameType, key, perServer, suffix.c_str());
}

// The sequence is keyed by position and the options by column id, so a column keeps its width when
// it moves. With column 7 third in the header, its id is under "\Columns\Sequence\2" and its width
// under "\Columns\Options\7".
std::string SequenceSlot(int position) { return "\\Columns\\Sequence\\" + std::to_string(position); }
std::string OptionsSlot(int id) { return "\\Columns\\Options\\" + std::to_string(id); }

// -1 means that no layout was ever saved in this group. That differs from a saved count of 0,
// which still marks a server as having settings of its own.
int SequenceCount(CSettingsFramework* settings, DWORD gameType, const std::string& key, int perServer) {
  return settings->GetInt(Group(gameType, key, perServer, "\\Columns\\Sequence").c_str(), "Count", -1, 0);
}

std::vector<CPlayerColumnLayout> SavedColumns(CSettingsFramework* settings, DWORD gameType,
                                              const std::string& key, int perServer, int count) {
  // Skipped positions close up: a count of 3 with the ids 1, 12, 7 gives the two columns 1 and 7,
  // because 12 has no entry in the table.
  std::vector<CPlayerColumnLayout> columns;
  for (int p = 0; p < count; ++p) {
    const int id = settings->GetInt(Group(gameType, key, perServer, SequenceSlot(p)).c_str(), "Id", -1, 0);
    // A position without a stored id reads as -1, which no column has, so gaps in the sequence are
    // skipped here as well.
    if (!playerview_ColumnDef(id)) continue;
    // A hand-edited layout may name a column twice; the list shows it once.
    if (std::any_of(columns.begin(), columns.end(), [id](const CPlayerColumnLayout& c) { return c.id == id; }))
      continue;
    const int width =
        settings->GetInt(Group(gameType, key, perServer, OptionsSlot(id)).c_str(), "Width", kSavedWidthDefault, 0);
    columns.push_back({id, width});
  }
  return columns;
}

void ReadBackground(CSettingsFramework* settings, DWORD gameType, const std::string& key,
                    CPlayerViewSettings* out) {
  // The game's default is the fallback for the type's value, and the type's value stands until the
  // server's own colour replaces it. The server's group is read even when the caller passed
  // perServer 0, since that is how a server with its own colour is found.
  const COLORREF gameDefault = DefaultBackground(gameType);
  COLORREF background = settings->GetDword(Group(gameType, key, 0, "").c_str(), "BackgroundColor", gameDefault, 0);
  const COLORREF own = settings->GetDword(Group(gameType, key, 1, "").c_str(), "BackgroundColor", kNoColour, 0);
  // This can only raise perServer, never clear it. ReadLayout runs afterwards and relies on the
  // result.
  if (own != kNoColour) {
    background = own;
    out->perServer = 1;
  }
  out->background = background;
  // A stored colour that equals the game's default also counts as automatic, so the menu ticks
  // "Automatic Color" for it.
  out->automaticColour = background == gameDefault || background == kNoColour ? 1 : 0;
}

void ReadLayout(CSettingsFramework* settings, DWORD gameType, const std::string& key,
                CPlayerViewSettings* out) {
  // Once perServer is 1, by the caller's wish or through an own background, only the server's
  // layout counts. If it has none, the count stays -1 and the pane gets the game's default
  // columns, not the layout saved for the type. With perServer 0, a count found in the server's
  // group switches to that group, and otherwise the type's count is used.
  int count = SequenceCount(settings, gameType, key, 1);
  if (!out->perServer) {
    if (count != -1)
      out->perServer = 1;
    else
      count = SequenceCount(settings, gameType, key, 0);
  }
  if (count > 0) out->columns = SavedColumns(settings, gameType, key, out->perServer, count);
  // A saved layout of nothing but unknown ids would leave the pane empty.
  if (out->columns.empty()) out->columns = playerview_DefaultColumnsForGame(gameType);
}

void ReadSort(CSettingsFramework* settings, DWORD gameType, const std::string& key, CPlayerViewSettings* out) {
  // The type's values serve as the defaults for the server's reads, so each of the two is
  // inherited separately: a server that stored only a column takes the direction from its type.
  // Finding a server value here does not change perServer.
  const std::string typeGroup = Group(gameType, key, 0, "\\Columns");
  const std::string serverGroup = Group(gameType, key, 1, "\\Columns");
  const int column = settings->GetInt(typeGroup.c_str(), "SortColumnId", 0, 0);
  const int ascending = settings->GetBool(typeGroup.c_str(), "SortAscending", 0, 0) ? 1 : 0;
  out->sortColumn = settings->GetInt(serverGroup.c_str(), "SortColumnId", column, 0);
  out->sortAscending = settings->GetBool(serverGroup.c_str(), "SortAscending", ascending, 0) ? 1 : 0;
}

// The colour of one swatch half: the player's own, else the server's team
// colour, else the palette entry of the index (the palette has 15 entries).
COLORREF SwatchColour(const CPlayerRecord& player, int slot, const COLORREF* teamColours, int paletteIndex) {
  // The player's own colour ignores slot and index, so it gives both halves of the swatch the same
  // colour.
  if (player.teamColor != kNoColour) return player.teamColor;
  // The slot is -1 for team index 0 in games that count teams from one. The range test sends that
  // case on to the palette instead of reading before the array.
  if (teamColours && slot >= 0 && slot < SRV_TEAM_COUNT && teamColours[slot] != kNoColour) return teamColours[slot];
  // A team index can be 15, one past the last palette entry, and a player's top colour is not
  // masked at all. Both cases end at the fallback.
  if (paletteIndex >= 0 && paletteIndex < PLAYER_PALETTE_SIZE) return g_playerColorPalette[paletteIndex];
  return kPaletteFallback;
}

}  // namespace

bool operator==(const CPlayerColumnLayout& a, const CPlayerColumnLayout& b) {
  return a.id == b.id && a.width == b.width;
}

const std::vector<CPlayerColumnDef>& playerview_Columns() { return kColumns; }

// The pointer leads into the constant table, so callers may keep it and must not free it.
// SavedColumns also uses the lookup as its test for a valid id.
const CPlayerColumnDef* playerview_ColumnDef(int id) {
  for (const CPlayerColumnDef& column : kColumns) {
    if (column.id == id) return &column;
  }
  return nullptr;
}

// Walks the table and keeps what the mask allows. A mask with only the GAME_FEATURE_FRAGS bit and
// PLAYER_COL_LEVEL as fragsColumn gives Bot, Player and Level: the first two always come, and
// Frags and Kills fall out because they are not the chosen one of the three.
std::vector<CPlayerColumnLayout> playerview_DefaultColumns(uint32_t featureMask, int fragsColumn) {
  std::vector<CPlayerColumnLayout> columns;
  for (const CPlayerColumnDef& column : kColumns) {
    if (column.feature == kNever) continue;
    // The sign is tested first because kAlways is -1, and shifting by a negative count is
    // undefined.
    if (column.feature >= 0 && !(featureMask & (1u << column.feature))) continue;
    if (IsFragsColumn(column.id) && column.id != fragsColumn) continue;
    columns.push_back({column.id, column.width});
  }
  return columns;
}

// One bit per feature number, so the mask can carry features 0 to 31; a column tied to a higher
// number would need a wider type here and in playerview_DefaultColumns.
uint32_t playerview_FeatureMask(DWORD gameType) {
  uint32_t mask = 0;
  for (int feature = 0; feature < 32; ++feature) {
    if (game_HasFeature(gameType, feature)) mask |= 1u << feature;
  }
  return mask;
}

// The level fact is asked first and wins if a game has both facts.
int playerview_FragsColumn(DWORD gameType) {
  if (game_HasFact(gameType, GAME_FACT_FRAGS_AS_LEVEL)) return PLAYER_COL_LEVEL;
  if (game_HasFact(gameType, GAME_FACT_FRAGS_AS_KILLS)) return PLAYER_COL_KILLS;
  return PLAYER_COL_FRAGS;
}

std::vector<CPlayerColumnLayout> playerview_DefaultColumnsForGame(DWORD gameType) {
  return playerview_DefaultColumns(playerview_FeatureMask(gameType), playerview_FragsColumn(gameType));
}

void playerview_CreateColumns(CListColumns* columns, HICON botIcon) {
  if (!columns) return;
  for (const CPlayerColumnDef& column : kColumns) {
    const bool bot = column.id == PLAYER_COL_BOT;
    // A negative result means that the column was not added, so none of the calls below, which
    // address it by id, are made for it.
    if (columns->AddColumn(-1, bot ? "" : column.title, column.width, column.id, HDF_LEFT, 0) < 0) continue;
    if (bot) {
      columns->SetColumnFormat(column.id, LIST_FORMAT_ICON);
      columns->SetColumnHasIcon(column.id, 1);
      columns->ShowColumnTitle(column.id, 0);
      if (botIcon) columns->SetColumnIcon(column.id, botIcon);
    }
    // The column leaves the header once it is set up. playerview_ApplyColumns then finds it not
    // shown and brings it back with RestoreColumn.
    columns->RemoveColumn(column.id);
  }
}

// Unwanted columns go first, then the positions are settled from left to right. With 1, 2, 7 shown
// and 7, 1 wanted, 2 is removed, which leaves 1, 7; position 0 holds 1, so 7 is moved there, and
// position 1 is then already right. MoveColumn gets the id of the column now at the position,
// while RestoreColumn gets the position itself.
void playerview_ApplyColumns(CListColumns* columns, const std::vector<CPlayerColumnLayout>& wanted) {
  if (!columns) return;
  // The loop runs over a copy of the header's state, so removing columns inside it does not
  // disturb the iteration.
  for (const CPlayerColumnSave& shown : playerview_ShownColumns(columns)) {
    const bool keep = std::any_of(wanted.begin(), wanted.end(),
                                  [&](const CPlayerColumnLayout& w) { return w.id == shown.id; });
    if (!keep) columns->RemoveColumn(shown.id);
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    const int position = static_cast<int>(i);
    const CPlayerColumnLayout& column = wanted[i];
    HDITEM item;
    // The header can be shorter than the wanted layout, as on the first call after
    // playerview_CreateColumns, so the position is checked before the header is asked for it.
    const bool shownHere = position < columns->GetColumnCount() && columns->GetHeaderItem(position, &item, HDI_LPARAM);
    const bool there = shownHere && item.lParam == column.id;
    if (!there) {
      if (columns->IsColumnShown(column.id))
        columns->MoveColumn(column.id, static_cast<int>(item.lParam));
      else if (columns->RestoreColumn(column.id, position) < 0)
        continue;
    }
    // The width is compared first, so applying a layout that the header already shows changes
    // nothing.
    if (columns->GetColumnWidthById(column.id) != column.width) columns->SetColumnWidthById(column.id, column.width);
  }
}

// Each header item carries its column id in lParam; the index in the result is the display
// position. Items that cannot be read are left out, and a null list gives an empty result.
std::vector<CPlayerColumnSave> playerview_ShownColumns(const CListColumns* columns) {
  std::vector<CPlayerColumnSave> shown;
  if (!columns) return shown;
  const int count = columns->GetColumnCount();
  for (int order = 0; order < count; ++order) {
    HDITEM item;
    if (!columns->GetHeaderItem(order, &item, HDI_WIDTH | HDI_FORMAT | HDI_LPARAM)) continue;
    shown.push_back({static_cast<int>(item.lParam), item.cxy, item.fmt});
  }
  return shown;
}

CMenuModel playerview_ContextMenu(const CPlayerMenuInput& input) {
  // The values after the command and the text are enabled, checked and whether the entry opens a
  // popup. Entries that only open a popup have command 0, apart from the background entry, which
  // has a command of its own.
  CMenuItemModel connect{0, "Connect", 1, 0, 1, {}};
  connect.popup.push_back({PLAYER_CMD_CONNECT, "&Now", 1, 0, 0, {}});
  connect.popup.push_back({PLAYER_CMD_CONNECTPASSWORD, "Now using &Password", 1, 0, 0, {}});
  connect.popup.push_back({PLAYER_CMD_RECORDDEMO, "and &Record demo", 0, 0, 0, {}});
  connect.popup.push_back({});
  // The tick needs canSpectate too, so a spectate setting that is still on does not show as ticked
  // on a disabled entry.
  connect.popup.push_back({PLAYER_CMD_SPECTATE, "&Spectate", input.canSpectate ? 1 : 0,
                           input.canSpectate && input.spectateOn ? 1 : 0, 0, {}});
  CMenuItemModel friends{0, "Friends", 1, 0, 1, {}};
  friends.popup.push_back({PLAYER_CMD_ADDFRIEND, "&Add...", input.onRow ? 1 : 0, 0, 0, {}});
  CMenuItemModel background{PLAYER_CMD_BACKGROUND, "Background Color", 1, 0, 1, {}};
  background.popup.push_back({PLAYER_CMD_AUTOMATICCOLOR, "Automatic Color", 1, input.automaticColour ? 1 : 0, 0, {}});
  background.popup.push_back({PLAYER_CMD_CHOOSECOLOR, "More Colors...", 1, 0, 0, {}});
  return {connect, friends, {}, background};
}

std::string playerview_SettingsGroup(DWORD gameType, const std::string& addressKey, int perServer,
                                     const char* suffix) {
  // Each form uses one of the two keys and ignores the other: game type 5 with perServer 0 gives
  // "Settings\Window\Servers\Type\5\Players" whatever the address key is. A change to these
  // strings cuts the pane off from settings already saved.
  std::string group = perServer ? "Servers\\" + addressKey + "\\WindowAttributes\\Players"
                                : "Settings\\Window\\Servers\\Type\\" + std::to_string(gameType) + "\\Players";
  if (suffix) group += suffix;
  return group;
}

CPlayerViewSettings playerview_ReadSettings(CSettingsFramework* settings, DWORD gameType,
                                            const std::string& addressKey, int perServer) {
  CPlayerViewSettings out;
  out.perServer = perServer ? 1 : 0;
  if (!settings) {
    out.background = DefaultBackground(gameType);
    out.columns = playerview_DefaultColumnsForGame(gameType);
    return out;
  }
  // The background must be read before the layout, because an own background sets perServer and so
  // decides which layout is read. The sort reads both groups itself and does not depend on the
  // order.
  ReadBackground(settings, gameType, addressKey, &out);
  ReadLayout(settings, gameType, addressKey, &out);
  ReadSort(settings, gameType, addressKey, &out);
  return out;
}

// Writes to one group only. For a server, the values then hide those of the game type in ReadSort,
// while the type's stay as they are for other servers.
void playerview_SaveSort(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                         int perServer, int sortColumn, int ascending) {
  if (!settings) return;
  const std::string group = Group(gameType, addressKey, perServer, "\\Columns");
  settings->SetInt(group.c_str(), "SortColumnId", sortColumn);
  settings->SetBool(group.c_str(), "SortAscending", ascending ? 1 : 0);
}

void playerview_SaveColumns(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                            int perServer, const std::vector<CPlayerColumnSave>& columns, int sortColumn,
                            int ascending) {
  if (!settings) return;
  playerview_SaveSort(settings, gameType, addressKey, perServer, sortColumn, ascending);
  // The index in the list is the display position and becomes the sequence slot, so the caller
  // must pass the columns in display order, as playerview_ShownColumns returns them.
  for (size_t i = 0; i < columns.size(); ++i) {
    const CPlayerColumnSave& column = columns[i];
    const std::string options = Group(gameType, addressKey, perServer, OptionsSlot(column.id));
    settings->SetInt(options.c_str(), "Width", column.width);
    settings->SetInt(options.c_str(), "Format", column.format);
    settings->SetInt(Group(gameType, addressKey, perServer, SequenceSlot(static_cast<int>(i))).c_str(), "Id",
                     column.id);
  }
  // Entries of an earlier, longer layout stay in the store. After a save of 3 columns over 5,
  // positions 3 and 4 still exist, but SavedColumns stops at the count. A count of 0 is read back
  // as the default columns.
  settings->SetInt(Group(gameType, addressKey, perServer, "\\Columns\\Sequence").c_str(), "Count",
                   static_cast<int>(columns.size()));
}

int playerview_StoreBackground(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                               int perServer, COLORREF colour) {
  // The colour is stored even when it equals the default. In a server's group that is enough for
  // the next read to treat the server as having its own settings. Without a store, the return
  // value is still right.
  if (settings) settings->SetDword(Group(gameType, addressKey, perServer, "").c_str(), "BackgroundColor", colour);
  return colour == DefaultBackground(gameType) ? 1 : 0;
}

COLORREF playerview_ClearBackground(CSettingsFramework* settings, DWORD gameType, const std::string& addressKey,
                                    int perServer) {
  // The value is deleted rather than set to the default, so ReadBackground finds no own colour and
  // the background alone no longer marks the server as having its own settings.
  if (settings) settings->Delete(Group(gameType, addressKey, perServer, "").c_str(), "BackgroundColor");
  return DefaultBackground(gameType);
}

CPlayerSwatch playerview_SwatchColours(const CPlayerRecord& player, DWORD gameType, const COLORREF* teamColours) {
  // Only the low four bits name the team: a bottomColor of 18 gives team index 2, which is slot 1
  // where teams count from one and slot 2 elsewhere. Both halves look in the same slot, so a team
  // colour fills the whole swatch. The halves can differ only in the palette step, where the upper
  // one uses topColor and the lower one the team index.
  const int teamIndex = player.bottomColor & 15;
  const int slot = game_HasFact(gameType, GAME_FACT_TEAMS_FROM_ONE) ? teamIndex - 1 : teamIndex;
  return {SwatchColour(player, slot, teamColours, player.topColor),
          SwatchColour(player, slot, teamColours, teamIndex)};
}

CPlayerSwatch playerview_SwatchColoursOf(const CPlayerRecord& player, CServerRecord* server) {
  // The team colours are atomics, so they are loaded one by one into a plain array. Without a
  // server all are kNoColour and the game type is 0, which leaves the player's own colour or the
  // palette.
  COLORREF colours[SRV_TEAM_COUNT];
  for (int i = 0; i < SRV_TEAM_COUNT; ++i) colours[i] = server ? server->teamColors[i].load() : kNoColour;
  const DWORD gameType = server ? static_cast<DWORD>(server->gameType.load()) : 0;
  return playerview_SwatchColours(player, gameType, colours);
}

void playerview_DrawSwatch(ICanvas* canvas, const RECT& rect, const CPlayerSwatch& swatch) {
  if (!canvas) return;
  // An odd height gives the extra pixel to the lower half: with top 10 and bottom 25 the split is
  // at 10 + 15 / 2 = 17, so the upper part is 7 high and the lower 8.
  const int middle = rect.top + (rect.bottom - rect.top) / 2;
  // An empty rectangle keeps its right edge, since taking a pixel off would put it left of the
  // left edge.
  const int upperRight = rect.right > rect.left ? rect.right - 1 : rect.right;
  canvas->FillRect(rect.left, rect.top, upperRight, middle, swatch.upper);
  canvas->FillRect(rect.left, middle, rect.right, rect.bottom, swatch.lower);
}

std::string playerview_MaskAddress(const std::string& address) {
  // Everything after the last dot is replaced, including a port if there is one: "a.b.c.d" becomes
  // "a.b.c.x". A text without a dot comes back unchanged.
  const size_t dot = address.rfind('.');
  if (dot == std::string::npos) return address;
  return address.substr(0, dot + 1) + "x";
}

std::string playerview_TooltipText(const CPlayerRecord& player, DWORD gameType) {
  std::string text;
  if (game_HasFeature(gameType, GAME_FEATURE_TIP_ACCOUNT)) text = "Account: " + player.extraText.str();
  if (game_HasFeature(gameType, GAME_FEATURE_TIP_IP)) {
    // The line break is added only after an account line, so a game that shows just the address
    // gets a single line.
    if (!text.empty()) text += "\n";
    text += "Ip: " + playerview_MaskAddress(player.extraText2.str());
  }
  return text;
}

int playerview_ServerHolds(CServerRecord* server, const CPlayerRecord* player) {
  if (!server || !player) return 0;
  // Only the pointers are compared and the player is not read, so the question may be asked about
  // a record that has already been freed.
  return std::find(server->players.begin(), server->players.end(), player) != server->players.end() ? 1 : 0;
}

// ---- rows ------------------------------------------------------------------------------

int CPlayerRows::Reload(CServerRecord* server) {
  if (!server) {
    Clear();
    return 1;
  }
  // On failure the old rows stay, and they may name players who have left. Sort drops those later,
  // and readers check with playerview_ServerHolds.
  if (!srv_LockPlayers(server)) return 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Copies the pointers, not the records, so the server still owns the players.
    m_players = server->players;
  }
  srv_UnlockPlayers(server);
  return 1;
}

int CPlayerRows::Sort(CServerRecord* server, int column, int ascending) {
  // This exit comes before the guard below because Count() takes m_lock itself, and locking a
  // std::mutex twice on one thread is undefined. The rows then keep their old order. Sort does not
  // add players who joined since the last Reload.
  if (!server || !srv_LockPlayers(server)) return Count();
  std::lock_guard<std::mutex> hold(m_lock);
  const std::unordered_set<const CPlayerRecord*> held(server->players.begin(), server->players.end());
  // Must come before the keys are read: a player no longer in the server's list may have been
  // freed, and list_GetPlayerCellText is given the record. The set makes each lookup cheap instead
  // of searching the server's list for every row.
  std::erase_if(m_players, [&](CPlayerRecord* p) { return held.count(p) == 0; });
  // Keys are taken once, so the order stays consistent for the whole sort.
  std::vector<CListSortKey> keys(m_players.size());
  std::vector<int> order(m_players.size());
  for (size_t i = 0; i < m_players.size(); ++i) {
    list_GetPlayerCellText(column, m_players[i], &keys[i].text, &keys[i].value, server);
    order[i] = static_cast<int>(i);
  }
  // From here on only the keys and pointers are used, not the records, so the server's lock is
  // released before the sort. m_lock stays held, and readers see the old order or the new one,
  // never a half-sorted list.
  srv_UnlockPlayers(server);
  list_SortByKeys(keys, order, ascending);
  std::vector<CPlayerRecord*> sorted;
  sorted.reserve(order.size());
  // order holds old row numbers in their new sequence: {2, 0, 1} puts the former third row first.
  for (int i : order) sorted.push_back(m_players[static_cast<size_t>(i)]);
  m_players.swap(sorted);
  return static_cast<int>(m_players.size());
}

int CPlayerRows::Count() {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<int>(m_players.size());
}

// The lock protects the list, not the player. Once this returns, the record is covered only by the
// server's players lock, under which the caller must check that the server still holds it.
CPlayerRecord* CPlayerRows::At(int row) {
  std::lock_guard<std::mutex> hold(m_lock);
  return row >= 0 && row < static_cast<int>(m_players.size()) ? m_players[static_cast<size_t>(row)] : nullptr;
}

// Finds the record by its address and gives -1 when it is not among the rows, which lets a caller
// find a player's new row after a sort.
int CPlayerRows::IndexOf(const CPlayerRecord* player) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = std::find(m_players.begin(), m_players.end(), player);
  return it == m_players.end() ? -1 : static_cast<int>(it - m_players.begin());
}

void CPlayerRows::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Forgets the pointers without freeing anything, because the records belong to the server.
  m_players.clear();
}

#pragma once
// What the filter browser decides, without windows: the rows of the "Game
// Filters" and "Music Filters" panes (game groups, folder rows made from
// the filters' paths, filter rows with check boxes), their order, the
// folder keys, the stored expand states, the check summary, the context
// menu's target and enablement.  The wx view (filters/wx/filterbrowser)
// mirrors the rows and forwards input.  Window thread only, like the filter
// list it reads.
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct CServerFilter;
class CSettingsFramework;

enum { FILTERBROWSER_GAME = 0, FILTERBROWSER_MUSIC = 1 };
enum { FBROW_GROUP = 0, FBROW_FOLDER = 1, FBROW_FILTER = 2 };

// Images of a browser's rows.
enum {
  FBIMAGE_NONE = 0,
  FBIMAGE_FILTER = 1,        // icon 24
  FBIMAGE_FOLDER = 2,        // icon 7: no active filter below
  FBIMAGE_FOLDER_ACTIVE = 3, // icon 95
  FBIMAGE_UNCHECKED = 16,    // glyph 487
  FBIMAGE_CHECKED = 18,      // glyph 486
  FBIMAGE_GAME_FIRST = 32,   // + game type id
};

// Result of the check summary.
enum { CHECKSUMMARY_NONE = 0, CHECKSUMMARY_ALL = 1, CHECKSUMMARY_SOME = 2 };

// The caption's text for a game: "<name>\<id as three digits>", or
// " Any Game" for game 0 (the blank sorts it first).
std::string filterbrowser_GroupCaption(DWORD game);
// The game of a caption from its last three characters (0 for " Any Game").
DWORD filterbrowser_CaptionGame(const std::string& caption);
// What a group row shows: the caption up to its last "\".
std::string filterbrowser_CaptionText(const std::string& caption);
// A game's filter folder name: its display name without ':', '/', '\',
// '|', '*', '?', '"', '<', '>' and without trailing dots.
std::string filter_GameFolderName(DWORD game);
// The kind's base folder in system form with its trailing "\":
// "<install>\Filters\Music\", "<install>\Filters\Game\" and, for a game
// filter of a game other than 0, "<game folder>\".
std::string filterbrowser_BaseFolder(const std::string& installFolder, int kind, DWORD game);
// The folder path of a filter below its base ("Pings\Fast" for
// "<base>Pings\Fast\x.svf"); empty when the path does not begin with the
// base (letter case aside) or has no folder part.
std::string filterbrowser_FolderPath(const std::string& filterPath, const std::string& baseFolder);
// The settings group and id of a folder key's expand state ("%0.5d\%s"
// keys; the path's double quotes become apostrophes); false for keys
// shorter than 7 characters, which store nothing.
bool filterbrowser_FolderStateKey(const std::string& key, std::string* group, DWORD* game, std::string* path);
// 0 none, 1 all (at least one), 2 some but not all.
int check_Summary(int total, int checked);

struct CFilterBrowserRow {
  int sort = FBROW_FILTER;
  int keyIndex = 0;          // the folder key this row was made with, 0 none
  std::string text;          // description, folder name or group caption
  std::string groupCaption;  // game kind: the caption of its game's group
  CServerFilter* filter = nullptr;  // filter rows: the filter, not owned
  int checked = 0;
  int bold = 0;
  int expanded = 0;
  CFilterBrowserRow* parent = nullptr;  // null at the top level
  std::vector<std::unique_ptr<CFilterBrowserRow>> children;  // in display order
};

// The view's side of the model's changes, called after each change.
class IFilterBrowserRows {
 public:
  virtual ~IFilterBrowserRows() = default;
  virtual void RowAdded(CFilterBrowserRow* row) = 0;
  // Before the row goes (its children are gone already).
  virtual void RowRemoving(CFilterBrowserRow* row) = 0;
  virtual void RowChanged(CFilterBrowserRow* row) = 0;
  // Every row was replaced.
  virtual void RowsReset() = 0;
};

// Menu 763's commands.
constexpr UINT FILTERBROWSER_MENU = 763;
constexpr UINT ID_FILTER_CREATE = 33317;
constexpr UINT ID_FILTER_DELETE = 33218;
constexpr UINT ID_FILTER_EDIT = 33193;
constexpr UINT ID_FILTER_STOPFILTERING = 33285;

class CFilterBrowserModel {
 public:
  CFilterBrowserModel(int kind, std::string installFolder);
  ~CFilterBrowserModel();

  void SetRowsView(IFilterBrowserRows* view) { m_view = view; }
  int Kind() const { return m_kind; }

  // Rebuilds the rows of the kind from the filter list.  On a first run an
  // any-game filter described "Active servers" is made active first.
  // Expand states come from the settings store when there is one.
  void Fill(int kind, int firstRun, CSettingsFramework* settings);
  // The filter's row under its folder rows (made as needed); null when the
  // kind or the game's state skips it.  select: the row shows bold (every
  // other row loses its bold).
  CFilterBrowserRow* AddFilterRow(CServerFilter* filter, int select);
  // The old filter's row takes the new one (bold); without such a row the
  // new one is added as selected.
  CFilterBrowserRow* ReplaceFilter(const CServerFilter* oldFilter, CServerFilter* newFilter);
  // The first filter row of the filter goes; folder rows stay.  False when
  // there is none.
  bool RemoveFilter(const CServerFilter* filter);
  // The check box of a filter row: the filter's Active is stored.
  void SetChecked(CFilterBrowserRow* row, int checked);
  // A row was expanded or collapsed by the user: the state is stored.
  void SetExpanded(CFilterBrowserRow* row, int expanded, CSettingsFramework* settings);

  // Summary of the filter rows below the row, at any depth.
  static int CheckSummary(const CFilterBrowserRow* row);
  // The image of a row's Description: folder by its summary, game icon of a
  // group, the filter image otherwise.
  static int RowImage(const CFilterBrowserRow* row);
  // Group rows by caption, every other row by its text, ignoring case.
  static bool SortsBefore(const CFilterBrowserRow* a, const CFilterBrowserRow* b);

  CFilterBrowserRow* FindFilterRow(const CServerFilter* filter) const;
  const std::vector<std::unique_ptr<CFilterBrowserRow>>& TopRows() const { return m_top; }
  const std::vector<std::string>& FolderKeys() const { return m_keys; }
  // Every row, depth first.
  std::vector<CFilterBrowserRow*> AllRows() const;

  // The context menu: the row under a right click (null: none).
  void SetContextRow(const CFilterBrowserRow* row);
  CServerFilter* ContextFilter() const { return m_contextFilter; }
  DWORD ContextGame() const { return m_contextGame; }
  void ClearContext();
  BOOL IsCommandEnabled(UINT command) const;
  BOOL IsCommandChecked(UINT command) const;

 private:
  bool TakesFilter(const CServerFilter* filter) const;
  CFilterBrowserRow* GroupFor(DWORD game);
  CFilterBrowserRow* FindFolderRow(int keyIndex) const;
  int FindKey(const std::string& key) const;
  CFilterBrowserRow* Insert(CFilterBrowserRow* parent, std::unique_ptr<CFilterBrowserRow> row);
  void ClearBold();
  void ApplyExpandStates(CSettingsFramework* settings);
  std::vector<std::unique_ptr<CFilterBrowserRow>>& ChildrenOf(CFilterBrowserRow* parent);

  int m_kind;
  const std::string m_installFolder;
  IFilterBrowserRows* m_view = nullptr;
  std::vector<std::string> m_keys;
  std::vector<std::unique_ptr<CFilterBrowserRow>> m_top;
  CServerFilter* m_contextFilter = nullptr;
  DWORD m_contextGame = 0;
};

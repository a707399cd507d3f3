#pragma once
// The frame's themes: the number stored as "Settings\Theme" "CurrentTheme",
// what each number sets, the custom-theme menu and its check marks.  Free
// of the window toolkit; the frame applies a CThemeLook to its docking art,
// bars and drawn controls.
//
// GTK cannot load the skin files the theme numbers name, so each built-in
// theme is a colour set of our own for the docking art and the controls we
// draw; the toolkit numbers of the table are kept as they are so that the
// settings stay what they were.  A custom theme (1024) sets its numbers and
// tooltip values and draws no skin.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/windefs.h"

enum {
  THEME_DEFAULT = 0,
  THEME_GLOSSY = 2,
  THEME_OFFICE2007 = 3,
  THEME_VISTA_BLACK = 4,
  THEME_VISTA_BLUE = 5,
  THEME_VISTA_SILVER = 6,
  THEME_CUSTOM = 1024,
};

// Colours of a look (COLORREF, 0x00BBGGRR).
struct CThemeColours {
  COLORREF background;       // docks, toolbars, the frame around the panes
  COLORREF gradient;         // the far end of bar and caption gradients
  COLORREF border;
  COLORREF activeCaption;    // the caption of the active pane
  COLORREF activeCaptionText;
  COLORREF inactiveCaption;
  COLORREF inactiveCaptionText;
  COLORREF sash;
};

struct CThemeLook {
  int number;
  const char* skinFile;    // empty: no skin
  const char* schemeFile;  // empty: the file's default
  int commandBarTheme;
  int paneTheme;
  int tooltipStyle;
  int tooltipMargin;       // on each side
  int tooltipMaxWidth;
  int paneTabsAppearance;  // 0: left as it is
  int office2007Frame;
  int statusFontFromBars;
  int ownColours;          // 0: the desktop's colours (Default)
  CThemeColours colours;
};

// The look of a built-in number (0, 2 to 6); null for any other.
const CThemeLook* theme_BuiltInLook(int number);
// The built-in number a saved number is applied as: 2 to 6 stay, 1024
// stays custom, anything else is Default (0).
int theme_AppliedNumber(int number);
// The menu command of a built-in number (0 for none) and the number of a
// command (-1 for none).
UINT theme_CommandOf(int number);
int theme_NumberOfCommand(UINT command);
// The check mark of a built-in theme command: 1 or 0; -1 leaves it (the
// Vista entries carry none, other commands are not theme commands).
int theme_BuiltInChecked(UINT command, int currentTheme);

// ---- custom themes ------------------------------------------------------------------

struct CThemeScheme {
  std::string name;
  std::string file;  // empty: the scheme does not exist
};

// An installed theme as the menu sees it.
struct CInstalledTheme {
  std::string packPath;
  std::string title;
  std::string ownScheme;  // the pack's own scheme file, may be empty
  std::vector<CThemeScheme> schemes;
  int commandBarTheme = 2;  // from the pack's base theme
  int tooltipMargin = 2;
  int tooltipMaxWidth = 180;
  int packIndex = -1;  // its place in the loaded theme list, -1: none
};

struct CThemePack;

// The menu's view of a loaded theme: its schemes are the pack's colour
// schemes (a missing record is a scheme that does not exist), its bars'
// paint theme comes from its base theme.  Our tips have one margin for
// every side: the pack's left margin.
CInstalledTheme theme_Installed(const CThemePack& pack, int packIndex);
// The loaded theme list (theme_GetCount, theme_Get) in its order; a
// missing record is skipped.
std::vector<CInstalledTheme> theme_InstalledList();
// Makes a custom theme's files ready: the pack of the loaded list is
// extracted into the active theme folder when it has no style file.
// 1 when done (or nothing was needed), 0 when the pack is gone from the
// list or its extraction failed in part.
int theme_PrepareInstalled(const CInstalledTheme& theme);

constexpr int THEME_MENU_SLOTS = 126;
constexpr int THEME_MENU_MAX_ENTRIES = 125;

// One entry of the custom-theme menu: command 1600 + index.
struct CThemeMenuEntry {
  int theme = -1;    // index into the installed themes; -1: empty entry
  int scheme = -1;   // index into its schemes; -1: the theme's own entry
  UINT command = 0;
  std::string caption;
  int popup = 0;     // the theme has two or more schemes: its entries follow
  int parent = -1;   // the entry whose pop-up holds this one, -1: the menu
};

// Rebuilds the entries: 126 slots, at most 125 filled; a theme with two or
// more schemes is a pop-up holding one entry per existing scheme, captioned
// "title (scheme)".
std::vector<CThemeMenuEntry> theme_BuildMenu(const std::vector<CInstalledTheme>& themes);

// The saved custom theme: the first installed theme whose pack path is the
// saved one exactly; -1 when the path is empty or none matches (nothing is
// applied then).
int theme_FindSaved(const std::vector<CInstalledTheme>& themes, const std::string& savedPath);

// The scheme file a custom theme is applied with: the chosen one, else the
// theme's own.
std::string theme_SchemeToApply(const CInstalledTheme& theme, const std::string& chosen);

// Whether a custom entry shows a check mark: the theme is 1024, the entry's
// theme is the current custom theme, and either the entry's scheme file is
// the saved one, or it is the theme's own entry and the saved file is empty
// or the theme's own scheme (a pack naming its own file is still checked).
int theme_CustomChecked(const CThemeMenuEntry& entry, const std::vector<CInstalledTheme>& themes, int currentCustom,
                        int currentTheme, const std::string& iniFile);

// The look a custom theme sets: its numbers and tooltip values, the
// desktop's colours (no skin is drawn).
CThemeLook theme_CustomLook(const CInstalledTheme& theme);

class CSettingsFramework;

// What applying a theme changes in the frame.
class IThemeTarget {
 public:
  virtual ~IThemeTarget() = default;
  virtual void ApplyLook(const CThemeLook& look) = 0;
  // Before the look of a custom theme: the pack's files are made ready
  // (extracted when it has no style file of its own).
  virtual void PrepareCustom(const CInstalledTheme& /*theme*/) {}
};

// The frame's theme state: g_currentTheme, g_themeCustomPathname and
// g_themeIniFile with "Settings\Theme", the current custom theme and the
// custom-theme menu.  Window thread only.
class CFrameThemes {
 public:
  explicit CFrameThemes(IThemeTarget* target) : m_target(target) {}
  void SetInstalled(std::vector<CInstalledTheme> themes) { m_installed = std::move(themes); }
  const std::vector<CInstalledTheme>& Installed() const { return m_installed; }

  // A built-in theme; any other number is applied (and stored) as Default.
  void ApplyBuiltIn(int number);
  // An installed theme (an index outside the list applies nothing) with the
  // chosen scheme file (empty: the theme's own).
  void ApplyCustom(int theme, const std::string& scheme);
  // The theme named by the globals (frame creation, a loaded layout).
  void ApplySaved();
  // Writes the three values of "Settings\Theme" when the store exists.
  void SaveSettings();

  // Rebuilds the custom-theme menu's entries.
  const std::vector<CThemeMenuEntry>& RebuildMenu();
  const std::vector<CThemeMenuEntry>& MenuEntries() const { return m_entries; }
  // A theme command (built-in or custom entry); 0 when it is none.
  int OnCommand(UINT command);
  // The check mark of a theme command: 1, 0, or -1 to leave it.
  int Checked(UINT command) const;
  int CurrentCustom() const { return m_currentCustom; }

 private:
  IThemeTarget* m_target;
  std::vector<CInstalledTheme> m_installed;
  std::vector<CThemeMenuEntry> m_entries;
  int m_currentCustom = -1;
};

/*
 * Turns theme numbers and menu commands into looks, builds the custom-theme menu and keeps the
 * theme the frame is using. A command goes through CFrameThemes::OnCommand to ApplyBuiltIn or
 * ApplyCustom, which hand a CThemeLook to the target, update the theme globals and write them to
 * the settings. Menu entries hold indices into the installed list, not copies, so RebuildMenu has
 * to run after SetInstalled and before a custom entry can be chosen or checked. The free functions
 * take their state as arguments or read the loaded theme list.
 */
#include "shell/frametheme.h"

#include "core/settings.h"
#include "core/themes.h"
#include "shell/app.h"
#include "shell/commandids.h"

namespace {

// Our own colour sets, chosen to read like the looks the numbers name:
// a warm light grey, glossy blue, pale office blue, and the three Vista
// colours.
const CThemeLook kLooks[] = {
    {THEME_DEFAULT, "", "", 2, 7, 4, 2, 180, 3, 0, 0, 0, {}},
    {THEME_GLOSSY, "WinXP.Royale.cjstyles", "Normalroyale.INI", 2, 3, 4, 2, 180, 3, 0, 1, 1,
     {RGB(236, 240, 250), RGB(196, 212, 242), RGB(96, 128, 196), RGB(49, 106, 197), RGB(255, 255, 255),
      RGB(214, 224, 245), RGB(40, 48, 72), RGB(180, 198, 235)}},
    {THEME_OFFICE2007, "Office2007.cjstyles", "", 6, 11, 5, 2, 180, 3, 1, 1, 1,
     {RGB(214, 228, 247), RGB(191, 219, 255), RGB(101, 147, 207), RGB(255, 213, 140), RGB(21, 66, 139),
      RGB(227, 239, 255), RGB(21, 66, 139), RGB(173, 209, 255)}},
    {THEME_VISTA_BLACK, "Vista.cjstyles", "NormalBlack2.INI", 3, 3, 5, 2, 180, 0, 0, 1, 1,
     {RGB(54, 54, 58), RGB(20, 20, 22), RGB(12, 12, 12), RGB(90, 140, 200), RGB(255, 255, 255),
      RGB(76, 76, 82), RGB(220, 220, 220), RGB(40, 40, 44)}},
    {THEME_VISTA_BLUE, "Vista.cjstyles", "NormalBlue.INI", 3, 3, 5, 2, 180, 0, 0, 1, 1,
     {RGB(200, 221, 242), RGB(158, 190, 230), RGB(60, 100, 160), RGB(41, 98, 170), RGB(255, 255, 255),
      RGB(180, 205, 235), RGB(20, 40, 80), RGB(150, 185, 225)}},
    {THEME_VISTA_SILVER, "Vista.cjstyles", "NormalSilver.INI", 3, 3, 5, 2, 180, 0, 0, 1, 1,
     {RGB(226, 228, 232), RGB(196, 199, 206), RGB(128, 132, 140), RGB(120, 128, 140), RGB(255, 255, 255),
      RGB(210, 212, 218), RGB(40, 40, 48), RGB(200, 202, 208)}},
};

// One table serves both directions, so theme_CommandOf and theme_NumberOfCommand cannot disagree.
// A new built-in theme needs a row here and one in kLooks.
const struct {
  int number;
  UINT command;
} kCommands[] = {
    {THEME_DEFAULT, ID_THEME_NONE},        {THEME_GLOSSY, ID_THEME_GLOSSY},    {THEME_OFFICE2007, ID_THEME_OFFICE2007},
    {THEME_VISTA_BLACK, ID_THEME_BLACK}, {THEME_VISTA_BLUE, ID_THEME_BLUE}, {THEME_VISTA_SILVER, ID_THEME_SILVER},
};

}  // namespace

// The result points into the static table, so callers neither free it nor lose it later. Numbers
// are searched for, not used as an index, because they have gaps: 1 has no row.
const CThemeLook* theme_BuiltInLook(int number) {
  for (const CThemeLook& look : kLooks)
    if (look.number == number) return &look;
  return nullptr;
}

// Custom is tested first because it has no row in kLooks and would otherwise fall back to Default.
// So 1024 stays 1024, 5 stays 5, and 1 becomes 0.
int theme_AppliedNumber(int number) {
  if (number == THEME_CUSTOM) return THEME_CUSTOM;
  return theme_BuiltInLook(number) ? number : THEME_DEFAULT;
}

UINT theme_CommandOf(int number) {
  for (const auto& entry : kCommands)
    if (entry.number == number) return entry.command;
  return 0;
}

int theme_NumberOfCommand(UINT command) {
  for (const auto& entry : kCommands)
    if (entry.command == command) return entry.number;
  // Not 0, which is the number of the Default theme.
  return -1;
}

int theme_BuiltInChecked(UINT command, int currentTheme) {
  switch (command) {
    case ID_THEME_NONE: return currentTheme == THEME_DEFAULT ? 1 : 0;
    case ID_THEME_GLOSSY: return currentTheme == THEME_GLOSSY ? 1 : 0;
    case ID_THEME_OFFICE2007: return currentTheme == THEME_OFFICE2007 ? 1 : 0;
    // The Vista commands end here too, so -1 does not prove that a command is no theme command;
    // Checked asks theme_NumberOfCommand as well.
    default: return -1;
  }
}

// With theme A (no schemes) and theme B (two schemes with files), slot 0 is A, slot 1 is the
// pop-up B, slots 2 and 3 are B's schemes with parent 1, and the rest keep theme -1.
std::vector<CThemeMenuEntry> theme_BuildMenu(const std::vector<CInstalledTheme>& themes) {
  std::vector<CThemeMenuEntry> entries(THEME_MENU_SLOTS);
  // Every slot gets its command, filled or not, because OnCommand and Checked turn a command back
  // into a slot by subtracting the first id.
  for (int i = 0; i < THEME_MENU_SLOTS; ++i) entries[i].command = ID_CUSTOMTHEME_FIRST + static_cast<UINT>(i);
  int k = 0;
  for (size_t t = 0; t < themes.size() && k < THEME_MENU_MAX_ENTRIES; ++t) {
    const CInstalledTheme& theme = themes[t];
    // The theme's own slot is remembered because k moves on while its schemes are added, and they
    // name it as their parent.
    const int own = k++;
    entries[own].theme = static_cast<int>(t);
    entries[own].caption = theme.title;
    entries[own].popup = theme.schemes.size() >= 2 ? 1 : 0;
    if (!entries[own].popup) continue;
    for (size_t j = 0; j < theme.schemes.size() && k < THEME_MENU_MAX_ENTRIES; ++j) {
      // A scheme without a file uses no slot, but j still counts it, so entry.scheme remains a
      // direct index into theme.schemes.
      if (theme.schemes[j].file.empty()) continue;
      CThemeMenuEntry& entry = entries[k++];
      entry.theme = static_cast<int>(t);
      entry.scheme = static_cast<int>(j);
      entry.caption = theme.title + " (" + theme.schemes[j].name + ")";
      entry.parent = own;
    }
  }
  return entries;
}

int theme_FindSaved(const std::vector<CInstalledTheme>& themes, const std::string& savedPath) {
  // Without this test an empty saved path would match an installed theme whose own path is empty.
  if (savedPath.empty()) return -1;
  for (size_t t = 0; t < themes.size(); ++t)
    if (themes[t].packPath == savedPath) return static_cast<int>(t);
  return -1;
}

std::string theme_SchemeToApply(const CInstalledTheme& theme, const std::string& chosen) {
  return chosen.empty() ? theme.ownScheme : chosen;
}

int theme_CustomChecked(const CThemeMenuEntry& entry, const std::vector<CInstalledTheme>& themes, int currentCustom,
                        int currentTheme, const std::string& iniFile) {
  // The test for a negative theme matters when no custom theme has been applied: an empty entry
  // and currentCustom are then both -1 and would compare equal.
  if (currentTheme != THEME_CUSTOM || entry.theme < 0 || entry.theme != currentCustom) return 0;
  if (entry.theme >= static_cast<int>(themes.size())) return 0;
  const CInstalledTheme& theme = themes[entry.theme];
  if (entry.scheme >= 0)
    return entry.scheme < static_cast<int>(theme.schemes.size()) && theme.schemes[entry.scheme].file == iniFile ? 1 : 0;
  // ApplyCustom stores the theme's own scheme when none was chosen, so the own entry has to match
  // that name as well as an empty one. A scheme entry with the same file is then checked too.
  return iniFile.empty() || iniFile == theme.ownScheme ? 1 : 0;
}

CThemeLook theme_CustomLook(const CInstalledTheme& theme) {
  // Starting from the Default row gives empty skin names and ownColours 0; the lines below replace
  // only what a custom theme sets. The lookup cannot be null while kLooks has its Default row.
  CThemeLook look = *theme_BuiltInLook(THEME_DEFAULT);
  look.number = THEME_CUSTOM;
  look.commandBarTheme = theme.commandBarTheme;
  look.paneTheme = 7;
  look.tooltipStyle = 5;
  look.tooltipMargin = theme.tooltipMargin;
  look.tooltipMaxWidth = theme.tooltipMaxWidth;
  look.paneTabsAppearance = 3;
  look.office2007Frame = 0;
  look.statusFontFromBars = 1;
  return look;
}

CInstalledTheme theme_Installed(const CThemePack& pack, int packIndex) {
  CInstalledTheme theme;
  theme.packPath = pack.packPath;
  theme.title = pack.title;
  theme.ownScheme = pack.iniFile;
  for (const CThemeColorScheme* scheme : pack.colorSchemes)
    theme.schemes.push_back(scheme ? CThemeScheme{scheme->displayName, scheme->iniName} : CThemeScheme{});
  theme.commandBarTheme = theme_MapBaseTheme(pack.baseTheme);
  theme.tooltipMargin = pack.tooltipMarginLeft;
  theme.tooltipMaxWidth = pack.tooltipMaxWidth;
  theme.packIndex = packIndex;
  return theme;
}

std::vector<CInstalledTheme> theme_InstalledList() {
  std::vector<CInstalledTheme> list;
  const int count = theme_GetCount();
  // packIndex is the place in the loaded list, which can differ from the place in the result: with
  // record 1 missing, record 2 lands at position 1 but keeps packIndex 2.
  for (int i = 0; i < count; ++i)
    if (const CThemePack* pack = theme_Get(i)) list.push_back(theme_Installed(*pack, i));
  return list;
}

int theme_PrepareInstalled(const CInstalledTheme& theme) {
  const CThemePack* pack = theme_Get(theme.packIndex);
  // The index alone is not enough, since another pack may have taken that place after the list was
  // made; the path confirms it is still the same one.
  if (!pack || pack->packPath != theme.packPath) return 0;
  return theme_ExtractActive(pack);
}

// ---- the frame's theme state ---------------------------------------------------------

void CFrameThemes::ApplyBuiltIn(int number) {
  const CThemeLook* look = theme_BuiltInLook(number);
  if (!look) look = theme_BuiltInLook(THEME_DEFAULT);
  if (m_target) m_target->ApplyLook(*look);
  // Stores the number of the look really used, so an unknown 1 is saved as 0. The custom path and
  // scheme globals are left alone, and so is m_currentCustom; the check marks depend on the
  // current number first.
  g_currentTheme.store(look->number);
  SaveSettings();
}

void CFrameThemes::ApplyCustom(int theme, const std::string& scheme) {
  // Returns before anything changes, so a bad index leaves the globals, settings and look as they
  // were.
  if (theme < 0 || theme >= static_cast<int>(m_installed.size())) return;
  const CInstalledTheme& installed = m_installed[theme];
  m_currentCustom = theme;
  g_themeCustomPathname = installed.packPath;
  // ApplySaved passes g_themeIniFile itself as the scheme. The function returns a separate string,
  // so the argument is read in full before the global is overwritten.
  g_themeIniFile = theme_SchemeToApply(installed, scheme);
  if (m_target) {
    m_target->PrepareCustom(installed);
    m_target->ApplyLook(theme_CustomLook(installed));
  }
  g_currentTheme.store(THEME_CUSTOM);
  SaveSettings();
}

void CFrameThemes::ApplySaved() {
  const int number = g_currentTheme.load();
  if (number != THEME_CUSTOM) {
    // An unknown saved number is corrected in the settings as well, because ApplyBuiltIn saves
    // what it applied.
    ApplyBuiltIn(theme_AppliedNumber(number));
    return;
  }
  // A pack that is no longer installed applies nothing; the number stays.
  const int found = theme_FindSaved(m_installed, g_themeCustomPathname);
  if (found >= 0) ApplyCustom(found, g_themeIniFile);
}

void CFrameThemes::SaveSettings() {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (!settings) return;
  // The values come from the globals, so callers update those before calling.
  settings->SetInt("Settings\\Theme", "CurrentTheme", g_currentTheme.load());
  settings->SetString("Settings\\Theme", "CustomPathname", g_themeCustomPathname.c_str());
  settings->SetString("Settings\\Theme", "IniFile", g_themeIniFile.c_str());
}

const std::vector<CThemeMenuEntry>& CFrameThemes::RebuildMenu() {
  m_entries = theme_BuildMenu(m_installed);
  return m_entries;
}

int CFrameThemes::OnCommand(UINT command) {
  const int number = theme_NumberOfCommand(command);
  if (number >= 0) {
    ApplyBuiltIn(number);
    return 1;
  }
  // The range test comes before the subtraction, which is unsigned and would wrap for a smaller
  // command.
  if (command < ID_CUSTOMTHEME_FIRST || command > ID_CUSTOMTHEME_LAST) return 0;
  const size_t index = command - ID_CUSTOMTHEME_FIRST;
  if (index >= m_entries.size() || m_entries[index].theme < 0) return 1;  // an empty entry applies nothing
  const CThemeMenuEntry& entry = m_entries[index];
  const CInstalledTheme& theme = m_installed[entry.theme];
  // The theme's own entry passes an empty string, which ApplyCustom replaces with the pack's own
  // scheme.
  ApplyCustom(entry.theme, entry.scheme >= 0 ? theme.schemes[entry.scheme].file : std::string());
  return 1;
}

int CFrameThemes::Checked(UINT command) const {
  const int builtIn = theme_BuiltInChecked(command, g_currentTheme.load());
  // For a Vista command builtIn is -1, yet the command is known, so the -1 is returned here
  // instead of being tried as a custom entry.
  if (builtIn >= 0 || theme_NumberOfCommand(command) >= 0) return builtIn;
  if (command < ID_CUSTOMTHEME_FIRST || command >= ID_CUSTOMTHEME_LAST) return -1;
  const size_t index = command - ID_CUSTOMTHEME_FIRST;
  if (index >= m_entries.size()) return 0;
  return theme_CustomChecked(m_entries[index], m_installed, m_currentCustom, g_currentTheme.load(), g_themeIniFile);
}

#pragma once
// The custom themes of the install folder's "Graphics\Themes": theme packs
// (".svt", zip archives with a description file and the skin's INI and
// bitmap files) and visual style libraries (".msstyles", ".cjstyles",
// resource libraries with a "THEMES_INI" text resource, read by our own PE
// resource reader and INI reader; no code of them is ever loaded).  The list
// is built once at start-up; the main frame shows it in its theme menu and
// applies a theme by extracting its pack into the "ActiveTheme" folder.
//
// Threads: window thread only (start-up, menu commands, shut-down).
#include <string>
#include <vector>

struct CThemeColorScheme {
  std::string iniName;  // the "File." section's rest in upper case + "_INI"
  std::string sizes;
  std::string displayName;
  std::string toolTip;
};

struct CThemePack {
  std::string id;
  std::string title;
  float version = 0.0f;
  std::string packPath;
  std::string authorFirstName;
  std::string authorLastName;
  std::string authorEmail;
  std::string authorUrl;
  std::string authorComments;
  std::string styleFile;  // non-empty: the skin comes from this style library
  std::string iniFile;
  int baseTheme = 0;
  int tooltipMaxWidth = 180;
  int tooltipStyle = 0;
  int showTitleAndDescription = 0;
  int tooltipMarginLeft = 2;
  int tooltipMarginTop = 2;
  int tooltipMarginRight = 2;
  int tooltipMarginBottom = 2;
  int statusBarInheritsTheme = 0;
  std::vector<CThemeColorScheme*> colorSchemes;  // owned
};

extern std::vector<CThemePack*> g_themes;  // owned, in load order
extern std::string g_themesFolder;
extern std::string g_activeThemeFolder;  // g_themesFolder + "ActiveTheme"
extern std::vector<std::string> g_activeThemeFiles;

// The number of themes in the list.
int theme_LoadAll(const char* folder);
CThemePack* theme_LoadFile(const char* path);
CThemePack* theme_ReadPackXml(const char* descriptionPath);
// The theme of a style library's "THEMES_INI" text (the file's path is its
// pack path and style file); null when the text is no INI text.
CThemePack* theme_FromStyleIni(const char* stylePath, const std::string& iniText);
CThemePack* theme_New();
void theme_Free(CThemePack* theme);
void theme_FreeAll();
int theme_GetCount();
CThemePack* theme_Get(int index);
void theme_GetActiveFolder(std::string* out);
// Deletes the previous theme's files, then extracts a pack of files into
// the active folder.  Every file that was extracted is remembered, also
// when the extraction failed in part, so the next change deletes it.
// 1 when every member was extracted (or the theme needs no files), else 0.
int theme_ExtractActive(const CThemePack* theme);
void theme_DeleteActiveFiles();
// The toolkit's paint-theme number of a base theme.
int theme_MapBaseTheme(int baseTheme);

/*
 * Builds the list of custom themes found in a folder and puts the files of a chosen one into the
 * active folder. theme_LoadAll hands each matching file to theme_LoadFile, which takes a zip with
 * the description member as a pack and tries anything else as a style library. A pack's XML is
 * flattened into path and value pairs and copied into a CThemePack; a library's INI text supplies
 * colour schemes instead. theme_LoadAll also sets the folder path that theme_ExtractActive writes
 * to, so it has to run first. theme_FreeAll ends the cycle by deleting the extracted files and the
 * themes.
 */
#include "core/themes.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fileutil.h"
#include "core/inifile.h"
#include "core/packtext.h"
#include "core/peresource.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "core/ziputil.h"
#include "platform/paths.h"

std::vector<CThemePack*> g_themes;
std::string g_themesFolder;
std::string g_activeThemeFolder;
std::vector<std::string> g_activeThemeFiles;

namespace {

constexpr const char* kPackXml = "sorvenix_pack_file.xml";
constexpr const char* kTypePath = "sorvenix-data.sorvenix_pack_file.type";
constexpr long long kMaxDescriptionBytes = 1ll << 20;
constexpr size_t kMaxSectionNameChars = 32768;
constexpr size_t kMaxValueChars = 1023;

struct CNamedValue {
  const char* name;
  int value;
};
// The numbers are what baseTheme stores and what theme_MapBaseTheme takes, so the two tables have
// to change together; the order of the entries has no meaning.
const CNamedValue kBaseThemes[] = {{"nativewinxp", 0}, {"office2000", 1}, {"officexp", 4},
                                   {"office2003", 2},  {"office2007", 3}, {"whidbey", 5}};
const CNamedValue kTooltipStyles[] = {
    {"nativewinxp", 0}, {"balloon", 1}, {"office", 2}, {"luna", 3}, {"office2007", 4}};

template <size_t N>
void SetNamed(int* field, const std::string& text, const CNamedValue (&table)[N]) {
  // Without a match the field keeps what it had: the default, or the value of an earlier entry for
  // the same path.
  for (const CNamedValue& entry : table)
    if (strcasecmp(entry.name, text.c_str()) == 0) *field = entry.value;
}

int IsTrue(const std::string& text) { return strcasecmp(text.c_str(), "true") == 0 ? 1 : 0; }
int Unsigned(const std::string& text) { return static_cast<int>(pack_ReadUnsigned(text.c_str())); }

// One path of the description applied to the theme.
void ApplyPath(CThemePack* theme, const std::string& path, const std::string& value) {
  // The comparisons below are exact, which works because theme_ReadPackXml lower-cases the paths
  // first. A path added here has to be written in lower case.
  const std::string pack = "sorvenix-data.sorvenix_pack_file.";
  const std::string data = "sorvenix-data.theme_data.";
  const struct {
    std::string path;
    std::string CThemePack::*field;
  } kTexts[] = {{pack + "id", &CThemePack::id},
                {pack + "author.name.first", &CThemePack::authorFirstName},
                {pack + "author.name.last", &CThemePack::authorLastName},
                {pack + "author.contact.email", &CThemePack::authorEmail},
                {pack + "author.contact.url", &CThemePack::authorUrl},
                {pack + "author.comments", &CThemePack::authorComments},
                {pack + "file_details.title", &CThemePack::title},
                {data + "ini_file", &CThemePack::iniFile},
                {data + "ms_style_file", &CThemePack::styleFile}};
  for (const auto& text : kTexts)
    if (path == text.path) theme->*text.field = value;
  // A number the description does not mention keeps its initial value from CThemePack, such as 2
  // for a margin or 180 for the width.
  const struct {
    std::string path;
    int CThemePack::*field;
  } kNumbers[] = {{data + "tooltips.margins.top", &CThemePack::tooltipMarginTop},
                  {data + "tooltips.margins.bottom", &CThemePack::tooltipMarginBottom},
                  {data + "tooltips.margins.left", &CThemePack::tooltipMarginLeft},
                  {data + "tooltips.margins.right", &CThemePack::tooltipMarginRight},
                  {data + "tooltips.max_width", &CThemePack::tooltipMaxWidth}};
  for (const auto& number : kNumbers)
    if (path == number.path) theme->*number.field = Unsigned(value);
  if (path == pack + "file_details.version") theme->version = pack_ReadVersion(value.c_str());
  if (path == data + "base_theme") SetNamed(&theme->baseTheme, value, kBaseThemes);
  if (path == data + "tooltips.base_style") SetNamed(&theme->tooltipStyle, value, kTooltipStyles);
  if (path == data + "tooltips.show_title_and_description") theme->showTitleAndDescription = IsTrue(value);
  if (path == data + "status_bar.inherit_theme") theme->statusBarInheritsTheme = IsTrue(value);
}

// A text shorter than the prefix does not match, so callers can cut the prefix off with substr
// without starting past the end.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The colour scheme of a "File." section, or null when the section is not
// one of a listed scheme in normal size.
CThemeColorScheme* SchemeOfSection(const CIniFile& ini, const std::string& section,
                                   const std::vector<std::string>& schemeNames) {
  // A section without the key, or with a scheme that has no "ColorScheme." section of its own, is
  // passed over.
  const std::string schemes = ini.GetString(section.c_str(), "ColorSchemes", "", kMaxValueChars);
  if (schemes.empty() || util_IndexOfString(&schemeNames, schemes.c_str(), 0) < 0) return nullptr;
  const std::string sizes = ini.GetString(section.c_str(), "Sizes", "", kMaxValueChars);
  if (strcasecmp(sizes.c_str(), "NormalSize") != 0) return nullptr;
  CThemeColorScheme* scheme = new (std::nothrow) CThemeColorScheme;
  if (!scheme) return nullptr;
  // The caller has already matched the five characters of "File.", so the cut is in range:
  // "File.NormalBlue" becomes "NORMALBLUE_INI".
  scheme->iniName = section.substr(5);
  str_ToUpper(scheme->iniName);
  scheme->iniName += "_INI";
  scheme->sizes = sizes;
  const std::string schemeSection = "ColorScheme." + schemes;
  scheme->displayName = ini.GetString(schemeSection.c_str(), "DisplayName", "", kMaxValueChars);
  scheme->toolTip = ini.GetString(schemeSection.c_str(), "ToolTip", "", kMaxValueChars);
  return scheme;
}

// The description takes the way over a temporary file because theme_ReadPackXml reads from a path.
// The file is removed whether or not extracting and reading worked.
CThemePack* ThemeFromPack(const char* path) {
  char* temp = util_CreateTempFile("theme");
  if (!temp) return nullptr;
  const std::string description = temp;
  std::free(temp);
  CThemePack* theme = nullptr;
  if (zip_ExtractMember(path, kPackXml, description.c_str()) == 1) theme = theme_ReadPackXml(description.c_str());
  unlink(description.c_str());
  // The description does not say where its archive lies; theme_ExtractActive later opens the
  // archive through this path.
  if (theme) theme->packPath = path;
  return theme;
}

CThemePack* ThemeFromStyleLibrary(const char* path) {
  std::string ini;
  if (pe_ReadResourceFile(path, "TEXTFILE", "THEMES_INI", &ini) != PE_OK || ini.empty()) return nullptr;
  return theme_FromStyleIni(path, ini);
}

}  // namespace

CThemePack* theme_New() { return new (std::nothrow) CThemePack; }

// The schemes are held by plain pointers, so deleting a CThemePack directly would leak them. Null
// is accepted.
void theme_Free(CThemePack* theme) {
  if (!theme) return;
  for (CThemeColorScheme* scheme : theme->colorSchemes) delete scheme;
  delete theme;
}

CThemePack* theme_ReadPackXml(const char* descriptionPath) {
  std::string text;
  if (pack_ReadFileBounded(descriptionPath, kMaxDescriptionBytes, &text) != 0 || text.empty()) return nullptr;
  std::vector<std::string> paths, values;
  xml_FlattenToPaths(text.data(), static_cast<int>(text.size()), &paths, &values);
  // xml_FlattenToPaths lower-cases element names but leaves attribute names as written, so the
  // whole path is lowered before it is compared.
  for (std::string& path : paths) str_ToLower(path);
  // Paths and values run in parallel, so the index of the first type entry also finds its value. A
  // description without a type, or with another one, gives no theme.
  const auto type = std::find(paths.begin(), paths.end(), kTypePath);
  if (type == paths.end() || strcasecmp(values[static_cast<size_t>(type - paths.begin())].c_str(), "theme") != 0)
    return nullptr;
  CThemePack* theme = theme_New();
  if (!theme) return nullptr;
  // In file order, so the last of a repeated path wins.
  for (size_t i = 0; i < paths.size() && i < values.size(); ++i) {
    // The list also holds entries starting with "!" for closed elements; they equal none of the
    // paths in ApplyPath and have no effect.
    std::string value = values[i];
    xml_Unescape(&value);
    ApplyPath(theme, paths[i], value);
  }
  return theme;
}

CThemePack* theme_FromStyleIni(const char* stylePath, const std::string& iniText) {
  CIniFile ini;
  if (ini.Parse(iniText.data(), iniText.size()) != 0) return nullptr;
  const std::vector<std::string> sections = ini.SectionNames(kMaxSectionNameChars);
  // The scheme names are collected in a pass of their own, so a "File." section is accepted even
  // when its "ColorScheme." section comes later in the text.
  std::vector<std::string> schemeNames;
  for (const std::string& section : sections)
    if (StartsWithNoCase(section, "ColorScheme.")) schemeNames.push_back(section.substr(12));
  CThemePack* theme = theme_New();
  if (!theme) return nullptr;
  for (const std::string& section : sections) {
    if (!StartsWithNoCase(section, "File.")) continue;
    if (CThemeColorScheme* scheme = SchemeOfSection(ini, section, schemeNames)) theme->colorSchemes.push_back(scheme);
  }
  // Filling styleFile marks the theme as one that needs no files: theme_ExtractActive then returns
  // 1 without opening packPath as an archive.
  theme->packPath = stylePath ? stylePath : "";
  theme->styleFile = theme->packPath;
  theme->statusBarInheritsTheme = 1;
  theme->showTitleAndDescription = 0;
  theme->title = ini.GetString("Documentation", "ThemeName", "", kMaxValueChars);
  return theme;
}

CThemePack* theme_LoadFile(const char* path) {
  if (!path) return nullptr;
  if (zip_HasMember(path, kPackXml) == 1) return ThemeFromPack(path);
  return ThemeFromStyleLibrary(path);
}

int theme_LoadAll(const char* folder) {
  if (!folder) return 0;
  g_themesFolder = folder;
  g_activeThemeFolder = g_themesFolder;
  // "C:\Themes" gives "C:\Themes\ActiveTheme"; a folder that already ends in either separator gets
  // no second one.
  if (g_activeThemeFolder.empty() || (g_activeThemeFolder.back() != '\\' && g_activeThemeFolder.back() != '/'))
    g_activeThemeFolder += '\\';
  g_activeThemeFolder += "ActiveTheme";
  // When the folder exists, mkdir fails and changes nothing, so its result is not looked at.
  mkdir(path_ToNative(g_activeThemeFolder).c_str(), 0777);
  const std::string native = path_ToNative(folder);
  // Packs come before the two kinds of library in the list, and a file that yields no theme takes
  // no index. Themes are added to what g_themes already holds, and the result counts those too.
  for (const char* pattern : {"*.svt", "*.msstyles", "*.cjstyles"})
    for (const std::string& name : pack_ListFolder(native, pattern))
      if (CThemePack* theme = theme_LoadFile((native + "/" + name).c_str())) g_themes.push_back(theme);
  return static_cast<int>(g_themes.size());
}

// Pointers obtained from theme_Get are dead after this call, since the list owns the themes.
void theme_FreeAll() {
  theme_DeleteActiveFiles();
  for (CThemePack* theme : g_themes) theme_Free(theme);
  g_themes.clear();
}

int theme_GetCount() { return static_cast<int>(g_themes.size()); }

CThemePack* theme_Get(int index) {
  if (index < 0 || index >= theme_GetCount()) return nullptr;
  return g_themes[static_cast<size_t>(index)];
}

void theme_GetActiveFolder(std::string* out) {
  if (out) *out = g_activeThemeFolder;
}

void theme_DeleteActiveFiles() {
  for (const std::string& path : g_activeThemeFiles) unlink(path_ToNative(path).c_str());
  g_activeThemeFiles.clear();
}

int theme_ExtractActive(const CThemePack* theme) {
  // The old files go even when the new theme is null or comes from a style library; both of these
  // cases then count as success.
  theme_DeleteActiveFiles();
  if (!theme || !theme->styleFile.empty()) return 1;
  std::vector<std::string> extracted;
  const int complete = zip_ExtractAll(theme->packPath.c_str(), g_activeThemeFolder.c_str(), nullptr, &extracted,
                                      nullptr, nullptr);
  g_activeThemeFiles = extracted;
  return complete == 1 ? 1 : 0;
}

// A pack with "office2007" stores 3 and becomes 5 here. Base theme 0 shares the default with
// unknown numbers, so both give 3.
int theme_MapBaseTheme(int baseTheme) {
  switch (baseTheme) {
    case 1:
      return 0;
    case 2:
      return 2;
    case 3:
      return 5;
    case 4:
      return 1;
    case 5:
      return 4;
    default:
      return 3;
  }
}

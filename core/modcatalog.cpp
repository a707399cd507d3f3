/*
 * Keeps the process-wide list of game modifications read from an XML catalogue, matches servers
 * against its rules, and refreshes the catalogue and its icons by download. modcat_Load opens the
 * list and reads the file; until then, and after modcat_FreeAll, lookups find nothing and parsing
 * does nothing. Each modification read either updates the entry with its id or is appended, and
 * the window is told by a posted message that carries the entry. One mutex guards the list, while
 * file reading, downloads and icon loading run outside it, so an update can work on its own
 * thread.
 */
#include "core/modcatalog.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "core/fileutil.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/xml.h"
#include "platform/filewriter.h"
#include "platform/paths.h"
#include "platform/sync.h"

namespace {

// The catalogue is never deleted, so static destruction at exit cannot take the object away from a
// detached update thread.
CModificationCatalog* NewCatalog() {
  auto* catalog = new CModificationCatalog;
  catalog->mutex = sync_CreateMutex();
  return catalog;
}

}  // namespace

CModificationCatalog& g_modCatalog = *NewCatalog();

namespace {

// These limits count bytes without a terminator; Limited cuts longer values.
constexpr size_t kNameLimit = 64;
constexpr size_t kCommandLineLimit = 128;
constexpr size_t kUrlLimit = 128;
constexpr size_t kRuleLimit = 32;
constexpr size_t kRequestFolderLimit = 255;
constexpr size_t kUrlFileNameLimit = 255;
constexpr const char* kHostGroup = "Settings\\ServerSideFilters";
constexpr const char* kHostId = "CatalogueHost";
constexpr const char* kUserIconFolder = "Modifications";

// Atomic because an update thread reads them without the catalogue's lock. While they are null,
// downloads count as failed and no icons are loaded.
std::atomic<ModcatDownloadFunction> g_download{nullptr};
std::atomic<IGameIconLoader*> g_iconLoader{nullptr};

// Holds the catalogue's lock for one scope; Open() tells whether the
// catalogue is loaded (after modcat_FreeAll it is not).
class CatalogLock {
 public:
  CatalogLock() : m_owned(sync_Lock(g_modCatalog.mutex)) {}
  ~CatalogLock() {
    if (m_owned) sync_Unlock(g_modCatalog.mutex);
  }
  CatalogLock(const CatalogLock&) = delete;
  CatalogLock& operator=(const CatalogLock&) = delete;
  bool Open() const { return m_owned && g_modCatalog.open; }

 private:
  int m_owned;
};

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }
bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b ? b : "") == 0; }

// Reads at most limit bytes, and a null text gives an empty string.
std::string Limited(const char* text, size_t limit) {
  if (!text) return std::string();
  return std::string(text, strnlen(text, limit));
}

// Stops at the first character that is not a digit: " 12ab" gives 12, while "-5" and an empty text
// give 0. Values too large wrap around.
DWORD ParseUnsigned(const std::string& text) {
  DWORD value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

std::string EndWithBackslash(std::string folder) {
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}

// ---- where files go ---------------------------------------------------------

std::string FolderOfPath(const std::string& path) {
  // The result keeps its final separator, except for the "." of a bare file name, so callers that
  // append to it add a slash of their own.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string FileOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder that does not exist yet counts as writable when the nearest
// folder above it that exists is writable (it can be created there).
bool FolderWritable(const std::string& systemFolder) {
  std::string folder = path_ToNative(systemFolder);
  while (!folder.empty() && folder.back() == '/' && folder.size() > 1) folder.pop_back();
  // With /a/b/c and /a/b missing, the loop tries both and then answers for /a. A path that exists
  // but is no folder ends the search with false. The depth limit ends the loop even if "/" or "."
  // cannot be read.
  for (int depth = 0; depth < 64 && !folder.empty(); ++depth) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK) == 0;
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) folder = ".";
    else if (slash == 0) folder = "/";
    else folder.resize(slash);
  }
  return false;
}

// An empty file counts as missing, so a zero-byte copy in the per-user folder never hides the
// installed one.
bool FileHasBytes(const std::string& systemPath) {
  return !systemPath.empty() && util_GetFileSize(systemPath.c_str()) > 0;
}

// Where a downloaded catalogue goes: the installed file's place, or the
// per-user data folder when the install folder is read-only.
std::string CatalogueTarget(const std::string& installedPath) {
  // An empty result means there is no place for the file, either because no path is set or because
  // no per-user folder is known; UpdateCatalogue then works from a scratch file.
  if (installedPath.empty() || FolderWritable(FolderOfPath(installedPath))) return installedPath;
  const std::string user = modcat_UserDataFolder();
  return user.empty() ? std::string() : user + "/" + FileOfPath(installedPath);
}

// What to read: a catalogue downloaded to the per-user folder replaces the
// installed one.
std::string CatalogueSource(const std::string& installedPath) {
  // The per-user copy counts only while the install folder is read-only; once that folder is
  // writable, the target is the installed path itself.
  const std::string target = CatalogueTarget(installedPath);
  if (target != installedPath && FileHasBytes(target)) return target;
  return installedPath;
}

// Both possible folders end in a separator, as the callers append the file name directly. An empty
// result means that icons cannot be downloaded.
std::string IconDownloadFolder(const std::string& iconFolder) {
  if (FolderWritable(iconFolder)) return iconFolder;
  const std::string user = modcat_UserDataFolder();
  return user.empty() ? std::string() : user + "/" + kUserIconFolder + "/";
}

// The icon's file: a downloaded copy first, then the one installed with the
// program, else where a download would put it.
std::string IconFileFor(const std::string& iconFolder, const std::string& name) {
  // iconFolder must already end in a separator. If it is writable, it is also the download folder,
  // and both checks below look at the same file.
  if (name.empty() || iconFolder.empty()) return std::string();
  const std::string downloadFolder = IconDownloadFolder(iconFolder);
  const std::string downloaded = downloadFolder.empty() ? std::string() : downloadFolder + name;
  if (FileHasBytes(downloaded)) return downloaded;
  if (FileHasBytes(iconFolder + name)) return iconFolder + name;
  return downloaded.empty() ? iconFolder + name : downloaded;
}

// A name taken from a downloaded URL becomes a file of the icon folder and
// nothing else: no separators of either kind, no "." or ".." and no hidden
// file.
std::string PlainFileName(const std::string& name) {
  // "x/..\icon.png" gives "icon.png"; "..", ".icon" and a name ending in a separator give an empty
  // string, which callers take as no icon.
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base[0] == '.') return std::string();
  return base;
}

// The search resumes where the text was cut, so repeats that follow each other all go. An empty
// sought would never end the loop.
void EraseAll(std::string& text, const char* sought) {
  const size_t length = std::strlen(sought);
  for (size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at)) text.erase(at, length);
}

// The icon's name as the catalogue reader derives it: lower case, schemes
// removed wherever they occur, the part after the last '/'.
std::string CatalogueIconName(const std::string& url) {
  std::string text = url;
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  EraseAll(text, "http://");
  EraseAll(text, "https://");
  EraseAll(text, "ftp://");
  return PlainFileName(text);
}

// The file name the HTTP client gives a URL: the part of its path after the
// last '/'; a URL without a path names no file.
std::string UrlFileName(const std::string& url) {
  std::string rest = url;
  if (strncasecmp(rest.c_str(), "http://", 7) == 0) rest.erase(0, 7);
  else if (strncasecmp(rest.c_str(), "https://", 8) == 0) rest.erase(0, 8);
  const size_t pathStart = rest.find('/');
  if (pathStart == std::string::npos) return std::string();
  const size_t slash = rest.rfind('/');
  std::string name = rest.substr(slash + 1);
  if (name.size() > kUrlFileNameLimit) name.resize(kUrlFileNameLimit);
  return PlainFileName(name);
}

// ---- icons --------------------------------------------------------------------

void LoadIcons(const std::string& iconFile, HICON* small, HICON* large) {
  *small = nullptr;
  *large = nullptr;
  // Both handles are already null, so a missing loader or an empty file leaves the caller with no
  // icons.
  IGameIconLoader* loader = g_iconLoader.load();
  if (!loader || !FileHasBytes(iconFile)) return;
  const std::string native = path_ToNative(iconFile);
  *small = loader->LoadIcon(native, 16);
  *large = loader->LoadIcon(native, 32);
}

void DestroyIcons(HICON small, HICON large) {
  IGameIconLoader* loader = g_iconLoader.load();
  if (!loader) return;
  if (small) loader->DestroyIcon(small);
  if (large) loader->DestroyIcon(large);
}

// ---- reading the file -----------------------------------------------------------

std::string ChildText(CXmlNode* node, const char* name) {
  // A missing child and one without a value look alike: text fields become empty and numbers 0.
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  return child && child->value ? std::string(child->value) : std::string();
}

std::string RuleText(CXmlNode* rule) { return Limited(rule->value, kRuleLimit); }

void ReadRules(CXmlNode* filters, CModificationEntry* in) {
  // The search position starts before the first child and is moved on by each xml_FindChild call,
  // here with no name so that every kind of rule is visited.
  int position = -1;
  // Of several rules of one kind the last one wins, as each overwrites.
  while (CXmlNode* rule = xml_FindChild(filters, nullptr, &position)) {
    // A missing or unknown status makes the rule an exclusion, as the last branch of each kind
    // takes whatever the tests before it did not.
    const std::string status = ChildText(rule, "status");
    if (SameText(std::string(rule->name ? rule->name : ""), "rule-modification")) {
      if (SameText(status, "include")) in->modificationInclude = RuleText(rule);
      else if (SameText(status, "alternate")) in->modificationAlternate = RuleText(rule);
      else in->modificationExclude = RuleText(rule);
    } else if (SameText(std::string(rule->name ? rule->name : ""), "rule-gametype")) {
      if (SameText(status, "include")) in->gameTypeInclude = RuleText(rule);
      else in->gameTypeExclude = RuleText(rule);
    }
  }
}

CModificationEntry ReadModification(CXmlNode* node) {
  CModificationEntry in;
  in.id = ParseUnsigned(ChildText(node, "id"));
  std::string name = ChildText(node, "description");
  // Unescaped before it is cut, so the limit applies to the real text and cannot split an escape
  // sequence.
  xml_Unescape(&name);
  in.name = Limited(name.c_str(), kNameLimit);
  in.gameType = static_cast<int32_t>(game_IdFromCompactName(ChildText(node, "game-type-compact").c_str()));
  in.serverCount = ParseUnsigned(ChildText(node, "server-count"));
  // Marks entries that describe a game type rather than a modification; modcat_MatchServer can
  // leave them out.
  in.gameTypeRule = SameText(ChildText(node, "rule-type"), "GAMETYPE") ? 1 : 0;
  in.commandLine = Limited(ChildText(node, "command-line").c_str(), kCommandLineLimit);
  if (CXmlNode* steam = xml_FindChild(node, "steam", nullptr))
    in.steamCommandLine = Limited(ChildText(steam, "command-line").c_str(), kCommandLineLimit);
  if (CXmlNode* icon = xml_FindChild(node, "icon", nullptr)) {
    in.iconUrl = Limited(ChildText(icon, "url").c_str(), kUrlLimit);
    in.iconChecksum = ParseUnsigned(ChildText(icon, "checksum"));
  }
  if (CXmlNode* filters = xml_FindChild(node, "filters", nullptr)) ReadRules(filters, &in);
  return in;
}

// Writes the incoming values into the entry (under the lock for a listed
// entry, so readers see all of them or none); 1 when the entry changed as the
// tree view counts changes.  Every value is taken even where the change test
// ignores letter case, since command lines and file names are case-sensitive
// here.
int ApplyValues(CModificationEntry* entry, const CModificationEntry& in, const std::string& iconFile) {
  // The id, the enabled flag, the icon handles and the tree image are not touched, so reading the
  // catalogue again keeps the user's choice and the loaded icons.
  int changed = 0;
  auto text = [&changed](std::string& field, const std::string& value) {
    if (!SameText(field, value)) changed = 1;
    field = value;
  };
  auto number = [&changed](auto& field, auto value) {
    if (field != value) changed = 1;
    field = value;
  };
  text(entry->name, in.name);
  number(entry->gameType, in.gameType);
  number(entry->serverCount, in.serverCount);
  number(entry->gameTypeRule, in.gameTypeRule);
  text(entry->commandLine, in.commandLine);
  text(entry->steamCommandLine, in.steamCommandLine);
  // The icon's path is replaced only with its URL. UpdateIcon may have stored a path with other
  // letter case, which another read of the same URL must not undo.
  if (!SameText(entry->iconUrl, in.iconUrl)) {
    changed = 1;
    entry->iconFile = iconFile;
  }
  entry->iconUrl = in.iconUrl;
  number(entry->iconChecksum, in.iconChecksum);
  text(entry->gameTypeInclude, in.gameTypeInclude);
  text(entry->modificationInclude, in.modificationInclude);
  text(entry->modificationAlternate, in.modificationAlternate);
  text(entry->gameTypeExclude, in.gameTypeExclude);
  text(entry->modificationExclude, in.modificationExclude);
  return changed;
}

// Entries are enabled unless the settings say otherwise. The group must be formatted exactly as in
// modcat_SetEnabled, including the signed %d, or a stored choice would not be found again.
int ReadEnabledFlag(DWORD id, CSettingsFramework* settings) {
  if (!settings) return 1;
  char group[96];
  std::snprintf(group, sizeof group, "Settings\\ServerSideFilters\\Modifications\\%d", static_cast<int>(id));
  return settings->GetBool(group, "Enabled", TRUE, 1) ? 1 : 0;
}

// Only the pointer is fetched under the lock. The settings are used after it is released, so they
// must outlive any running update.
CSettingsFramework* CatalogueSettings() {
  CatalogLock lock;
  return lock.Open() ? g_modCatalog.settings : nullptr;
}

// Appends under a lock the caller holds; -1 when the catalogue is closed.
int AppendLocked(const CatalogLock& lock, CModificationEntry* entry) {
  if (!lock.Open()) return -1;
  g_modCatalog.entries.push_back(entry);
  // If an id is added twice, both entries stay in the array, and the map leads to the newer one.
  g_modCatalog.byId[entry->id] = entry;
  return static_cast<int>(g_modCatalog.entries.size()) - 1;
}

// The lock parameter makes callers show that they hold the lock; the returned pointer itself is
// not protected once that lock ends.
CModificationEntry* FindLocked(const CatalogLock& lock, DWORD id) {
  if (!lock.Open()) return nullptr;
  auto found = g_modCatalog.byId.find(id);
  return found == g_modCatalog.byId.end() ? nullptr : found->second;
}

// A new entry: its icons are loaded before anyone can see it.  Another
// reader of the file may have listed the same id meanwhile; then that entry
// takes the values.
void AddNewEntry(const CModificationEntry& in, const std::string& iconFile, HWND window) {
  CModificationEntry* entry = modcat_NewEntry();
  if (!entry) return;
  entry->id = in.id;
  ApplyValues(entry, in, iconFile);
  // Loading reads files and the settings call takes the lock itself, so both come before the
  // locked part.
  LoadIcons(entry->iconFile, &entry->smallIcon, &entry->largeIcon);
  entry->enabled = ReadEnabledFlag(entry->id, CatalogueSettings());
  int position = -1;
  CModificationEntry* existing = nullptr;
  int changed = 0;
  {
    CatalogLock lock;
    // Looked up again in the same locked scope as the append; otherwise two readers that both
    // missed the id could each list an entry for it.
    existing = FindLocked(lock, in.id);
    if (existing) changed = ApplyValues(existing, in, iconFile);
    else position = AppendLocked(lock, entry);
  }
  // The new entry was not listed, because the id was taken or the catalogue was closed meanwhile,
  // so nobody else knows it and it is freed with its icons.
  if (existing || position < 0) {
    modcat_FreeEntry(entry);
    if (existing && changed && window) PostMessage(window, WM_SV_MODCHANGED, 0, reinterpret_cast<LPARAM>(existing));
    return;
  }
  if (window) PostMessage(window, WM_SV_MODADDED, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(entry));
}

void TakeModification(CXmlNode* node, const std::string& iconFolder, HWND window) {
  const CModificationEntry in = ReadModification(node);
  const std::string iconFile = IconFileFor(iconFolder, CatalogueIconName(in.iconUrl));
  CModificationEntry* existing = nullptr;
  int changed = 0;
  {
    CatalogLock lock;
    if (!lock.Open()) return;
    existing = FindLocked(lock, in.id);
    // A listed entry takes the new values even if the name is empty; the test for a usable id and
    // name further down applies to new entries only.
    if (existing) changed = ApplyValues(existing, in, iconFile);
  }
  if (existing) {
    if (changed && window) PostMessage(window, WM_SV_MODCHANGED, 0, reinterpret_cast<LPARAM>(existing));
    return;
  }
  // Zero is what a missing or unreadable id parses to, and also what modcat_FindForServer returns
  // for no match, so it cannot identify an entry.
  if (in.id == 0 || in.name.empty()) return;
  AddNewEntry(in, iconFile, window);
}

CXmlNode* FiltersNode(CXmlDocument* document) {
  CXmlNode* data = xml_FindTopNode(document, "sorvenix-data");
  return data ? xml_FindChild(data, "server-side-filters", nullptr) : nullptr;
}

// A download that is not a catalogue at all (an error page served with
// status 200, a document nested too deep to read) must not replace the file
// the next start reads.  Says why in *why when it is refused.
bool IsCatalogueFile(const std::string& nativePath, std::string* why) {
  int error = XML_OK;
  CXmlDocument* document = xml_LoadFile(nativePath.c_str(), 0, &error);
  const bool ok = FiltersNode(document) != nullptr;
  delete document;
  if (!document)
    *why = std::string("the downloaded catalogue was refused: ") + xml_ErrorText(error);
  else if (!ok)
    *why = "the downloaded file is not a catalogue";
  return ok;
}

void SetUpdateError(const std::string& why) {
  CatalogLock lock;
  g_modCatalog.updateError = why;
}

// ---- matching ---------------------------------------------------------------------

bool Matches(const CModificationEntry& e, const char* modification, const char* gameTypeText,
             const char* gameModeText) {
  // An empty rule does not restrict anything, and a null server text compares as an empty one.
  if (!e.gameTypeInclude.empty() && !SameText(e.gameTypeInclude, gameTypeText)) return false;
  if (!e.gameTypeExclude.empty() && SameText(e.gameTypeExclude, gameTypeText)) return false;
  // Either the modification or the game mode may satisfy the include rule, and the alternate is a
  // second chance. With include "ctf" and alternate "tdm", a server in mode "TDM" passes; without
  // the alternate it fails. An alternate with no include rule is not looked at.
  if (!e.modificationInclude.empty() && !SameText(e.modificationInclude, modification) &&
      !SameText(e.modificationInclude, gameModeText)) {
    if (e.modificationAlternate.empty()) return false;
    if (!SameText(e.modificationAlternate, modification) && !SameText(e.modificationAlternate, gameModeText))
      return false;
  }
  // Tested last, so an exclusion rejects a server even when the include rule accepted it.
  if (!e.modificationExclude.empty() &&
      (SameText(e.modificationExclude, modification) || SameText(e.modificationExclude, gameModeText)))
    return false;
  return true;
}

// ---- update -------------------------------------------------------------------------

int Download(const std::string& url, const std::string& nativeOutput) {
  // Nonzero means success; with no download function set, every download fails.
  ModcatDownloadFunction download = g_download.load();
  return download ? download(url.c_str(), nativeOutput.c_str()) : 0;
}

std::string CatalogueUrl() {
  std::string host = MODCAT_DEFAULT_HOST;
  if (CSettingsFramework* settings = CatalogueSettings())
    settings->GetString(kHostGroup, kHostId, &host, MODCAT_DEFAULT_HOST, 1);
  return "http://" + host + MODCAT_UPDATE_PATH;
}

std::string InstalledCataloguePath() {
  CatalogLock lock;
  return lock.Open() ? g_modCatalog.path : std::string();
}

// Without an installed catalogue there is nothing to replace: the download is
// read from a scratch file.  Returns why it was refused, "" when it was read.
std::string UpdateFromScratchFile(HWND window) {
  char* made = util_CreateTempFile("XML");
  if (!made) return "no temporary file for the download";
  const std::string temp = made;
  std::free(made);
  std::string why = "the download failed";
  if (Download(CatalogueUrl(), temp) && IsCatalogueFile(temp, &why)) {
    // IsCatalogueFile leaves the text alone when it accepts the file, so the failure assumed above
    // has to be cleared.
    why.clear();
    modcat_ParseFile(temp.c_str(), window);
  }
  unlink(temp.c_str());
  return why;
}

// The download lands in a temporary file beside the catalogue, which then
// replaces the file: a failed or foreign download leaves it whole.  It is
// read before the replacement, so a catalogue that cannot be installed still
// serves this run; a failed replacement only keeps the old file for the next.
std::string ReplaceCatalogue(const std::string& target, HWND window) {
  // The per-user folder may not exist yet, and the temporary file is made beside the target.
  util_CreateFolderPath((path_ToNative(FolderOfPath(target)) + "/").c_str());
  CReplacementFile file;
  // the catalogue is public data like the rest of the install
  if (file.Open(path_ToNative(target), 0644) != 0) return "no temporary file for the download";
  std::string why = "the download failed";
  if (!Download(CatalogueUrl(), file.TempPath()) || !IsCatalogueFile(file.TempPath(), &why)) return why;
  modcat_ParseFile(file.TempPath().c_str(), window);
  file.Commit();
  return std::string();
}

void UpdateCatalogue(HWND window) {
  const std::string target = CatalogueTarget(InstalledCataloguePath());
  // An empty text is stored after a success and so clears the error of an earlier update.
  SetUpdateError(target.empty() ? UpdateFromScratchFile(window) : ReplaceCatalogue(target, window));
}

void SwapIcons(DWORD id, const std::string& iconFile, HICON small, HICON large) {
  HICON oldSmall = nullptr;
  HICON oldLarge = nullptr;
  {
    CatalogLock lock;
    // Looked up by id again, since the list may have been reloaded or freed while the icon was
    // downloading.
    CModificationEntry* entry = FindLocked(lock, id);
    if (entry) {
      entry->iconFile = iconFile;
      // If neither icon could be loaded, the old pair stays in use. Otherwise both handles are
      // exchanged together, even if one of the new ones is null.
      if (small || large) {
        oldSmall = entry->smallIcon;
        oldLarge = entry->largeIcon;
        entry->smallIcon = small;
        entry->largeIcon = large;
      }
    } else {
      // The entry is gone, so the new icons have no owner and are destroyed below in place of old
      // ones.
      oldSmall = small;
      oldLarge = large;
    }
  }
  DestroyIcons(oldSmall, oldLarge);
}

void UpdateIcon(DWORD id, const std::string& iconFolder, HWND window) {
  CModificationEntry copy;
  // Works on a copy, so the lock is not held during the download.
  if (!modcat_GetEntryCopy(id, &copy) || copy.iconUrl.empty()) return;
  const std::string name = UrlFileName(copy.iconUrl);
  if (!name.empty()) {
    std::string iconFile = IconFileFor(iconFolder, name);
    uint32_t sum = 0;
    // A file whose checksum matches the catalogue's is not downloaded again.
    const bool current = util_GetFileChecksum(iconFile.c_str(), &sum, 0) && sum == copy.iconChecksum;
    const std::string downloadFolder = IconDownloadFolder(iconFolder);
    if (!current && !downloadFolder.empty()) {
      const std::string nativeFolder = path_ToNative(downloadFolder);
      util_CreateFolderPath((nativeFolder + "/").c_str());
      // After a failed download iconFile still names the file found before, so an outdated icon is
      // loaded rather than none.
      if (Download(copy.iconUrl, path_ToNative(downloadFolder + name))) iconFile = downloadFolder + name;
    }
    HICON small = nullptr;
    HICON large = nullptr;
    LoadIcons(iconFile, &small, &large);
    SwapIcons(id, iconFile, small, large);
  }
  // Posted even when nothing was downloaded or loaded, but not for entries without an icon URL.
  if (window) PostMessage(window, WM_SV_MODICONLOADED, static_cast<WPARAM>(id), 0);
}

void UpdateIcons(const std::string& iconFolder, HWND window) {
  if (iconFolder.empty()) return;
  const std::string folder = EndWithBackslash(iconFolder);
  // Asks by position each time instead of holding the lock for the whole walk. Entries appended
  // meanwhile are visited too, and a closed catalogue ends the loop.
  for (int position = 0;; ++position) {
    CModificationEntry* entry = modcat_GetAt(position);
    if (!entry) break;
    UpdateIcon(entry->id, folder, window);
  }
}

}  // namespace

// ---- the catalogue ------------------------------------------------------------

std::string modcat_UserDataFolder() {
  // Only absolute paths are accepted: a relative XDG_DATA_HOME falls through to HOME, and if
  // neither fits, the result is empty and there is no per-user folder.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/sorvenix/Data";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/sorvenix/Data";
  return std::string();
}

void modcat_Load(const char* path, const char* iconFolder, HWND window, CSettingsFramework* settings) {
  std::string source;
  {
    CatalogLock lock;
    // Must be set before the file is read, as modcat_ParseFile returns at once while the catalogue
    // is closed.
    g_modCatalog.open = 1;
    g_modCatalog.settings = settings;
    // The map goes with the array: an id left mapped would let the next read
    // update an entry that is no longer listed instead of listing it again.
    for (CModificationEntry* entry : g_modCatalog.entries) g_modCatalog.retired.push_back(entry);
    // The old entries were retired, not freed, because posted messages and earlier callers may
    // still hold pointers to them; modcat_FreeAll frees them.
    g_modCatalog.entries.clear();
    g_modCatalog.byId.clear();
    // A null path or icon folder keeps the one from an earlier load.
    if (path) g_modCatalog.path = path;
    if (iconFolder) g_modCatalog.iconFolder = EndWithBackslash(iconFolder);
    source = g_modCatalog.path;
  }
  if (!source.empty()) modcat_ParseFile(CatalogueSource(source).c_str(), window);
}

// Adds and updates but never removes: an entry that the file no longer mentions stays listed. The
// result is 0 in every case, so it does not tell whether the file could be read.
int modcat_ParseFile(const char* path, HWND window) {
  if (!path) return 0;
  std::string iconFolder;
  {
    CatalogLock lock;
    if (!lock.Open()) return 0;
    iconFolder = g_modCatalog.iconFolder;
  }
  CXmlDocument* document = xml_LoadFile(path, 0);
  if (!document) return 0;
  if (CXmlNode* filters = FiltersNode(document)) {
    int position = -1;
    while (CXmlNode* node = xml_FindChild(filters, "modification", &position))
      TakeModification(node, iconFolder, window);
  }
  delete document;
  return 0;
}

void modcat_FreeAll() {
  std::vector<CModificationEntry*> doomed;
  {
    CatalogLock lock;
    // The lists are emptied under the lock and the entries freed after it, so a lookup finds
    // either the whole list or none, and the icon loader is not called with the lock held.
    doomed.swap(g_modCatalog.entries);
    doomed.insert(doomed.end(), g_modCatalog.retired.begin(), g_modCatalog.retired.end());
    g_modCatalog.retired.clear();
    g_modCatalog.byId.clear();
    g_modCatalog.open = 0;
    g_modCatalog.settings = nullptr;
  }
  for (CModificationEntry* entry : doomed) modcat_FreeEntry(entry);
}

// ---- entries ------------------------------------------------------------------

CModificationEntry* modcat_FindById(DWORD id) {
  CatalogLock lock;
  return FindLocked(lock, id);
}

int modcat_GetCount() {
  CatalogLock lock;
  return lock.Open() ? static_cast<int>(g_modCatalog.entries.size()) : 0;
}

// Entries are only appended between loads, so a position keeps naming the same entry until
// modcat_Load or modcat_FreeAll empties the list.
CModificationEntry* modcat_GetAt(int position) {
  CatalogLock lock;
  if (!lock.Open() || position < 0 || position >= static_cast<int>(g_modCatalog.entries.size())) return nullptr;
  return g_modCatalog.entries[static_cast<size_t>(position)];
}

// For callers on other threads: all fields are read in one locked step. The icon handles in the
// copy still belong to the entry and must not be destroyed through it.
int modcat_GetEntryCopy(DWORD id, CModificationEntry* out) {
  if (!out) return 0;
  CatalogLock lock;
  CModificationEntry* entry = FindLocked(lock, id);
  if (!entry) return 0;
  *out = *entry;
  return 1;
}

CModificationEntry* modcat_NewEntry() { return new (std::nothrow) CModificationEntry; }

// The entry must not be listed any more, as neither the array nor the map is updated here.
void modcat_FreeEntry(CModificationEntry* entry) {
  if (!entry) return;
  DestroyIcons(entry->smallIcon, entry->largeIcon);
  delete entry;
}

// From a result of 0 or more the catalogue owns the entry; at -1 it stays with the caller.
int modcat_AddEntry(CModificationEntry* entry) {
  if (!entry) return -1;
  entry->enabled = ReadEnabledFlag(entry->id, CatalogueSettings());
  CatalogLock lock;
  return AppendLocked(lock, entry);
}

void modcat_SetEnabled(CModificationEntry* entry, int flag) {
  if (!entry) return;
  CSettingsFramework* settings = nullptr;
  {
    CatalogLock lock;
    entry->enabled = flag;
    if (lock.Open()) settings = g_modCatalog.settings;
  }
  // Written after the lock is released. In a closed catalogue the flag changes in memory only.
  if (!settings) return;
  char group[96];
  std::snprintf(group, sizeof group, "Settings\\ServerSideFilters\\Modifications\\%d", static_cast<int>(entry->id));
  settings->SetBool(group, "Enabled", flag);
}

void modcat_SetTreeImageIndex(DWORD id, int32_t index) {
  CatalogLock lock;
  if (CModificationEntry* entry = FindLocked(lock, id)) entry->treeImageIndex = index;
}

// ---- matching servers -----------------------------------------------------------

int modcat_MatchServer(int capacity, DWORD* ids, int gameType, const char* modification,
                       const char* gameTypeText, const char* gameModeText, int skipGameTypes) {
  // Ids come out in catalogue order, and the search stops when the array is full. The enabled flag
  // plays no part, so callers who care must test it themselves.
  if (capacity <= 0 || !ids) return 0;
  int count = 0;
  CatalogLock lock;
  if (!lock.Open()) return 0;
  for (const CModificationEntry* entry : g_modCatalog.entries) {
    if (entry->gameType != gameType) continue;
    if (skipGameTypes == 1 && entry->gameTypeRule) continue;
    if (!Matches(*entry, modification, gameTypeText, gameModeText)) continue;
    ids[count++] = entry->id;
    if (count == capacity) break;
  }
  return count;
}

// The first match in catalogue order wins, with game type entries left out; 0 means none.
DWORD modcat_FindForServer(int gameType, const char* modification, const char* gameTypeText,
                           const char* gameModeText) {
  DWORD ids[8];
  return modcat_MatchServer(8, ids, gameType, modification, gameTypeText, gameModeText, 1) > 0 ? ids[0] : 0;
}

// ---- update from the maker's site -------------------------------------------------

void modcat_SetDownloadFunction(ModcatDownloadFunction download) { g_download.store(download); }

void modcat_SetIconLoader(IGameIconLoader* loader) { g_iconLoader.store(loader); }

int modcat_StartUpdate(HWND window, const char* iconFolder, int threaded) {
  auto* request = new (std::nothrow) CModcatUpdateRequest;
  if (!request) return 0;
  request->window = window;
  request->iconFolder = Limited(iconFolder, kRequestFolderLimit);
  // Creates the last folder of the path only; an existing one is left as it is. With no icon
  // folder given, the icon step is skipped.
  if (!request->iconFolder.empty()) mkdir(path_ToNative(request->iconFolder).c_str(), 0777);
  if (threaded != 1) {
    modcat_DownloadUpdate(request);
    // 1 says that the update ran or was started, not that it succeeded; modcat_GetUpdateError
    // tells that for the catalogue.
    return 1;
  }
  try {
    // The request now belongs to modcat_DownloadUpdate, which deletes it; only if no thread could
    // be started is it deleted here.
    std::thread(modcat_DownloadUpdate, request).detach();
  } catch (const std::system_error&) {
    delete request;
    return 0;
  }
  return 1;
}

std::string modcat_GetUpdateError() {
  CatalogLock lock;
  return g_modCatalog.updateError;
}

int modcat_DownloadUpdate(CModcatUpdateRequest* request) {
  if (!request) return 0;
  // The catalogue comes first, so that the icon step sees the new URLs and checksums.
  UpdateCatalogue(request->window);
  UpdateIcons(request->iconFolder, request->window);
  delete request;
  return 0;
}

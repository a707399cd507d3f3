/*
 * Turns the lines of a filter file into a filter record and back, fills the filter list from a
 * folder tree, and keeps the active flag and the colours in a settings store. Each line goes first
 * through a table of keys and then, if no key fits, to the rule parser; settings are laid over the
 * result and the variable set is built last. The store pointer, the notify window and the root
 * folder are shared state, the first two atomic and the last under a lock. Set the store and the
 * root folder before a scan, because every file read consults them.
 */
#include "filters/filterfiles.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/game.h"
#include "core/messages.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filtereval.h"
#include "filters/filterlist.h"
#include "filters/filterrule.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

namespace {

// Borrowed, not owned: nothing here deletes it. Null means that there is no store, so active stays
// as the file gave it and colour changes are ignored.
std::atomic<CSettingsFramework*> g_filterSettings{nullptr};
std::atomic<HWND> g_filterNotifyWnd{0};
std::mutex g_rootLock;
std::string g_rootFolder;  // lower case, backslashes, one trailing backslash; guarded by g_rootLock

constexpr size_t kLineMax = FILTER_LINE_MAX;
// Deeper trees are not scanned: a filter pack is a few folders deep.
constexpr int kMaxScanDepth = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Touches A to Z only, whatever the locale, so the bytes of multi-byte characters pass through
// unchanged and a text keeps its length.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Cut(std::string_view text, size_t count) { return text.substr(0, std::min(text.size(), count)); }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Copies at most N - 1 bytes, so the terminating NUL always fits; a longer text is cut without an
// error. When the text holds no NUL, find gives npos and the min keeps the whole length.
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  text = Cut(text, N - 1);
  // A NUL inside the line ends the text, as it would in the record.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  std::copy(text.begin(), text.end(), field);
  field[text.size()] = '\0';
}

// The cut comes before the trim, so leading blanks use up room: for a field of 8, three blanks and
// "abcdef" are cut to 7 characters and leave "abcd".
template <size_t N>
void SetTrimmed(char (&field)[N], std::string_view value) {
  SetField(field, TrimBlanks(Cut(value, N - 1)));
}

void ReadDirectory(CServerFilter* f, std::string_view value) {
  value = Cut(value, sizeof f->directory - 1);
  while (!value.empty() && value.front() == '\\') value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && value.front() == '\\') value.remove_prefix(1);
  SetField(f->directory, value);
}

void ReadGame(CServerFilter* f, std::string_view value) {
  // The view points into the middle of a line and has no NUL of its own, so the lookup needs this
  // copy.
  const std::string name(TrimBlanks(value));
  f->gameType = static_cast<int32_t>(game_IdFromCompactName(name.c_str()));
}

// The writer puts a command line that begins or ends with a double quote
// inside one more pair, so one quote comes off at each end here.
void ReadCommandLine(CServerFilter* f, std::string_view value) {
  // Each end is tested by itself: the field "x" +y, with its quotes, is written as ""x" +y" and
  // comes back as it was. The second test looks for empty again because a lone quote is already
  // used up by the first.
  if (!value.empty() && value.front() == '"') value.remove_prefix(1);
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  SetField(f->commandLine, value);
}

// Whether a number text out of single precision's range is too small
// rather than too large.
bool Underflows(std::string_view number) {
  // The wider type settles most cases: 1e-50 does not fit a float but is a double below 1, so it
  // is too small, while 1e50 is too large.
  double wide = 0.0;
  const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), wide);
  if (error == std::errc()) return std::fabs(wide) < 1.0;
  // Beyond double's range as well, as with 1e-400 or 1e400, there is no value to compare, so the
  // sign of the exponent decides.
  const size_t exponent = number.find_first_of("eE");
  return exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
}

// "%f" without the locale: a comma reads as the decimal point; a number
// beyond single precision becomes the largest finite float of its sign.
void ReadVersion(CServerFilter* f, std::string_view value) {
  std::string text(value);
  // from_chars knows only the point. Text after the number is ignored, so "1,2,3" becomes "1.2.3"
  // and reads as 1.2.
  std::replace(text.begin(), text.end(), ',', '.');
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (IsBlank(*p) || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no plus; it is put back when the version
  // is stored.
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p < end && *p == '-') return;  // "--1" is no number
  float number = 0.0f;
  const auto [stop, error] = std::from_chars(p, end, number, std::chars_format::general);
  // Without a number the version keeps the value it had.
  if (stop == p) return;
  if (error == std::errc::result_out_of_range) {
    number = Underflows(std::string_view(p, static_cast<size_t>(stop - p))) ? 0.0f : std::numeric_limits<float>::max();
  } else if (error != std::errc() || !std::isfinite(number)) {
    // from_chars also accepts words such as "inf" and "nan"; they must not reach the version
    // field.
    return;
  }
  f->version = negative ? -number : number;
}

// Ties a key to the function that stores its value. The value passed to read is not NUL-terminated
// and may be empty.
struct CFileKey {
  const char* key;  // with its one trailing blank
  void (*read)(CServerFilter* f, std::string_view value);
};

// The blank is part of each key, so "authors x" is not taken for "author ". A line with nothing
// after the blank still counts as a key line, and for the text fields it empties the field. A new
// key needs a matching line in filter_WriteText, or it is lost when the file is written.
const CFileKey kFileKeys[] = {
    {"author ", [](CServerFilter* f, std::string_view v) { SetTrimmed(f->author, v); }},
    {"comments ", [](CServerFilter* f, std::string_view v) { SetTrimmed(f->comments, v); }},
    {"email ", [](CServerFilter* f, std::string_view v) { SetTrimmed(f->email, v); }},
    {"description ", [](CServerFilter* f, std::string_view v) { SetField(f->description, v); }},
    {"directory ", ReadDirectory},
    {"filename ", [](CServerFilter* f, std::string_view v) { SetTrimmed(f->fileName, v); }},
    {"game ", ReadGame},
    {"commandline ", ReadCommandLine},
    {"active ", [](CServerFilter* f, std::string_view v) { f->active = !v.empty() && v.front() == '1' ? 1 : 0; }},
    {"homepage ", [](CServerFilter* f, std::string_view v) { SetTrimmed(f->website, v); }},
    {"version ", ReadVersion},
};

// Works by length, not by NUL, so a NUL byte does not end the file early. The last line needs no
// line feed, and empty lines produce no piece.
void ReadLines(CServerFilter* filter, const char* text, size_t length) {
  size_t at = 0;
  while (at < length) {
    const char* start = text + at;
    const void* feed = std::memchr(start, '\n', length - at);
    size_t lineLength = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) : length - at;
    at += lineLength + (feed ? 1 : 0);
    if (lineLength > 0 && start[lineLength - 1] == '\r') --lineLength;
    // A line of kLineMax + 10 characters is handed on as two pieces, and the second, of 10
    // characters, is matched against keys and rules like a line of its own.
    for (size_t piece = 0; piece < lineLength; piece += kLineMax)
      filter_ReadLine(filter, start + piece, std::min(kLineMax, lineLength - piece));
  }
}

// The whole file, at most FILTER_FILE_MAX bytes; false when it cannot be read.
bool ReadFileBytes(const std::string& nativePath, std::string* bytes) {
  const int fd = path_OpenRegularFile(nativePath);
  if (fd < 0) return false;
  bytes->clear();
  char buffer[8192];
  while (bytes->size() < FILTER_FILE_MAX) {
    // Never asks for more than the room left, so the result cannot pass FILTER_FILE_MAX, even
    // after short reads.
    const size_t want = std::min(sizeof buffer, FILTER_FILE_MAX - bytes->size());
    const ssize_t got = read(fd, buffer, want);
    // A signal interrupted the call before any byte arrived, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file. A read error ends the loop too, and what was read up to then is
    // kept.
    if (got <= 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// Must run after the file's lines, because its active value replaces the one they set, and after
// the path is filled in, because the group name is made from it.
void ApplySettings(CServerFilter* filter) {
  CSettingsFramework* settings = g_filterSettings.load();
  if (!settings) return;
  const std::string group = filter_SettingsGroup(filter);
  const COLORREF none = static_cast<COLORREF>(-1);
  filter->active = settings->GetBool(group.c_str(), "Active", filter->active, 1) ? 1 : 0;
  filter->backgroundColor = settings->GetDword(group.c_str(), "BackgroundColor", none, 1);
  filter->textColor = settings->GetDword(group.c_str(), "TextColor", none, 1);
}

// A line end inside a field would end its line early and start a line of
// its own, read as a key or a rule.
std::string OneLine(const char* text) {
  // Each line end character becomes one blank, so "a\r\nb" turns into "a", two blanks and "b", and
  // the length stays the same.
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

void AppendLine(std::string* out, const char* key, const std::string& value) {
  out->append(key);
  out->append(value);
  out->push_back('\n');
}

std::string CommandLineText(const CServerFilter* filter) {
  std::string text = OneLine(filter->commandLine);
  // One quote at either end is enough to add the pair, since the reader strips both ends
  // separately: say "hi" is written as "say "hi"" and reads back unchanged.
  if (!text.empty() && (text.front() == '"' || text.back() == '"')) text = "\"" + text + "\"";
  return text;
}

// Zero, negative ids and ids without a compact name all become "any", so the game line always has
// a value.
std::string GameText(int32_t gameType) {
  std::string name;
  if (gameType > 0) game_GetCompactName(static_cast<DWORD>(gameType), &name);
  return name.empty() ? "any" : name;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
  return text;
}

std::string BackslashForm(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Names that differ only in case are ordered by their bytes, "Maps" before "maps". Without this
// tie-break their order, and so their positions in the list, would depend on the order readdir
// returns.
bool NameBefore(const std::string& a, const std::string& b) {
  const int order = strcasecmp(a.c_str(), b.c_str());
  return order != 0 ? order < 0 : a < b;
}

// The folder is read to its end and closed before the caller goes deeper, so a deep tree does not
// hold one open handle per level. A folder that cannot be opened counts as empty.
std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

// The folder must end in a slash, as names are appended directly. The start folder has depth 0, so
// files down to sixteen levels below it are read.
void ScanNative(const std::string& folder, int depth) {
  for (const std::string& name : SortedEntries(folder)) {
    const std::string path = folder + name;
    struct stat link {};
    // lstat reports a link as a link, which the test for linked folders below depends on. An entry
    // that has vanished since the listing is skipped.
    if (lstat(path.c_str(), &link) != 0) continue;
    if (S_ISDIR(link.st_mode)) {
      if (name[0] != '.' && depth < kMaxScanDepth) ScanNative(path + "/", depth + 1);
      continue;
    }
    // A link to a folder is not followed: it could lead back up the tree.
    struct stat target {};
    if (S_ISLNK(link.st_mode) && stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
    // A file that cannot be opened still gives an empty filter here, and that filter takes a slot.
    CServerFilter* filter = filter_ReadFile(path.c_str());
    // The list owns the filter once it is added; after a refusal it still belongs to this function
    // and must be freed here.
    if (filter && filter_AddFilter(filter) < 0) filter_FreeFilter(filter);
  }
}

// For changes made in place to a filter that may be listed: the workers see them only through a
// fresh copy, and the flag is recomputed just for this filter's kind.
void PublishAndRecompute(CServerFilter* filter) {
  filter_PublishFilter(filter);
  filter_UpdateNeedsPing(filter_KindOf(filter));
}

}  // namespace

// ---- reading -------------------------------------------------------------------

void filter_ReadLine(CServerFilter* filter, const char* line, size_t length) {
  if (!filter || !line || length == 0) return;
  length = std::min(length, kLineMax);
  for (const CFileKey& key : kFileKeys) {
    const size_t keyLength = std::strlen(key.key);
    // The line has no NUL, so the length is checked before the compare. "Version 1.5" matches the
    // 8 characters of "version " and passes on the remaining 3, "1.5".
    if (length >= keyLength && strncasecmp(line, key.key, keyLength) == 0) {
      key.read(filter, std::string_view(line + keyLength, length - keyLength));
      // A line with a known key never reaches the rule parser, even when its value was unusable.
      return;
    }
  }
  const std::string text(line, length);
  // The parsed rule belongs to this function until the vector holds it; if the vector cannot grow,
  // the rule is freed and the filter goes on without it.
  if (CFilterRule* rule = filter_ParseRule(text.c_str())) {
    try {
      filter->rules.push_back(rule);
    } catch (const std::bad_alloc&) {
      filter_FreeRule(rule);
    }
  }
}

void filter_ReadText(CServerFilter* filter, const char* text, size_t length) {
  if (!filter) return;
  if (text) ReadLines(filter, text, length);
  // Built once after the last line, since it is derived from the complete rule list; code that
  // feeds filter_ReadLine directly has to do this itself.
  filter_BuildVariableSet(filter->rules, &filter->variableSet);
}

// The order matters: the path first, because the settings group is made from it, then the lines,
// then the settings that override them, and the variable set from the finished rules.
CServerFilter* filter_ReadFile(const char* path) {
  if (!path) return nullptr;
  CServerFilter* filter = filter_NewFilter();
  if (!filter) return nullptr;
  filter_SetText(filter->path, path);
  std::string bytes;
  if (ReadFileBytes(path_ToNative(path), &bytes)) ReadLines(filter, bytes.data(), bytes.size());
  ApplySettings(filter);
  filter_BuildVariableSet(filter->rules, &filter->variableSet);
  return filter;
}

// ---- writing -------------------------------------------------------------------

std::string filter_WriteText(const CServerFilter* filter) {
  std::string out;
  if (!filter) return out;
  // The reader takes lines of kLineMax characters: a longer comments
  // line would come back with its tail as a line of its own.
  const size_t commentsRoom = kLineMax - std::strlen("comments ");
  AppendLine(&out, "description ", OneLine(filter->description));
  AppendLine(&out, "version ", filter_FloatText(filter->version));
  AppendLine(&out, "game ", GameText(filter->gameType));
  AppendLine(&out, "author ", OneLine(filter->author));
  // The key takes 9 characters, so the text gets kLineMax - 9 and the whole line is at most one
  // piece for the reader.
  AppendLine(&out, "comments ", OneLine(filter->comments).substr(0, commentsRoom));
  AppendLine(&out, "email ", OneLine(filter->email));
  AppendLine(&out, "homepage ", OneLine(filter->website));
  AppendLine(&out, "directory ", OneLine(filter->directory));
  AppendLine(&out, "filename ", OneLine(filter->fileName));
  AppendLine(&out, "commandline ", CommandLineText(filter));
  AppendLine(&out, "active ", filter->active == 1 ? "1" : "0");
  for (const CFilterRule* rule : filter->rules) {
    std::string line;
    // A rule that yields no text is left out rather than written as an empty line.
    if (filter_RuleToText(rule, &line)) AppendLine(&out, "", line);
  }
  return out;
}

int filter_WriteFile(const CServerFilter* filter) {
  if (!filter || filter->path[0] == '\0') return 0;
  const std::string path = path_ToNative(filter->path);
  const std::string text = filter_WriteText(filter);
  // filewriter_Replace reports success as 0, while callers here expect 1 for written.
  return filewriter_Replace(path, text, filewriter_ModeOf(path, 0644)) == 0 ? 1 : 0;
}

// ---- scanning and reloading ----------------------------------------------------

int filter_ScanFolder(const char* folder) {
  // A scan only appends: the list is not cleared first, so scanning the same folder twice lists
  // its files twice. Without a folder the list stays as it is.
  if (!folder || !*folder) return filter_GetCount();
  std::string native = path_ToNative(folder);
  if (native.back() != '/') native.push_back('/');
  ScanNative(native, 0);
  return filter_GetCount();
}

void filter_ScanFolderAndNotify(const char* folder) {
  filter_ScanFolder(folder);
  // The message is only queued, and it is sent even when the scan added nothing.
  if (const HWND window = g_filterNotifyWnd.load()) PostMessage(window, WM_SV_FILTERSRELOADED, 0, 0);
}

// Both kinds' shares are recomputed, so the flag covers every active filter.
void filter_ReloadAll(const char* folder, HWND window) {
  // Stored before the scan, which posts to this window when it ends; a null window means no
  // message, also for later scans.
  g_filterNotifyWnd.store(window);
  // Every filter pointer obtained before this call is invalid afterwards, including those on the
  // removed list.
  filter_FreeAll();
  filter_ScanFolderAndNotify(folder);
  filter_UpdateNeedsPing(1);
  filter_UpdateNeedsPing(0);
}

// Call it before filter_ReloadAll or filter_Shutdown, which free the records together with their
// modified marks. Emptied slots are skipped, and a filter whose write failed stays marked, so the
// next call tries it again.
int filter_SaveModified() {
  int failed = 0;
  const int count = filter_GetCount();
  for (int i = 0; i < count; ++i) {
    CServerFilter* filter = filter_GetFilter(i);
    if (!filter || filter->modified != 1) continue;
    if (filter_WriteFile(filter))
      filter->modified = 0;
    else
      ++failed;
  }
  return failed;
}

// Writes nothing back. Copies held by workers' snapshots live on until those snapshots are
// dropped.
void filter_Shutdown() { filter_FreeAll(); }

// ---- settings ------------------------------------------------------------------

void filter_SetSettingsStore(CSettingsFramework* settings) { g_filterSettings.store(settings); }

// Brings the folder into the same form as the paths it is compared with: "/Games//" becomes
// "\games\". The one backslash at the end keeps "\games\" from matching "\games2\". Null or empty
// gives an empty root, which turns the replacement off.
void filter_SetRootFolder(const char* installFolder) {
  std::string root = BackslashForm(Lowered(installFolder ? installFolder : ""));
  while (!root.empty() && root.back() == '\\') root.pop_back();
  if (installFolder && *installFolder) root.push_back('\\');
  std::lock_guard<std::mutex> guard(g_rootLock);
  g_rootFolder = root;
}

// With the root "\games\", the path "/Games/Duel/A.svf" becomes "\games\duel\a.svf" and then
// "Settings\Filters\duel\a.svf". A path outside the root stays whole as the group name. The root
// is copied under the lock, so the search runs without holding it.
std::string filter_SettingsGroup(const CServerFilter* filter) {
  if (!filter) return std::string();
  std::string group = BackslashForm(Lowered(filter->path));
  std::string root;
  {
    std::lock_guard<std::mutex> guard(g_rootLock);
    root = g_rootFolder;
  }
  // An empty text is found at every position, so without this return the loop would insert the
  // replacement forever.
  if (root.empty()) return group;
  const std::string replacement = "Settings\\Filters\\";
  // The search goes on behind the inserted text; otherwise a root of just "\" would match the
  // backslashes of the replacement itself.
  for (size_t at = group.find(root); at != std::string::npos; at = group.find(root, at + replacement.size()))
    group.replace(at, root.size(), replacement);
  return group;
}

void filter_SaveActive(CServerFilter* filter, int active) {
  if (!filter) return;
  filter->active = active;
  // Loaded once, so the test and the call use the same store even if the pointer is exchanged in
  // between.
  if (CSettingsFramework* settings = g_filterSettings.load())
    settings->SetBool(filter_SettingsGroup(filter).c_str(), "Active", active);
  else
    filter->modified = 1;
  PublishAndRecompute(filter);
}

namespace {

// One body for both colours, with the member pointer choosing the field. Without a store nothing
// changes, not even the record, because the file has no line for colours.
void SaveColor(CServerFilter* filter, const char* id, COLORREF color, COLORREF CServerFilter::*field) {
  CSettingsFramework* settings = g_filterSettings.load();
  if (!filter || !settings) return;
  const std::string group = filter_SettingsGroup(filter);
  if (color == static_cast<COLORREF>(-1))
    settings->Delete(group.c_str(), id);
  else
    settings->SetDword(group.c_str(), id, color);
  filter->*field = color;
  filter_PublishFilter(filter);
}

}  // namespace

void filter_SaveBackgroundColor(CServerFilter* filter, COLORREF color) {
  SaveColor(filter, "BackgroundColor", color, &CServerFilter::backgroundColor);
}

void filter_SaveTextColor(CServerFilter* filter, COLORREF color) {
  SaveColor(filter, "TextColor", color, &CServerFilter::textColor);
}

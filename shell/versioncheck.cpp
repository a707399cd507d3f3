/*
 * Fetches the version page, spreads what it says over the process, and works out which pack offers
 * to show and how to start the installer. A check holds one lock from start to end: it empties the
 * offers table, downloads to a temporary file, parses into a local CVersionPage, applies that, and
 * then posts the record. The decision and offer functions work on values passed in, so they can
 * run on copies without the check's locks. Started installers are kept as process ids and
 * collected later, at the next start or on an explicit call.
 */
#include "shell/versioncheck.h"

#include <dirent.h>
#include <fnmatch.h>
#include <locale.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/fileutil.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/settings.h"
#include "core/ziputil.h"
#include "platform/paths.h"
#include "query/httpdownload.h"
#include "query/queryworker.h"
#include "query/stopflags.h"

extern char** environ;

// Indexed by game id and zero at start; update_ApplyVersionPage sets entries to 1 and does not
// clear any.
std::atomic<int> g_gameNoMaster[GAME_TABLE_SIZE] = {};

namespace {

constexpr const char* kMastersGroup = "Settings\\Masters";
constexpr const char* kMasterListGroup = "Settings\\Masters\\Sorvenix";

// A request waits for the running check: two at once would both refill
// the tables.
std::mutex g_checkLock;
std::mutex g_offersLock;
std::vector<CMapshotOffer> g_offers;  // guarded by g_offersLock
// Installers that ran; their ends are collected without waiting.
std::mutex g_installersLock;
std::vector<pid_t> g_installers;  // guarded by g_installersLock

// Reads a float in the C locale (version numbers use points).
float ReadFloat(const std::string& text) {
  // Under a locale with a decimal comma plain strtof would stop at the point and read "1.5" as 1,
  // hence the explicit locale. Failure to create it gives 0.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c == static_cast<locale_t>(0)) return 0.0f;
  // With no end pointer, text after the number is ignored, and text that starts with no number
  // gives 0.
  const float value = strtof_l(text.c_str(), nullptr, c);
  freelocale(c);
  return value;
}

// Splits off the text before the first blank; *rest is what follows it.
// 0 when there is no blank (*first is then the whole text).
int SplitAtBlank(std::string text, std::string* first, std::string* rest) {
  const size_t blank = text.find(' ');
  *first = text.substr(0, blank);
  // text is a by-value copy, so a caller may pass the same string as input and as rest, as
  // ReadOffer does; with a reference this clear would wipe the input.
  rest->clear();
  if (blank == std::string::npos) return 0;
  *rest = text.substr(blank + 1);
  return 1;
}

// Peels off three words and keeps what is left as the notes: the value 'town 1.5 URL "New roofs"'
// gives packId town, version 1.5, url URL and whatsNew New roofs. If the words run out early, the
// later fields stay empty and a missing version is 0.
CMapshotOffer ReadOffer(const std::string& value) {
  CMapshotOffer offer;
  std::string rest = value, version;
  SplitAtBlank(rest, &offer.packId, &rest);
  SplitAtBlank(rest, &version, &rest);
  SplitAtBlank(rest, &offer.url, &rest);
  offer.version = version.empty() ? 0.0f : ReadFloat(version);
  if (!rest.empty() && rest.front() == '"') rest.erase(0, 1);
  if (!rest.empty() && rest.back() == '"') rest.pop_back();
  offer.whatsNew = rest;
  return offer;
}

// Every key is exactly 8 characters, its trailing blank included, so the fixed length compares the
// whole key and ReadPageLine can take the value from position 8.
bool KeyIs(const std::string& line, const char* key) { return strncasecmp(line.c_str(), key, 8) == 0; }

// One page line; 1 when it was "--DONE--".
int ReadPageLine(const std::string& line, CVersionPage* page, CVersionInfo* info) {
  // A shorter line cannot hold a key, and substr(8) below would throw on it. A line of exactly 8
  // characters gives an empty value.
  if (line.size() < 8) return 0;
  if (KeyIs(line, "--DONE--")) return 1;
  const std::string value = line.substr(8);
  if (KeyIs(line, "VERSION ")) info->version = value;
  else if (KeyIs(line, "TEXTVER ")) info->displayVersion = value;
  else if (KeyIs(line, "RELDATE ")) info->releaseDate = value;
  else if (KeyIs(line, "DESCRIP ")) info->description = value;
  else if (KeyIs(line, "UPGRURL ") || KeyIs(line, "UPDTURL ")) info->upgradeUrl = value;
  else if (KeyIs(line, "UPDVURL ")) {
    // An entry needs both a version and a URL; a value without a blank is dropped.
    CStringPair pair;
    if (SplitAtBlank(value, &pair.first, &pair.second)) info->versionUrls.push_back(pair);
  } else if (KeyIs(line, "NOMASTR ")) {
    // The id later indexes g_gameNoMaster without another check, so names that give an id outside
    // 1 to GAME_MAX_ID are dropped here.
    const DWORD game = game_IdFromCompactName(value.c_str());
    if (game >= 1 && game <= GAME_MAX_ID) page->noMasterGames.push_back(static_cast<int>(game));
  } else if (KeyIs(line, "SMASTER ")) {
    page->masters.push_back(value);
  } else if (KeyIs(line, "MAPSHOT ")) {
    // Offers past the first UPDATE_MAX_OFFERS are ignored, which bounds the table whatever the
    // page sends.
    if (page->offers.size() < UPDATE_MAX_OFFERS) page->offers.push_back(ReadOffer(value));
  }
  return 0;
}

void StoreMasters(const std::vector<std::string>& masters, CSettingsFramework* settings) {
  // A page that names no masters keeps the stored list; otherwise it would be deleted with nothing
  // to replace it.
  if (masters.empty() || settings == nullptr) return;
  settings->Delete(kMastersGroup, "Sorvenix");
  // The old list goes whole, so a shorter one leaves no stale hosts.
  const int oldCount = settings->GetInt(kMasterListGroup, "Count", 0, 0);
  // Count comes from the settings store, so the second bound keeps a huge stored number from
  // turning this into an endless run of deletes.
  for (int n = 1; n <= oldCount && n <= 1024; ++n)
    settings->Delete(kMasterListGroup, ("master" + std::to_string(n)).c_str());
  // The stored names count from 1: masters[0] becomes master1, matching the delete loop above.
  for (size_t n = 0; n < masters.size(); ++n)
    settings->SetString(kMasterListGroup, ("master" + std::to_string(n + 1)).c_str(), masters[n].c_str());
  settings->SetInt(kMasterListGroup, "Count", static_cast<int>(masters.size()));
}

std::string ReadWholeFile(const std::string& path, int* ok) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // Reading through the buffer leaves the state of file as opening set it, so *ok reports whether
  // the file opened. An empty file therefore gives 1 and an empty text.
  text << file.rdbuf();
  *ok = file.good() || file.eof() ? 1 : 0;
  return text.str();
}

bool HasControl(const std::string& text) {
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and count
  // as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

// ---- records -----------------------------------------------------------------------------------

CVersionInfo* update_CreateVersionInfo() { return new (std::nothrow) CVersionInfo; }

void update_FreeVersionInfo(CVersionInfo* info) { delete info; }

// ---- the page ----------------------------------------------------------------------------------

void update_ParseVersionPage(const std::string& text, int manual, CVersionPage* page) {
  CVersionInfo* info = update_CreateVersionInfo();
  if (info == nullptr) return;
  // The record stays private to this function until the end line is seen; each way out either
  // hands it to the page or frees it.
  info->manual = manual;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A line of 40000 bytes gives one piece of 32767 and one of 7233, and each goes through
    // ReadPageLine as a line of its own.
    const size_t length = std::min(end - start, UPDATE_LINE_MAX);
    std::string line = text.substr(start, length);
    // An over-long line goes on as the next piece, as a line reader would.
    start = end - start > UPDATE_LINE_MAX ? start + UPDATE_LINE_MAX : end + 1;
    // Takes off the CR of a CR LF ending. The cast keeps a last byte from 0x80 up, which a signed
    // char would make look smaller than a blank.
    if (!line.empty() && static_cast<unsigned char>(line.back()) < ' ') line.pop_back();
    if (ReadPageLine(line, page, info)) {
      page->info = info;
      return;
    }
  }
  // The text ran out before an end line, so the record is dropped; lists already collected in page
  // remain.
  update_FreeVersionInfo(info);
}

void update_ApplyVersionPage(CVersionPage* page, CSettingsFramework* settings) {
  for (int game : page->noMasterGames) g_gameNoMaster[game] = 1;
  StoreMasters(page->masters, settings);
  update_SetMapshotOffers(page->offers);
}

// ---- the offers table --------------------------------------------------------------------------

void update_FreeMapshotOffers() {
  std::lock_guard<std::mutex> hold(g_offersLock);
  g_offers.clear();
}

std::vector<CMapshotOffer> update_CopyMapshotOffers() {
  std::lock_guard<std::mutex> hold(g_offersLock);
  // The copy is made before the lock is released, so the caller can walk it while a new check
  // replaces the table.
  return g_offers;
}

void update_SetMapshotOffers(std::vector<CMapshotOffer> offers) {
  std::lock_guard<std::mutex> hold(g_offersLock);
  g_offers = std::move(offers);
}

// ---- the check ---------------------------------------------------------------------------------

std::string update_PageUrl(CSettingsFramework* settings) {
  std::string host = UPDATE_DEFAULT_HOST;
  if (settings != nullptr) settings->GetString(UPDATE_SETTINGS_GROUP, UPDATE_HOST_SETTING, &host, UPDATE_DEFAULT_HOST, 0);
  while (!host.empty() && host.back() == '/') host.pop_back();
  // The fixed path begins with a slash, so trailing slashes were taken off the host; "host//" and
  // "host" give the same URL.
  return host + UPDATE_PAGE_PATH;
}

int update_VersionCheckThread(int manual, HWND target) {
  std::lock_guard<std::mutex> one(g_checkLock);
  // Emptied before anything can fail, so a check that breaks off leaves no offers from an earlier
  // one.
  update_FreeMapshotOffers();
  char* temp = util_CreateTempFile("VER");
  if (temp == nullptr) return 0;
  const std::string file = temp;
  free(temp);
  CHttpRequest* request = http_CreateRequest();
  int downloaded = 0;
  if (request != nullptr && http_ParseUrl(request, update_PageUrl(g_pSettingsFramework).c_str())) {
    request->outputFile = file;
    downloaded = http_Download(request);
  } else {
    // Reached with a null request or one whose URL did not parse. Once http_Download has been
    // called, this function does not touch the request again.
    http_FreeRequest(request);
  }
  int ok = 0;
  // ok stays 0 when the download failed, so the single test below covers both a failed download
  // and an unreadable file.
  const std::string text = downloaded ? ReadWholeFile(file, &ok) : std::string();
  // Removed before the first return that follows, so failed checks leave no temporary file either.
  unlink(file.c_str());
  if (!ok) return 0;
  CVersionPage page;
  update_ParseVersionPage(text, manual, &page);
  // Comes before the post so that the offers are in place when the window thread handles the
  // message. It also runs for a page without an end line: its tables take effect though no record
  // is posted.
  update_ApplyVersionPage(&page, g_pSettingsFramework);
  if (page.info == nullptr) return 0;
  if (target == 0) {
    // Looked up after the download, which can take long, so the frame is the one that exists now
    // and not at the start.
    CMainFrame* frame = g_pMainFrame.load();
    target = frame != nullptr ? frame->GetHwnd() : 0;
  }
  // After a successful post the receiver may already have freed the record, so it must not be
  // touched here; when there is no window or the post fails, it is still ours to free.
  if (target != 0 && PostMessage(target, WM_SV_VERSIONINFO, 0, reinterpret_cast<LPARAM>(page.info))) return 1;
  update_FreeVersionInfo(page.info);
  return 0;
}

int update_StartVersionCheck(int manual) {
  // The result tells only whether the thread started, not how the check went.
  return query_StartThread([manual] { update_VersionCheckThread(manual); });
}

// ---- offers ------------------------------------------------------------------------------------

int update_ReadAuthorText(const std::string& text, CInstalledPack* pack) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The rest of an over-long line is dropped here, while the page parser reads it on as another
    // piece.
    if (line.size() > 1023) line.resize(1023);
    if (!line.empty() && static_cast<unsigned char>(line.back()) < ' ') line.pop_back();
    if (strncasecmp(line.c_str(), "id ", 3) == 0) {
      pack->id = line.substr(3);
    } else if (strncasecmp(line.c_str(), "description ", 12) == 0) {
      pack->description = line.substr(12);
    } else if (strncasecmp(line.c_str(), "version ", 8) == 0) {
      std::string version = line.substr(8);
      // "1,25" becomes "1.25" and reads as 1.25; without this the number would end at the comma
      // and give 1.
      for (char& c : version)
        if (c == ',') c = '.';
      pack->version = ReadFloat(version);
    }
  }
  return pack->id.empty() ? 0 : 1;
}

std::vector<CMapshotOffer> update_SelectOffers(const std::vector<CMapshotOffer>& offers,
                                               const std::vector<CInstalledPack>& installed,
                                               float (*ignoredVersion)(const std::string& packId)) {
  std::vector<CMapshotOffer> shown;
  // The result follows the order of installed. A pack installed twice is listed twice, and several
  // newer offers for one id are all listed.
  for (const CInstalledPack& pack : installed) {
    for (const CMapshotOffer& offer : offers) {
      if (strcasecmp(offer.packId.c_str(), pack.id.c_str()) != 0) continue;
      // Written as a negated less-than so that a version that is not a number, on either side,
      // also skips the offer.
      if (!(pack.version < offer.version)) continue;
      // Hides just the ignored version: with 1.5 ignored, an offer of 1.6 is still shown.
      if (ignoredVersion != nullptr && ignoredVersion(offer.packId) == offer.version) continue;
      CMapshotOffer listed = offer;
      listed.description = pack.description;
      shown.push_back(listed);
    }
  }
  return shown;
}

std::vector<CInstalledPack> update_ReadInstalledPacks(const std::string& appFolder) {
  std::vector<CInstalledPack> packs;
  const std::string folder = path_ToNative(appFolder + "\\Mapshots");
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return packs;
  while (struct dirent* entry = readdir(dir)) {
    // The trailing star lets longer endings through, and case is ignored: "Town.SVM" and
    // "town.svm2" both match.
    if (fnmatch("*.svm*", entry->d_name, FNM_CASEFOLD) != 0) continue;
    const std::string archive = folder + "/" + entry->d_name;
    struct stat info = {};
    // stat follows links, so a link to a regular file counts, while folders and broken links are
    // passed over.
    if (stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    char* temp = util_CreateTempFile("aut");
    if (temp == nullptr) continue;
    const std::string text_file = temp;
    free(temp);
    CZipLimits limits;
    limits.memberBytes = 64 << 10;
    int ok = 0;
    std::string text;
    // When extraction does not return 1, ok remains 0 and the archive is skipped without ending
    // the scan.
    if (zip_ExtractMember(archive.c_str(), "author.txt", text_file.c_str(), &limits) == 1)
      text = ReadWholeFile(text_file, &ok);
    unlink(text_file.c_str());
    CInstalledPack pack;
    if (ok && update_ReadAuthorText(text, &pack)) packs.push_back(pack);
  }
  closedir(dir);
  return packs;
}

float update_IgnoredVersion(const std::string& packId) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings == nullptr) return 0.0f;
  std::string text;
  if (!settings->GetString(UPDATE_IGNORE_GROUP, packId.c_str(), &text, "", 0)) return 0.0f;
  return ReadFloat(text);
}

void update_IgnoreVersion(const std::string& packId, float version) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings == nullptr) return;
  // Large enough for any float: the greatest has 39 digits before the point, plus the point, six
  // decimals, a sign and the end.
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(version));
  settings->SetString(UPDATE_IGNORE_GROUP, packId.c_str(), text);
}

CVersionDecision update_Decide(const CVersionInfo& info, int offersShown, int checkFor, const char* runningVersion) {
  CVersionDecision decision;
  // The versions are compared as text for equality, not by order, so any other string on the page
  // counts as a new version.
  if (info.version == runningVersion) {
    decision.showMostRecent = info.manual && !offersShown ? 1 : 0;
    return decision;
  }
  // An automatic check with checkFor off yields the empty decision; a check the user asked for
  // goes on regardless.
  if (!checkFor && !info.manual) return decision;
  decision.showNewVersion = 1;
  decision.url = info.upgradeUrl;
  // A URL meant for upgrading from the running version replaces the general one; the first
  // matching pair wins.
  for (const CStringPair& pair : info.versionUrls) {
    if (pair.first == runningVersion) {
      decision.url = pair.second;
      break;
    }
  }
  decision.showTip = info.manual ? 0 : 1;
  return decision;
}

// ---- the installer ---------------------------------------------------------------------------

std::vector<std::vector<std::string>> update_InstallerArguments(const std::vector<int>& checkedRows,
                                                                const std::vector<std::string>& rowUrls) {
  std::vector<std::vector<std::string>> starts;
  int n = 0;
  for (int row : checkedRows) {
    // The negative test must come first, since the cast would turn -1 into a huge index. A skipped
    // row uses up no number.
    if (row < 0 || static_cast<size_t>(row) >= rowUrls.size()) continue;
    if (row == 0) {
      starts.push_back({rowUrls[0]});
    } else {
      // Counts the packs started, not the row: checked rows 0, 2 and 5 give [url0], ["/pt", url2,
      // "16"] and ["/pt", url5, "32"].
      n += 16;
      starts.push_back({"/pt", rowUrls[row], std::to_string(n)});
    }
  }
  return starts;
}

int update_IsInstallerUrl(const std::string& url) {
  const bool scheme = strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
  return scheme && !HasControl(url) ? 1 : 0;
}

std::string update_InstallerPath(const std::string& appFolder) {
  return path_ToNative(appFolder + "\\Applications\\Tollvane");
}

int update_StartInstaller(const std::string& installer, const std::vector<std::string>& arguments) {
  // The installer also takes a local pack path: a page must not make it
  // install some file of the user's.
  const size_t urlAt = !arguments.empty() && arguments[0] == "/pt" ? 1 : 0;
  // The URL is the second argument after "/pt" and the first otherwise; a list too short to hold
  // one is refused before it is indexed.
  if (arguments.size() <= urlAt || !update_IsInstallerUrl(arguments[urlAt])) return 0;
  std::vector<char*> argv;
  // argv borrows the text of installer and arguments, which outlive the call; the null added below
  // marks its end for posix_spawn.
  argv.push_back(const_cast<char*>(installer.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Must run before g_installersLock is taken below: it locks the same mutex, which is not
  // recursive, and would deadlock.
  update_ReapInstallers();
  pid_t pid = 0;
  if (posix_spawn(&pid, installer.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  std::lock_guard<std::mutex> hold(g_installersLock);
  g_installers.push_back(pid);
  return 1;
}

int update_ReapInstallers() {
  std::lock_guard<std::mutex> hold(g_installersLock);
  int reaped = 0;
  for (size_t i = 0; i < g_installers.size();) {
    // 0 means still running. The process id means it ended, and -1 that there is no such child to
    // wait for; both leave the list, so a dead entry is not polled forever, and both count as
    // reaped.
    if (waitpid(g_installers[i], nullptr, WNOHANG) != 0) {
      // Erasing moves the next entry into place i, so i is advanced only when nothing was removed.
      g_installers.erase(g_installers.begin() + static_cast<long>(i));
      ++reaped;
    } else {
      ++i;
    }
  }
  return reaped;
}

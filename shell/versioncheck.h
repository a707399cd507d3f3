#pragma once
// The version check: the program asks a page of its web site for the newest
// version, the master-server hosts, the games without a public listing and
// the current versions of the mapshot packs, and hands what it read to the
// main frame as one CVersionInfo posted with WM_SV_VERSIONINFO.  Accepting an
// offer starts the installer `Tollvane` with the download URL.
//
// Threads: the check runs on its own thread; checks never overlap (a second
// request waits for the running one).  The check writes the settings store
// (thread-safe), the no-master flags (atomics) and the mapshot offers, which
// it fills privately and swaps in under the table's lock when it ends; the
// window thread reads them only as copies (update_CopyMapshotOffers).  The
// record belongs to the check until the post, then to the main frame.
#include <atomic>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/winmsg.h"

class CSettingsFramework;

struct CStringPair {
  std::string first;
  std::string second;
};

struct CVersionInfo {
  std::string version;         // "VERSION "
  std::string displayVersion;  // "TEXTVER "
  std::string releaseDate;     // "RELDATE "
  std::string description;     // "DESCRIP "
  std::string upgradeUrl;      // "UPGRURL " / "UPDTURL ", the later line wins
  int manual = 0;              // 1: the user asked
  std::vector<CStringPair> versionUrls;  // "UPDVURL ": {version, URL}
};

struct CMapshotOffer {
  std::string whatsNew;
  std::string description;  // the installed pack's, set by the offer check
  std::string url;
  std::string packId;
  float version = 0.0f;
};

constexpr int UPDATE_MAX_OFFERS = 256;
constexpr size_t UPDATE_LINE_MAX = 32767;
constexpr const char* UPDATE_SETTINGS_GROUP = "Settings\\New Versions";
constexpr const char* UPDATE_IGNORE_GROUP = "Settings\\New Versions\\Mapshots\\Ignore";
// The page's host (a setting) and its fixed path.
constexpr const char* UPDATE_HOST_SETTING = "VersionHost";
constexpr const char* UPDATE_DEFAULT_HOST = "https://www.sorvenix.net";
constexpr const char* UPDATE_PAGE_PATH = "/versioninfo.php";
// The running version (string 131).
constexpr const char* UPDATE_RUNNING_VERSION = "0409020000";

// A set flag: the internet search of that game shows tip 198.
extern std::atomic<int> g_gameNoMaster[GAME_TABLE_SIZE];

CVersionInfo* update_CreateVersionInfo();
void update_FreeVersionInfo(CVersionInfo* info);

// What one page says; the parser has no side effects.
struct CVersionPage {
  CVersionInfo* info = nullptr;  // set when a "--DONE--" line ended the page
  std::vector<CMapshotOffer> offers;
  std::vector<int> noMasterGames;
  std::vector<std::string> masters;
};
// Reads the page until its first "--DONE--"; without one, page->info stays
// null (the rest is still filled).  Lines end in LF or CR LF; a line longer
// than UPDATE_LINE_MAX is read in pieces.
void update_ParseVersionPage(const std::string& text, int manual, CVersionPage* page);

// The page's effects on the process: the no-master flags and the master
// list ("Settings\Masters\Sorvenix": master1.., Count), the offers table.
void update_ApplyVersionPage(CVersionPage* page, CSettingsFramework* settings);

// The table of offers: emptied at the start of every check, filled at its
// end; the window thread reads copies.
void update_FreeMapshotOffers();
std::vector<CMapshotOffer> update_CopyMapshotOffers();
void update_SetMapshotOffers(std::vector<CMapshotOffer> offers);

// The page's URL from the settings ("VersionHost" of "Settings\New Versions").
std::string update_PageUrl(CSettingsFramework* settings);
// The check itself: download, parse, apply, post to the main frame (or to
// target when not 0, for tests).  Runs on the caller's thread; waits for a
// check that is running.  1 when a record was posted.
int update_VersionCheckThread(int manual, HWND target = 0);
// Starts update_VersionCheckThread on its own thread; 1 when it started.
int update_StartVersionCheck(int manual);

// ---- offers and the installer ----------------------------------------------------------------

// An installed pack's "author.txt" facts.
struct CInstalledPack {
  std::string id;
  std::string description;
  float version = 0.0f;
};
// Reads "author.txt" text ("id ", "description ", "version " with commas as
// points); 0 without an id.
int update_ReadAuthorText(const std::string& text, CInstalledPack* pack);
// The offers to show for the installed packs: same id (without regard to
// case), installed version below the offer's, and not the version the user
// ignored (ignoredVersion(packId), 0 when none).  Each listed offer carries
// the installed pack's description.
std::vector<CMapshotOffer> update_SelectOffers(const std::vector<CMapshotOffer>& offers,
                                               const std::vector<CInstalledPack>& installed,
                                               float (*ignoredVersion)(const std::string& packId));
// The installed packs of the install folder's "Mapshots" (*.svm*), each
// read from its archive's "author.txt" in memory.
std::vector<CInstalledPack> update_ReadInstalledPacks(const std::string& appFolder);
// The version the user ignored for the pack (settings store), 0 when none;
// update_IgnoreVersion stores one ("%f").
float update_IgnoredVersion(const std::string& packId);
void update_IgnoreVersion(const std::string& packId, float version);

// What the main frame does with a record (WM_SV_VERSIONINFO), as a decision.
struct CVersionDecision {
  int showMostRecent = 0;  // "You have the most recent version."
  int showNewVersion = 0;  // the new-version dialog
  std::string url;         // its URL
  int showTip = 0;         // tip 215 after an automatic check
};
CVersionDecision update_Decide(const CVersionInfo& info, int offersShown, int checkFor,
                               const char* runningVersion = UPDATE_RUNNING_VERSION);

// The installer's argument vectors for the checked rows of the update
// dialog: row 0 gives [url], any other row ["/pt", url, n] with n 16, 32, ...
std::vector<std::vector<std::string>> update_InstallerArguments(const std::vector<int>& checkedRows,
                                                                const std::vector<std::string>& rowUrls);
// 1 for an http or https URL (without regard to case) that carries no
// control character: the only ones the installer is given.
int update_IsInstallerUrl(const std::string& url);
// "<install>/Applications/Tollvane".
std::string update_InstallerPath(const std::string& appFolder);
// Starts the installer with the arguments (posix_spawn, no shell); 0 when
// an argument holds a URL that is not allowed or the start failed.
int update_StartInstaller(const std::string& installer, const std::vector<std::string>& arguments);
// Collects the installers that ended (they are not waited for); the number.
int update_ReapInstallers();

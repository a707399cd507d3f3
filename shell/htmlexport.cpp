/*
 * Copies the published servers out of the live records, then writes them as HTML or PHP and either
 * puts the result in place or prepares an upload. html_ReadConfig and html_TakeSnapshot gather
 * what the writing needs; html_ExportHtml and html_ExportPhp then work from those two values and
 * touch no server record. An upload is only built here: the caller gets the transfer in the result
 * and runs it. The HTML export also makes details pages as temporary files, which each way out
 * must move, hand over or delete.
 */
#include "shell/htmlexport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "core/colorcode.h"
#include "core/fileutil.h"
#include "core/game.h"
#include "core/intern.h"
#include "core/mapshots.h"
#include "core/neighbours/display.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/filewriter.h"
#include "platform/paths.h"
#include "query/ftpupload.h"
#include "shell/app.h"
#include "shell/jobcontrol.h"

namespace {

constexpr int kFirstGame = 1;

std::string Native(const std::string& path) { return path_ToNative(path); }

std::string InApp(const CHtmlExportConfig& config, const char* name) { return config.appFolder + "/" + name; }

// The default is empty text, which the exports take as "not set" for the file names.
std::string Setting(CSettingsFramework* settings, const char* id) {
  std::string text;
  settings->GetString(HTML_SETTINGS_GROUP, id, &text, "", 0);
  return text;
}

// ---- snapshots -----------------------------------------------------------------------------

void TakeTexts(CServerRecord* server, CHtmlServer* out) {
  // One hold of the lock covers all the texts, so they belong to the same state of the record.
  srv_LockName(server);
  out->addressKey = server->addressKey;
  out->hostText = server->hostName.empty() ? server->ipText : server->hostName;
  out->connectPort = server->joinPortText;
  out->rawName = server->name;
  // Without a coloured name both name fields hold the same raw text.
  out->name = server->coloredName != nullptr ? std::string(server->coloredName->plainText) : server->name;
  out->map = server->map;
  out->modification = server->modification;
  out->gameTypeText = server->gameTypeText;
  out->comments = server->comments;
  srv_UnlockName(server);
}

// Needs gameType and maxPlayers of the copy filled in first: one picks score or frags, the other
// caps the list.
void TakePlayers(CServerRecord* server, CHtmlServer* out) {
  const int useScore = game_HasFeature(out->gameType, GAME_FEATURE_SCORE);
  srv_LockPlayers(server);
  for (CPlayerRecord* player : server->players) {
    // Empty slots do not count towards the cap: with maxPlayers 2 and the slots A, null, B, C, the
    // copy holds A and B. With maxPlayers 0 it holds nobody.
    if (static_cast<int>(out->playerList.size()) >= out->maxPlayers) break;
    if (player == nullptr) continue;
    out->playerList.push_back({player->plainName.str(), useScore ? player->score : player->frags, player->ping,
                               player->deaths});
  }
  srv_UnlockPlayers(server);
}

// The query workers replace rules while the export reads them.
void TakeRules(CServerRecord* server, CHtmlServer* out) {
  srv_LockRules(server);
  for (const CRuleRecord& rule : server->rules) {
    std::string name;
    // Rule names are kept as intern keys; a rule whose key gives no text is left out.
    if (!str_InternGetText(rule.keyIndex, &name)) continue;
    out->rules.push_back({name, rule.value.str()});
  }
  srv_UnlockRules(server);
}

// Gives the bare file name of the map's first picture, or empty text when there is none. Either
// separator ends the folder part, so "maps\a.jpg" and "maps/a.jpg" both give "a.jpg". The lock is
// held until the name is copied out of the record.
std::string MapshotFile(const CHtmlServer& server) {
  std::string file;
  mapshot_Lock();
  CMapshotRecord* record = mapshot_Find(server.gameType, server.map.c_str(), server.modification.c_str(), 0);
  if (record != nullptr && !record->images.empty() && record->images.front() != nullptr) {
    file = record->images.front()->fileName;
    const size_t cut = file.find_last_of("\\/");
    if (cut != std::string::npos) file = file.substr(cut + 1);
  }
  mapshot_Unlock();
  return file;
}

bool IsListKind(DWORD kind) {
  return kind == TREE_KIND_INTERNET || kind == TREE_KIND_MODS || kind == TREE_KIND_MODENTRY ||
         kind == TREE_KIND_STANDARD || kind == TREE_KIND_GAMETYPES;
}

// The settings group is named by the code's low part in hex: 26 gives "Folders\1a". A folder
// counts as included unless its setting says otherwise, also when there are no settings at all.
int FolderIncluded(DWORD code) {
  CSettingsFramework* settings = g_pSettingsFramework;
  if (settings == nullptr) return 1;
  char group[32];
  std::snprintf(group, sizeof group, "Folders\\%x", static_cast<unsigned>(code & TREE_LOW_MASK));
  return settings->GetBool(group, "IncludeGenerateServerList", TRUE, 0) ? 1 : 0;
}

// A server met before in this snapshot is not locked and copied again: the lists share one pointer
// to its copy, found through known.
const CHtmlServer* CopyOf(CServerRecord* server, CHtmlServerSnapshot* out,
                          std::unordered_map<CServerRecord*, const CHtmlServer*>* known) {
  auto found = known->find(server);
  if (found != known->end()) return found->second;
  auto copy = std::make_unique<CHtmlServer>();
  html_SnapshotServer(server, copy.get());
  // This points at the heap object, not at the vector's element, so it stays valid when copies
  // grows and moves its unique_ptrs.
  const CHtmlServer* kept = copy.get();
  out->copies.push_back(std::move(copy));
  (*known)[server] = kept;
  return kept;
}

// ---- files -----------------------------------------------------------------------------------

// A details page's file: a new temporary file in the install folder.
std::string NewPageFile(void* data) {
  // data is the pageFolder string that html_ExportHtml hands over as newPageData.
  const std::string* folder = static_cast<const std::string*>(data);
  return util_CreateTempFileIn(*folder, "htm");
}

int WriteAtomically(const std::string& path, const std::string& text) {
  // filewriter_Replace reports success as 0, which becomes 1 here.
  return filewriter_Replace(path, text, filewriter_ModeOf(path, 0644)) == 0 ? 1 : 0;
}

void RemovePages(const std::vector<CHtmlPage>& pages) {
  for (const CHtmlPage& page : pages) unlink(page.file.c_str());
}

// The two lists pair by index: localFiles[i] is sent as remoteNames[i]. The main file is entry 0,
// and whoever adds a file must push to both lists.
CFtpTransfer* NewTransfer(const CHtmlExportConfig& config, const std::string& localFile) {
  CFtpTransfer* transfer = ftp_CreateTransfer();
  if (transfer == nullptr) return nullptr;
  transfer->host = config.ftpHost;
  transfer->user = config.ftpUser;
  transfer->password = config.ftpPassword;
  transfer->port = static_cast<DWORD>(config.ftpPort);
  transfer->transferType = FTP_TRANSFER_ASCII;
  transfer->explicitTls = config.ftpExplicitTls;
  transfer->localFiles.push_back(localFile);
  transfer->remoteNames.push_back(config.ftpFilename.empty() ? "servers.html" : config.ftpFilename);
  return transfer;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  // Without the empty case, a bare name would become "/name" and point at the root.
  return folder.empty() ? name : folder + "/" + name;
}

CHtmlExportResult Failed(const std::string& text) {
  CHtmlExportResult result;
  result.statusText = text;
  return result;
}

}  // namespace

// ---- settings ----------------------------------------------------------------------------------

void html_ReadConfig(CSettingsFramework* settings, const std::string& appFolder, CHtmlExportConfig* config) {
  // These three are set even without settings; the other fields then keep their defaults, such as
  // port 21.
  config->appFolder = appFolder;
  config->now = std::time(nullptr);
  config->includeBots = g_includeBotsInPlayerCount.load();
  if (settings == nullptr) return;
  config->templateServers = Setting(settings, "Template_Servers");
  config->templateDetails = Setting(settings, "Template_Details");
  config->dosFilename = Setting(settings, "DOS_Filename");
  config->transferType = settings->GetBool(HTML_SETTINGS_GROUP, "TransferType", FALSE, 0) ? 1 : 0;
  config->ftpHost = Setting(settings, "FTP_Hostname");
  config->ftpUser = Setting(settings, "FTP_Username");
  if (settings->Exists(HTML_SETTINGS_GROUP, "FTP_Password"))
    util_DecodeStoredPassword(Setting(settings, "FTP_Password").c_str(), &config->ftpPassword);
  config->ftpPort = settings->GetInt(HTML_SETTINGS_GROUP, "FTP_Port", 21, 0);
  config->ftpFilename = Setting(settings, "FTP_Filename");
  config->ftpExplicitTls = settings->GetBool(HTML_SETTINGS_GROUP, FTP_TLS_SETTING, FALSE, 0) ? 1 : 0;
}

// ---- which servers -----------------------------------------------------------------------------

int html_IsExported(CServerRecord* server) {
  // A server that never answered has no data worth publishing.
  if (server == nullptr || server->answerCount.load() == 0) return 0;
  const DWORD code = server->treeItemCode.load();
  const DWORD kind = tree_Kind(code);
  if (IsListKind(kind)) return 0;
  if (kind == TREE_KIND_FOLDER) return FolderIncluded(code);
  return 1;
}

void html_SnapshotServer(CServerRecord* server, CHtmlServer* out) {
  out->gameType = server->gameType.load();
  game_GetName(out->gameType, &out->gameName);
  game_GetCompactName(out->gameType, &out->gameKey);
  out->queryPort = server->queryPort.load();
  out->players = server->currentPlayers.load();
  out->bots = server->bots.load();
  out->maxPlayers = server->maxPlayers.load();
  out->password = server->passwordFlag.load() != 0 ? 1 : 0;
  // The order matters: TakePlayers uses the game type and player limit set above, and MapshotFile
  // looks up the map and modification that TakeTexts fills in. The record's locks are taken one
  // after the other, never nested.
  TakeTexts(server, out);
  TakePlayers(server, out);
  TakeRules(server, out);
  out->mapshotFile = MapshotFile(*out);
}

std::vector<const CHtmlServer*> CHtmlServerSnapshot::InGameOrder() const {
  std::vector<const CHtmlServer*> ordered;
  // Starts at 1 because servers[0] is the All Servers list and not a game. With A and B in game 1
  // and C in game 2 the order is A, B, C.
  for (size_t game = 1; game < servers.size(); ++game)
    for (const CHtmlServer* server : servers[game]) ordered.push_back(server);
  return ordered;
}

void html_TakeSnapshot(CHtmlServerSnapshot* out, int lastGame) {
  std::unordered_map<CServerRecord*, const CHtmlServer*> known;
  // One slot more than lastGame lets a game id be the index: 126 gives 127 lists, with 0 left for
  // All Servers.
  out->servers.assign(static_cast<size_t>(lastGame) + 1, {});
  for (int game = kFirstGame; game <= lastGame; ++game) {
    const int count = srv_GetServerCount(game);
    for (int i = 0; i < count; ++i) {
      CServerRecord* server = srv_GetServerAt(game, i);
      if (html_IsExported(server)) out->servers[game].push_back(CopyOf(server, out, &known));
    }
  }
  // Without the framework or the set, servers[0] stays empty and the lists by game still stand.
  if (g_pViewFramework == nullptr) return;
  CServerSetPtr all = g_pViewFramework->FindSet(SET_ALL_SERVERS);
  if (!all) return;
  // Only the array of pointers is copied under the set's lock, so that lock is not held while
  // CopyOf takes the locks of each record.
  all->Lock();
  std::vector<CServerRecord*> members = all->GetIncludedArray();
  all->Unlock();
  for (CServerRecord* server : members)
    if (html_IsExported(server)) out->servers[0].push_back(CopyOf(server, out, &known));
}

// ---- the exports -------------------------------------------------------------------------------

CHtmlExportResult html_ExportHtml(const CHtmlExportConfig& config, const CHtmlServerSnapshot& snapshot) {
  CHtmlTemplate listing;
  CHtmlContext context;
  // Both templates are read before the pages are written, so a failure here has no files to clean
  // up.
  if (!html_ReadTemplate(Native(config.templateServers), &listing))
    return Failed("HTML export: cannot read the template " + config.templateServers);
  if (!html_ReadTemplate(Native(config.templateDetails), &context.details))
    return Failed("HTML export: cannot read the template " + config.templateDetails);
  std::vector<CHtmlPage> pages;
  std::string pageFolder = config.appFolder;
  context.now = config.now;
  // The context points at locals of this function: pages collects the details pages made during
  // the writing, and each of them gets its file from NewPageFile.
  context.pages = &pages;
  context.newPageFile = NewPageFile;
  context.newPageData = &pageFolder;
  std::string text;
  html_WriteListingPage(listing, snapshot.servers, &context, &text);

  CHtmlExportResult result;
  const std::string name = config.dosFilename.empty() ? "servers.html" : config.dosFilename;
  // An upload is written to a fixed work file in the install folder; otherwise the text goes
  // straight to the configured name.
  result.output = config.transferType ? InApp(config, "temphtml.htm") : Native(name);
  if (!WriteAtomically(result.output, text)) {
    RemovePages(pages);
    return Failed("HTML export: cannot write " + result.output);
  }
  if (config.transferType) {
    if (!ftp_IsAvailable()) {
      RemovePages(pages);
      return Failed(HTML_FTP_MISSING_TEXT);
    }
    result.transfer = NewTransfer(config, result.output);
    if (result.transfer == nullptr) {
      RemovePages(pages);
      return Failed("HTML export: out of memory");
    }
    result.transfer->deleteLocal = 1;
    // The pages go beside the listing: with the listing in folder "www", the page "a.htm" is sent
    // as "www/a.htm".
    const std::string remoteFolder = html_FolderOf(result.transfer->remoteNames.front());
    for (const CHtmlPage& page : pages) {
      result.transfer->localFiles.push_back(page.file);
      result.transfer->remoteNames.push_back(JoinFolder(remoteFolder, page.name));
    }
  } else {
    // The folder comes from the name as configured, so Native converts the whole joined path once.
    const std::string folder = html_FolderOf(name);
    for (const CHtmlPage& page : pages) {
      const std::string target = Native(JoinFolder(folder, page.name));
      // rename replaces an older page of the same name.
      if (std::rename(page.file.c_str(), target.c_str()) != 0) unlink(page.file.c_str());
    }
  }
  result.ok = 1;
  return result;
}

CHtmlExportResult html_ExportPhp(const CHtmlExportConfig& config, const CHtmlServerSnapshot& snapshot) {
  // The result is ignored, as the file need not exist.
  unlink(Native(config.appFolder + "\\html\\files.txt").c_str());
  std::string text;
  // PHP output is a single file without templates or details pages, so the failures below have no
  // pages to remove.
  html_WritePhp(snapshot.InGameOrder(), config.includeBots, &text);
  CHtmlExportResult result;
  const std::string name = config.dosFilename.empty() ? "servers.php" : config.dosFilename;
  result.output = config.transferType ? InApp(config, "temphtml.htm") : Native(name);
  // The file is written beside itself under a fresh name and renamed over:
  // a work name made from the output's own ("x.ph2" for "x.php") would be
  // the output itself when it ends in "2".
  if (!WriteAtomically(result.output, text)) return Failed("PHP export: cannot write " + result.output);
  if (config.transferType) {
    result.transfer = NewTransfer(config, result.output);
    if (result.transfer == nullptr) return Failed("PHP export: out of memory");
  }
  result.ok = 1;
  return result;
}

#pragma once
// The HTML and PHP export: which servers are published, their snapshots,
// the export's files and the FTP upload of the result.  The writers are in
// shell/htmltemplate.h.
//
// Threads: the tree's timer takes the snapshot on the window thread: each
// exported server is copied under the record's players, rules and name
// locks (the query workers rewrite them meanwhile).  The writing and the
// upload run on a worker from the copies (shell/htmlexportworker.h).
//
// A failed export ends with a status text and publishes nothing: an
// unreadable template replaces no published page and uploads nothing.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "shell/htmltemplate.h"

class CSettingsFramework;
struct CFtpTransfer;
struct CServerRecord;

constexpr const char* HTML_SETTINGS_GROUP = "Settings\\HTML";
// Our text when uploads cannot run.
constexpr const char* HTML_FTP_MISSING_TEXT = "FTP upload is not available: libcurl was built without FTP support.";

// What one export needs of the settings; read by html_ReadConfig.
struct CHtmlExportConfig {
  std::string appFolder;  // native, no trailing separator
  std::string templateServers;
  std::string templateDetails;
  std::string dosFilename;  // empty: servers.html / servers.php
  int transferType = 0;     // 1: FTP
  std::string ftpHost;
  std::string ftpUser;
  std::string ftpPassword;  // decoded; never logged or shown
  int ftpPort = 21;
  std::string ftpFilename;  // empty: servers.html
  int ftpExplicitTls = 0;
  int includeBots = 1;  // g_includeBotsInPlayerCount
  time_t now = 0;
};
void html_ReadConfig(CSettingsFramework* settings, const std::string& appFolder, CHtmlExportConfig* config);

// The exported servers: servers[g] for game g (1..126), servers[0] for the
// All Servers set.  Owns the snapshots; a server two lists reach is copied
// once.
struct CHtmlServerSnapshot {
  std::vector<std::unique_ptr<CHtmlServer>> copies;
  std::vector<std::vector<const CHtmlServer*>> servers;
  // Every copy once, in the order of game 1 to 126 and registry slot (the
  // PHP file's numbering).
  std::vector<const CHtmlServer*> InGameOrder() const;
};

// 1 when the record is published: it answered, it belongs to no Internet
// list (kinds 0x2, 0x4 to 0x7) and, in a user folder, the folder's
// "IncludeGenerateServerList" is 1.
int html_IsExported(CServerRecord* server);
// A copy of what the export writes of the record, taken under its locks.
void html_SnapshotServer(CServerRecord* server, CHtmlServer* out);
// Every game's registry and the All Servers set (games: the highest id
// taken, 126 for the real export).
void html_TakeSnapshot(CHtmlServerSnapshot* out, int lastGame = 126);

// What an export did.
struct CHtmlExportResult {
  int ok = 0;
  std::string statusText;  // on failure: why
  std::string output;      // the file written (the upload's local file)
  // With TransferType 1: the upload to run (owned by the caller: run it
  // with ftp_PutFilesThread, which frees it).
  CFtpTransfer* transfer = nullptr;
};

// The two exports over a snapshot, on any thread.  Nothing on the way is
// shown; the caller shows the status text and runs the upload.
CHtmlExportResult html_ExportHtml(const CHtmlExportConfig& config, const CHtmlServerSnapshot& snapshot);
CHtmlExportResult html_ExportPhp(const CHtmlExportConfig& config, const CHtmlServerSnapshot& snapshot);

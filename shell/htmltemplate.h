#pragma once
// The writers of the HTML and PHP export: a listing page and one details
// page per server from the user's two templates, or one PHP file of arrays.
//
// Everything here is window-free and works on copies: the export takes a
// snapshot of each exported server (CHtmlServer) under the record's locks
// first, so the writers never touch a record that the query workers
// rewrite.  Templates are read whole into lines; a writer that "goes back to
// where it was" just keeps its line index.
//
// Server text is hostile: names, map, modification, game-type text, rules,
// player names and ports come from the network.  Every such text is
// HTML-escaped in the pages, and a link's port is written only when it is a
// number; only the user's own comments are written as typed.  In the PHP
// file every string value is escaped for a double-quoted PHP string.
#include <ctime>
#include <string>
#include <vector>

#include "platform/types.h"

// Template marker texts (compared at the start of a line, without regard to
// case over the marker's length).
#define HTML_MARK_CONTENT_BEGIN "<!-- Begin: Server Content -->"
#define HTML_MARK_CONTENT_END "<!-- End: Server Content -->"
#define HTML_MARK_ALL_BEGIN "<!-- Begin: Server Content (All Types) -->"
#define HTML_MARK_ALL_END "<!-- End: Server Content (All Types) -->"

struct CHtmlPlayer {
  std::string name;  // colour codes removed
  int score = 0;     // the score or the frags, as the game reports
  uint32_t ping = 0;
  int deaths = 0;
};

struct CHtmlRule {
  std::string name;
  std::string value;
};

// What the export writes of one server.
struct CHtmlServer {
  int gameType = 0;
  std::string gameName;  // display name
  std::string gameKey;   // compact name ("Quake3")
  std::string addressKey;
  std::string hostText;     // the user's host name, else the numeric address
  std::string connectPort;  // the server's connect-port text (may be empty or anything)
  uint32_t queryPort = 0;
  std::string name;     // colour codes removed (the pages)
  std::string rawName;  // as received (the PHP file)
  std::string map;
  std::string modification;
  std::string gameTypeText;
  std::string comments;  // the user's own
  std::string mapshotFile;  // the map's first picture's file name; empty: none
  int players = 0;
  int bots = 0;
  int maxPlayers = 0;
  int password = 0;
  std::vector<CHtmlRule> rules;
  std::vector<CHtmlPlayer> playerList;  // at most maxPlayers
};

// A template read whole: lines without their line end.  Lines longer than
// 1023 characters are read in pieces of 1023, as separate lines.
struct CHtmlTemplate {
  std::vector<std::string> lines;
};
// 0 when the file cannot be read.
int html_ReadTemplate(const std::string& path, CHtmlTemplate* out);
void html_SplitTemplate(const std::string& text, CHtmlTemplate* out);

// The details pages of one export: {page file, page name}.
struct CHtmlPage {
  std::string file;  // where the page was written (a temporary file)
  std::string name;  // "<key>.html"
};

// ---- pure helpers ------------------------------------------------------------------------

int html_IsMarker(const std::string& line, const char* marker);
// &, <, >, " and ' as entities.
std::string html_Escape(const std::string& text);
// For a double-quoted PHP string: \, " and $ get a backslash.
std::string html_PhpEscape(const std::string& text);
// The page name of an address key: every character other than a letter, a
// digit, "-" and "_" becomes "-" (".", ":", and a stream's "/" and "\" with
// them), then ".html".
std::string html_PageName(const std::string& addressKey);
// The folder part of a path: up to its last "\", else its last "/"; empty
// without either.
std::string html_FolderOf(const std::string& path);
// "as of %A, %B %d, %Y at %I:%M%p" in the C locale, local time.
std::string html_DateText(time_t when);
// The port a link carries: the connect port when it is a number from 1 to
// 65535, else the query port; "" when neither is.
std::string html_LinkPort(const CHtmlServer& server);

// ---- writers ----------------------------------------------------------------------------

struct CHtmlContext {
  time_t now = 0;
  CHtmlTemplate details;  // the details template
  std::vector<CHtmlPage>* pages = nullptr;
  // Makes a new page file and returns its path; empty when none can be made
  // (the page is then not written).
  std::string (*newPageFile)(void* data) = nullptr;
  void* newPageData = nullptr;
};

// One listing of one game (gameType 1..126) or of all types (0) from the
// template line after a content begin marker.  servers: the game's exported
// servers.  Writes each server's details page once per export.
void html_WriteServerListing(const CHtmlTemplate& tpl, size_t position, std::string* out, int gameType,
                             const std::string& gameName, const std::vector<const CHtmlServer*>& servers,
                             CHtmlContext* context);
// The details page of one server into text.
void html_WriteServerDetails(const CHtmlServer& server, const CHtmlTemplate& tpl, time_t now, std::string* out);
void html_WriteRuleRows(const CHtmlTemplate& tpl, size_t position, std::string* out, const CHtmlRule& rule);
void html_WritePlayerRows(const CHtmlTemplate& tpl, size_t position, std::string* out, const CHtmlPlayer& player);

// The listing page: servers[g] are game g's exported servers (1..126) and
// servers[0] the All Servers set's.
void html_WriteListingPage(const CHtmlTemplate& tpl, const std::vector<std::vector<const CHtmlServer*>>& servers,
                           CHtmlContext* context, std::string* out);

// The PHP file of the exported servers, numbered in order.
// includeBots 0: the player counts leave the bots out.
void html_WritePhp(const std::vector<const CHtmlServer*>& servers, int includeBots, std::string* out);
// The address the PHP file gives a game of the connect-port kind: the key up
// to its last ":" and the connect port; other games: the key.
int html_PhpAddressUsesConnectPort(int gameType);

/*
 * Fills the user's templates with copied server data. A template is a list of lines; marker lines
 * are either replaced by an insert or bracket a block that is written again for each server, rule
 * or player. html_WriteListingPage walks the listing template and, at a content begin marker,
 * passes the next line's index to html_WriteServerListing, which searches forward from there for
 * its blocks. That call also writes the servers' details pages and records them in the context's
 * page list; without a page list or a page-file maker the listing still comes out, but no details
 * pages do. The PHP writer works from the same server copies and uses no template.
 */
#include "shell/htmltemplate.h"

#include <locale.h>
#include <strings.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kTemplatePiece = 1023;

// Game header, server info, comment, rule and player blocks.
constexpr const char* kHeaderBegin = "<!-- Begin: Game Header -->";
constexpr const char* kHeaderEnd = "<!-- End: Game Header -->";
constexpr const char* kInfoBegin = "<!-- Begin: Server Info -->";
constexpr const char* kInfoEnd = "<!-- End: Server Info -->";
constexpr const char* kCommentsBegin = "<!-- Begin Insert: Comments -->";
constexpr const char* kCommentsEnd = "<!-- End Insert: Comments -->";
constexpr const char* kRuleBegin = "<!-- Begin: Rule Content -->";
constexpr const char* kRuleEnd = "<!-- End: Rule Content -->";
constexpr const char* kPlayerBegin = "<!-- Begin: Player Content -->";
constexpr const char* kPlayerEnd = "<!-- End: Player Content -->";

// Inserts.
constexpr const char* kGameType = "<!-- Insert: Game type -->";
constexpr const char* kServerName = "<!-- Insert: Server name -->";
constexpr const char* kServerAddress = "<!-- Insert: Server address -->";
constexpr const char* kConnect = "<!-- Insert: Connect AHREF -->";
constexpr const char* kLevel = "<!-- Insert: Level name -->";
constexpr const char* kPlayerCount = "<!-- Insert: Player count -->";
constexpr const char* kMaxPlayers = "<!-- Insert: Maximum players -->";
constexpr const char* kGamedir = "<!-- Insert: Rule gamedir -->";
constexpr const char* kComments = "<!-- Insert: Comments -->";
constexpr const char* kDate = "<!-- Insert: Date and time -->";
constexpr const char* kRuleName = "<!-- Insert: Rule name -->";
constexpr const char* kRuleValue = "<!-- Insert: Rule value -->";
constexpr const char* kPlayerName = "<!-- Insert: Player name -->";
constexpr const char* kPlayerScore = "<!-- Insert: Player score -->";
constexpr const char* kPlayerPing = "<!-- Insert: Player ping -->";
// The details page has its own spellings: "Gametype" and "Servername" here, against "Game type"
// and "Server name" in the listing's blocks. A spelling that belongs to the other template is not
// matched and goes out as an ordinary line.
constexpr const char* kGametype = "<!-- Insert: Gametype -->";
constexpr const char* kServername = "<!-- Insert: Servername -->";
constexpr const char* kMapshot = "<!-- Insert: Mapshot -->";

void AppendLine(std::string* out, const std::string& text) {
  out->append(text);
  out->push_back('\n');
}

std::string Number(long long value) { return std::to_string(value); }

// Either end marker closes either kind of content block, so a search or copy that starts inside
// one block cannot run on into the next.
bool IsContentEnd(const std::string& line) {
  return html_IsMarker(line, HTML_MARK_CONTENT_END) || html_IsMarker(line, HTML_MARK_ALL_END);
}

// The first line at or after position that is the marker, within the
// content block (a content end marker stops the search); lines.size() when
// there is none.
size_t FindMarker(const CHtmlTemplate& tpl, size_t position, const char* marker) {
  // The marker is tested before the content end, and the scan stops at that end. A block missing
  // from this content section is therefore reported as missing, even when a later section has one
  // of the same name.
  for (size_t i = position; i < tpl.lines.size(); ++i) {
    if (html_IsMarker(tpl.lines[i], marker)) return i;
    if (IsContentEnd(tpl.lines[i])) break;
  }
  return tpl.lines.size();
}

std::string NameLink(const CHtmlServer& server) {
  std::string base = html_PageName(server.addressKey);
  // html_PageName ends each name in ".html", so cutting five characters leaves the bare name and
  // cannot underflow. The link and the recorded page name come from the same function and must
  // stay that way, or the listing would point at pages that do not exist.
  base.resize(base.size() - 5);  // ".html"
  return "<A HREF=\"" + html_Escape(base) + ".html\">" + html_Escape(server.name) + "</A>";
}

std::string ListingAddress(const CHtmlServer& server) {
  return html_Escape(server.hostText) + ":" + html_LinkPort(server);
}

std::string ConnectLink(const std::string& target, const std::string& gameKey) {
  return "<A HREF=\"sorvenix://" + html_Escape(target) + "?game=" + html_Escape(gameKey) + "&action=connect\">";
}

// The details page's link target: the key, or its host part with the
// connect port when the server has a numeric one.
std::string DetailsTarget(const CHtmlServer& server) {
  const size_t colon = server.addressKey.find(':');
  const std::string port = html_LinkPort(server);
  if (colon == std::string::npos || port.empty() || port == Number(server.queryPort)) return server.addressKey;
  return server.addressKey.substr(0, colon + 1) + port;
}

// The inserts the server info block and the details page share; 1 when the
// line was one of them.
int WriteServerInsert(const std::string& line, const CHtmlServer& server, time_t now, std::string* out) {
  if (html_IsMarker(line, kLevel)) {
    AppendLine(out, html_Escape(server.map));
  } else if (html_IsMarker(line, kPlayerCount)) {
    AppendLine(out, Number(server.players));
  } else if (html_IsMarker(line, kMaxPlayers)) {
    AppendLine(out, Number(server.maxPlayers));
  } else if (html_IsMarker(line, kGamedir)) {
    AppendLine(out, html_Escape(server.modification));
  } else if (html_IsMarker(line, kDate)) {
    AppendLine(out, html_DateText(now));
  } else {
    return 0;
  }
  return 1;
}

// Copies lines from position up to the end marker (not copied), each
// through fill; returns the index of the end marker.
template <typename Fill>
size_t CopyBlock(const CHtmlTemplate& tpl, size_t position, const char* endMarker, Fill fill) {
  // The block also ends at a content end marker or at the end of the template, so a missing end
  // marker cannot carry the copy past its section. The template is only read, which lets callers
  // run the same block again for the next server, rule or player.
  size_t i = position;
  for (; i < tpl.lines.size(); ++i) {
    const std::string& line = tpl.lines[i];
    if (html_IsMarker(line, endMarker) || IsContentEnd(line)) break;
    fill(line);
  }
  return i;
}

void WriteGameHeader(const CHtmlTemplate& tpl, size_t position, const std::string& gameName, std::string* out) {
  const size_t begin = FindMarker(tpl, position, kHeaderBegin);
  if (begin >= tpl.lines.size()) return;
  CopyBlock(tpl, begin + 1, kHeaderEnd, [&](const std::string& line) {
    AppendLine(out, html_IsMarker(line, kGameType) ? html_Escape(gameName) : line);
  });
}

void WriteServerInfo(const CHtmlTemplate& tpl, size_t position, const CHtmlServer& server, time_t now,
                     std::string* out) {
  const size_t begin = FindMarker(tpl, position, kInfoBegin);
  if (begin >= tpl.lines.size()) return;
  // Set while inside a comments block of a server that has no comments; everything between the two
  // comment markers is then left out, fixed text included. The markers themselves are never
  // written. The flag starts afresh for each server, so an unclosed comments block affects just
  // the rest of that server's block.
  bool dropping = false;
  CopyBlock(tpl, begin + 1, kInfoEnd, [&](const std::string& line) {
    if (html_IsMarker(line, kCommentsBegin)) {
      dropping = server.comments.empty();
    } else if (html_IsMarker(line, kCommentsEnd)) {
      dropping = false;
    } else if (dropping) {
    } else if (html_IsMarker(line, kServerName)) {
      AppendLine(out, NameLink(server));
    } else if (html_IsMarker(line, kServerAddress)) {
      AppendLine(out, ListingAddress(server));
    } else if (html_IsMarker(line, kConnect)) {
      AppendLine(out, ConnectLink(server.hostText + ":" + html_LinkPort(server), server.gameKey));
    } else if (html_IsMarker(line, kComments)) {
      AppendLine(out, server.comments);  // the user's own text, markup allowed
    } else if (!WriteServerInsert(line, server, now, out)) {
      // Reached only when no insert matched, since WriteServerInsert writes the line itself and
      // returns 1 when it knows the marker.
      AppendLine(out, line);
    }
  });
}

void WriteListingFooter(const CHtmlTemplate& tpl, size_t position, std::string* out) {
  // The footer is whatever follows the first server info end marker up to the content end. It is
  // written once per listing, after the last server; a section without that marker has no footer.
  const size_t end = FindMarker(tpl, position, kInfoEnd);
  if (end >= tpl.lines.size()) return;
  for (size_t i = end + 1; i < tpl.lines.size() && !IsContentEnd(tpl.lines[i]); ++i) AppendLine(out, tpl.lines[i]);
}

bool HasPage(const std::vector<CHtmlPage>& pages, const std::string& name) {
  for (const CHtmlPage& page : pages)
    if (page.name == name) return true;
  return false;
}

void WriteDetailsPage(const CHtmlServer& server, CHtmlContext* context);

}  // namespace

// ---- templates ---------------------------------------------------------------------------------

void html_SplitTemplate(const std::string& text, CHtmlTemplate* out) {
  out->lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    // A last line without a line feed still counts, while a line feed at the very end of the text
    // adds no empty line: "a\nb" and "a\nb\n" both give two lines. An empty text gives none.
    size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The test for piece 0 lets an empty line through once, so blank template lines survive. A
    // line of 1023 characters stays whole, and one of 2047 becomes pieces of 1023, 1023 and 1.
    // Since markers are compared at the start of an entry, one that begins exactly at a cut is
    // recognised.
    for (size_t piece = 0; piece < line.size() || piece == 0; piece += kTemplatePiece) {
      out->lines.push_back(line.substr(piece, kTemplatePiece));
      if (line.empty()) break;
    }
    start = next;
  }
}

int html_ReadTemplate(const std::string& path, CHtmlTemplate* out) {
  // Binary mode leaves line ends as they are in the file; html_SplitTemplate removes the carriage
  // returns. On failure the caller's template keeps its old lines, because it is filled only after
  // the whole file was read. An empty file is a success with no lines.
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return 0;
  html_SplitTemplate(text.str(), out);
  return 1;
}

// ---- helpers ------------------------------------------------------------------------------------

int html_IsMarker(const std::string& line, const char* marker) {
  const size_t length = std::char_traits<char>::length(marker);
  // Text after the marker on the same line is ignored, and is lost when the line is replaced by an
  // insert. Blanks before the marker prevent a match.
  return line.size() >= length && strncasecmp(line.c_str(), marker, length) == 0;
}

std::string html_Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is looked at once, so text that already holds an entity is shown
    // literally: "&lt;" becomes "&amp;lt;". Escaping a text twice would therefore show on the
    // page. Both kinds of quote are covered because results are also placed inside quoted
    // attributes.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string html_PhpEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The dollar sign is included because PHP expands variables inside double quotes; a name such
    // as a$b has to arrive as a\$b to be read back unchanged.
    if (c == '\\' || c == '"' || c == '$') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string html_PageName(const std::string& addressKey) {
  std::string name = addressKey;
  for (char& c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!keep) c = '-';
  }
  return name + ".html";
}

std::string html_FolderOf(const std::string& path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string html_DateText(time_t when) {
  struct tm local = {};
  localtime_r(&when, &local);
  char text[128] = {};
  // A locale object of its own keeps the day and month names English without changing the locale
  // of the whole process, which other threads share. If it cannot be made the date is left empty.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c == static_cast<locale_t>(0)) return std::string();
  strftime_l(text, sizeof text, "as of %A, %B %d, %Y at %I:%M%p", &local, c);
  freelocale(c);
  return text;
}

std::string html_LinkPort(const CHtmlServer& server) {
  const std::string& text = server.connectPort;
  // At most five digits are accepted, which keeps std::stol from throwing on text that is too long
  // or not a number. The value is written back as a number, so "00080" gives "80"; "70000" passes
  // the digit test but fails the range test and falls back to the query port.
  bool digits = !text.empty() && text.size() <= 5;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    const long port = std::stol(text);
    if (port >= 1 && port <= 65535) return Number(port);
  }
  if (server.queryPort >= 1 && server.queryPort <= 65535) return Number(server.queryPort);
  return std::string();
}

// ---- writers ------------------------------------------------------------------------------------

void html_WriteRuleRows(const CHtmlTemplate& tpl, size_t position, std::string* out, const CHtmlRule& rule) {
  // Writes the block for one rule; position is the line after the begin marker. The caller repeats
  // the call with the same position for each rule, which is what turns one template block into
  // many rows.
  CopyBlock(tpl, position, kRuleEnd, [&](const std::string& line) {
    if (html_IsMarker(line, kRuleName)) AppendLine(out, html_Escape(rule.name));
    else if (html_IsMarker(line, kRuleValue)) AppendLine(out, html_Escape(rule.value));
    else AppendLine(out, line);
  });
}

void html_WritePlayerRows(const CHtmlTemplate& tpl, size_t position, std::string* out, const CHtmlPlayer& player) {
  CopyBlock(tpl, position, kPlayerEnd, [&](const std::string& line) {
    if (html_IsMarker(line, kPlayerName)) AppendLine(out, html_Escape(player.name));
    else if (html_IsMarker(line, kPlayerScore)) AppendLine(out, Number(player.score));
    else if (html_IsMarker(line, kPlayerPing)) AppendLine(out, Number(player.ping));
    else AppendLine(out, line);
  });
}

void html_WriteServerDetails(const CHtmlServer& server, const CHtmlTemplate& tpl, time_t now, std::string* out) {
  // True from a rule or player begin marker to the next end marker. The rows have already been
  // written from the template by then, so the block's own lines must not come out a second time.
  // With no rules or players the markers remain with nothing between them.
  bool skipping = false;
  for (size_t i = 0; i < tpl.lines.size(); ++i) {
    const std::string& line = tpl.lines[i];
    if (html_IsMarker(line, kRuleBegin)) {
      AppendLine(out, line);
      for (const CHtmlRule& rule : server.rules) html_WriteRuleRows(tpl, i + 1, out, rule);
      skipping = true;
    } else if (html_IsMarker(line, kPlayerBegin)) {
      AppendLine(out, line);
      for (const CHtmlPlayer& player : server.playerList) html_WritePlayerRows(tpl, i + 1, out, player);
      skipping = true;
    } else if (html_IsMarker(line, kRuleEnd) || html_IsMarker(line, kPlayerEnd)) {
      AppendLine(out, line);
      skipping = false;
    } else if (skipping) {
    } else if (html_IsMarker(line, kGametype)) {
      AppendLine(out, html_Escape(server.gameName));
    } else if (html_IsMarker(line, kServername)) {
      AppendLine(out, html_Escape(server.name));
    } else if (html_IsMarker(line, kServerAddress)) {
      AppendLine(out, html_Escape(server.addressKey));
    } else if (html_IsMarker(line, kConnect)) {
      AppendLine(out, ConnectLink(DetailsTarget(server), server.gameKey));
    } else if (html_IsMarker(line, kMapshot)) {
      // The path is relative to the page: mapshots, then the game key as folder, then the
      // picture's file name. A server without a picture points to unknown.jpg in that same game
      // folder.
      const std::string file = server.mapshotFile.empty() ? "unknown.jpg" : server.mapshotFile;
      AppendLine(out, "<IMG SRC=\"mapshots/" + html_Escape(server.gameKey) + "/" + html_Escape(file) +
                          "\" WIDTH=\"160\" HEIGHT=\"120\" BORDER=\"0\">");
    } else if (!WriteServerInsert(line, server, now, out)) {
      AppendLine(out, line);
    }
  }
}

namespace {

void WriteDetailsPage(const CHtmlServer& server, CHtmlContext* context) {
  // The name check comes before a page file is made, so a server that appears both in its game's
  // listing and in the All Servers listing gets one page and leaves no unused temporary file
  // behind.
  const std::string name = html_PageName(server.addressKey);
  if (context->pages == nullptr || HasPage(*context->pages, name) || context->newPageFile == nullptr) return;
  const std::string file = context->newPageFile(context->newPageData);
  if (file.empty()) return;
  std::string text;
  html_WriteServerDetails(server, context->details, context->now, &text);
  std::ofstream page(file, std::ios::binary | std::ios::trunc);
  page << text;
  // Closing before the test flushes the stream, so a write error such as a full disk shows in its
  // state. Only a completely written page enters the list; a failed one is deleted, and a later
  // listing with the same server tries again.
  page.close();
  if (page) context->pages->push_back({file, name});
  else std::remove(file.c_str());
}

}  // namespace

void html_WriteServerListing(const CHtmlTemplate& tpl, size_t position, std::string* out, int gameType,
                             const std::string& gameName, const std::vector<const CHtmlServer*>& servers,
                             CHtmlContext* context) {
  // The All Servers listing (type 0) has no game header, so it counts as written from the start
  // and its footer comes out even without servers. A game's header waits for its first server,
  // which keeps games without servers off the page entirely.
  bool headerWritten = gameType == 0;
  for (const CHtmlServer* server : servers) {
    WriteDetailsPage(*server, context);
    if (!headerWritten) {
      AppendLine(out, "<!-- Begin: " + gameName + " Server Listing -->");
      WriteGameHeader(tpl, position, gameName, out);
      headerWritten = true;
    }
    WriteServerInfo(tpl, position, *server, context->now, out);
  }
  if (!headerWritten) return;
  WriteListingFooter(tpl, position, out);
  AppendLine(out, "<!-- End: " + gameName + " Server Listing -->\n");
}

void html_WriteListingPage(const CHtmlTemplate& tpl, const std::vector<std::vector<const CHtmlServer*>>& servers,
                           CHtmlContext* context, std::string* out) {
  // A static empty list, so that the lambda can return a reference that stays valid when the index
  // lies past the end of servers.
  static const std::vector<const CHtmlServer*> kNone;
  auto of = [&](size_t game) -> const std::vector<const CHtmlServer*>& {
    return game < servers.size() ? servers[game] : kNone;
  };
  bool skipping = false;
  for (size_t i = 0; i < tpl.lines.size(); ++i) {
    const std::string& line = tpl.lines[i];
    if (html_IsMarker(line, HTML_MARK_CONTENT_BEGIN)) {
      AppendLine(out, line);
      // The same template section is written once per game, starting from the line after the begin
      // marker each time. The display name comes from the game's first server, and an empty game
      // needs none because html_WriteServerListing writes nothing for it.
      for (size_t game = 1; game < servers.size(); ++game) {
        const std::string name = servers[game].empty() ? std::string() : servers[game].front()->gameName;
        html_WriteServerListing(tpl, i + 1, out, static_cast<int>(game), name, of(game), context);
      }
      skipping = true;
    } else if (html_IsMarker(line, HTML_MARK_ALL_BEGIN)) {
      AppendLine(out, line);
      html_WriteServerListing(tpl, i + 1, out, 0, std::string(), of(0), context);
      skipping = true;
    } else if (IsContentEnd(line)) {
      AppendLine(out, line);
      skipping = false;
    } else if (skipping) {
    } else if (html_IsMarker(line, kDate)) {
      // Reached only for a date marker outside the content sections; one inside a server block is
      // filled by WriteServerInsert.
      AppendLine(out, html_DateText(context->now));
    } else {
      AppendLine(out, line);
    }
  }
}

// ---- PHP ---------------------------------------------------------------------------------------

int html_PhpAddressUsesConnectPort(int gameType) {
  static const int kGames[] = {8,  22, 24, 25, 27, 35, 41, 43,  46,  48,  51,  52,  53,  55,
                               59, 66, 69, 70, 72, 73, 88, 89,  96,  98,  104, 105, 114, 124};
  for (int game : kGames)
    if (game == gameType) return 1;
  return 0;
}

namespace {

void PhpString(std::string* out, const char* array, int index, const std::string& value) {
  *out += "$" + std::string(array) + "[" + Number(index) + "]=\"" + html_PhpEscape(value) + "\";\n";
}

void PhpInt(std::string* out, const char* array, int index, long long value) {
  *out += "$" + std::string(array) + "[" + Number(index) + "]=" + Number(value) + ";\n";
}

// The value is written as it comes, unlike in PhpString: a caller with text must add the quotes
// and the escaping, while numbers are passed bare.
void PhpPlayer(std::string* out, const char* array, int server, int player, const std::string& value) {
  *out += "$" + std::string(array) + "[" + Number(server) + "][" + Number(player) + "]=" + value + ";\n";
}

void WritePhpServer(const CHtmlServer& s, int index, int includeBots, std::string* out) {
  const size_t colon = s.addressKey.rfind(':');
  const std::string queryPort = colon == std::string::npos ? std::string() : s.addressKey.substr(colon + 1);
  const std::string connectPort = s.connectPort.empty() ? queryPort : s.connectPort;
  std::string address = s.addressKey;
  if (html_PhpAddressUsesConnectPort(s.gameType)) address = s.addressKey.substr(0, colon) + ":" + connectPort;
  int players = s.players;
  // Clamped at zero because the two counts can disagree: 10 players with 4 bots give 6, and 3
  // players with 5 bots give 0 instead of a negative count.
  if (!includeBots) players = players - s.bots < 0 ? 0 : players - s.bots;
  PhpString(out, "servername", index, s.rawName);
  PhpString(out, "serveraddress", index, address);
  PhpString(out, "connectport", index, connectPort);
  PhpString(out, "queryport", index, queryPort);
  PhpInt(out, "currentplayers", index, players);
  PhpInt(out, "maxplayers", index, s.maxPlayers);
  PhpString(out, "map", index, s.map);
  PhpString(out, "game", index, s.gameKey);
  PhpString(out, "gametype", index, s.gameTypeText);
  PhpString(out, "mod", index, s.modification);
  PhpInt(out, "password", index, s.password ? 1 : 0);
  for (size_t p = 0; p < s.playerList.size(); ++p) {
    const CHtmlPlayer& player = s.playerList[p];
    const int n = static_cast<int>(p);
    PhpPlayer(out, "playername", index, n, "\"" + html_PhpEscape(player.name) + "\"");
    PhpPlayer(out, "playerping", index, n, Number(player.ping));
    PhpPlayer(out, "playerscore", index, n, Number(player.score));
    PhpPlayer(out, "playerdeaths", index, n, Number(player.deaths));
  }
  out->push_back('\n');
}

}  // namespace

void html_WritePhp(const std::vector<const CHtmlServer*>& servers, int includeBots, std::string* out) {
  // "<?" alone is not PHP where short tags are off (Debian's default).
  *out += "<?php\n";
  // The index is the server's place in this list and ties its entries together across all the
  // arrays, so it must advance by one for each server. The $endofdata line follows the last
  // server.
  for (size_t i = 0; i < servers.size(); ++i) WritePhpServer(*servers[i], static_cast<int>(i), includeBots, out);
  *out += "$endofdata=1;\n?>\n";
}

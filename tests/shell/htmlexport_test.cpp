// The HTML and PHP export over real records: which servers are published,
// the pages against golden files, hostile server text checked by Python's
// HTML parser and by php-cli, and the export's files.
#include "shell/htmlexportworker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/game.h"
#include "core/intern.h"
#include "core/passwords.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "shell/app.h"
#include "shell/jobcontrol.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"

namespace {

// File names are appended to this as they stand, so the build's definition has to end in a slash.
const std::string kGoldenDir = SV_HTML_GOLDEN_DIR;

// Saturday 2 March 2024, 14:05 UTC.
constexpr time_t kNow = 1709388300;

// Every marker of the listing; CR LF line ends; a marker after blanks (text);
// a line longer than 1,023 characters.
std::string ListingTemplate() {
  std::string t;
  // Each call adds one template line with its CR LF, so the markers below stand on lines of their
  // own unless text is put around them.
  auto line = [&](const std::string& text) { t += text + "\r\n"; };
  line("<html><body>");
  line("<p><!-- Insert: Date and time --></p>");
  // The same marker in three positions: after a tag, at the start of the line in lower case, and
  // after blanks. The golden file holds what each one becomes.
  line("<!-- insert: date and time -->");
  line("   <!-- Insert: Date and time -->");
  // With its tags this line has 3 + 1100 + 4 = 1107 characters, so it is read as two pieces of
  // 1023 and 84.
  line("<p>" + std::string(1100, 'x') + "</p>");
  line("<!-- Begin: Server Content -->");
  line("dropped before the header");
  line("<!-- Begin: Game Header -->");
  line("<h2>");
  line("<!-- Insert: Game type -->");
  line("</h2><table>");
  line("<!-- End: Game Header -->");
  line("<!-- Begin: Server Info -->");
  line("<tr><td>");
  line("<!-- Insert: Server name -->");
  line("</td><td>");
  line("<!-- Insert: Server address -->");
  line("</td><td>");
  // The template supplies the link text and the closing tag itself, so the marker has to leave its
  // anchor open.
  line("<!-- Insert: Connect AHREF -->join</A>");
  line("</td><td>");
  line("<!-- Insert: Level name -->");
  line("</td><td>");
  line("<!-- Insert: Player count -->");
  line("/");
  line("<!-- Insert: Maximum players -->");
  line("</td><td>");
  line("<!-- Insert: Rule gamedir -->");
  line("</td></tr>");
  line("<!-- Begin Insert: Comments -->");
  line("<tr><td>");
  line("<!-- Insert: Comments -->");
  line("</td></tr>");
  line("<!-- End Insert: Comments -->");
  line("<!-- End: Server Info -->");
  line("</table>");
  line("<!-- End: Server Content -->");
  line("<h2>All</h2>");
  line("<!-- Begin: Server Content (All Types) -->");
  line("<table>");
  line("<!-- Begin: Server Info -->");
  line("<tr><td>");
  line("<!-- Insert: Server name -->");
  line("</td></tr>");
  line("<!-- End: Server Info -->");
  line("</table>");
  line("<!-- End: Server Content (All Types) -->");
  line("</body></html>");
  return t;
}

// Lines end in a plain LF here, while the listing uses CR LF, so the golden pages cover both
// kinds.
std::string DetailsTemplate() {
  return "<html><body>\n"
         "<h1>\n"
         "<!-- Insert: Servername -->\n"
         "</h1><p>\n"
         "<!-- Insert: Gametype -->\n"
         "</p>\n"
         "<!-- Insert: Server address -->\n"
         "<!-- Insert: Connect AHREF -->join</A>\n"
         "<!-- Insert: Level name -->\n"
         "<!-- Insert: Player count -->\n"
         "<!-- Insert: Maximum players -->\n"
         "<!-- Insert: Rule gamedir -->\n"
         "<!-- Insert: Date and time -->\n"
         "<!-- Insert: Mapshot -->\n"
         "<table>\n"
         "<!-- Begin: Rule Content -->\n"
         "<tr><td>\n"
         "<!-- Insert: Rule name -->\n"
         "</td><td>\n"
         "<!-- Insert: Rule value -->\n"
         "</td></tr>\n"
         "<!-- End: Rule Content -->\n"
         "</table><table>\n"
         "<!-- Begin: Player Content -->\n"
         "<tr><td>\n"
         "<!-- Insert: Player name -->\n"
         "</td><td>\n"
         "<!-- Insert: Player score -->\n"
         "</td><td>\n"
         "<!-- Insert: Player ping -->\n"
         "</td></tr>\n"
         "<!-- End: Player Content -->\n"
         "</table>\n"
         "</body></html>\n";
}

// Names that would be markup or code if written as they stand.
const char* const kHostileName = "<script>alert(1)</script><img src=x onerror=alert(2)>";
// Holds what is special in a double-quoted PHP string: the quote, the backslash and the dollar
// sign, plus braces and PHP tags. Unescaped, $x and {$y} would be replaced by variables.
const char* const kPhpName = "O'Neil \" ' \\ { } $x {$y} <?php ?>";
// Written raw between double quotes, this would close the string and run a command as a statement
// of its own.
const char* const kHostilePort = "\";system(\"id\");\"";

// Binary mode keeps CR LF as written, which the golden comparison needs. A file that cannot be
// opened reads as an empty string, so the expectation on its text fails.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs a command and returns its standard output; *status its exit status.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  // Only standard output is captured; a command that wants its errors included adds 2>&1. For a
  // pipeline the status is that of its last command.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// Compares with the golden file; SV_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = kGoldenDir + name;
  // Any value counts, even an empty one, because only the variable's presence is tested. In this
  // mode nothing is compared, so the result says nothing about the pages.
  if (std::getenv("SV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << "golden file " << path;
}

class HtmlExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone is fixed before tzset so that kNow gives the same text on every machine; the golden
    // pages contain that date.
    setenv("TZ", "UTC", 1);
    tzset();
    str_InternInit();
    srv_InitRegistries();
    g_pViewFramework = new CViewFramework;
    // The All Servers set has to exist before MakeServers creates records, because servers in user
    // folders become members of it.
    g_pViewFramework->GetOrCreateSet(SET_ALL_SERVERS);
    ::mkdir(dir.File("app").c_str(), 0755);
    ::mkdir(dir.File("out").c_str(), 0755);
    dir.Write("main.html", ListingTemplate());
    dir.Write("players.html", DetailsTemplate());
    config.appFolder = dir.File("app");
    config.templateServers = dir.File("main.html");
    config.templateDetails = dir.File("players.html");
    config.dosFilename = dir.File("out/servers.html");
    // A fixed time instead of the clock, without which the golden pages would differ on every run.
    config.now = kNow;
  }
  // Takes things down in the reverse order of SetUp: the view framework goes while the records its
  // sets refer to are still registered.
  void TearDown() override {
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    srv_FreeRegistries();
  }

  // Gives each record what the export needs to publish it, above all an answer count above 0. The
  // map, the modification and the maximum are defaults that a test may overwrite on the returned
  // record, which the registry owns.
  CServerRecord* Server(const std::string& key, DWORD code, int game, const char* name, const char* comments = nullptr) {
    CServerRecord* record =
        srv_Create(name, nullptr, key.c_str(), comments, nullptr, nullptr, code, code & TREE_LOW_MASK, game);
    srv_RegisterServer(game, record, 0);
    record->answerCount = 1;
    record->maxPlayers = 8;
    srv_SetMap(record, "q3dm17");
    srv_SetText(record, SRV_TEXT_MODIFICATION, "baseq3");
    return record;
  }
  void AddPlayer(CServerRecord* record, const char* name, int frags, int ping) {
    // The id is the player count before the call, so players get 0, 1, 2 in the order they are
    // added. The current count is set afterwards from the list itself.
    const int id = static_cast<int>(record->players.size());
    srv_UpdatePlayer(record, name, frags, 1, ping, nullptr, 0, 0, 0, 0, 0, 0, 0, id, nullptr, 0, 0, 0, 0, 1);
    record->currentPlayers = static_cast<int>(record->players.size());
  }

  // The fixture's servers: a plain one with comments and a hostile one in a
  // user folder, a LAN server with more players than its maximum, a music
  // stream, and servers that are not published.  User-folder servers are
  // also members of All Servers, so those are reached twice.
  void MakeServers() {
    // The last digit is the folder's number: servers here belong to folder 3, while 0xE0000004 is
    // folder 4, the one the settings exclude below.
    const DWORD folder = 0xE0000003;
    // The comment is the user's own text, so its b element is meant to survive as markup; the b in
    // the g_motd rule came from the server and must not.
    CServerRecord* plain = Server("10.0.0.1:27960", folder, GAME_QUAKE3, "Plain", "Our <b>own</b> server");
    srv_SetRule(plain, "sv_hostname", "Plain", 1);
    srv_SetRule(plain, "g_motd", "<b>hi</b>", 1);
    AddPlayer(plain, "Alice", 10, 50);
    CServerRecord* hostile = Server("10.0.0.2:27961", folder, GAME_QUAKE3, kHostileName);
    srv_SetMap(hostile, "<i>map</i>");
    srv_SetText(hostile, SRV_TEXT_JOINPORT, "\"><script>x</script>");
    srv_SetRule(hostile, "<key>", "\"value\" onmouseover=alert(3)", 1);
    AddPlayer(hostile, kHostileName, 3, 70);
    CServerRecord* lan = Server("192.168.1.5:27960", TREE_CODE_LAN, GAME_QUAKE3, "LAN box");
    // Three players on a server for two: the snapshot keeps One and Two and drops Three.
    lan->maxPlayers = 2;
    AddPlayer(lan, "One", 1, 10);
    AddPlayer(lan, "Two", 2, 20);
    AddPlayer(lan, "Three", 3, 30);
    // The key has a path after the port, which must not turn into folders when the page is named.
    CServerRecord* stream = Server("stream.example.org:8000/live/radio", folder, GAME_MUSIC, "Radio");
    stream->maxPlayers = 100;
    Server("10.0.0.9:27960", 0x20000015, GAME_QUAKE3, "Internet list");   // an Internet list
    Server("10.0.0.8:27960", 0xE0000004, GAME_QUAKE3, "Hidden folder");   // its folder is left out
    // Has to be stored before a test takes its snapshot, since that is where the servers are
    // chosen.
    settings->SetBool("Folders\\4", "IncludeGenerateServerList", 0);
    CServerRecord* silent = Server("10.0.0.7:27960", folder, GAME_QUAKE3, "Silent");
    // Server() marked it as answered; taking that back leaves the answer count as the only reason
    // for it to be missing.
    silent->answerCount = 0;
  }

  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // declaration.
  TestSettings settings{dir};
  CHtmlExportConfig config;
};

std::vector<std::string> Names(const std::vector<const CHtmlServer*>& servers) {
  std::vector<std::string> names;
  for (const CHtmlServer* server : servers) names.push_back(server->rawName);
  return names;
}

TEST_F(HtmlExportTest, PublishesAnsweredLanAndIncludedFolderServersOnce) {
  MakeServers();
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  EXPECT_EQ(Names(snapshot.servers[GAME_QUAKE3]),
            (std::vector<std::string>{"Plain", kHostileName, "LAN box"}));
  EXPECT_EQ(Names(snapshot.servers[GAME_MUSIC]), (std::vector<std::string>{"Radio"}));
  // Index 0 is the list of All Servers. The LAN box is missing from it because only user-folder
  // servers are members of that set.
  EXPECT_EQ(Names(snapshot.servers[0]), (std::vector<std::string>{"Plain", kHostileName, "Radio"}));
  // A server both lists reach is one copy; the LAN server keeps its first
  // two players.
  EXPECT_EQ(snapshot.servers[0][0], snapshot.servers[GAME_QUAKE3][0]);
  // The three lists hold 3 + 1 + 3 = 7 entries but only four different servers: Plain, the hostile
  // one, the LAN box and Radio.
  EXPECT_EQ(snapshot.copies.size(), 4u);
  ASSERT_EQ(snapshot.servers[GAME_QUAKE3][2]->playerList.size(), 2u);
  EXPECT_EQ(snapshot.servers[GAME_QUAKE3][2]->playerList[1].name, "Two");
  EXPECT_EQ(snapshot.servers[GAME_QUAKE3][0]->rules.size(), 2u);
}

TEST_F(HtmlExportTest, HtmlPagesMatchTheGoldenFiles) {
  MakeServers();
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  CHtmlExportResult result = html_ExportHtml(config, snapshot);
  ASSERT_TRUE(result.ok) << result.statusText;
  // The config's transfer type is left at its default, so the pages stay beside DOS_Filename and
  // there is nothing to upload.
  EXPECT_EQ(result.transfer, nullptr);
  ExpectGolden("servers.html", ReadFile(dir.File("out/servers.html")));
  ExpectGolden("10-0-0-2-27961.html", ReadFile(dir.File("out/10-0-0-2-27961.html")));
  ExpectGolden("192-168-1-5-27960.html", ReadFile(dir.File("out/192-168-1-5-27960.html")));
  // The stream's path is part of its page name, not a folder.
  EXPECT_EQ(access(dir.File("out/stream-example-org-8000-live-radio.html").c_str(), R_OK), 0);
  // One page per server, however many listings reach it; no page is left in
  // the install folder.
  int status = 0;
  // The five files are the listing and four details pages, for Plain, the hostile server, the LAN
  // box and Radio.
  EXPECT_EQ(RunCommand("ls " + dir.File("out") + " | wc -l", &status), "5\n");
  EXPECT_EQ(RunCommand("ls -A " + dir.File("app") + " | wc -l", &status), "0\n");
}

// Python's HTML parser sees only the templates' elements and attributes:
// nothing a server sent became markup.
TEST_F(HtmlExportTest, ServerTextMakesNoElement) {
  MakeServers();
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  ASSERT_TRUE(html_ExportHtml(config, snapshot).ok);
  // Prints each start tag with its sorted attribute names, so an attribute that was slipped in
  // shows as well as a new element. Latin-1 maps every byte to a character, so no server text can
  // stop the script with a decoding error.
  const char* script =
      "import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  def handle_starttag(self, tag, attrs):\n"
      "    print((tag + ' ' + ' '.join(sorted(a for a, v in attrs))).strip())\n"
      "for f in sys.argv[1:]:\n"
      "  p = P(); p.feed(open(f, encoding='latin-1').read()); p.close()\n";
  dir.Write("tags.py", script);
  int status = 0;
  // The status belongs to sort, the last command of the pipe; if Python stopped early, the missing
  // tags would show in the comparison below.
  const std::string tags = RunCommand("python3 " + dir.File("tags.py") + " " + dir.File("out") + "/*.html | sort -u", &status);
  ASSERT_EQ(status, 0);
  // There is no script element, and the img has no onerror, so it is the export's own picture and
  // not the one in the hostile name.
  EXPECT_EQ(tags,
            "a href\n"
            "b\n"  // the user's own comment
            "body\n"
            "h1\n"
            "h2\n"
            "html\n"
            "img border height src width\n"
            "p\n"
            "table\n"
            "td\n"
            "tr\n");
}

TEST_F(HtmlExportTest, PhpFileParsesAndGivesBackWhatServersSent) {
  CServerRecord* record = Server("10.0.0.3:27960", TREE_CODE_LAN, GAME_QUAKE3, kPhpName);
  srv_SetMap(record, "$map{1}");
  srv_SetText(record, SRV_TEXT_JOINPORT, kHostilePort);
  srv_SetText(record, SRV_TEXT_GAMETYPE, "\\\"");
  AddPlayer(record, kPhpName, 4, 40);
  // With bots left out the count would be 1 - 5 = -4; the JSON below expects 0.
  record->bots = 5;  // more bots than players: the count stays at 0
  config.includeBots = 0;
  config.dosFilename = dir.File("out/servers.php");
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  ASSERT_TRUE(html_ExportPhp(config, snapshot).ok);
  const std::string file = dir.File("out/servers.php");
  EXPECT_EQ(ReadFile(file).substr(0, 6), "<?php\n");
  int status = 0;
  // This only checks the syntax. The include further down runs the file and shows whether the
  // values survive.
  RunCommand("php -l " + file + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "php -l rejected " << ReadFile(file);
  // The single quotes keep the shell from expanding the PHP variables. Text outside the PHP tags
  // would be printed by the include ahead of the JSON and break the comparison.
  const std::string json = RunCommand(
      "php -r 'include \"" + file +
          "\"; echo json_encode([$servername[0], $map[0], $connectport[0], $gametype[0], $playername[0][0], "
          "$currentplayers[0], $serveraddress[0], $queryport[0], $endofdata], JSON_UNESCAPED_SLASHES);'",
      &status);
  EXPECT_EQ(status, 0);
  // The expected text is JSON of the values as given.
  EXPECT_EQ(json,
            "[\"O'Neil \\\" ' \\\\ { } $x {$y} <?php ?>\",\"$map{1}\",\"\\\";system(\\\"id\\\");\\\"\","
            "\"\\\\\\\"\",\"O'Neil \\\" ' \\\\ { } $x {$y} <?php ?>\",0,\"10.0.0.3:27960\",\"27960\",1]");
}

// The listing of the folder shows that the name is kept to its last character and that no second
// file appears beside it.
TEST_F(HtmlExportTest, PhpOutputEndingInTwoIsWrittenWhole) {
  Server("10.0.0.3:27960", TREE_CODE_LAN, GAME_QUAKE3, "Two");
  config.dosFilename = dir.File("out/x.ph2");
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  ASSERT_TRUE(html_ExportPhp(config, snapshot).ok);
  EXPECT_NE(ReadFile(dir.File("out/x.ph2")).find("$servername[0]=\"Two\";"), std::string::npos);
  int status = 0;
  EXPECT_EQ(RunCommand("ls " + dir.File("out"), &status), "x.ph2\n");
}

// A template that cannot be read leaves what was published and uploads nothing.
TEST_F(HtmlExportTest, MissingTemplateChangesNothing) {
  MakeServers();
  // Stands for an earlier export; it has to be intact after both failed runs.
  dir.Write("out/servers.html", "published");
  CHtmlServerSnapshot snapshot;
  html_TakeSnapshot(&snapshot);
  for (const char* which : {"servers", "details"}) {
    CHtmlExportConfig broken = config;
    // An upload is asked for, so the null transfer below is due to the failed template and not to
    // the settings.
    broken.transferType = 1;
    (std::string(which) == "servers" ? broken.templateServers : broken.templateDetails) = dir.File("missing.html");
    CHtmlExportResult result = html_ExportHtml(broken, snapshot);
    EXPECT_FALSE(result.ok) << which;
    EXPECT_EQ(result.transfer, nullptr);
    EXPECT_NE(result.statusText.find("missing.html"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(dir.File("out/servers.html")), "published");
  int status = 0;
  EXPECT_EQ(RunCommand("ls -A " + dir.File("app") + " | wc -l", &status), "0\n");
}

// The timer's export reads its settings: the templates, the output, and the
// scrambled FTP password, which only the transfer sees.
TEST_F(HtmlExportTest, RunReadsTheSettings) {
  Server("10.0.0.3:27960", TREE_CODE_LAN, GAME_QUAKE3, "Set");
  settings->SetString(HTML_SETTINGS_GROUP, "Template_Servers", config.templateServers.c_str());
  settings->SetString(HTML_SETTINGS_GROUP, "Template_Details", config.templateDetails.c_str());
  settings->SetString(HTML_SETTINGS_GROUP, "DOS_Filename", dir.File("out/list.html").c_str());
  std::string stored;
  // The settings hold the encoded form, so getting s3cret back shows that html_ReadConfig decodes
  // it. The port was never stored, so 21 is the default.
  util_EncodeStoredPassword("s3cret", &stored);
  settings->SetString(HTML_SETTINGS_GROUP, "FTP_Password", stored.c_str());
  CHtmlExportConfig read;
  html_ReadConfig(settings.get(), config.appFolder, &read);
  EXPECT_EQ(read.ftpPassword, "s3cret");
  EXPECT_EQ(read.ftpPort, 21);
  // html_RunExport takes only the kind of export, 0 for HTML and 1 for PHP, so the folder reaches
  // it through this global.
  g_appFolder = config.appFolder;
  EXPECT_TRUE(html_RunExport(0).ok);
  EXPECT_NE(ReadFile(dir.File("out/list.html")).find(">Set</A>"), std::string::npos);
  settings->SetString(HTML_SETTINGS_GROUP, "DOS_Filename", dir.File("out/list.php").c_str());
  EXPECT_TRUE(html_RunExport(1).ok);
  EXPECT_NE(ReadFile(dir.File("out/list.php")).find("$servername[0]=\"Set\";"), std::string::npos);
  // Puts the global back for later tests. The checks above are all EXPECTs, so this line is
  // reached even when one fails.
  g_appFolder = ".";
}

TEST(HtmlExportRules, PageNamesFoldersAndPorts) {
  const struct {
    const char* key;
    const char* page;
  } pages[] = {
      {"10.0.0.1:27960", "10-0-0-1-27960.html"},
      {"host.example:8000/a/b\\..\\c", "host-example-8000-a-b----c.html"},
      {"h:1/x?y#z\"", "h-1-x-y-z-.html"},
  };
  for (const auto& c : pages) EXPECT_EQ(html_PageName(c.key), c.page) << c.key;

  const struct {
    const char* path;
    const char* folder;
  } folders[] = {
      {"servers.html", ""},
      {"www/servers.html", "www"},
      {"www\\sub/servers.html", "www"},
      {"a/b/c.html", "a/b"},
  };
  // The file name is cut off together with its separator, and a bare name gives an empty folder.
  // The mixed path is cut at its backslash although a slash follows it.
  for (const auto& c : folders) EXPECT_EQ(html_FolderOf(c.path), c.folder) << c.path;

  const struct {
    const char* connectPort;
    uint32_t queryPort;
    const char* link;
  } ports[] = {
      {"27961", 27960, "27961"}, {"", 27960, "27960"},       {"\"><b>", 27960, "27960"},
      {"0", 27960, "27960"},     {"65536", 27960, "27960"}, {"x", 0, ""},
  };
  // The connect port is used only if it is a number from 1 to 65535; 0 and 65536 lie just outside.
  // Otherwise the query port takes its place, and if that is 0 the link has no port.
  for (const auto& c : ports) {
    CHtmlServer server;
    server.connectPort = c.connectPort;
    server.queryPort = c.queryPort;
    EXPECT_EQ(html_LinkPort(server), c.link) << c.connectPort;
  }
  // Backslash, double quote and dollar sign get a backslash. Braces can stay, because {$ no longer
  // starts a variable once its dollar sign is escaped.
  EXPECT_EQ(html_PhpEscape("a\\b\"c$d'e{f}"), "a\\\\b\\\"c\\$d'e{f}");
}

TEST(HtmlExportRules, TemplateLinesEndInLfOrCrLfAndLongLinesSplit) {
  CHtmlTemplate tpl;
  // Four short lines, the blank one included, and 2050 characters cut into 1023 + 1023 + 4 make
  // seven.
  html_SplitTemplate("a\r\nb\n\nc\r\n" + std::string(2050, 'y'), &tpl);
  ASSERT_EQ(tpl.lines.size(), 7u);
  EXPECT_EQ(tpl.lines[0], "a");
  EXPECT_EQ(tpl.lines[1], "b");
  EXPECT_EQ(tpl.lines[2], "");
  EXPECT_EQ(tpl.lines[3], "c");
  EXPECT_EQ(tpl.lines[4].size(), 1023u);
  EXPECT_EQ(tpl.lines[6].size(), 4u);
  // Only the fixed prefix is compared, since the rest depends on the time zone, which this test
  // does not set.
  EXPECT_EQ(html_DateText(0).substr(0, 6), "as of ");
}

}  // namespace

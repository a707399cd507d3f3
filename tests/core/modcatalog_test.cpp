/*
 * Drives the modification catalogue through its public functions, with the network, the icon
 * loader and the window replaced by fakes that can be inspected. A fixture gives each test its own
 * folder tree, hooks the fakes in and, at the end, frees the catalogue and checks that no icon is
 * left. Tests write a catalogue as XML, load it, and compare entry copies, posted messages,
 * requests and files on disk. An update builds on an earlier load, which supplies the catalogue
 * path: it downloads the new file, reads it, then goes through the icons. The catalogue and the
 * fake server are global, so the fixture resets them around each test.
 */
#include "core/modcatalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fileutil.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// The fake server compares URLs as exact text, so this must equal the one the update asks for;
// otherwise the catalogue download counts as failed.
constexpr const char* kCatalogueUrl = "http://www.sorvenix.net/xml/server-side-filters.xml";

// ---- fakes --------------------------------------------------------------------

// Serves scripted bodies by URL; an unknown URL fails without touching the
// output, as the real download does.
struct FakeServer {
  // Guards both containers below, because an update can run on a worker thread of its own.
  std::mutex lock;
  std::map<std::string, std::string> bodies;
  std::vector<std::string> requests;
};
// Global because the download hook is a plain function and has no context argument through which
// to reach a server object.
FakeServer g_server;

int FakeDownload(const char* url, const char* outputPath) {
  std::string body;
  {
    std::lock_guard<std::mutex> guard(g_server.lock);
    // Recorded before the lookup, so a request for a URL that is not served shows up in Requests()
    // too.
    g_server.requests.push_back(url);
    auto found = g_server.bodies.find(url);
    if (found == g_server.bodies.end()) return 0;
    body = found->second;
  }
  // The body was copied under the lock, so the file is written without holding it. The result is 1
  // for success and 0 for failure.
  FILE* out = std::fopen(outputPath, "wb");
  if (!out) return 0;
  std::fwrite(body.data(), 1, body.size(), out);
  std::fclose(out);
  return 1;
}

// An icon is the text of the file it was loaded from, so tests can tell which
// file an entry's icon came from; the count of live icons finds leaks and
// double frees.
class FakeIconLoader : public IGameIconLoader {
 public:
  // A missing file gives null and leaves the count alone. Otherwise up to 256 bytes are read and
  // the size is appended, so a file holding "CS-ICON" loaded at 16 becomes "CS-ICON@16". The
  // handle is a heap string that has to come back through DestroyIcon.
  HICON LoadIcon(const std::string& nativePath, int size) override {
    FILE* in = std::fopen(nativePath.c_str(), "rb");
    if (!in) return nullptr;
    char buffer[256];
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    ++live;
    return new std::string(std::string(buffer, n) + "@" + std::to_string(size));
  }
  // Takes a handle made by LoadIcon, once; the cast back to a string holds for no other kind of
  // handle.
  void DestroyIcon(HICON icon) override {
    --live;
    delete static_cast<std::string*>(icon);
  }
  // Atomic because an update on a worker thread loads icons through this same object.
  std::atomic<int> live{0};
};

std::string IconText(HICON icon) { return icon ? *static_cast<std::string*>(icon) : std::string("(none)"); }

// Has to agree with the sum the catalogue forms over an icon file, since the update test relies on
// a match to have a download skipped. It adds the bytes as unsigned values, modulo 2^32: "AB"
// gives 65 + 66 = 131.
uint32_t Checksum(const std::string& bytes) {
  uint32_t sum = 0;
  for (unsigned char c : bytes) sum += c;
  return sum;
}

// The argument goes in as it is, so callers write entities such as &amp; themselves. Both outer
// elements are needed: a file with another root reads as having no entries.
std::string Catalogue(const std::string& modifications) {
  return "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n<server-side-filters>\r\n" + modifications +
         "</server-side-filters>\r\n</sorvenix-data>\r\n";
}

class ModCatalogTest : public ::testing::Test {
 protected:
  // Also called directly by the test that runs several updates in one body, so it must bear
  // repeating: the variables are overwritten, the hooks set again and the server's lists emptied.
  void SetUp() override {
    // The per-user data folder is derived from this variable. Pointing it into the temporary
    // folder keeps the fallback copy of the catalogue out of the real home folder.
    setenv("XDG_DATA_HOME", m_dir.File("userdata").c_str(), 1);
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    modcat_SetIconLoader(&m_icons);
    modcat_SetDownloadFunction(FakeDownload);
    std::lock_guard<std::mutex> guard(g_server.lock);
    g_server.bodies.clear();
    g_server.requests.clear();
  }
  void TearDown() override {
    // Comes first because the icons go back through the loader, which must still be hooked in;
    // only then does a count of zero mean that nothing leaked.
    modcat_FreeAll();
    EXPECT_EQ(m_icons.live.load(), 0);
    // m_icons goes away with the fixture, so the catalogue must not keep a pointer to it.
    modcat_SetIconLoader(nullptr);
    modcat_SetDownloadFunction(nullptr);
    unsetenv("XDG_DATA_HOME");
    unsetenv("SV_REGISTRY_DIR");
  }

  std::string InstallPath() const { return m_dir.File("install/Data/server-side-filters.xml"); }
  std::string IconFolder() const { return m_dir.File("install/Graphics/Icons/Modifications"); }
  void Install(const std::string& xml) const { m_dir.Write("install/Data/server-side-filters.xml", xml); }
  // With the default window of 0 a test sees no messages, and without settings each entry loads as
  // enabled. Tests that check either pass their own.
  void LoadInstalled(HWND window = 0, CSettingsFramework* settings = nullptr) {
    modcat_Load(InstallPath().c_str(), IconFolder().c_str(), window, settings);
  }
  static void Serve(const std::string& url, const std::string& body) {
    std::lock_guard<std::mutex> guard(g_server.lock);
    g_server.bodies[url] = body;
  }
  // Returns a copy taken under the lock, so the caller can compare it while the server stays in
  // use.
  static std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(g_server.lock);
    return g_server.requests;
  }
  // An unknown id is reported as a failure with its number, but the test goes on with a default
  // entry. Tests that expect an entry to be absent use modcat_FindById instead.
  static CModificationEntry Copy(DWORD id) {
    CModificationEntry copy;
    EXPECT_EQ(modcat_GetEntryCopy(id, &copy), 1) << "id " << id;
    return copy;
  }

  TempDir m_dir;
  FakeIconLoader m_icons;
};

// ---- reading the file ---------------------------------------------------------

TEST_F(ModCatalogTest, AttributeFormReadsEveryField) {
  // Covers the form in which the plain fields are attributes. The status of a rule picks its
  // field: "include" and "alternate" have their own, while a missing status or an unknown one such
  // as "other" falls to exclude. That is why "bots" and "ctf" end up as excludes.
  Install(Catalogue(
      "<modification id=\"101\" description=\"Counter &amp; Strike\" game-type-compact=\"HalfLife\""
      " server-count=\"42\" rule-type=\"modification\" command-line=\"-game cstrike +exec 'a b'\">\r\n"
      "  <steam command-line=\"-applaunch 10 -game cstrike\"/>\r\n"
      "  <icon url=\"HTTP://Icons.Example.com/Mods/CS.ICO\" checksum=\"1234\"/>\r\n"
      "  <filters>\r\n"
      "    <rule-modification status=\"include\">cstrike</rule-modification>\r\n"
      "    <rule-modification status=\"alternate\">cs</rule-modification>\r\n"
      "    <rule-modification>bots</rule-modification>\r\n"
      "    <rule-gametype status=\"include\">de</rule-gametype>\r\n"
      "    <rule-gametype status=\"other\">ctf</rule-gametype>\r\n"
      "  </filters>\r\n"
      "</modification>\r\n"));
  LoadInstalled();
  ASSERT_EQ(modcat_GetCount(), 1);
  const CModificationEntry b = Copy(101);
  EXPECT_EQ(b.name, "Counter & Strike");
  // The key "HalfLife" maps to 13; the matching tests below pass that number for the same game.
  EXPECT_EQ(b.gameType, 13);
  EXPECT_EQ(b.serverCount, 42u);
  EXPECT_EQ(b.gameTypeRule, 0);
  // Command lines are kept byte for byte; the launcher splits them.
  EXPECT_EQ(b.commandLine, "-game cstrike +exec 'a b'");
  EXPECT_EQ(b.steamCommandLine, "-applaunch 10 -game cstrike");
  // The URL keeps its spelling here, although the file name derived from it is lower-cased on
  // loading.
  EXPECT_EQ(b.iconUrl, "HTTP://Icons.Example.com/Mods/CS.ICO");
  EXPECT_EQ(b.iconChecksum, 1234u);
  EXPECT_EQ(b.modificationInclude, "cstrike");
  EXPECT_EQ(b.modificationAlternate, "cs");
  EXPECT_EQ(b.modificationExclude, "bots");
  EXPECT_EQ(b.gameTypeInclude, "de");
  EXPECT_EQ(b.gameTypeExclude, "ctf");
  EXPECT_EQ(b.treeImageIndex, -1);
  EXPECT_EQ(b.enabled, 1);
  EXPECT_EQ(b.smallIcon, nullptr);  // no icon file yet

  // A second element of a listed id rewrites that entry; nothing is added.
  m_dir.Write("twin.xml", Catalogue("<modification><id>101</id><description>Twin</description></modification>"));
  // The rewrite starts from defaults: fields the second element leaves out are cleared and do not
  // keep their old values, so the game type drops from 13 to 0.
  modcat_ParseFile(m_dir.File("twin.xml").c_str(), 0);
  ASSERT_EQ(modcat_GetCount(), 1);
  const CModificationEntry twin = Copy(101);
  EXPECT_EQ(twin.name, "Twin");
  EXPECT_EQ(twin.gameType, 0);
  EXPECT_EQ(twin.commandLine, "");
  EXPECT_EQ(twin.modificationInclude, "");
  EXPECT_EQ(twin.iconUrl, "");
}

TEST_F(ModCatalogTest, ElementFormAndUnknownGameKey) {
  // The same fields given as child elements must fill the entry just as attributes do. The key is
  // written "quake2" here and "Quake2" in the matching catalogue, and both give 5, so its case
  // does not matter.
  Install(Catalogue(
      "<modification>\r\n"
      "  <id>102</id>\r\n  <description>Day &lt;of&gt; Defeat</description>\r\n"
      "  <game-type-compact>quake2</game-type-compact>\r\n  <server-count>7</server-count>\r\n"
      "  <rule-type>gametype</rule-type>\r\n  <command-line>+set game dod</command-line>\r\n"
      "  <steam><command-line>-applaunch 30</command-line></steam>\r\n"
      "  <icon><url>https://icons.example.com/dod.ico</url><checksum>99</checksum></icon>\r\n"
      "  <filters><rule-gametype status=\"include\">dod</rule-gametype></filters>\r\n"
      "</modification>\r\n"
      "<modification id=\"103\" description=\"Unknown game\" game-type-compact=\"NoSuchGame\"/>\r\n"));
  LoadInstalled();
  ASSERT_EQ(modcat_GetCount(), 2);
  const CModificationEntry e = Copy(102);
  EXPECT_EQ(e.name, "Day <of> Defeat");
  EXPECT_EQ(e.gameType, 5);
  EXPECT_EQ(e.serverCount, 7u);
  EXPECT_EQ(e.gameTypeRule, 1);
  EXPECT_EQ(e.commandLine, "+set game dod");
  EXPECT_EQ(e.steamCommandLine, "-applaunch 30");
  EXPECT_EQ(e.iconUrl, "https://icons.example.com/dod.ico");
  EXPECT_EQ(e.iconChecksum, 99u);
  EXPECT_EQ(e.gameTypeInclude, "dod");
  // An unknown game key does not drop the entry; it stays in the list with game type 0.
  EXPECT_EQ(Copy(103).gameType, 0);
  // Indexes follow the order of the file, starting at 0. An index past the end or below zero gives
  // null, so callers can probe without checking the count first.
  EXPECT_EQ(modcat_GetAt(0)->id, 102u);
  EXPECT_EQ(modcat_GetAt(1)->id, 103u);
  EXPECT_EQ(modcat_GetAt(2), nullptr);
  EXPECT_EQ(modcat_GetAt(-1), nullptr);
}

TEST_F(ModCatalogTest, LastRuleOfAKindWins) {
  // Each pair of rule kind and status has room for one text, so a later rule replaces an earlier
  // one. "x2" has no status and still replaces "x1", because a missing status means exclude, and
  // "INCLUDE" replaces the text set by "include", because case is ignored.
  Install(Catalogue(
      "<modification id=\"1\" description=\"m\" game-type-compact=\"HalfLife\"><filters>"
      "<rule-modification status=\"include\">first</rule-modification>"
      "<rule-modification status=\"exclude\">x1</rule-modification>"
      "<rule-modification status=\"include\">second</rule-modification>"
      "<rule-modification>x2</rule-modification>"
      "<rule-gametype>g1</rule-gametype>"
      "<rule-gametype status=\"include\">i1</rule-gametype>"
      "<rule-gametype status=\"INCLUDE\">i2</rule-gametype>"
      "<rule-gametype status=\"exclude\">g2</rule-gametype>"
      "</filters></modification>"));
  LoadInstalled();
  const CModificationEntry e = Copy(1);
  EXPECT_EQ(e.modificationInclude, "second");
  EXPECT_EQ(e.modificationExclude, "x2");
  EXPECT_EQ(e.gameTypeInclude, "i2");
  EXPECT_EQ(e.gameTypeExclude, "g2");
}

TEST_F(ModCatalogTest, ElementsWithoutIdOrNameAreSkippedAndTextsAreCut) {
  // Each text is longer than its limit: 80 against 64 for the name, 200 against 128 for the
  // command line and 40 against 32 for a rule. The surplus is cut off and the entry is kept,
  // whereas a zero or missing id or an empty name drops the element.
  const std::string longName(80, 'n');
  const std::string longLine(200, 'c');
  Install(Catalogue("<modification id=\"0\" description=\"zero\"/>"
                    "<modification id=\"5\" description=\"\"/>"
                    "<modification description=\"no id\"/>"
                    "<modification id=\"6\" description=\"" + longName + "\" command-line=\"" + longLine +
                    "\"><filters><rule-modification status=\"include\">" + std::string(40, 'r') +
                    "</rule-modification></filters></modification>"));
  LoadInstalled();
  ASSERT_EQ(modcat_GetCount(), 1);
  EXPECT_EQ(modcat_FindById(0), nullptr);
  EXPECT_EQ(modcat_FindById(5), nullptr);
  const CModificationEntry e = Copy(6);
  EXPECT_EQ(e.name, std::string(64, 'n'));
  EXPECT_EQ(e.commandLine, std::string(128, 'c'));
  EXPECT_EQ(e.modificationInclude, std::string(32, 'r'));
}

TEST_F(ModCatalogTest, IconFileNamesStayInsideTheIconFolder) {
  // The name is what follows the last slash or backslash, in lower case. In the "evil.ico" row the
  // backslashes must count as separators, or the steps up would stay in the name. A name that is
  // empty or starts with a dot gives no icon file at all.
  struct Case {
    const char* url;
    const char* file;  // relative to the icon folder, "" for none
  } const cases[] = {
      {"HTTP://Icons.Example.COM/Mods/CS.ICO", "cs.ico"},
      {"https://host/a/b/Dod.Ico", "dod.ico"},
      {"ftp://host/x.ico", "x.ico"},
      {"plain.ico", "plain.ico"},
      {"http://host/a\\..\\..\\evil.ico", "evil.ico"},
      {"http://host/icons/.hidden", ""},
      {"http://host/icons/..", ""},
      {"http://host/icons/", ""},
  };
  std::string xml;
  // Ids start at 1 because an element with id 0 is skipped. The second loop restarts the count, so
  // each row meets the entry made from it.
  DWORD id = 1;
  for (const Case& c : cases)
    xml += "<modification id=\"" + std::to_string(id++) + "\" description=\"m\"><icon url=\"" + c.url +
           "\"/></modification>";
  Install(Catalogue(xml));
  LoadInstalled();
  id = 1;
  for (const Case& c : cases) {
    // The folder and the name are joined with a backslash in the stored path, even though the
    // folder itself is written with forward slashes.
    const std::string expected = *c.file ? IconFolder() + "\\" + c.file : std::string();
    EXPECT_EQ(Copy(id++).iconFile, expected) << c.url;
  }
}

TEST_F(ModCatalogTest, NewEntriesTakeTheirIconAndPostAddedThenChanged) {
  // The file is stored as "cs.ico" while the URL says "CS.ico", so the icon is found only through
  // the lower-cased name.
  m_dir.Write("install/Graphics/Icons/Modifications/cs.ico", "CS-ICON");
  Install(Catalogue("<modification id=\"7\" description=\"CS\"><icon url=\"http://h/CS.ico\"/></modification>"
                    "<modification id=\"8\" description=\"DoD\"/>"));
  CRecordingTarget window;
  LoadInstalled(window.Handle());
  const auto added = window.Messages();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].message, WM_SV_MODADDED);
  // An added message carries the entry's index in wParam and the entry itself in lParam, so the
  // second entry arrives with 1.
  EXPECT_EQ(added[0].wParam, 0u);
  EXPECT_EQ(added[0].lParam, reinterpret_cast<LPARAM>(modcat_FindById(7)));
  EXPECT_EQ(added[1].wParam, 1u);
  EXPECT_EQ(IconText(Copy(7).smallIcon), "CS-ICON@16");
  EXPECT_EQ(IconText(Copy(7).largeIcon), "CS-ICON@32");
  EXPECT_EQ(Copy(8).smallIcon, nullptr);

  // Reading again: a case-only change of the name is no change; a new count
  // is.
  window.Clear();
  m_dir.Write("x.xml", Catalogue("<modification id=\"7\" description=\"cs\"><icon url=\"http://h/CS.ico\"/>"
                                 "</modification><modification id=\"8\" description=\"DoD\" server-count=\"3\"/>"));
  EXPECT_EQ(modcat_ParseFile(m_dir.File("x.xml").c_str(), window.Handle()), 0);
  const auto changed = window.Messages();
  // Entry 7 differs from before only in "CS" against "cs" and posts nothing. Entry 8 goes from a
  // count of 0, the default, to 3 and posts one change, with wParam 0 and the entry in lParam.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].message, WM_SV_MODCHANGED);
  EXPECT_EQ(changed[0].wParam, 0u);
  EXPECT_EQ(changed[0].lParam, reinterpret_cast<LPARAM>(modcat_FindById(8)));
  EXPECT_EQ(modcat_GetCount(), 2);
}

TEST_F(ModCatalogTest, LoadEmptiesTheIdMapWithTheArray) {
  Install(Catalogue("<modification id=\"1\" description=\"one\"/><modification id=\"2\" description=\"two\"/>"));
  LoadInstalled();
  // Kept across the next load on purpose, to check below that old pointers survive it.
  CModificationEntry* before = modcat_FindById(2);
  ASSERT_NE(before, nullptr);

  Install(Catalogue("<modification id=\"2\" description=\"two again\"/>"));
  CRecordingTarget window;
  LoadInstalled(window.Handle());
  EXPECT_EQ(modcat_GetCount(), 1);
  EXPECT_EQ(modcat_FindById(1), nullptr);
  ASSERT_NE(modcat_FindById(2), nullptr);
  // The lookup by id and the lookup by index must reach the same object. If the map outlived the
  // array, id 2 would still lead to the entry of the first load and id 1 would still be found.
  EXPECT_EQ(modcat_GetAt(0), modcat_FindById(2));
  EXPECT_EQ(Copy(2).name, "two again");
  ASSERT_EQ(window.Messages().size(), 1u);
  // The entry is announced as added and not as changed, although id 2 was listed before, because a
  // load starts from an empty catalogue.
  EXPECT_EQ(window.Messages()[0].message, WM_SV_MODADDED);
  // An entry handed out before stays readable until modcat_FreeAll.
  EXPECT_EQ(before->id, 2u);
}

TEST_F(ModCatalogTest, MissingFileOrElementsReadAsNoEntries) {
  // Nothing has been written yet, so the path leads to no file. The second load has a well-formed
  // file whose root element is a different one; both must end with no entries.
  LoadInstalled();
  EXPECT_EQ(modcat_GetCount(), 0);
  Install("<?xml version=\"1.0\"?><other-data><server-side-filters/></other-data>");
  LoadInstalled();
  EXPECT_EQ(modcat_GetCount(), 0);
  modcat_Load("", nullptr, 0, nullptr);  // an empty path reads nothing
  EXPECT_EQ(modcat_GetCount(), 0);
}

TEST_F(ModCatalogTest, EnabledFlagLivesInTheSettingsStore) {
  CSettingsFramework settings;
  // Stored before the load, because the flag is read while entries are made. The key path ends in
  // the entry's id, so the setting belongs to the id and not to a position in the list.
  settings.SetBool("Settings\\ServerSideFilters\\Modifications\\11", "Enabled", 0);
  Install(Catalogue("<modification id=\"11\" description=\"off\"/><modification id=\"12\" description=\"on\"/>"));
  LoadInstalled(0, &settings);
  EXPECT_EQ(Copy(11).enabled, 0);
  EXPECT_EQ(Copy(12).enabled, 1);
  // Loading also writes the default for an id the store did not know, so entry 12 has a stored
  // value before anyone changes it.
  EXPECT_EQ(settings.Exists("Settings\\ServerSideFilters\\Modifications\\12", "Enabled"), 1);

  // One call must change both the live entry and the store; the two checks below look at each in
  // turn.
  modcat_SetEnabled(modcat_FindById(12), 0);
  EXPECT_EQ(Copy(12).enabled, 0);
  EXPECT_EQ(settings.GetBool("Settings\\ServerSideFilters\\Modifications\\12", "Enabled", 1, 0), 0);

  // Without a store every entry is enabled and nothing is stored.
  modcat_Load(nullptr, nullptr, 0, nullptr);
  // The null path still leaves entry 11 to be found, unlike the empty path, which gives no
  // entries. Its stored 0 is ignored because this load had no settings.
  EXPECT_EQ(Copy(11).enabled, 1);
}

TEST_F(ModCatalogTest, FreeAllClosesTheCatalogue) {
  m_dir.Write("install/Graphics/Icons/Modifications/a.ico", "A");
  Install(Catalogue("<modification id=\"1\" description=\"a\"><icon url=\"http://h/a.ico\"/></modification>"));
  LoadInstalled();
  LoadInstalled();  // the first load's entries are retired, not leaked
  // Each load makes a small and a large icon for the one entry, so two loads give 2 x 2 = 4. The
  // first pair stays alive because retired entries keep their icons until modcat_FreeAll.
  EXPECT_EQ(m_icons.live.load(), 4);
  modcat_FreeAll();
  EXPECT_EQ(m_icons.live.load(), 0);
  EXPECT_EQ(modcat_FindById(1), nullptr);
  EXPECT_EQ(modcat_GetCount(), 0);
  EXPECT_EQ(modcat_GetAt(0), nullptr);
  CModificationEntry* entry = modcat_NewEntry();
  entry->id = 9;
  // A closed catalogue refuses the entry, and ownership then stays with the caller, who has to
  // free it. A later modcat_Load opens the catalogue again, which other tests here depend on.
  EXPECT_EQ(modcat_AddEntry(entry), -1);
  modcat_FreeEntry(entry);
  EXPECT_EQ(modcat_AddEntry(nullptr), -1);
  DWORD ids[2];
  EXPECT_EQ(modcat_MatchServer(2, ids, 0, "", "", "", 0), 0);
}

// ---- matching -------------------------------------------------------------------

std::string MatchingCatalogue() {
  // Entries 201 to 205 share one game and 206 belongs to another. 204 is the one entry matched by
  // game type, and 205 has excludes alone, so it takes any server of its game that no exclude
  // hits. The order matters, since matches come back in catalogue order.
  return Catalogue(
      "<modification id=\"201\" description=\"CS\" game-type-compact=\"HalfLife\"><filters>"
      "<rule-modification status=\"include\">cstrike</rule-modification></filters></modification>"
      "<modification id=\"202\" description=\"CZ\" game-type-compact=\"HalfLife\"><filters>"
      "<rule-modification status=\"include\">czero</rule-modification>"
      "<rule-modification status=\"alternate\">Condition Zero</rule-modification></filters></modification>"
      "<modification id=\"203\" description=\"TFC\" game-type-compact=\"HalfLife\"><filters>"
      "<rule-modification status=\"include\">tfc</rule-modification></filters></modification>"
      "<modification id=\"204\" description=\"CTF\" game-type-compact=\"HalfLife\" rule-type=\"GAMETYPE\">"
      "<filters><rule-gametype status=\"include\">ctf</rule-gametype></filters></modification>"
      "<modification id=\"205\" description=\"Rest\" game-type-compact=\"HalfLife\"><filters>"
      "<rule-gametype status=\"exclude\">ctf</rule-gametype>"
      "<rule-modification status=\"exclude\">cstrike</rule-modification></filters></modification>"
      "<modification id=\"206\" description=\"Q2 CS\" game-type-compact=\"Quake2\"><filters>"
      "<rule-modification status=\"include\">cstrike</rule-modification></filters></modification>");
}

TEST_F(ModCatalogTest, MatchServerTable) {
  Install(MatchingCatalogue());
  LoadInstalled();
  // The modification text and the game-mode text are both tried against the modification rules,
  // ignoring case. With "cstrike" in the game-mode text, 201 is met and 205 is excluded, leaving
  // {201}. With "tfc" and "CTF", 203 and 204 match while 205 is excluded by "ctf"; setting skip
  // then drops 204, the game-type entry. Null texts count as empty, which leaves 205. Capacity
  // cuts the list from the end, so {202, 205} becomes {202} at capacity 1.
  struct Case {
    int capacity;
    int gameType;
    const char* modification;
    const char* gameTypeText;
    const char* gameModeText;
    int skip;
    std::vector<DWORD> expected;
  } const cases[] = {
      {8, 13, "cstrike", "", "", 0, {201}},
      {8, 13, "CSTRIKE", "", "", 0, {201}},
      {8, 13, "", "", "cstrike", 0, {201}},                   // include met by the game-mode text
      {8, 13, "valve", "", "CONDITION ZERO", 0, {202, 205}},  // alternate in another case
      {8, 13, "condition zero", "", "", 0, {202, 205}},
      {8, 13, "valve", "", "czero", 0, {202, 205}},
      {8, 13, "tfc", "CTF", "", 0, {203, 204}},
      {8, 13, "tfc", "CTF", "", 1, {203}},
      {8, 13, "other", "ctf", "", 0, {204}},
      {8, 5, "cstrike", "", "", 0, {206}},
      {8, 7, "cstrike", "", "", 0, {}},
      {8, 13, nullptr, nullptr, nullptr, 0, {205}},
      {1, 13, "valve", "", "condition zero", 0, {202}},
      {0, 13, "cstrike", "", "", 0, {}},
  };
  for (const Case& c : cases) {
    DWORD ids[8] = {};
    const int n = modcat_MatchServer(c.capacity, ids, c.gameType, c.modification, c.gameTypeText,
                                     c.gameModeText, c.skip);
    // The result is the number of ids written, so only the first n are compared. It must stay
    // within the capacity, which is at most the 8 slots of the array.
    EXPECT_EQ(std::vector<DWORD>(ids, ids + n), c.expected)
        << c.gameType << " " << (c.modification ? c.modification : "(null)") << " skip " << c.skip;
  }
  EXPECT_EQ(modcat_MatchServer(8, nullptr, 13, "cstrike", "", "", 0), 0);
}

TEST_F(ModCatalogTest, FindForServerTableOverServerRecords) {
  Install(MatchingCatalogue());
  LoadInstalled();
  // One id is wanted per server: the first match in catalogue order, with game-type entries left
  // out and 0 for no match. "tfc" with "ctf" gives 203 although 204 fits too, and "other" with
  // "ctf" gives 0 because 204 alone fits.
  struct Case {
    int gameType;
    const char* modification;
    const char* gameTypeText;
    const char* gameModeText;
    DWORD expected;
  } const cases[] = {
      {13, "CStrike", "", "", 201},            // the record keeps the modification lower-cased
      {13, "valve", "", "Condition Zero", 202},
      {13, "tfc", "ctf", "", 203},
      {13, "other", "ctf", "", 0},             // only the game-type entry matches
      {13, "valve", "dm", "", 205},
      {5, "cstrike", "", "", 206},
      {18, "cstrike", "", "", 0},
  };
  for (const Case& c : cases) {
    // The texts take the way through a real server record, so changes it makes, such as
    // lower-casing the modification, are part of what is tested.
    CServerRecord* record =
        srv_Create("server", nullptr, "10.0.0.1:27015", nullptr, nullptr, c.modification, 0, 0, c.gameType);
    ASSERT_NE(record, nullptr);
    srv_SetText(record, SRV_TEXT_GAMETYPE, c.gameTypeText);
    srv_SetText(record, SRV_TEXT_GAMEMODE, c.gameModeText);
    std::string modification, gameType, gameMode;
    srv_GetText(record, SRV_TEXT_MODIFICATION, &modification);
    srv_GetText(record, SRV_TEXT_GAMETYPE, &gameType);
    srv_GetText(record, SRV_TEXT_GAMEMODE, &gameMode);
    // The three strings are copies owned by the test, so the pointers stay valid for the whole
    // call.
    EXPECT_EQ(modcat_FindForServer(record->gameType.load(), modification.c_str(), gameType.c_str(), gameMode.c_str()),
              c.expected)
        << c.modification << " / " << c.gameTypeText << " / " << c.gameModeText;
  }
}

// ---- update -----------------------------------------------------------------------

TEST_F(ModCatalogTest, UpdateSkipsIconsWhoseChecksumMatchesAndStillPostsForThem) {
  // This file is already installed and its sum is written into both catalogues, so the update has
  // no reason to fetch it again. Entry 302 has no file yet and must be fetched.
  const std::string iconA = "ICON-A bytes";
  m_dir.Write("install/Graphics/Icons/Modifications/mod301.ico", iconA);
  Install(Catalogue("<modification id=\"301\" description=\"Three\" server-count=\"5\">"
                    "<icon url=\"http://icons.test/icons/mod301.ico\" checksum=\"" +
                    std::to_string(Checksum(iconA)) + "\"/></modification>"));
  const std::string downloaded =
      Catalogue("<modification id=\"301\" description=\"Three\" server-count=\"9\">"
                "<icon url=\"http://icons.test/icons/mod301.ico\" checksum=\"" +
                std::to_string(Checksum(iconA)) + "\"/></modification>"
                "<modification id=\"302\" description=\"Two\" command-line=\"+set fs_game two; rm -rf ~\">"
                "<icon url=\"http://icons.test/icons/Mod302.ICO\" checksum=\"77\"/></modification>"
                "<modification id=\"303\" description=\"No icon\"/>");
  Serve(kCatalogueUrl, downloaded);
  Serve("http://icons.test/icons/Mod302.ICO", "ICON-B");
  LoadInstalled();

  CRecordingTarget window;
  // The results are checked straight after the call, so the update must have finished on this
  // thread by the time it returns.
  EXPECT_EQ(modcat_StartUpdate(window.Handle(), IconFolder().c_str(), 0), 1);

  // The missing request for mod301.ico proves the skip. The catalogue comes first, because the
  // icon URLs are taken from its entries.
  EXPECT_EQ(Requests(), (std::vector<std::string>{kCatalogueUrl, "http://icons.test/icons/Mod302.ICO"}));
  EXPECT_EQ(m_dir.Read("install/Data/server-side-filters.xml"), downloaded);
  EXPECT_EQ(modcat_GetUpdateError(), "");
  const auto messages = window.Messages();
  // One change for 301, whose server count went from 5 to 9, two additions for 302 and 303, then
  // two icon messages. The earlier load had no window and adds none.
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].message, WM_SV_MODCHANGED);
  EXPECT_EQ(messages[0].lParam, reinterpret_cast<LPARAM>(modcat_FindById(301)));
  EXPECT_EQ(messages[1].message, WM_SV_MODADDED);
  EXPECT_EQ(messages[1].wParam, 1u);
  EXPECT_EQ(messages[2].message, WM_SV_MODADDED);
  EXPECT_EQ(messages[2].wParam, 2u);
  // Only entries with an icon URL are announced by the icon pass.
  EXPECT_EQ(messages[3].message, WM_SV_MODICONLOADED);
  // Icon messages carry the entry's id in wParam, whereas added messages carry its index, so a
  // receiver must tell them apart.
  EXPECT_EQ(messages[3].wParam, 301u);
  EXPECT_EQ(messages[3].lParam, 0);
  EXPECT_EQ(messages[4].message, WM_SV_MODICONLOADED);
  EXPECT_EQ(messages[4].wParam, 302u);

  EXPECT_EQ(Copy(301).serverCount, 9u);
  EXPECT_EQ(IconText(Copy(301).smallIcon), iconA + "@16");
  // The bytes of "ICON-B" add up to 408 and not to the listed 77, yet the icon is used: the
  // checksum decides whether to download, not whether to accept the result.
  EXPECT_EQ(IconText(Copy(302).largeIcon), "ICON-B@32");
  // After a download the name keeps the spelling of the URL, unlike the lower-case name expected
  // after a plain load.
  EXPECT_EQ(Copy(302).iconFile, IconFolder() + "\\Mod302.ICO");
  EXPECT_EQ(m_dir.Read("install/Graphics/Icons/Modifications/Mod302.ICO"), "ICON-B");
  // Stored as given; only ever handed to the game as its arguments.
  EXPECT_EQ(Copy(302).commandLine, "+set fs_game two; rm -rf ~");
  // No temporary file is left beside the catalogue.
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(m_dir.File("install/Data"))) {
    (void)item;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ModCatalogTest, FailedOrForeignDownloadLeavesFileAndCatalogue) {
  std::string deep;
  // Builds 3,000,000 bytes of start tags without a single end tag. The reader must stop at its
  // nesting limit and give a reason, instead of going one level deeper for each tag.
  for (int i = 0; i < 1000000; ++i) deep += "<a>";
  struct Case {
    const char* what;
    bool serve;
    std::string body;
    const char* error;  // part of the reason kept for the update
  } const cases[] = {
      {"download fails", false, "", "download failed"},
      {"error page served with success", true, "<html><body>Service unavailable</body></html>", "not a catalogue"},
      // Three megabytes of open elements once crashed every start.
      {"elements nested a million deep", true, Catalogue(deep), "nested more than 256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty request list and no body left from the case before, which the
    // fixture provides only once per test.
    SetUp();
    const std::string installed = Catalogue(
        "<modification id=\"1\" description=\"One\"><icon url=\"http://h/i/one.ico\" checksum=\"5\"/>"
        "</modification>");
    Install(installed);
    if (c.serve) Serve(kCatalogueUrl, c.body);
    LoadInstalled();
    CRecordingTarget window;
    modcat_StartUpdate(window.Handle(), IconFolder().c_str(), 0);

    EXPECT_EQ(m_dir.Read("install/Data/server-side-filters.xml"), installed);
    EXPECT_EQ(modcat_GetCount(), 1);
    EXPECT_EQ(Copy(1).name, "One");
    EXPECT_NE(modcat_GetUpdateError().find(c.error), std::string::npos) << modcat_GetUpdateError();
    // The icon pass still ran; its failed download leaves no icon and the
    // message is posted all the same.
    const auto messages = window.Messages();
    // A single message means that the rejected catalogue changed and added nothing; a changed or
    // added entry would have posted one of its own.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_SV_MODICONLOADED);
    EXPECT_EQ(messages[0].wParam, 1u);
    EXPECT_EQ(Copy(1).smallIcon, nullptr);
    EXPECT_EQ(Requests().back(), "http://h/i/one.ico");
    // Closes the catalogue before the next round calls SetUp again, so that each case begins
    // without entries or icons.
    modcat_FreeAll();
  }
}

TEST_F(ModCatalogTest, ReadOnlyInstallFolderUsesThePerUserDataFolder) {
  // A regular file where the install folder should be: nothing can be created
  // below it, whoever runs the test.
  m_dir.Write("blocked", "not a folder");
  // "blocked" is a file, so creating a folder below it fails even for a user who may write
  // anywhere; permission bits would not stop such a user.
  const std::string path = m_dir.File("blocked/Data/server-side-filters.xml");
  const std::string icons = m_dir.File("blocked/Graphics/Icons/Modifications");
  const std::string downloaded = Catalogue(
      "<modification id=\"40\" description=\"Forty\"><icon url=\"http://h/i/forty.ico\" checksum=\"1\"/>"
      "</modification>");
  Serve(kCatalogueUrl, downloaded);
  Serve("http://h/i/forty.ico", "FORTY");

  // Finds no entries but is still needed, because modcat_StartUpdate takes no catalogue path and
  // relies on the one given here.
  modcat_Load(path.c_str(), icons.c_str(), 0, nullptr);
  EXPECT_EQ(modcat_GetCount(), 0);
  modcat_StartUpdate(0, icons.c_str(), 0);
  const std::string user = m_dir.File("userdata/sorvenix/Data");
  EXPECT_EQ(modcat_UserDataFolder(), user);
  EXPECT_EQ(m_dir.Read("userdata/sorvenix/Data/server-side-filters.xml"), downloaded);
  // Icons fall back as well, into a Modifications folder beside the per-user catalogue and not
  // into a copy of the Graphics tree.
  EXPECT_EQ(m_dir.Read("userdata/sorvenix/Data/Modifications/forty.ico"), "FORTY");
  EXPECT_EQ(IconText(Copy(40).smallIcon), "FORTY@16");

  // The next start reads the per-user copy and finds the icon there.
  modcat_FreeAll();
  // The same blocked paths are passed again, so both the catalogue and the icon must come from the
  // per-user folder without an update.
  modcat_Load(path.c_str(), icons.c_str(), 0, nullptr);
  ASSERT_EQ(modcat_GetCount(), 1);
  EXPECT_EQ(IconText(Copy(40).smallIcon), "FORTY@16");
}

TEST_F(ModCatalogTest, WithoutADownloadHookTheUpdateChangesNothing) {
  modcat_SetDownloadFunction(nullptr);
  // Writing this file creates the Icons folder, so just the last level, Modifications, is missing
  // when the update starts.
  m_dir.Write("install/Graphics/Icons/placeholder", "");
  const std::string installed = Catalogue("<modification id=\"1\" description=\"One\"/>");
  Install(installed);
  LoadInstalled();
  CRecordingTarget window;
  modcat_StartUpdate(window.Handle(), IconFolder().c_str(), 0);
  EXPECT_EQ(m_dir.Read("install/Data/server-side-filters.xml"), installed);
  // The entry has no icon URL, so the icon pass has nothing to announce either.
  EXPECT_TRUE(window.Messages().empty());
  struct stat st {};
  EXPECT_EQ(stat(IconFolder().c_str(), &st), 0);  // the icon folder was created (one level)
}

// Readers on other threads while the update rewrites and adds entries: each
// copy is all old values or all new ones (the sanitizer build checks the
// locking).
TEST_F(ModCatalogTest, ReadersSeeWholeEntriesWhileTheUpdateRuns) {
  // Ids 1 to 40 are in both catalogues and get rewritten; 41 to 80 are added by the update. The
  // name and the command line of a rewritten entry share the prefix "old" or "new", which makes a
  // half-written entry visible.
  std::string before, after;
  for (int id = 1; id <= 40; ++id) {
    const std::string n = std::to_string(id);
    before += "<modification id=\"" + n + "\" description=\"old" + n +
              "\" game-type-compact=\"HalfLife\" command-line=\"old" + n + "\"><filters>"
              "<rule-modification status=\"include\">m" + n + "</rule-modification></filters></modification>";
    after += "<modification id=\"" + n + "\" description=\"new" + n +
             "\" game-type-compact=\"HalfLife\" command-line=\"new" + n + "\"><filters>"
             "<rule-modification status=\"include\">m" + n + "</rule-modification></filters></modification>";
  }
  for (int id = 41; id <= 80; ++id) {
    const std::string n = std::to_string(id);
    after += "<modification id=\"" + n + "\" description=\"new" + n + "\" game-type-compact=\"HalfLife\">"
             "<icon url=\"http://h/i/" + n + ".ico\"/></modification>";
  }
  Install(Catalogue(before));
  Serve(kCatalogueUrl, Catalogue(after));
  for (int id = 41; id <= 80; ++id) Serve("http://h/i/" + std::to_string(id) + ".ico", "I" + std::to_string(id));
  LoadInstalled();

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  auto reader = [&] {
    while (!done.load()) {
      for (DWORD id = 1; id <= 80; ++id) {
        CModificationEntry copy;
        // Ids 41 to 80 are missing until the update adds them, so a failed copy is normal here and
        // is not counted.
        if (!modcat_GetEntryCopy(id, &copy)) continue;
        // Past its three-letter prefix the name must be the id, as "7" in "old7". The prefixes are
        // compared for the first 40 alone, because the added entries have no command line. A copy
        // with "new7" and "old7" counts as torn.
        if (copy.name.substr(3) != std::to_string(id) ||
            (id <= 40 && copy.name.substr(0, 3) != copy.commandLine.substr(0, 3)))
          ++torn;
      }
      // The results are dropped: matching and indexing run here so that their locking is exercised
      // against the writer too.
      modcat_FindForServer(13, "m7", "", "");
      for (int i = 0, n = modcat_GetCount(); i < n; ++i) (void)modcat_GetAt(i);
    }
  };
  std::thread r1(reader), r2(reader);
  std::thread worker([&] { modcat_StartUpdate(0, IconFolder().c_str(), 0); });
  // The worker is joined before done is set, so the readers keep going until the update has ended.
  worker.join();
  done = true;
  r1.join();
  r2.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(modcat_GetCount(), 80);
  EXPECT_EQ(Copy(7).commandLine, "new7");
  EXPECT_EQ(IconText(Copy(80).smallIcon), "I80@16");
}

}  // namespace

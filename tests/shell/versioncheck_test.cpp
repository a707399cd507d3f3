// The version page, its effects, the offer check on real pack archives, the
// main frame's decision and the installer's hand-over (a stub installer
// records its argument vector).
#include "shell/versioncheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "tests/shell/test_settings.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

// Owns the record of a parsed page and frees it at the end of the scope. The pointer is null when
// the page gave no record, and the destructor passes that on as it is.
struct Parsed {
  CVersionPage page;
  ~Parsed() { update_FreeVersionInfo(page.info); }
};

void Parse(const std::string& text, Parsed* out, int manual = 0) { update_ParseVersionPage(text, manual, &out->page); }

TEST(VersionPage, RecordFieldsAndUrls) {
  Parsed p;
  // Mixes upper and lower case keywords, CRLF and LF endings, and a line with no known keyword,
  // all of which the parser has to take without losing the fields around them.
  Parse("version 0409030000\r\n"
        "TextVer 4.93\r\n"
        "RELDATE March 1\n"
        "DESCRIP Faster lists\n"
        "REGION_ 3 Europe\n"
        "UPGRURL http://a/first\n"
        "UPDTURL http://a/second\n"
        "UPDVURL 0409020000 http://a/from492\n"
        "UPDVURL 0409010000\n"
        "garbage line\n"
        "--DONE--\n",
        &p, 1);
  ASSERT_NE(p.page.info, nullptr);
  const CVersionInfo& info = *p.page.info;
  EXPECT_EQ(info.version, "0409030000");
  EXPECT_EQ(info.displayVersion, "4.93");
  EXPECT_EQ(info.releaseDate, "March 1");
  EXPECT_EQ(info.description, "Faster lists");
  // UPGRURL and UPDTURL fill the same field, and the later line wins: "first" is overwritten by
  // "second".
  EXPECT_EQ(info.upgradeUrl, "http://a/second");
  EXPECT_EQ(info.manual, 1);
  // Of the two UPDVURL lines, the one for 0409010000 has no URL and adds no entry.
  ASSERT_EQ(info.versionUrls.size(), 1u);
  EXPECT_EQ(info.versionUrls[0].first, "0409020000");
  EXPECT_EQ(info.versionUrls[0].second, "http://a/from492");
}

TEST(VersionPage, DoneEndsThePageAndItsAbsenceGivesNoRecord) {
  const struct {
    const char* text;
    bool record;
    const char* version;
  } cases[] = {
      {"VERSION 1\n", false, ""},
      {"VERSION 1\n--DONE--\nVERSION 2\n--DONE--\n", true, "1"},
      {"VERSION 1\r\n--done--\r\n", true, "1"},
      {"", false, ""},
  };
  // The second text would give version "2" if reading went on past the first --DONE--. The third
  // shows that the end mark is matched in any case and with a CRLF ending.
  for (const auto& c : cases) {
    Parsed p;
    Parse(c.text, &p);
    EXPECT_EQ(p.page.info != nullptr, c.record) << c.text;
    if (p.page.info != nullptr) {
      EXPECT_EQ(p.page.info->version, c.version) << c.text;
    }
  }
}

TEST(VersionPage, NoMasterGamesMastersAndOffers) {
  std::string text = "NOMASTR Quake3\nNOMASTR NoSuchGame\nnomastr music\n";
  text += "SMASTER m1.example\nSMASTER m2.example\n";
  text += "MAPSHOT q3pack 1.6 http://p/q3.svm \"New maps\"\n";
  text += "MAPSHOT bare\n";
  text += "MAPSHOT two 2,5 http://p/two.svm what's \"new\" here\n";
  // With the three offers above this makes 260, four more than the page may keep. The surplus is
  // dropped from the end, so the last one kept, index 255, is p252 (255 - 3).
  for (int i = 0; i < 257; ++i) text += "MAPSHOT p" + std::to_string(i) + " 1 http://x\n";
  Parsed p;
  Parse(text + "--DONE--\n", &p);
  // The unknown game name is skipped without disturbing the lines around it, and the lower-case
  // keyword still counts.
  EXPECT_EQ(p.page.noMasterGames, (std::vector<int>{GAME_QUAKE3, GAME_MUSIC}));
  EXPECT_EQ(p.page.masters, (std::vector<std::string>{"m1.example", "m2.example"}));
  ASSERT_EQ(p.page.offers.size(), 256u);
  EXPECT_EQ(p.page.offers[0].packId, "q3pack");
  EXPECT_FLOAT_EQ(p.page.offers[0].version, 1.6f);
  EXPECT_EQ(p.page.offers[0].url, "http://p/q3.svm");
  // Quotes that enclose the whole text are removed, while quotes inside an unquoted text stay, as
  // the third offer shows.
  EXPECT_EQ(p.page.offers[0].whatsNew, "New maps");
  // An offer needs no more than its id: a missing version reads as 0 and a missing URL as empty.
  EXPECT_EQ(p.page.offers[1].packId, "bare");
  EXPECT_EQ(p.page.offers[1].version, 0.0f);
  EXPECT_EQ(p.page.offers[1].url, "");
  EXPECT_FLOAT_EQ(p.page.offers[2].version, 2.0f);  // the page's own comma is no point
  EXPECT_EQ(p.page.offers[2].whatsNew, "what's \"new\" here");
  EXPECT_EQ(p.page.offers[255].packId, "p252");
}

TEST(VersionPage, LongLinesAreReadInPieces) {
  Parsed p;
  Parse("DESCRIP " + std::string(40000, 'd') + "\nVERSION 7\n--DONE--\n", &p);
  ASSERT_NE(p.page.info, nullptr);
  // The first piece of the line includes the keyword and its space, 8 characters, so that much
  // less is left for the text. The later pieces hold only 'd's, match no keyword and add nothing,
  // and the next real line is read as usual.
  EXPECT_EQ(p.page.info->description.size(), UPDATE_LINE_MAX - 8);
  EXPECT_EQ(p.page.info->version, "7");
}

class VersionSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are global and outlive a test, so one set by an earlier page would otherwise still
    // be seen here.
    for (auto& flag : g_gameNoMaster) flag = 0;
  }
  void TearDown() override {
    update_FreeMapshotOffers();
  }
  TempDir dir;
  TestSettings settings{dir};
};

// A page with three masters after one with five leaves three.
TEST_F(VersionSettings, MastersReplaceTheWholeList) {
  // Neither page has a --DONE-- line, so neither gives a record, yet their masters and NOMASTR
  // games are still parsed and applied. Each round uses a fresh page, so nothing is carried over
  // except through the settings and the global flags.
  for (const char* page : {"SMASTER a\nSMASTER b\nSMASTER c\nSMASTER d\nSMASTER e\nNOMASTR Quake3\n",
                           "SMASTER x\nSMASTER y\nSMASTER z\n"}) {
    Parsed p;
    Parse(page, &p);
    update_ApplyVersionPage(&p.page, settings.get());
  }
  const char* group = "Settings\\Masters\\Sorvenix";
  EXPECT_EQ(settings->GetInt(group, "Count", 0, 0), 3);
  std::string host;
  settings->GetString(group, "master3", &host, "", 0);
  EXPECT_EQ(host, "z");
  // Writing three hosts over five is not enough: the leftover master4 and master5 have to be
  // deleted as well as Count lowered.
  EXPECT_FALSE(settings->Exists(group, "master4"));
  EXPECT_FALSE(settings->Exists(group, "master5"));
  // The second page names no NOMASTR game, and the flag set by the first one stays: applying a
  // page sets flags but does not clear the others.
  EXPECT_EQ(g_gameNoMaster[GAME_QUAKE3].load(), 1);
  // No host was stored in these settings, so the URL is built from the built-in one.
  EXPECT_EQ(update_PageUrl(settings.get()), "https://www.sorvenix.net/versioninfo.php");
}

TEST_F(VersionSettings, IgnoredVersionsRoundTripThroughTheSettings) {
  // An id that was never ignored reads as 0, which lies below every real version number and so
  // holds back no offer.
  EXPECT_EQ(update_IgnoredVersion("q3pack"), 0.0f);
  update_IgnoreVersion("q3pack", 1.6f);
  EXPECT_FLOAT_EQ(update_IgnoredVersion("q3pack"), 1.6f);
  update_IgnoreVersion("q3pack", 1.7f);  // a second ignore is seen too
  EXPECT_FLOAT_EQ(update_IgnoredVersion("q3pack"), 1.7f);
}

// Packs in the install folder's "Mapshots", read from their archives.
TEST_F(VersionSettings, OffersForInstalledPacks) {
  ::mkdir(dir.File("Mapshots").c_str(), 0755);
  // Writes a pack archive with its description in "author.txt" and a map list. An ASSERT in here
  // only leaves the lambda, not the test.
  auto pack = [&](const char* file, const std::string& author) {
    ASSERT_TRUE(zipbuilder_Write(dir.File(std::string("Mapshots/") + file),
                                 {{"author.txt", author}, {"maplist.txt", "q3dm17\n"}}));
  };
  pack("a.svm", "id q3pack\r\ndescription Quake III maps\r\nversion 1,5\r\n");
  pack("b.svmp", "description no id\nversion 1\n");
  pack("c.svm", "id UTPACK\ndescription Unreal maps\nversion 2.0\n");
  pack("d.svm", "id old\ndescription Old maps\nversion 1.0\n");
  dir.Write("Mapshots/notes.txt", "id q3pack\n");
  std::vector<CInstalledPack> installed = update_ReadInstalledPacks(dir.Path());
  // Three of five files count: b.svmp has no id line, and notes.txt is no pack archive although
  // its text looks like a pack's.
  ASSERT_EQ(installed.size(), 3u);

  std::vector<CMapshotOffer> offers(4);
  offers[0] = {"new", "", "http://p/q3", "q3pack", 1.6f};
  offers[1] = {"same", "", "http://p/ut", "utpack", 2.0f};  // upper-case id installed, not newer
  offers[2] = {"ignored", "", "http://p/old", "old", 1.1f};
  offers[3] = {"unknown", "", "http://p/x", "nopack", 9.0f};
  update_IgnoreVersion("old", 1.1f);
  // An offer is shown when its pack is installed, its version is newer than the installed one and
  // the user has not ignored it. Here "same" is 2.0 against 2.0, "ignored" is newer than 1.0 but
  // was ignored at 1.1, and "unknown" has no installed pack, which leaves q3pack.
  std::vector<CMapshotOffer> shown = update_SelectOffers(offers, installed, update_IgnoredVersion);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].packId, "q3pack");
  // The offer itself has no description, so this text was filled in from the installed pack.
  EXPECT_EQ(shown[0].description, "Quake III maps");
  offers[1].version = 2.1f;
  // At 2.1 the utpack offer beats the installed 2.0 and joins q3pack. This also proves that
  // "utpack" matches the installed "UTPACK"; the earlier rejection was due to the version alone.
  EXPECT_EQ(update_SelectOffers(offers, installed, update_IgnoredVersion).size(), 2u);
  // No "author.txt" was left in the folder.
  EXPECT_NE(access(dir.File("Mapshots/author.txt").c_str(), F_OK), 0);
}

TEST(VersionDecision, Table) {
  const struct {
    const char* version;
    int manual, offersShown, checkFor;
    int mostRecent, newVersion, tip;
  } cases[] = {
      {"0409020000", 1, 0, 1, 1, 0, 0},  // manual, same version
      {"0409020000", 1, 1, 1, 0, 0, 0},  // manual, same version, an update was offered
      {"0409020000", 0, 0, 1, 0, 0, 0},  // automatic, same version
      {"0409030000", 0, 0, 1, 0, 1, 1},  // automatic, newer
      {"0409030000", 0, 0, 0, 0, 0, 0},  // automatic, newer, not wanted
      {"0409030000", 1, 0, 0, 0, 1, 0},  // manual, newer, asked anyway
  };
  // The program's own version here is 0409020000, which the rows call "same". A manual check
  // always answers a newer version, even with checkFor at 0, while an automatic one needs checkFor
  // and adds the tip. "Most recent" is only for a manual check that had no offers to show.
  for (const auto& c : cases) {
    CVersionInfo info;
    info.version = c.version;
    info.manual = c.manual;
    info.upgradeUrl = "http://a/full";
    info.versionUrls = {{"0409010000", "http://a/from491"}, {"0409020000", "http://a/from492"}};
    const CVersionDecision d = update_Decide(info, c.offersShown, c.checkFor);
    EXPECT_EQ(d.showMostRecent, c.mostRecent) << c.version << c.manual << c.offersShown << c.checkFor;
    EXPECT_EQ(d.showNewVersion, c.newVersion) << c.version << c.manual << c.checkFor;
    EXPECT_EQ(d.showTip, c.tip) << c.version << c.manual << c.checkFor;
    if (d.showNewVersion) {
      // A URL listed for the running version goes before the general upgradeUrl, so a 0409020000
      // program gets the "from492" link and not "full".
      EXPECT_EQ(d.url, "http://a/from492");
    }
  }
}

// A file that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A stub installer writes its arguments, one a line, into a file of its own.
class StubInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir.File("Applications").c_str(), 0755);
    // $$ is the process id, so stubs running at once write to different files. The arguments go to
    // a .tmp name first and mv puts the finished file in place, so a .txt file is never seen half
    // written.
    dir.Write("Applications/Tollvane",
              "#!/bin/sh\nout=\"$(dirname \"$0\")/run.$$\"\nfor a in \"$@\"; do echo \"$a\"; done > \"$out.tmp\"\n"
              "mv \"$out.tmp\" \"$out.txt\"\n");
    ::chmod(dir.File("Applications/Tollvane").c_str(), 0755);
  }
  // Waits for the stub's runs (each renames its file into place when done).
  std::vector<std::string> Runs(size_t count) {
    std::vector<std::string> runs;
    // The installers run on their own, so their files are polled for: up to 1000 tries 10 ms
    // apart, about ten seconds. Each try rebuilds the list from scratch, and after the last one
    // whatever was found is returned, even if it is fewer than count.
    for (int wait = 0; wait < 1000 && runs.size() < count; ++wait) {
      runs.clear();
      int status = 0;
      FILE* pipe = popen(("ls " + dir.File("Applications") + " | grep '\\.txt$'").c_str(), "r");
      char line[256];
      while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
        std::string name = line;
        // fgets keeps the newline that ends each name from ls, and the path must not contain it.
        name.pop_back();
        runs.push_back(ReadAll(dir.File("Applications/" + name)));
      }
      if (pipe != nullptr) status = pclose(pipe);
      (void)status;
      if (runs.size() < count) usleep(10000);
    }
    // File names hold process ids and the stubs finish in any order, so the runs are sorted by
    // content to make the comparison stable.
    std::sort(runs.begin(), runs.end());
    return runs;
  }
  TempDir dir;
};

// Row 0 starts the installer with its URL alone. Every other chosen row gives "/pt", the URL and a
// number that grows by 16 with each such start: rows 1 and 2 get 16 and 32, but in rows 0 and 2
// the second gets 16, since row 0 does not count.
TEST_F(StubInstaller, RowsGiveTheirArgumentVectors) {
  const std::vector<std::string> urls = {"http://p/zero.svm", "https://p/one.svm", "http://p/two.svm"};
  const struct {
    std::vector<int> rows;
    std::vector<std::vector<std::string>> starts;
  } cases[] = {
      {{0, 2}, {{"http://p/zero.svm"}, {"/pt", "http://p/two.svm", "16"}}},
      {{1, 2}, {{"/pt", "https://p/one.svm", "16"}, {"/pt", "http://p/two.svm", "32"}}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(update_InstallerArguments(c.rows, urls), c.starts);

  const std::string installer = update_InstallerPath(dir.Path());
  EXPECT_EQ(installer, dir.File("Applications/Tollvane"));
  for (const auto& arguments : update_InstallerArguments({0, 2}, urls))
    EXPECT_EQ(update_StartInstaller(installer, arguments), 1);
  // "/pt" sorts before "http", so the second start comes first in the sorted result.
  EXPECT_EQ(Runs(2), (std::vector<std::string>{"/pt\nhttp://p/two.svm\n16\n", "http://p/zero.svm\n"}));
}

TEST_F(StubInstaller, OnlyWebUrlsReachTheInstaller) {
  const std::string installer = update_InstallerPath(dir.Path());
  // Each vector breaks one rule: a local path, a file URL, another scheme behind a correct "/pt"
  // form, an option, a line break inside a web URL, and no arguments at all. A refusal returns 0.
  const std::vector<std::vector<std::string>> refused = {
      {"/home/user/.ssh/id_rsa"}, {"file:///etc/passwd"}, {"/pt", "ftp://p/x", "16"},
      {"-x"},                     {"http://a/\nb"},       {},
  };
  for (const auto& arguments : refused) EXPECT_EQ(update_StartInstaller(installer, arguments), 0);
  // The scheme is compared without regard to case.
  EXPECT_EQ(update_IsInstallerUrl("HTTPS://P/x.svm"), 1);
  EXPECT_TRUE(Runs(0).empty());
  // The URL is acceptable here, so the 0 comes from the installer file that does not exist.
  EXPECT_EQ(update_StartInstaller(dir.File("Applications/missing"), {"http://p/x"}), 0);
}

}  // namespace

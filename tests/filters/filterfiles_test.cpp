// Filter files on disk: a Filters tree that the test builds with the
// format's edge cases, the per-filter settings, the writer's bytes, a
// failed write that leaves the old file, and texts that must read back as
// they were written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/settings.h"
#include "filters/filterapply.h"
#include "filters/filterfiles.h"
#include "filters/filterlist.h"
#include "filters/filterrule.h"
#include "filters/filterstore.h"
#include "filters/serverfilter.h"
#include "platform/filewriter.h"
#include "tests/support/tempdir.h"

namespace {

const COLORREF kNone = static_cast<COLORREF>(-1);

std::unique_ptr<CServerFilter, void (*)(CServerFilter*)> FromText(const std::string& text) {
  std::unique_ptr<CServerFilter, void (*)(CServerFilter*)> filter(filter_NewFilter(), filter_FreeFilter);
  filter_ReadText(filter.get(), text.data(), text.size());
  return filter;
}

std::vector<std::string> RuleTexts(const CServerFilter* filter) {
  std::vector<std::string> texts;
  for (const CFilterRule* rule : filter->rules) {
    std::string text;
    filter_RuleToText(rule, &text);
    texts.push_back(text);
  }
  return texts;
}

class FilterFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_root = m_dir.File("Install");
    m_filters = m_root + "/Filters";
    m_store = std::make_unique<CSettingsFramework>();
    m_store->SetPath(m_dir.File("Settings.xml").c_str());
    m_store->StartLoad(0);
    filter_SetSettingsStore(m_store.get());
    filter_SetRootFolder(m_root.c_str());
  }
  void TearDown() override {
    filter_FreeAll();
    filter_SetSettingsStore(nullptr);
    filter_SetRootFolder("");
    m_store.reset();
    unsetenv("SV_REGISTRY_DIR");
  }

  void Write(const std::string& relative, const std::string& bytes) {
    const std::string path = m_filters + "/" + relative;
    MakeFolders(path.substr(0, path.rfind('/')));
    m_dir.Write(path.substr(m_dir.Path().size() + 1), bytes);
  }
  static void MakeFolders(const std::string& folder) {
    for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
      mkdir(folder.substr(0, at).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
  }
  std::string Group(const std::string& relative) {
    CServerFilter probe;
    filter_SetText(probe.path, (m_filters + "/" + relative).c_str());
    return filter_SettingsGroup(&probe);
  }

  TempDir m_dir;
  std::string m_root, m_filters;
  std::unique_ptr<CSettingsFramework> m_store;
};

TEST_F(FilterFilesTest, TheScanReadsEveryFileOfTheTreeInNameOrder) {
  Write("Game/Quake 3 Arena/B_pings.svf",
        "DESCRIPTION Fast servers\r\n"
        "Version 1,5\r\n"
        "game quake3\r\n"
        "ACTIVE 1\r\n"
        "Author   Someone  \r\n"
        "homepage http://example.org/\r\n"
        "directory \\ \\Pings\r\n"
        "commandline \"+set fs_game cstrike\"\r\n"
        "if [$server_ping] < 100\r\n"
        "and if [$server_map] startswith \"q3\"\r\n");
  Write("Game/Quake 3 Arena/a_yes.svf", "description Says yes\nactive yes\ngame any\n");
  Write("Game/readme.txt", "This folder holds game filters.\nif [$server_name] contains \"x\"\n");
  Write("Game/.backup/old.svf", "description Old\nactive 1\n");
  std::string longLine = "description " + std::string(1011, 'd') + "or if [$server_players_bots] == 0";
  longLine.resize(1500, ' ');
  Write("Music/Long.svf", longLine + "\n");
  // Entries that cannot be read: a dangling link and a FIFO (which a naive
  // reader would block on).
  ASSERT_EQ(symlink((m_filters + "/missing.svf").c_str(), (m_filters + "/Game/broken.svf").c_str()), 0);
  ASSERT_EQ(mkfifo((m_filters + "/Game/pipe.svf").c_str(), 0644), 0);
  m_store->SetBool(Group("Game/Quake 3 Arena/B_pings.svf").c_str(), "Active", 0);
  m_store->SetDword(Group("Game/readme.txt").c_str(), "TextColor", 0x0000FF);

  ASSERT_EQ(filter_ScanFolder((m_filters + "/").c_str()), 6);

  // Names in order without regard to case: "broken", "pipe", "Quake 3
  // Arena/" ("a_yes" before "B_pings"), "readme"; then "Music/".
  const char* const order[] = {"Game/broken.svf", "Game/pipe.svf", "Game/Quake 3 Arena/a_yes.svf",
                               "Game/Quake 3 Arena/B_pings.svf", "Game/readme.txt", "Music/Long.svf"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(filter_GetFilter(i), nullptr) << i;
    EXPECT_EQ(filter_GetFilter(i)->path, m_filters + "/" + order[i]) << i;
  }
  for (int i : {0, 1}) {
    const CServerFilter* unreadable = filter_GetFilter(i);
    EXPECT_EQ(unreadable->active, 0);
    EXPECT_EQ(unreadable->description[0], '\0');
    EXPECT_TRUE(unreadable->rules.empty());
  }

  const CServerFilter* yes = filter_GetFilter(2);
  EXPECT_STREQ(yes->description, "Says yes");
  EXPECT_EQ(yes->active, 0);  // 'active yes' is no "1"
  EXPECT_EQ(yes->gameType, 0);

  const CServerFilter* pings = filter_GetFilter(3);
  EXPECT_STREQ(pings->description, "Fast servers");
  EXPECT_FLOAT_EQ(pings->version, 1.5f);
  EXPECT_EQ(pings->gameType, GAME_QUAKE3);
  EXPECT_EQ(pings->active, 0);  // the store's "Active" over the file's
  EXPECT_STREQ(pings->author, "Someone");
  EXPECT_STREQ(pings->website, "http://example.org/");
  EXPECT_STREQ(pings->directory, "Pings");
  EXPECT_STREQ(pings->commandLine, "+set fs_game cstrike");
  EXPECT_EQ(RuleTexts(pings), (std::vector<std::string>{"if [$server_ping] < 100",
                                                        "and if [$server_map] startswith \"q3\""}));
  EXPECT_EQ(pings->variableSet, (std::vector<std::string>{"int_Var_Common_72", "int_Var_Common_69"}));
  EXPECT_EQ(pings->textColor, kNone);
  EXPECT_EQ(pings->backgroundColor, kNone);

  const CServerFilter* readme = filter_GetFilter(4);
  EXPECT_EQ(readme->rules.size(), 1u);
  EXPECT_EQ(readme->textColor, 0x0000FFu);

  // 1,500 characters arrive as two lines: the description of 256, and the
  // rule that starts at character 1,024.
  const CServerFilter* longOne = filter_GetFilter(5);
  EXPECT_EQ(std::string(longOne->description), std::string(256, 'd'));
  EXPECT_EQ(RuleTexts(longOne), std::vector<std::string>{"or if [$server_players_bots] == 0"});

  // The file's value was taken and stored, under the exact group.
  const std::string yesGroup = "Settings\\Filters\\filters\\game\\quake 3 arena\\a_yes.svf";
  EXPECT_EQ(filter_SettingsGroup(yes), yesGroup);
  EXPECT_EQ(m_store->GetBool(yesGroup.c_str(), "Active", 1, 0), 0);
  EXPECT_EQ(m_store->GetDword(yesGroup.c_str(), "TextColor", 7, 0), kNone);
}

TEST_F(FilterFilesTest, SettingsGoToTheStoreAndColourMinusOneDeletesTheValue) {
  Write("Game/fast.svf", "description Fast\nactive 0\nif [$server_ping] < 100\n");
  ASSERT_EQ(filter_ScanFolder((m_filters + "/").c_str()), 1);
  CServerFilter* filter = filter_GetFilter(0);
  const std::string group = filter_SettingsGroup(filter);

  filter_SaveActive(filter, 1);
  EXPECT_EQ(filter->active, 1);
  EXPECT_EQ(filter->modified, 0);
  EXPECT_EQ(m_store->GetBool(group.c_str(), "Active", 0, 0), 1);
  EXPECT_EQ(filter_GetSnapshot()->slots[0]->active, 1);  // the workers see it

  filter_SaveBackgroundColor(filter, 0x00FF00);
  EXPECT_EQ(filter->backgroundColor, 0x00FF00u);
  EXPECT_EQ(m_store->GetDword(group.c_str(), "BackgroundColor", 7, 0), 0x00FF00u);
  EXPECT_EQ(filter_GetSnapshot()->slots[0]->backgroundColor, 0x00FF00u);
  filter_SaveBackgroundColor(filter, kNone);
  EXPECT_EQ(filter->backgroundColor, kNone);
  EXPECT_EQ(m_store->Delete(group.c_str(), "BackgroundColor"), 0);  // already gone

  // A reload reads the stored state back over the file's.
  filter_ReloadAll((m_filters + "/").c_str(), 0);
  ASSERT_EQ(filter_GetCount(), 1);
  EXPECT_EQ(filter_GetFilter(0)->active, 1);
}

TEST_F(FilterFilesTest, WithoutAStoreActiveIsWrittenToTheFileAtSaveModified) {
  filter_SetSettingsStore(nullptr);
  Write("Game/fast.svf", "description Fast\nactive 0\n");
  ASSERT_EQ(filter_ScanFolder((m_filters + "/").c_str()), 1);
  CServerFilter* filter = filter_GetFilter(0);
  filter_SaveActive(filter, 1);
  filter_SaveTextColor(filter, 0x123456);  // not kept without a store
  EXPECT_EQ(filter->modified, 1);
  EXPECT_EQ(filter->textColor, kNone);
  EXPECT_NE(m_dir.Read("Install/Filters/Game/fast.svf").find("active 0\n"), std::string::npos);

  EXPECT_EQ(filter_SaveModified(), 0);
  EXPECT_EQ(filter->modified, 0);
  EXPECT_NE(m_dir.Read("Install/Filters/Game/fast.svf").find("active 1\n"), std::string::npos);
  filter_Shutdown();
  EXPECT_EQ(filter_GetCount(), 0);
}

TEST_F(FilterFilesTest, TheWriterGivesTheseBytes) {
  auto filter = FromText(
      "description Fast servers\nversion 1,5\ngame QUAKE3\nauthor A. Author\ncomments Low pings only\n"
      "email a@example.org\nhomepage http://example.org/\ndirectory Pings\nfilename fast.svf\n"
      "commandline +set fs_game osp\nactive 1\n"
      "if [$server_ping] < 100\nor if [$server_players_active] >= 2\n");
  CFilterRule* bare = filter_ParseRule("if [$server_players_bots] == 0");
  ASSERT_NE(bare, nullptr);
  bare->conjunction = FILTER_CONJ_NONE;  // a rule without conjunction text is left out
  filter->rules.push_back(bare);

  EXPECT_EQ(filter_WriteText(filter.get()),
            "description Fast servers\n"
            "version 1.5\n"
            "game Quake3\n"
            "author A. Author\n"
            "comments Low pings only\n"
            "email a@example.org\n"
            "homepage http://example.org/\n"
            "directory Pings\n"
            "filename fast.svf\n"
            "commandline +set fs_game osp\n"
            "active 1\n"
            "if [$server_ping] < 100\n"
            "or if [$server_players_active] >= 2\n");

  filter->gameType = 0;
  filter->active = 0;
  const std::string anyGame = filter_WriteText(filter.get());
  EXPECT_NE(anyGame.find("\ngame any\n"), std::string::npos);
  EXPECT_NE(anyGame.find("\nactive 0\n"), std::string::npos);
}

// Texts that each save and reload changed before: a command line that
// begins or ends with a double quote lost its last quote, and a comment
// longer than a line came back with its tail read as a line of its own.
TEST_F(FilterFilesTest, TextsReadBackAsWritten) {
  const char* const commandLines[] = {
      "+set sv_hostname \"My Server\"", "\"+set fs_game cstrike\"", "\"", "\"\"", "+connect \"a b", "plain +set a 1", "",
  };
  for (const char* commandLine : commandLines) {
    CServerFilter filter;
    filter_SetText(filter.commandLine, commandLine);
    auto back = FromText(filter_WriteText(&filter));
    EXPECT_STREQ(back->commandLine, commandLine);
  }

  // The comment's tail past the reader's line holds text that reads as a rule.
  std::string comments(1000, 'c');
  comments += " if [$server_ping] < 5";
  CServerFilter filter;
  filter_SetText(filter.comments, comments.c_str());
  const std::string text = filter_WriteText(&filter);
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    EXPECT_LE(end - start, static_cast<size_t>(FILTER_LINE_MAX));
  }
  auto back = FromText(text);
  EXPECT_TRUE(back->rules.empty());
  EXPECT_EQ(std::string(back->comments), comments.substr(0, FILTER_LINE_MAX - 9));
  EXPECT_EQ(filter_WriteText(back.get()), text);

  // Line ends inside a field become blanks rather than lines of their own.
  filter_SetText(filter.description, "two\nif [$server_ping] < 5");
  EXPECT_TRUE(FromText(filter_WriteText(&filter))->rules.empty());
}

int FailRename(FileWriterStep step, const char*) { return step == FILEWRITER_RENAME ? 1 : 0; }

// The old file stays whole when the new one cannot be made or moved.
TEST_F(FilterFilesTest, AFailedWriteReturnsZeroAndLeavesTheOldFile) {
  const std::string old = "description Old\nactive 1\n";
  Write("Game/fast.svf", old);
  auto filter = FromText("description New\n");
  filter_SetText(filter->path, (m_filters + "/Game/fast.svf").c_str());

  filewriter_SetHook(FailRename);
  EXPECT_EQ(filter_WriteFile(filter.get()), 0);
  filewriter_SetHook(nullptr);
  EXPECT_EQ(m_dir.Read("Install/Filters/Game/fast.svf"), old);

  // A folder this user may not write to; root may write anywhere, so a
  // child that has given up root does the writing.
  ASSERT_EQ(chmod((m_filters + "/Game").c_str(), 0555), 0);
  ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(filter_WriteFile(filter.get()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod((m_filters + "/Game").c_str(), 0755);
  EXPECT_EQ(m_dir.Read("Install/Filters/Game/fast.svf"), old);

  EXPECT_EQ(filter_WriteFile(filter.get()), 1);
  EXPECT_EQ(m_dir.Read("Install/Filters/Game/fast.svf").rfind("description New\n", 0), 0u);
  filter_SetText(filter->path, "");
  EXPECT_EQ(filter_WriteFile(filter.get()), 0);  // never saved: no path
}

}  // namespace

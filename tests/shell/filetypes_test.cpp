/*
 * Checks how the program registers its file types and its link scheme, first as registry values
 * under HKEY_CLASSES_ROOT and then as a desktop entry that the xdg tools read. The fixture points
 * the registry and the XDG folders into a temporary directory, so the app_ calls write there and
 * the tests read the outcome back through ReadText or a shell command. The tests that use the
 * desktop tools write the entry first, then make it the scheme's handler, and are skipped where a
 * tool is missing. The rules for a program path in the entry are checked on strings alone, without
 * the fixture.
 */
#include "shell/filetypes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/regstore.h"
#include "shell/app.h"
#include "tests/support/tempdir.h"

namespace {

// An absent value reads as "<missing>", which keeps it apart from one that exists but is empty.
// For a REG_DWORD only the first byte is shown, so the bytes 2, 0, 0, 0 give "dword:2". Text is
// cut at its first NUL, or taken whole if it has none.
std::string ReadText(const std::string& key, const std::string& name) {
  RegValue value;
  if (!regstore_ReadValue(HKEY_CLASSES_ROOT, key, name, &value)) return "<missing>";
  if (value.type == REG_DWORD) return "dword:" + std::to_string(value.data.empty() ? 0 : value.data[0]);
  const std::string bytes(value.data.begin(), value.data.end());
  return bytes.substr(0, bytes.find('\0'));
}

// Runs a shell command line and gives its output and exit code.
int RunShell(const std::string& command, std::string* output) {
  // Only standard output comes through the pipe; callers that want error text as well add 2>&1 to
  // the command.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  std::string text;
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  // Reached at end of output, so the child cannot hang on a full pipe while pclose waits for it.
  const int status = pclose(pipe);
  if (output) *output = text;
  // A shell ended by a signal has no exit code; -1 lies outside 0 to 255 and so matches no real
  // one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name) { return RunShell(std::string("command -v ") + name + " >/dev/null 2>&1", nullptr) == 0; }

// Gives each test its own registry, data and config folders, and puts back the global install
// folder that a test may change.
class FileTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_dir.File("config").c_str(), 1);
    // No system desktop entries take part.
    setenv("XDG_DATA_DIRS", m_dir.File("nodata").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", m_dir.File("noconfig").c_str(), 1);
    m_savedFolder = g_appFolder;
  }
  void TearDown() override {
    g_appFolder = m_savedFolder;
    // The variables are removed, not set back to earlier values. This runs before m_dir is
    // destroyed, so none of them is left naming a deleted folder.
    for (const char* name : {"SV_REGISTRY_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
      unsetenv(name);
  }
  TempDir m_dir;
  std::string m_savedFolder;
};

struct PackRow {
  const char* extension;
  const char* progId;
  const char* verb;
  const char* typeName;
};
// Eight extensions share five program ids: ".svm" and ".svmp", for example, both lead to
// "Sorvenix.Mapshots" and must agree on verb and type name, since the second registration writes
// the same keys again.
const PackRow kPackRows[] = {
    {".svf", "Sorvenix.Filter", "&Install this Sorvenix filter", "Sorvenix Filter"},
    {".svm", "Sorvenix.Mapshots", "&Install this Sorvenix Mapshot Pack", "Sorvenix Mapshot Pack"},
    {".svmp", "Sorvenix.Mapshots", "&Install this Sorvenix Mapshot Pack", "Sorvenix Mapshot Pack"},
    {".svs", "Sorvenix.Skin", "&Install this Sorvenix PlayerWatch Skin", "Sorvenix PlayerWatch Skin"},
    {".svsk", "Sorvenix.Skin", "&Install this Sorvenix PlayerWatch Skin", "Sorvenix PlayerWatch Skin"},
    {".svp", "Sorvenix.ProgramPackage", "&Install this version of Sorvenix", "Sorvenix Update"},
    {".svpp", "Sorvenix.ProgramPackage", "&Install this version of Sorvenix", "Sorvenix Update"},
    {".svt", "Sorvenix.Theme", "&Install this Sorvenix Application Theme", "Sorvenix Application Theme"},
};

// Every key of the eight types and of the protocol, for an ordinary folder
// and for the root (no second separator), and the start-up's read-back.
TEST_F(FileTypesTest, RegistersEveryKeyAndReadsTheInstallFolderBack) {
  const struct {
    const char* folder;
    const char* prefix;
  } folders[] = {{"/opt/sv", "/opt/sv/"}, {"/", "/"}};
  // Both rounds use the same registry, so the second also shows that registering again replaces
  // the old folder: a path left from the first round would still begin with "/opt/sv/".
  for (const auto& f : folders) {
    SCOPED_TRACE(f.folder);
    g_appFolder = f.folder;
    app_RegisterUrlProtocolKeys(g_appFolder);
    // All rows are registered before any is read, so a shared program id is checked after its last
    // write.
    for (const PackRow& row : kPackRows) app_RegisterFileType(row.extension, row.progId, row.verb, row.typeName);
    const std::string prefix = f.prefix;
    for (const PackRow& row : kPackRows) {
      const std::string id = row.progId;
      EXPECT_EQ(ReadText(row.extension, ""), id);
      EXPECT_EQ(ReadText(row.extension, "Content Type"), "application/sorvenix");
      EXPECT_EQ(ReadText(id, ""), row.typeName);
      EXPECT_EQ(ReadText(id + "\\DefaultIcon", ""), prefix + "sorvenix.ico");
      EXPECT_EQ(ReadText(id + "\\Shell", ""), "open");
      EXPECT_EQ(ReadText(id + "\\Shell\\open", ""), row.verb);
      EXPECT_EQ(ReadText(id + "\\Shell\\open\\command", ""), prefix + "Applications/Tollvane \"%1\"");
    }
    EXPECT_EQ(ReadText("sorvenix", ""), "URL:Sorvenix Server Browser/Launcher");
    EXPECT_EQ(ReadText("sorvenix", "EditFlags"), "dword:2");
    // The value has to exist and be empty; its presence is what marks the key as a link scheme.
    // Were it absent, ReadText would give "<missing>".
    EXPECT_EQ(ReadText("sorvenix", "URL Protocol"), "");
    EXPECT_EQ(ReadText("sorvenix\\DefaultIcon", ""), prefix + "Sorvenix,0");
    EXPECT_TRUE(regstore_KeyExists(HKEY_CLASSES_ROOT, "sorvenix\\Shell"));
    const std::string command = ReadText("sorvenix\\Shell\\open\\command", "");
    EXPECT_EQ(command, prefix + "Sorvenix \"%1\"");
    EXPECT_EQ(ReadText("sorvenix\\Shell\\open\\command", "ApplicationsLocation"), prefix);
    // The start-up's read-back finds the folder in both values.
    EXPECT_EQ(app_InstallFolderFromCommand(command), prefix);
  }
}

// Two layers of escaping meet here. Inside quotes a backslash goes before a quote, dollar,
// backtick or backslash, and the entry's string format then doubles each backslash. One backslash
// in a path is therefore written as four, and a quote as two backslashes and the quote. A percent
// sign is doubled because a single one starts a field code.
TEST(FileTypesRules, ExecArgumentsFollowTheDesktopEntryRules) {
  const struct {
    const char* argument;
    const char* written;
  } cases[] = {
      {"/opt/sv/Sorvenix", "/opt/sv/Sorvenix"},
      {"/opt/my games/Sorvenix", "\"/opt/my games/Sorvenix\""},
      {"/opt/100%/Sorvenix", "/opt/100%%/Sorvenix"},
      {"/opt/a \"b\"/Sorvenix", "\"/opt/a \\\\\"b\\\\\"/Sorvenix\""},
      {"/opt/$HOME/x`y`", "\"/opt/\\\\$HOME/x\\\\`y\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) EXPECT_EQ(app_DesktopExecArgument(c.argument), c.written) << c.argument;
}

TEST_F(FileTypesTest, DesktopEntryIsValidAndBecomesTheSchemeHandler) {
  if (!HaveTool("desktop-file-validate") || !HaveTool("xdg-mime")) GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";
  std::string path;
  // The blank and the percent sign make the entry need both quoting and doubling, so the validator
  // sees the hard case.
  ASSERT_EQ(app_WriteUrlDesktopEntry("/opt/my games 100%", &path), 0);
  EXPECT_EQ(path, m_dir.File("data") + "/applications/sorvenix-url.desktop");
  std::string output;
  EXPECT_EQ(RunShell("desktop-file-validate '" + path + "' 2>&1", &output), 0) << output;
  // The validator can print warnings and still exit with 0, so its output has to be empty too.
  EXPECT_EQ(output, "");
  ASSERT_EQ(app_SetUrlHandler(), 0);
  EXPECT_EQ(RunShell("xdg-mime query default x-scheme-handler/sorvenix", &output), 0);
  EXPECT_EQ(output, "sorvenix-url.desktop\n");
}

// The link reaches a recorder standing in for the program, in a folder with
// a blank and a "%", as one argument.
TEST_F(FileTypesTest, XdgOpenHandsTheLinkToTheProgramAsOneArgument) {
  if (!HaveTool("xdg-open") || !HaveTool("xdg-mime") || !HaveTool("gio")) GTEST_SKIP() << "xdg-utils or gio missing";
  const std::string install = m_dir.File("install dir 100%");
  ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
  const std::string record = m_dir.File("record.txt");
  {
    std::ofstream recorder(install + "/Sorvenix");
    // The recorder puts each argument in brackets on its own line, so a link split in two would
    // show as two lines. It writes to a ".part" file and renames it, so the record appears under
    // its final name only when complete.
    recorder << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << record << ".part'\n"
             << "mv '" << record << ".part' '" << record << "'\n";
  }
  ASSERT_EQ(chmod((install + "/Sorvenix").c_str(), 0755), 0);
  ASSERT_EQ(app_WriteUrlDesktopEntry(install, nullptr), 0);
  ASSERT_EQ(app_SetUrlHandler(), 0);
  std::string output;
  // The desktop's own launcher reads the entry (the generic fallback of
  // xdg-open cannot start a path with blanks at all).
  ASSERT_EQ(RunShell("XDG_CURRENT_DESKTOP=GNOME timeout 60 xdg-open 'sorvenix://127.0.0.1:27960/?action=show' 2>&1", &output), 0)
      << output;
  // gio starts the program without waiting for it: wait for its record.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // If the time runs out, the file below does not open, the text stays empty and the comparison
  // fails.
  while (access(record.c_str(), R_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "[sorvenix://127.0.0.1:27960/?action=show]\n");
}

}  // namespace

/*
 * Checks the path helpers against real folders and a controlled environment. The lookup cases
 * build a small tree in a TempDir and compare the returned paths with the spelling on disk, so
 * they need a file system that tells upper from lower case. The folder cases steer the helpers
 * through environment variables set by an EnvGuard, whose destructor restores them even when an
 * assertion ends the test early.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/tempdir.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // A name may be set several times in one test. Each call saves the value it finds, and the
    // destructor walks the list backwards, so the oldest value is put back last and wins. nullopt
    // marks a variable that was not set, as opposed to an empty one.
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace

TEST(PathToNative, FindsComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.Write("Data/Languages/Lang-EN.xml", "x");
  dir.Write("Data/Mapshots/readme", "x");
  dir.Write("Data/Mapshots/README", "x");
  const std::string root = dir.Path();
  struct Case {
    std::string input, expected;
  } cases[] = {
      {root + "\\Data\\Languages\\Lang-EN.xml", root + "/Data/Languages/Lang-EN.xml"},
      {root + "\\data\\LANGUAGES\\lang-en.XML", root + "/Data/Languages/Lang-EN.xml"},
      {root + "/DATA/languages", root + "/Data/Languages"},
      // an exact name wins over a caseless one
      {root + "\\data\\mapshots\\README", root + "/Data/Mapshots/README"},
      {root + "\\data\\mapshots\\readme", root + "/Data/Mapshots/readme"},
      // below a missing component everything stays as written
      {root + "\\data\\Missing\\LANGUAGES\\x.txt", root + "/Data/Missing/LANGUAGES/x.txt"},
      {root + "\\Data\\Languages\\", root + "/Data/Languages/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(path_ToNative(c.input), c.expected) << c.input;
}

// Separators of both kinds are dropped where the two parts meet, but those inside the relative
// part stay as they are; converting them is left to path_ToNative. An empty folder adds no
// separator, and the root keeps its own.
TEST(PathJoin, PutsExactlyOneSeparator) {
  struct Case {
    const char *folder, *relative, *expected;
  } cases[] = {
      {"/a", "b\\c", "/a/b\\c"},     {"/a/", "b", "/a/b"},      {"/a//", "\\\\b", "/a/b"},
      {"/a", "/b", "/a/b"},          {"", "b\\c", "b\\c"},      {"/", "b", "/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_Join(c.folder, c.relative), c.expected) << c.folder << " + " << c.relative;
}

TEST(PathExists, TellsFilesFoldersAndNothing) {
  TempDir dir;
  dir.Write("file.txt", "x");
  EXPECT_TRUE(path_Exists(dir.File("file.txt")));
  EXPECT_FALSE(path_IsDirectory(dir.File("file.txt")));
  EXPECT_TRUE(path_Exists(dir.Path()));
  EXPECT_TRUE(path_IsDirectory(dir.Path()));
  EXPECT_FALSE(path_Exists(dir.File("missing")));
  EXPECT_FALSE(path_IsDirectory(dir.File("missing")));
  EXPECT_FALSE(path_Exists(""));
}

TEST(PathDocumentsFolder, OverrideThenXdgToolThenHome) {
  TempDir dir;
  // Declared after dir, so the environment is restored before the folder it points into goes away.
  EnvGuard env;
  env.Set("HOME", dir.Path().c_str());

  env.Set("SV_DOCUMENTS_DIR", "/override/docs");
  EXPECT_EQ(path_DocumentsFolder(), "/override/docs");
  env.Set("SV_DOCUMENTS_DIR", nullptr);

  // A stand-in for the XDG tool, found through PATH.
  dir.Write("bin/xdg-user-dir", "#!/bin/sh\n[ \"$1\" = DOCUMENTS ] && echo /xdg/Dokumente\n");
  ASSERT_EQ(chmod(dir.File("bin/xdg-user-dir").c_str(), 0700), 0);
  // PATH now holds this folder alone. The script still runs because its interpreter has an
  // absolute path and it needs only what the shell has built in.
  env.Set("PATH", dir.File("bin").c_str());
  EXPECT_EQ(path_DocumentsFolder(), "/xdg/Dokumente");

  // Output that is not an absolute path is turned down, and the default below HOME applies.
  dir.Write("bin/xdg-user-dir", "#!/bin/sh\necho not-a-path\n");
  EXPECT_EQ(path_DocumentsFolder(), dir.Path() + "/Documents");

  env.Set("PATH", dir.File("nothing-here").c_str());
  EXPECT_EQ(path_DocumentsFolder(), dir.Path() + "/Documents");
}

TEST(PathConfigFolder, XdgConfigHomeElseHome) {
  EnvGuard env;
  env.Set("HOME", "/home/tester");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(path_ConfigFolder(), "/cfg/sorvenix");
  env.Set("XDG_CONFIG_HOME", "relative/cfg");  // invalid by the XDG rules
  EXPECT_EQ(path_ConfigFolder(), "/home/tester/.config/sorvenix");
  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(path_ConfigFolder(), "/home/tester/.config/sorvenix");
}

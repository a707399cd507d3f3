/*
 * Exercises the registry store through its public functions against hive files in a temporary
 * folder. SV_REGISTRY_DIR points the store at that folder, so a test can also look at the files
 * behind its back: their names, modes, inodes and bytes. Writes go through the store, and reads
 * come back through it or through a forked child, which proves that the file and not process
 * memory carries the data. Several tests damage or replace the hive file directly to see how the
 * store reacts to changes it did not make.
 */
#include "platform/regstore.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// Registry strings carry their terminating zero as part of the data, so "one" is stored as 4
// bytes.
RegValue Sz(const std::string& text) {
  RegValue v;
  v.type = REG_SZ;
  v.data.assign(text.begin(), text.end());
  v.data.push_back(0);
  return v;
}

RegValue Bytes(DWORD type, const std::vector<BYTE>& data) {
  RegValue v;
  v.type = type;
  v.data = data;
  return v;
}

// Returns the raw bytes, terminating zero included. Expected values are therefore built with an
// explicit length, such as std::string("two", 4); a plain "two" would not compare equal.
std::string ReadText(RegHive hive, const std::string& key, const std::string& name) {
  RegValue v;
  if (!regstore_ReadValue(hive, key, name, &v)) return "<missing>";
  return std::string(v.data.begin(), v.data.end());
}

// Every test gets a registry folder of its own that does not exist yet, so
// the store has to create it.
class RegStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SV_REGISTRY_DIR");
    if (old) m_oldDir = old;
    // Only the name is made here. The variable changes from test to test within one process, so
    // the store must not hold on to the folder of an earlier test.
    m_folder = m_temp.File("registry");
    setenv("SV_REGISTRY_DIR", m_folder.c_str(), 1);
  }
  void TearDown() override {
    if (m_oldDir)
      setenv("SV_REGISTRY_DIR", m_oldDir->c_str(), 1);
    else
      unsetenv("SV_REGISTRY_DIR");
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    // A folder that does not exist yet gives an empty list, which lets HiveFile be called before
    // the first write.
    if (DIR* dir = opendir(m_folder.c_str())) {
      while (const dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(dir);
    }
    // readdir gives no particular order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The hive file is whichever file appeared next to the lock files.
  std::string HiveFile() const {
    for (const std::string& name : FolderEntries())
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hive") == 0) return m_folder + "/" + name;
    // An empty result means that no hive has been written yet.
    return std::string();
  }

  static ino_t Inode(const std::string& path) {
    struct stat st {};
    // 0 stands for a failed stat, so a test that compares inodes should first make sure that it
    // got a real one.
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  TempDir m_temp;
  std::string m_folder;
  std::optional<std::string> m_oldDir;
};

// Runs body in a child process and returns its exit status.
template <typename Body>
pid_t StartChild(Body body) {
  const pid_t pid = fork();
  // _exit ends the child right here. Returning would let it run on through the remaining tests,
  // and exit would run handlers and flush buffers inherited from the parent. The parent gets the
  // pid at once, so several children can run side by side until WaitChild collects them.
  if (pid == 0) _exit(body());
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  // A child killed by a signal has no exit status and gives -1, which cannot be mistaken for the 0
  // of success.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST_F(RegStoreTest, RoundTripsAnyBytes) {
  std::vector<BYTE> everyByte(256);
  for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<BYTE>(i);
  // The literal %41 must come back as it is and not as the letter A, although the hive file uses %
  // for its own escapes.
  const std::string oddKey = "Software\\Odd key %41 \xC3\xA4\\Sub";
  struct Case {
    std::string key, name;
    RegValue value;
  } cases[] = {
      {"Software\\Sorvenix\\Misc", "LastExecutionPath", Sz("/opt/sorvenix")},
      {"Software\\Sorvenix\\Misc", "", Sz("the default value")},
      {"Software\\Sorvenix\\Misc", "with space %20 and\nnewline", Sz("a\tb\r\nc")},
      {"Software\\Sorvenix\\Misc", "Binary", Bytes(REG_BINARY, everyByte)},
      {"Software\\Sorvenix\\Misc", "Dword", Bytes(REG_DWORD, {0x78, 0x56, 0x34, 0x12})},
      {"Software\\Sorvenix\\Misc", "Empty", Bytes(REG_BINARY, {})},
      {oddKey, "\xFF\x01", Bytes(0xFFFFFFFFu, {0, 0, 0})},
  };
  // All values are written before the first is read, so a write that damages an earlier value
  // shows up as well.
  for (const Case& c : cases) ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, c.key, c.name, c.value)) << c.name;
  for (const Case& c : cases) {
    RegValue read;
    ASSERT_TRUE(regstore_ReadValue(HKEY_CURRENT_USER, c.key, c.name, &read)) << c.name;
    EXPECT_EQ(read.type, c.value.type) << c.name;
    EXPECT_EQ(read.data, c.value.data) << c.name;
  }
  // The empty name counts as a value of its own. The seventh case lies under another key and is
  // not included.
  EXPECT_EQ(regstore_EnumValueNames(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc").size(), 6u);
  // The odd key was written last but is listed first, so the order is not that of writing. Only
  // direct children appear: Misc and Sub are absent.
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "Software"),
            (std::vector<std::string>{"Odd key %41 \xC3\xA4", "Sorvenix"}));
}

TEST_F(RegStoreTest, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc", "LastPath", Sz("one")));
  // Differs in case from the existing path, so it has to land below the existing Misc instead of
  // starting a second tree. Its LASTPATH belongs to New and leaves the value in Misc alone.
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\sorvenix\\MISC\\New", "LASTPATH", Sz("x")));
  // Replaces the data of LastPath but not its spelling, hence the single name in its first form
  // below.
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "software\\SORVENIX\\misc", "lastpath", Sz("two")));

  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "sOfTwArE\\SorVenix\\misc", "LASTPATH"), std::string("two", 4));
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "software\\sorvenix\\misc\\new"));
  EXPECT_EQ(regstore_EnumValueNames(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc"),
            std::vector<std::string>{"LastPath"});
  // The empty path names the root of the hive.
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, ""), std::vector<std::string>{"Software"});
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "software\\sorvenix"), std::vector<std::string>{"Misc"});
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc"), std::vector<std::string>{"New"});
}

TEST_F(RegStoreTest, KeysAndTheirParentsAreCreated) {
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "A\\B"));
  ASSERT_TRUE(regstore_CreateKey(HKEY_CURRENT_USER, "A\\B\\C"));
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "A"));
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "A\\B"));
  // doubled and outer backslashes name the same key
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "\\A\\\\B\\C\\"));
  // C exists only below A\B; a key is found by its whole path, not by its last component.
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "A\\C"));
  EXPECT_TRUE(regstore_EnumValueNames(HKEY_CURRENT_USER, "A\\B\\C").empty());
}

TEST_F(RegStoreTest, DeleteKeyRemovesItsSubtreeOnly) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "A\\B\\C", "v", Sz("1")));
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "A\\B", "v", Sz("2")));
  // A\BB starts with the same characters as A\B but is its sibling. Deleting by plain text prefix
  // would take it along.
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "A\\BB", "v", Sz("3")));
  ASSERT_TRUE(regstore_DeleteKey(HKEY_CURRENT_USER, "a\\b"));
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "A\\B"));
  EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "A\\B\\C"));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "A\\BB", "v"), std::string("3", 2));
  EXPECT_EQ(regstore_EnumSubkeys(HKEY_CURRENT_USER, "A"), std::vector<std::string>{"BB"});
}

// A deletion that finds nothing may be answered from the file as last
// parsed, but only while the file is that file: a value another process
// wrote since (a new file renamed over the old), or the same file rewritten
// in place with the value, is deleted.
TEST_F(RegStoreTest, DeletingAfterAnotherWriterAddedTheValueDeletesIt) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "other", Sz("1")));
  // Finds nothing, which gives the store the chance to remember the file as it is now.
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v"));
  // The child has its own memory, so the parent can learn of this value only from the file.
  const pid_t child = StartChild([] { return regstore_WriteValue(HKEY_CURRENT_USER, "K", "v", Sz("2")) ? 0 : 1; });
  ASSERT_EQ(WaitChild(child), 0);
  const std::string name = "registry/" + HiveFile().substr(m_folder.size() + 1);
  // Keeps the bytes of a hive that holds both values, to be put back in place later.
  const std::string withValue = m_temp.Read(name);
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v"));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "v"), "<missing>");

  // Again a deletion that finds nothing, so that what the store may remember is a file without v.
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v"));
  const ino_t inode = Inode(HiveFile());
  {
    // Opening with "wb" truncates the existing file and keeps its inode. A store that compared
    // inodes alone would take it for the file it knows and leave v undeleted.
    FILE* f = fopen(HiveFile().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(withValue.data(), 1, withValue.size(), f);
    fclose(f);
  }
  ASSERT_EQ(Inode(HiveFile()), inode);
  ASSERT_EQ(ReadText(HKEY_CURRENT_USER, "K", "v"), std::string("2", 2));
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v"));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "v"), "<missing>");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "other"), std::string("1", 2));
}

TEST_F(RegStoreTest, DeleteValueRemovesOnlyThatValue) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "One", Sz("1")));
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "Two", Sz("2")));
  ASSERT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "k", "ONE"));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "One"), "<missing>");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "Two"), std::string("2", 2));
  EXPECT_TRUE(regstore_KeyExists(HKEY_CURRENT_USER, "K"));
}

TEST_F(RegStoreTest, DeletingWhatIsMissingWritesNothing) {
  // Deleting what is not there counts as success, and it must not create a hive file just to
  // record that.
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v"));
  EXPECT_TRUE(regstore_DeleteKey(HKEY_CURRENT_USER, "K"));
  EXPECT_EQ(HiveFile(), "");

  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "v", Sz("1")));
  const std::string file = HiveFile();
  const ino_t before = Inode(file);
  ASSERT_NE(before, 0u);
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "other"));
  EXPECT_TRUE(regstore_DeleteValue(HKEY_CURRENT_USER, "Missing", "v"));
  EXPECT_TRUE(regstore_DeleteKey(HKEY_CURRENT_USER, "Missing"));
  // The key exists as K, so creating k is a success with nothing to write.
  EXPECT_TRUE(regstore_CreateKey(HKEY_CURRENT_USER, "k"));
  // every write renames a new file into place, so the same inode means no write
  EXPECT_EQ(Inode(file), before);
}

TEST_F(RegStoreTest, HivesAreSeparate) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_LOCAL_MACHINE, "Software\\Messenger", "Path", Sz("/opt/m")));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Software\\Messenger", "Path"), "<missing>");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "Software\\Messenger", "Path"), "<missing>");
  // 7 is the six characters of the path and the terminating zero.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "Software\\Messenger", "Path"), std::string("/opt/m", 7));
}

TEST_F(RegStoreTest, FilesAreReadableByTheUserOnly) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "v", Sz("secret")));
  struct stat st {};
  ASSERT_EQ(stat(m_folder.c_str(), &st), 0);
  // The mask leaves only the permission bits; st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::vector<std::string> entries = FolderEntries();
  ASSERT_EQ(entries.size(), 2u) << "hive and lock only, no temporary left behind";
  for (const std::string& name : entries) {
    ASSERT_EQ(stat((m_folder + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(RegStoreTest, UnparsableFileReadsEmptyAndIsNeverOverwritten) {
  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "v", Sz("1")));
  const std::string file = HiveFile();
  ASSERT_NE(file, "");
  const std::string valid = m_temp.Read("registry/" + file.substr(m_folder.size() + 1));
  // The cases built by hand show the format: a header line, K lines that open a key, V lines with
  // name, numeric type and data for that key, and END. Most break one rule each; 99999999999, for
  // one, is a number but does not fit the 32 bits of a type. The cut-off cases start from a hive
  // the store wrote itself.
  const std::string corrupt[] = {
      "not a hive at all",
      valid.substr(0, valid.size() - 4),  // cut off before the end marker
      valid.substr(0, valid.size() - 1),  // last line without its newline
      valid + "K :X\n",                   // something after the end marker
      "SVREG 1\nV :v 1 :x\nEND\n",        // a value outside any key
      "SVREG 1\nK :A\nV :v 1 :%4\nEND\n", // cut escape
      "SVREG 1\nK :A\nV :v 1 :%GG\nEND\n",
      "SVREG 1\nK :A\nV :v x1 :41\nEND\n",
      "SVREG 1\nK :A\nV :v 99999999999 :41\nEND\n",
      "SVREG 1\nK A\nEND\n",              // field without its marker
      std::string("SVREG 1\nK :A\x01\nEND\n"),
  };
  for (const std::string& bytes : corrupt) {
    {
      FILE* f = fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "v"), "<missing>") << bytes;
    EXPECT_FALSE(regstore_KeyExists(HKEY_CURRENT_USER, "K")) << bytes;
    EXPECT_FALSE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "w", Sz("2"))) << bytes;
    // On a readable hive, deleting something missing succeeds. Here it has to fail, because the
    // store cannot know what the file holds.
    EXPECT_FALSE(regstore_DeleteValue(HKEY_CURRENT_USER, "K", "v")) << bytes;
    EXPECT_FALSE(regstore_DeleteKey(HKEY_CURRENT_USER, "K")) << bytes;
    EXPECT_FALSE(regstore_CreateKey(HKEY_CURRENT_USER, "New")) << bytes;
    // The bytes are compared after all four attempts to change the hive, so whatever can still be
    // rescued from a damaged file is left untouched.
    EXPECT_EQ(m_temp.Read("registry/" + file.substr(m_folder.size() + 1)), bytes);
  }
}

TEST_F(RegStoreTest, FolderThatCannotBeMadeFailsTheWrite) {
  m_temp.Write("plainfile", "x");
  // A folder cannot be made below a plain file, whatever the user's rights, so this fails for root
  // too. TearDown puts the variable back.
  setenv("SV_REGISTRY_DIR", m_temp.File("plainfile/registry").c_str(), 1);
  EXPECT_FALSE(regstore_WriteValue(HKEY_CURRENT_USER, "K", "v", Sz("1")));
  EXPECT_FALSE(regstore_CreateKey(HKEY_CURRENT_USER, "K"));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "K", "v"), "<missing>");
}

TEST_F(RegStoreTest, ValuesPersistAcrossProcesses) {
  // The child reports through its exit status, since a failed expectation recorded there would be
  // lost with the child's memory.
  const pid_t writer = StartChild([] {
    return regstore_WriteValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc", "LastExecutionPath", Sz("/opt/sv")) ? 0
                                                                                                                   : 1;
  });
  ASSERT_EQ(WaitChild(writer), 0);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "software\\sorvenix\\misc", "lastexecutionpath"), std::string("/opt/sv", 8));

  ASSERT_TRUE(regstore_WriteValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc", "FromParent", Sz("p")));
  const pid_t reader = StartChild([] {
    RegValue v;
    // The size of 2 is the letter p and its terminating zero.
    return regstore_ReadValue(HKEY_CURRENT_USER, "Software\\Sorvenix\\Misc", "FromParent", &v) && v.data.size() == 2
               ? 0
               : 1;
  });
  EXPECT_EQ(WaitChild(reader), 0);
}

// Six writers, two processes and four threads, add values to one key at the same time. A hive is
// one file that is replaced as a whole, so a writer that started from an outdated copy would wipe
// out the others' values. The final count of 6 * 40 = 240 names shows that none was lost.
TEST_F(RegStoreTest, ConcurrentWritersLoseNoValue) {
  constexpr int kPerWriter = 40;
  auto writeMany = [](const std::string& prefix) {
    for (int i = 0; i < kPerWriter; ++i)
      if (!regstore_WriteValue(HKEY_CURRENT_USER, "Shared", prefix + std::to_string(i), Sz(prefix))) return false;
    return true;
  };
  // Both children are forked before any thread starts. A fork copies only the calling thread, and
  // a lock held by another one at that moment would stay locked in the child for good.
  const pid_t first = StartChild([&] { return writeMany("first") ? 0 : 1; });
  const pid_t second = StartChild([&] { return writeMany("second") ? 0 : 1; });
  std::vector<std::thread> threads;
  // int rather than bool, because vector<bool> packs its elements into shared words and threads
  // writing neighbouring ones would race.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { ok[t] = writeMany("thread" + std::to_string(t) + "-"); });
  // Joined before the first ASSERT: returning early with a running thread in the vector would end
  // the program.
  for (auto& th : threads) th.join();
  ASSERT_EQ(WaitChild(first), 0);
  ASSERT_EQ(WaitChild(second), 0);
  EXPECT_EQ(ok, std::vector<int>(4, 1));
  EXPECT_EQ(regstore_EnumValueNames(HKEY_CURRENT_USER, "Shared").size(), static_cast<size_t>(6 * kPerWriter));
}

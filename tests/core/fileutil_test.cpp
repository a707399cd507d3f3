/*
 * Checks the util_ helpers for files, folders, temporary names, the recycle bin, command-line
 * switches and Base64, using real files in temporary folders and tables of cases. Tests that
 * depend on process-wide state change it through ScopedEnv or ScopedCwd, whose destructors put it
 * back for the tests that follow. Several paths are passed with backslashes or in a different
 * letter case than on disk, because the helpers are expected to find the real entry anyway. Encode
 * and Decode wrap the raw Base64 calls in strings; size queries and bad arguments are tested on
 * the functions directly.
 */
#include "core/fileutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before the variable changes, since the pointer from getenv may not
  // survive setenv or unsetenv. A null value removes the variable for the scope.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name;
  std::string m_old;
  // Tells an unset variable from one set to an empty string. m_old is empty in both cases, but the
  // first must be removed again and the second written back.
  bool m_had = false;
};

class ScopedCwd {
 public:
  // The initializer runs before the body, so m_old holds the folder that was current before the
  // change.
  explicit ScopedCwd(const std::string& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
  ~ScopedCwd() { fs::current_path(m_old); }

 private:
  fs::path m_old;
};

std::string ToBackslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string Encode(const std::string& bytes, int capacity = 256) {
  // The spare byte keeps the buffer non-empty at capacity 0, so the pointer is not null and the
  // call is not taken for a size query. '#' is outside the Base64 alphabet, so a byte counted in n
  // but not written shows up in the comparison.
  std::vector<char> out(static_cast<size_t>(capacity) + 1, '#');
  int size = capacity;
  int n = util_Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out.data(),
                            &size);
  return std::string(out.data(), static_cast<size_t>(n));
}

std::string Decode(const std::string& text, int capacity = 256) {
  // Same spare byte as in Encode; the result is cut to the count the decoder returns, so zero
  // bytes in the output are kept.
  std::vector<BYTE> out(static_cast<size_t>(capacity) + 1, 0xEE);
  int n = util_Base64Decode(text.c_str(), out.data(), capacity);
  return std::string(out.begin(), out.begin() + n);
}

}  // namespace

TEST(UtilFileSize, SizesAndFailures) {
  TempDir dir;
  dir.Write("sub/five.bin", "12345");
  dir.Write("empty", "");
  EXPECT_EQ(util_GetFileSize(dir.File("sub/five.bin").c_str()), 5);
  EXPECT_EQ(util_GetFileSize(ToBackslashes(dir.File("SUB/Five.bin")).c_str()), 5);
  // An empty file answers 0, which keeps -1 free to mean failure: a missing file, a folder or a
  // null path.
  EXPECT_EQ(util_GetFileSize(dir.File("empty").c_str()), 0);
  EXPECT_EQ(util_GetFileSize(dir.File("missing").c_str()), -1);
  EXPECT_EQ(util_GetFileSize(dir.File("sub").c_str()), -1);
  EXPECT_EQ(util_GetFileSize(nullptr), -1);
}

TEST(UtilFileChecksum, SumsBytesFromTheOffset) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    // -1 sums the whole file, just as 0 does.
    long long offset;
    uint32_t sum;
  };
  // The byte 0xFF must count as 255 and not as -1: 255 + 1 = 256, and 10000 * 255 = 2550000. From
  // offset 4095 a file of 10000 twos leaves 5905 bytes, so 11810. An offset past the end is still
  // a success, with a sum of 0.
  const Case cases[] = {
      {"two bytes", "\xFF\x01", -1, 256},
      {"from offset 1", "\xFF\x01", 1, 1},
      {"offset 0", "\xFF\x01", 0, 256},
      {"offset past the end", "\xFF\x01", 10, 0},
      {"empty", "", -1, 0},
      {"several pieces", std::string(10000, '\xFF'), -1, 2550000},
      {"several pieces from 4095", std::string(10000, '\x02'), 4095, 2 * (10000 - 4095)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("f", c.bytes);
    // Starts from a wrong value so that a function which adds to the caller's sum, or leaves it
    // alone, fails the check.
    uint32_t sum = 12345;
    EXPECT_EQ(util_GetFileChecksum(dir.File("f").c_str(), &sum, c.offset), 1);
    EXPECT_EQ(sum, c.sum);
  }
  uint32_t sum = 12345;
  EXPECT_EQ(util_GetFileChecksum(dir.File("missing").c_str(), &sum, -1), 0);
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(util_GetFileChecksum(nullptr, &sum, -1), 0);
  EXPECT_EQ(util_GetFileChecksum(dir.File("f").c_str(), nullptr, -1), 0);
}

TEST(UtilTempFile, CreatedEmptyInTmpdirWithPrefix) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().c_str());
  char* path = util_CreateTempFile("SETT");
  ASSERT_NE(path, nullptr);
  // The path is copied first because the returned buffer belongs to the caller and is released
  // with std::free.
  std::string name(path);
  std::free(path);
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.Path()));
  EXPECT_EQ(fs::path(name).filename().string().rfind("SETT", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);

  char* plain = util_CreateTempFile(nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(fs::is_regular_file(plain));
  std::free(plain);
}

// Every call takes a name nobody holds: files made earlier keep their bytes.
TEST(UtilTempFile, NeverReusesATakenName) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().c_str());
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    // Odd rounds go through TMPDIR and even rounds name the folder directly. Both end up in the
    // same folder, so the two functions must also avoid each other's names. Freeing the null path
    // of an even round does nothing.
    char* path = i % 2 ? util_CreateTempFile("sv") : nullptr;
    std::string name = path ? std::string(path) : util_CreateTempFileIn(dir.Path(), "sv");
    std::free(path);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(fs::file_size(name), 0u) << "an existing file was taken over: " << name;
    // Filling the file makes a later takeover visible, as a name handed out again would no longer
    // be found empty unless it had been truncated.
    dir.Write(fs::path(name).filename().string(), "used");
  }
  struct stat st {};
  ASSERT_EQ(stat(names.begin()->c_str(), &st), 0);
  // The mask 077 covers the group and other permission bits, so only the owner may have access.
  EXPECT_EQ(st.st_mode & 077, 0u) << "a temporary file is readable by others";
}

TEST(UtilTempFile, FailsWhereNoFileCanBeMade) {
  TempDir dir;
  // TMPDIR names a folder that does not exist, and the call must fail instead of creating the
  // folder or falling back to another one. The two functions report this differently: a null
  // pointer and an empty string.
  ScopedEnv tmp("TMPDIR", dir.File("missing").c_str());
  EXPECT_EQ(util_CreateTempFile("x"), nullptr);
  EXPECT_EQ(util_CreateTempFileIn(dir.File("missing"), "x"), "");
  EXPECT_EQ(util_CreateTempFileIn("", "x"), "");
}

TEST(UtilTempFile, InFolderGivenAsSystemPath) {
  TempDir dir;
  fs::create_directory(dir.File("Settings"));
  std::string name = util_CreateTempFileIn(ToBackslashes(dir.File("settings")), "SETT");
  ASSERT_FALSE(name.empty());
  // The folder was asked for as "settings", yet the returned path has to carry the spelling found
  // on disk.
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.File("Settings")));
  EXPECT_TRUE(fs::is_regular_file(name));
}

TEST(UtilCreateFolderPath, CreatesFoldersBeforeEachSeparator) {
  struct Case {
    const char* path;  // below the temporary folder, "/" written as given
    std::vector<const char*> created;
    std::vector<const char*> absent;
  };
  // A name counts as a folder when a separator follows it, whichever of the two separators it is.
  // So "/a/b" makes a and leaves b alone, while "/a/b/" makes both.
  const Case cases[] = {
      {"/a/b", {"a"}, {"a/b"}},
      {"/a/b/", {"a", "a/b"}, {}},
      {"\\x\\y\\z\\file.txt", {"x", "x/y", "x/y/z"}, {"x/y/z/file.txt"}},
      {"/m\\n/o\\", {"m", "m/n", "m/n/o"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case gets a fresh folder, so what an earlier case created cannot satisfy or spoil a
    // later one.
    TempDir dir;
    util_CreateFolderPath((dir.Path() + c.path).c_str());
    for (const char* f : c.created) EXPECT_TRUE(fs::is_directory(dir.File(f))) << f;
    for (const char* f : c.absent) EXPECT_FALSE(fs::exists(dir.File(f))) << f;
  }
}

TEST(UtilCreateFolderPath, ShortRelativeNamesAndExistingCase) {
  TempDir dir;
  // Declared after dir and therefore destroyed first, so the process has left the temporary folder
  // before dir goes away.
  ScopedCwd cwd(dir.Path());
  util_CreateFolderPath("a\\b\\");
  EXPECT_TRUE(fs::is_directory(dir.File("a/b")));

  fs::create_directory(dir.File("Data"));
  // The existing "Data" must be reused for "data"; a second folder differing in case would split
  // the contents.
  util_CreateFolderPath((dir.Path() + "\\data\\Packs\\").c_str());
  EXPECT_TRUE(fs::is_directory(dir.File("Data/Packs")));
  EXPECT_FALSE(fs::exists(dir.File("data")));
  util_CreateFolderPath(nullptr);
}

class RecycleBin : public ::testing::Test {
 protected:
  RecycleBin() : m_env("XDG_DATA_HOME", m_data.File("share").c_str()) {}
  std::string Trash(const std::string& rest) const { return m_data.File("share/Trash/" + rest); }

  TempDir m_data;
  TempDir m_work;
  // Must stay below m_data: members are initialised in declaration order, and the constructor
  // takes the variable's value from m_data.
  ScopedEnv m_env;
};

TEST_F(RecycleBin, MovesFilesAndFoldersIntoTheTrash) {
  m_work.Write("my file.txt", "one");
  m_work.Write("folder/inner.txt", "two");
  util_DeleteToRecycleBin(m_work.File("my file.txt").c_str());
  util_DeleteToRecycleBin(ToBackslashes(m_work.File("folder")).c_str());

  EXPECT_FALSE(fs::exists(m_work.File("my file.txt")));
  EXPECT_FALSE(fs::exists(m_work.File("folder")));
  EXPECT_EQ(m_data.Read("share/Trash/files/my file.txt"), "one");
  EXPECT_EQ(m_data.Read("share/Trash/files/folder/inner.txt"), "two");

  std::string info = m_data.Read("share/Trash/info/my file.txt.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // In the recorded path the space is written as %20 while the slashes stay as they are.
  EXPECT_NE(info.find("Path=" + m_work.Path() + "/my%20file.txt\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
  EXPECT_TRUE(fs::exists(Trash("info/folder.trashinfo")));
}

TEST_F(RecycleBin, EqualNamesDoNotOverwrite) {
  for (const char* bytes : {"first", "second"}) {
    m_work.Write("same.txt", bytes);
    util_DeleteToRecycleBin(m_work.File("same.txt").c_str());
  }
  EXPECT_EQ(m_data.Read("share/Trash/files/same.txt"), "first");
  // The second file of the same name gets ".2" after its extension, and its info entry carries the
  // same number so the two stay paired.
  EXPECT_EQ(m_data.Read("share/Trash/files/same.txt.2"), "second");
  EXPECT_TRUE(fs::exists(Trash("info/same.txt.2.trashinfo")));
}

TEST_F(RecycleBin, MissingOrOverlongPathsChangeNothing) {
  util_DeleteToRecycleBin(m_work.File("missing").c_str());
  // A path that does not exist must not leave an info entry without a matching file.
  EXPECT_FALSE(fs::exists(Trash("info/missing.trashinfo")));

  std::string deep = m_work.Path();
  while (deep.size() < 250) deep += "/dddddddddd";
  fs::create_directories(deep);
  std::string longPath = deep + "/file.txt";
  ASSERT_GT(longPath.size(), 260u);
  std::FILE* f = std::fopen(longPath.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  util_DeleteToRecycleBin(longPath.c_str());
  EXPECT_TRUE(fs::exists(longPath));
  util_DeleteToRecycleBin(nullptr);
  util_DeleteToRecycleBin("");
}

TEST(UtilDocuments, FromThePlatformFolder) {
  ScopedEnv docs("SV_DOCUMENTS_DIR", "/home/someone/Documents");
  std::string out;
  EXPECT_EQ(util_GetMyDocumentsFolder(&out), 1);
  EXPECT_EQ(out, "/home/someone/Documents");
  // The output is optional; the return value alone tells whether the folder is known.
  EXPECT_EQ(util_GetMyDocumentsFolder(nullptr), 1);
}

TEST(UtilFindSwitch, Tokens) {
  struct Case {
    const char* what;
    const char* line;
    const char* sw;
    // On entry the index where the search starts, on success the index of the switch that was
    // taken.
    int positionIn;  // -1: no position given
    int outputSize;
    int found;
    const char* output;
    int positionOut;
  };
  // Tokens are split at spaces outside quotes, and a match needs a whole unquoted token. In
  // "sv.exe -connect -x -connect b" the first match at 7 is followed by another switch, so the
  // search goes on and takes "b" from the match at 19. If no match has a value, the position is
  // that of the bare switch. An output size of 4 leaves room for "abc" and the terminator.
  const Case cases[] = {
      {"after a quoted path", "\"C:\\Program Files\\Sv\\sv.exe\" -resetgui", "-resetgui", 0, 64, 1, "<keep>", 29},
      {"inside quotes", "sv.exe \"-resetgui\"", "-resetgui", 0, 64, 0, "<keep>", 0},
      {"inside a quoted token", "sv.exe \"a -resetgui b\"", "-resetgui", 0, 64, 0, "<keep>", 0},
      {"longer token", "sv.exe -resetguiX", "-resetgui", 0, 64, 0, "<keep>", 0},
      {"value follows, case ignored", "sv.exe -CONNECT 1.2.3.4:27960", "-connect", 0, 64, 1, "1.2.3.4:27960", 7},
      {"next token is a switch", "sv.exe -connect -other", "-connect", 0, 64, 1, "<keep>", 7},
      {"no next token", "sv.exe  -connect  ", "-connect", 0, 64, 1, "<keep>", 8},
      {"first value wins", "sv.exe -connect a -connect b", "-connect", 0, 64, 1, "a", 7},
      {"later match gives the value", "sv.exe -connect -x -connect b", "-connect", 0, 64, 1, "b", 19},
      {"search from a position", "sv.exe -connect a -connect b", "-connect", 16, 64, 1, "b", 18},
      {"quotes stay in the value", "sv.exe -game \"Quake III\" -x", "-game", -1, 64, 1, "\"Quake III\"", -1},
      {"value bounded by the output", "sv.exe -name abcdef", "-name", 0, 4, 1, "abc", 7},
      {"absent", "sv.exe -a -b", "-c", 0, 64, 0, "<keep>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The preset text shows that the output is left untouched when the switch is absent or has no
    // value.
    char output[64] = "<keep>";
    int position = c.positionIn;
    EXPECT_EQ(util_FindSwitch(c.line, c.sw, output, c.outputSize, c.positionIn < 0 ? nullptr : &position), c.found);
    EXPECT_STREQ(output, c.output);
    if (c.positionIn >= 0) {
      EXPECT_EQ(position, c.positionOut);
    }
  }
}

TEST(UtilFindSwitch, HasSwitch) {
  EXPECT_EQ(util_HasSwitch("\"/opt/my games/sv\" -resetgui", "-resetgui"), 1);
  EXPECT_EQ(util_HasSwitch("\"/opt/my games/sv -resetgui\"", "-resetgui"), 0);
  EXPECT_EQ(util_HasSwitch("sv -ResetGUI", "-resetgui"), 1);
  EXPECT_EQ(util_HasSwitch(nullptr, "-resetgui"), 0);
  EXPECT_EQ(util_HasSwitch("sv", nullptr), 0);
}

TEST(UtilBase64, Rfc4648VectorsBothWays) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The last row reaches the end of the alphabet: 00 FF FE splits into the six-bit values 0, 15,
  // 63 and 62, which are A, P, / and +. Its length is given because the leading zero would end the
  // literal.
  const Case cases[] = {
      {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},   {"abcd", "YWJjZA=="},
      {std::string("\x00\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.bytes), c.text);
    EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
  }
}

TEST(UtilBase64, RoundTripOfEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // These lengths leave remainders 1, 2, 0 and 1 when divided by three, so each padding form
  // occurs. 256 bytes need (256 + 2) / 3 * 4 = 344 characters, more than the default capacity of
  // 256, hence the 1024.
  for (size_t n : {size_t(1), size_t(44), size_t(255), size_t(256)}) {
    std::string text = Encode(all.substr(0, n), 1024);
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(Decode(text, 1024), all.substr(0, n));
  }
  EXPECT_EQ(Encode(std::string(44, 'x')).size(), 60u);
  EXPECT_EQ(Decode(Encode(std::string(44, 'x'))).size(), 44u);
}

TEST(UtilBase64, DecodeSkipsLineBreaksAndStopsAtOtherCharacters) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // CR and LF are skipped; '*', '=' and a space end the decoding. "Zm9" before the '=' holds 18
  // bits and yields two bytes, while a lone "Z" has six bits and yields none.
  const Case cases[] = {
      {"YWJj\r\nZA==", "abcd"}, {"YW\nJjZA==", "abcd"}, {"Zm9v\nYmFy\n", "foobar"}, {"\r\n", ""},
      {"Zm9v*YmFy", "foo"},     {"Zm9=Zm9v", "fo"},     {"Zm9v YmFy", "foo"},      {"Z", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(UtilBase64, CapacityCutsTheOutput) {
  struct Case {
    int capacity;
    std::string text;
  };
  // The full text is eight characters. A smaller capacity cuts it at that many characters, even
  // inside a group of four.
  const Case encodeCases[] = {{12, "YWJjZA=="}, {7, "YWJjZA="}, {6, "YWJjZA"}, {3, "YWJ"}, {0, ""}};
  for (const auto& c : encodeCases) EXPECT_EQ(Encode("abcd", c.capacity), c.text) << c.capacity;
  EXPECT_EQ(Decode("Zm9vYmFy", 4), "foob");
  EXPECT_EQ(Decode("Zm9vYmFy", 1), "f");
}

TEST(UtilBase64, SizeQueriesAndBadArguments) {
  const BYTE bytes[4] = {'a', 'b', 'c', 'd'};
  struct Case {
    int count;
    int size;
  };
  // The query returns 0 and reports a size through the pointer that is larger than the encoded
  // text: these cases fit six characters for each started group of three bytes, so 44 bytes ask
  // for 15 * 6 = 90 where 60 are produced.
  for (const Case& c : {Case{1, 6}, Case{3, 6}, Case{4, 12}, Case{44, 90}}) {
    int size = -1;
    EXPECT_EQ(util_Base64Encode(bytes, c.count, nullptr, &size), 0);
    EXPECT_EQ(size, c.size) << c.count;
  }
  char out[16];
  int size = 16;
  EXPECT_EQ(util_Base64Encode(nullptr, 4, out, &size), 0);
  EXPECT_EQ(util_Base64Encode(bytes, 0, out, &size), 0);
  EXPECT_EQ(util_Base64Encode(bytes, 4, out, nullptr), 0);

  BYTE decoded[4];
  // A null output or a capacity of 0 asks for a size. The answers 8, 8 and 3 are upper bounds; the
  // texts decode to 6, 4 and 1 bytes.
  EXPECT_EQ(util_Base64Decode("Zm9vYmFy", nullptr, 10), 8);
  EXPECT_EQ(util_Base64Decode("YWJjZA==", decoded, 0), 8);
  EXPECT_EQ(util_Base64Decode("Zg", nullptr, 0), 3);
  EXPECT_EQ(util_Base64Decode(nullptr, decoded, 4), 0);
}

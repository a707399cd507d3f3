/*
 * Tests extraction from zip archives: which files appear, which names are refused, and what is
 * left on disk when a member fails. Archives are written with minizip, and some are then damaged
 * by patching bytes at the fixed offsets of the zip headers. A test extracts below its own
 * temporary folder and compares the returned lists with a listing of the disk, so forgotten
 * temporary files show up too. The last tests cover size limits and paths that aren't regular
 * files.
 */
#include "core/ziputil.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

struct Member {
  std::string name;
  std::string data;
  int method = Z_DEFLATED;  // 0: stored
};

// Returns void because the ASSERT macros leave the function with a plain return. They end this
// helper only; the calling test goes on after a failure.
void MakeZip(const std::string& path, const std::vector<Member>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const Member& m : members) {
    zip_fileinfo info{};
    // The name goes into the archive exactly as given, which lets the tests store names such as
    // "../x". A stored member gets compression level 0 along with method 0.
    ASSERT_EQ(zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m.method,
                                  m.method ? Z_DEFAULT_COMPRESSION : 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Reads a little-endian number, last byte first: the bytes 34 12 with width 2 give 0x1234. There
// is no range check, so the field has to lie inside the string.
unsigned Le(const std::string& bytes, size_t at, int width) {
  unsigned value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Flips bytes in the middle of a member's compressed data, so that reading it
// fails or its CRC no longer matches; the headers stay intact.
void CorruptMember(const TempDir& dir, const std::string& archive, const std::string& name) {
  std::string bytes = dir.Read(archive);
  // Walks through the local headers by their signature. In such a header the packed size is at 18,
  // the name length at 26, the length of the extra field at 28 and the name at 30; the data
  // follows the name and the extra field.
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    const unsigned nameLength = Le(bytes, at + 26, 2);
    if (bytes.compare(at + 30, nameLength, name) != 0) continue;
    const unsigned packed = Le(bytes, at + 18, 4);
    ASSERT_GT(packed, 4u);
    const size_t data = at + 30 + nameLength + Le(bytes, at + 28, 2);
    // XOR with a value other than zero changes each of the four bytes whatever it was, and the
    // length stays the same, so later offsets remain valid.
    for (size_t i = data + packed / 2; i < data + packed / 2 + 4; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    dir.Write(archive, bytes);
    return;
  }
  // A name that isn't in the archive has to be reported, since an undamaged archive would make the
  // calling test fail in a misleading place.
  FAIL() << "member not found: " << name;
}

void PutLe32(std::string& bytes, size_t at, unsigned value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Declares a larger size, in the local header and the central directory
// alike, than the member's data gives, so its data ends early.
void OverstateSize(const TempDir& dir, const std::string& archive, const std::string& name) {
  std::string bytes = dir.Read(archive);
  int patched = 0;
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    if (bytes.compare(at + 30, Le(bytes, at + 26, 2), name) != 0) continue;
    // The unpacked size is at 22 in the local header. The packed size is left alone, so the
    // archive's structure stays readable.
    PutLe32(bytes, at + 22, Le(bytes, at + 22, 4) + 10);
    ++patched;
  }
  // The central directory repeats the sizes in a different layout: name length at 28, name at 46
  // and unpacked size at 24.
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    if (bytes.compare(at + 46, Le(bytes, at + 28, 2), name) != 0) continue;
    PutLe32(bytes, at + 24, Le(bytes, at + 24, 4) + 10);
    ++patched;
  }
  // One local header and one central entry must have been changed. With only one of them patched,
  // a reader could fail over the contradiction rather than over the missing data.
  ASSERT_EQ(patched, 2) << name;
  dir.Write(archive, bytes);
}

// A fixed seed gives the same bytes on each run. The letters run from 'a' to 'g' only, so the data
// compresses, yet its order is irregular enough to leave a packed block worth damaging.
std::string Patterned(size_t size) {
  std::string data(size, 0);
  unsigned seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>((seed >> 16) % 7 + 'a');
  }
  return data;
}

// Every regular file below the folder, relative to it; temporary files included.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  // The order of a directory walk is unspecified, so the result is sorted before it is compared.
  // The walk throws if the folder doesn't exist; tests for a missing folder use fs::exists
  // instead.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

class ZipTest : public ::testing::Test {
 protected:
  std::string Archive() const { return m_dir.File("pack.zip"); }
  TempDir m_dir;
};

TEST_F(ZipTest, ExtractAllWritesEveryMemberBelowTheFolder) {
  const std::string big = Patterned(100000);  // several copy pieces
  // "sub/" is a folder entry: it appears in neither list, and its folder is made anyway for the
  // file below it. The backslash in "win\path.txt" counts as a separator, so that member lands in
  // a folder "win".
  MakeZip(Archive(), {{"readme.txt", "hello"},
                      {"sub/", ""},
                      {"sub/dir/file.bin", big},
                      {"win\\path.txt", "backslashes", 0},
                      {"empty.txt", ""}});
  const std::string out = m_dir.File("out");
  std::vector<std::string> extracted, failed;
  ASSERT_EQ(zip_ExtractAll(Archive().c_str(), out.c_str(), nullptr, &extracted, nullptr, &failed), 1);
  // This list follows the order of the archive, whereas FilesBelow sorts, so the two expected
  // lists differ in order.
  EXPECT_EQ(extracted, (std::vector<std::string>{out + "/readme.txt", out + "/sub/dir/file.bin",
                                                 out + "/win/path.txt", out + "/empty.txt"}));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(m_dir.Read("out/readme.txt"), "hello");
  EXPECT_EQ(m_dir.Read("out/sub/dir/file.bin"), big);
  EXPECT_EQ(m_dir.Read("out/win/path.txt"), "backslashes");
  EXPECT_EQ(FilesBelow(out),
            (std::vector<std::string>{"empty.txt", "readme.txt", "sub/dir/file.bin", "win/path.txt"}));
  struct stat st {};
  ASSERT_EQ(stat((out + "/readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ZipTest, NamesThatLeaveTheFolderAreNeverWritten) {
  // Both kinds of slash, a drive letter and ".." behind an ordinary folder are covered.
  // "ok/..name" is allowed, because two dots matter only when they are a whole part of the path.
  MakeZip(Archive(), {{"../x", "1"},
                      {"/abs", "2"},
                      {"C:\\x", "3"},
                      {"a\\..\\..\\b", "4"},
                      {"a/../../c", "5"},
                      {"..\\d", "6"},
                      {"ok/..name", "7"}});
  // The target lies two levels below the temporary folder, so a member that climbed out of it,
  // such as "a/../../c" to "deep/c", would show in the listing of the whole folder.
  const std::string out = m_dir.File("deep/out");
  std::vector<std::string> extracted, failed;
  EXPECT_EQ(zip_ExtractAll(Archive().c_str(), out.c_str(), nullptr, &extracted, nullptr, &failed), 0);
  EXPECT_EQ(extracted, (std::vector<std::string>{out + "/ok/..name"}));
  EXPECT_EQ(FilesBelow(m_dir.Path()), (std::vector<std::string>{"deep/out/ok/..name", "pack.zip"}));
}

TEST_F(ZipTest, OnlyMemberAndCancel) {
  MakeZip(Archive(), {{"a.txt", "A"}, {"Sub/B.txt", "B"}, {"c.txt", "C"}});
  std::vector<std::string> extracted;
  // The member is found in any case, but its file is written under the archive's own spelling,
  // "Sub/B.txt".
  ASSERT_EQ(zip_ExtractAll(Archive().c_str(), m_dir.File("one").c_str(), "sub/b.TXT", &extracted, nullptr, nullptr), 1);
  EXPECT_EQ(FilesBelow(m_dir.File("one")), (std::vector<std::string>{"Sub/B.txt"}));
  EXPECT_EQ(extracted.size(), 1u);

  // An empty member name means the whole archive, the same as null.
  ASSERT_EQ(zip_ExtractAll(Archive().c_str(), m_dir.File("all").c_str(), "", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(FilesBelow(m_dir.File("all")).size(), 3u);

  // With the flag set before the start, nothing is extracted and the target folder isn't made. The
  // result is still 1, so a caller has to look at its own flag to tell a cancelled run from a
  // complete one.
  const std::atomic<int> cancel{1};
  extracted.clear();
  EXPECT_EQ(zip_ExtractAll(Archive().c_str(), m_dir.File("none").c_str(), nullptr, &extracted, &cancel, nullptr), 1);
  EXPECT_TRUE(extracted.empty());
  EXPECT_FALSE(fs::exists(m_dir.File("none")));
}

TEST_F(ZipTest, BrokenMemberFailsAndLeavesTheOldFile) {
  // Stored data can't fail to unpack, so there only the CRC shows the damage; deflated data may
  // fail in either way.
  for (int method : {0, Z_DEFLATED}) {
    SCOPED_TRACE(method);
    MakeZip(Archive(), {{"good.txt", "good"}, {"bad.txt", Patterned(5000), method}, {"after.txt", "after"}});
    CorruptMember(m_dir, "pack.zip", "bad.txt");
    const std::string out = m_dir.File("out");
    m_dir.Write("out/bad.txt", "old contents");

    std::vector<std::string> extracted, failed;
    EXPECT_EQ(zip_ExtractAll(Archive().c_str(), out.c_str(), nullptr, &extracted, nullptr, &failed), 0);
    // The member after the broken one is still extracted: a failure makes the result 0 but doesn't
    // end the run.
    EXPECT_EQ(extracted, (std::vector<std::string>{out + "/good.txt", out + "/after.txt"}));
    EXPECT_EQ(failed, (std::vector<std::string>{out + "/bad.txt"}));
    EXPECT_EQ(m_dir.Read("out/bad.txt"), "old contents");
    // The listing would also show a temporary file left next to bad.txt.
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"after.txt", "bad.txt", "good.txt"}));

    const std::string single = m_dir.File("single.txt");
    m_dir.Write("single.txt", "kept");
    EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "bad.txt", single.c_str()), 0);
    EXPECT_EQ(m_dir.Read("single.txt"), "kept");
    // The second round has to start without the files of the first, or its listing would prove
    // nothing.
    fs::remove_all(out);
  }
  EXPECT_EQ(FilesBelow(m_dir.Path()), (std::vector<std::string>{"pack.zip", "single.txt"}));
}

TEST_F(ZipTest, MemberShorterThanDeclaredFails) {
  MakeZip(Archive(), {{"short.txt", Patterned(3000)}});
  // The headers now promise 3010 bytes while the data gives 3000, so an early end of the data must
  // count as an error.
  OverstateSize(m_dir, "pack.zip", "short.txt");
  m_dir.Write("out/short.txt", "old");
  std::vector<std::string> failed;
  EXPECT_EQ(zip_ExtractAll(Archive().c_str(), m_dir.File("out").c_str(), nullptr, nullptr, nullptr, &failed), 0);
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_EQ(m_dir.Read("out/short.txt"), "old");
  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "short.txt", m_dir.File("single.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(m_dir.File("single.txt")));
}

TEST_F(ZipTest, ExtractMemberReplacesTheOutputWhole) {
  // Both names match "pack.xml" when case is ignored, and the first in the archive is taken.
  MakeZip(Archive(), {{"Pack.XML", "<pack/>"}, {"pack.xml", "second of that name"}});
  const std::string output = m_dir.File("pack.xml");
  // The old text is longer than the new one, so writing over it without shortening the file would
  // leave its tail behind.
  m_dir.Write("pack.xml", "an older and much longer text");
  ASSERT_EQ(zip_ExtractMember(Archive().c_str(), "pack.xml", output.c_str()), 1);
  EXPECT_EQ(m_dir.Read("pack.xml"), "<pack/>");

  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "other.xml", output.c_str()), 0);
  EXPECT_EQ(zip_ExtractMember(m_dir.File("missing.zip").c_str(), "pack.xml", output.c_str()), 0);
  // The folder of a single output file isn't created, unlike the folders that zip_ExtractAll
  // makes.
  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "pack.xml", m_dir.File("no/such/folder/x").c_str()), 0);
  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), nullptr, output.c_str()), 0);
  EXPECT_EQ(FilesBelow(m_dir.Path()), (std::vector<std::string>{"pack.xml", "pack.zip"}));
}

TEST_F(ZipTest, HasMemberAndUnreadableArchives) {
  MakeZip(Archive(), {{"dir/Theme.ini", "x"}});
  EXPECT_EQ(zip_HasMember(Archive().c_str(), "DIR/theme.INI"), 1);
  // The whole path within the archive is compared, so the bare file name doesn't find a member in
  // a folder.
  EXPECT_EQ(zip_HasMember(Archive().c_str(), "theme.ini"), 0);
  EXPECT_EQ(zip_HasMember(Archive().c_str(), nullptr), 0);
  EXPECT_EQ(zip_HasMember(m_dir.File("missing.zip").c_str(), "dir/theme.ini"), 0);

  m_dir.Write("not.zip", "this is not an archive");
  EXPECT_EQ(zip_HasMember(m_dir.File("not.zip").c_str(), "dir/theme.ini"), 0);
  EXPECT_EQ(zip_ExtractAll(m_dir.File("not.zip").c_str(), m_dir.File("out").c_str(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(zip_ExtractAll(m_dir.File("missing.zip").c_str(), m_dir.File("out").c_str(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(fs::exists(m_dir.File("out")));
}

}  // namespace

namespace {

// A zip bomb made here: megabytes of zeros deflate to a few kilobytes.
std::string Zeros(size_t size) { return std::string(size, '\0'); }

}  // namespace

TEST_F(ZipTest, ExpansionBeyondTheCapsFailsAndLeavesNothing) {
  // The large member is in the middle, so the files that remain show whether extraction went on
  // after it failed.
  MakeZip(Archive(), {{"small.txt", "small"}, {"bomb.bin", Zeros(64u << 20)}, {"after.txt", "after"}});
  // 64 MiB out of less than 200 KiB is an expansion of more than 327 to 1.
  ASSERT_LT(fs::file_size(Archive()), 200u * 1024u) << "the archive is small";
  const std::string out = m_dir.File("out");

  // The defaults: the ratio stops the bomb long before its 64 MiB.
  std::vector<std::string> extracted, failed;
  EXPECT_EQ(zip_ExtractAll(Archive().c_str(), out.c_str(), nullptr, &extracted, nullptr, &failed), 0);
  EXPECT_EQ(failed, (std::vector<std::string>{out + "/bomb.bin"}));
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"after.txt", "small.txt"}));
  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "bomb.bin", m_dir.File("single.bin").c_str()), 0);
  EXPECT_FALSE(fs::exists(m_dir.File("single.bin")));

  // In the second case the total is 5 bytes, exactly the length of "small": reaching the cap is
  // allowed, passing it is not. A used-up total also stops the members that follow, while the cap
  // on one member lets "after.txt" through.
  struct Case {
    const char* what;
    CZipLimits limits;
    std::vector<std::string> files;  // what is left below the folder
  } const cases[] = {
      {"member cap", {1u << 20, 1ull << 30, 0}, {"after.txt", "small.txt"}},
      // The total is used up by the first member: nothing after it fits.
      {"total cap", {1ull << 30, 5, 0}, {"small.txt"}},
      {"caps raised for a pack of known size", zip_LimitsForKnownSize(64u << 20),
       {"after.txt", "bomb.bin", "small.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    // Only the case that leaves all three files counts as a full success.
    const int expected = c.files.size() == 3 ? 1 : 0;
    EXPECT_EQ(zip_ExtractAll(Archive().c_str(), out.c_str(), nullptr, nullptr, nullptr, nullptr, &c.limits), expected);
    EXPECT_EQ(FilesBelow(out), c.files);
  }
  // Relies on the last case above being the one with raised caps, since its output is what is
  // still on disk.
  EXPECT_EQ(fs::file_size(out + "/bomb.bin"), 64u << 20);
  // A known size of 1 MiB is far too low for this member, so the limits apply to single extraction
  // as well.
  const CZipLimits tight = zip_LimitsForKnownSize(1u << 20);
  EXPECT_EQ(zip_ExtractMember(Archive().c_str(), "bomb.bin", m_dir.File("single.bin").c_str(), &tight), 0);
}

TEST_F(ZipTest, OnlyARegularFileIsOpenedAsAnArchive) {
  // Nobody writes to this FIFO, so an ordinary open for reading would wait without end; the test
  // finishing at all is part of the check.
  ASSERT_EQ(mkfifo(m_dir.File("fifo.zip").c_str(), 0600), 0);
  EXPECT_EQ(zip_HasMember(m_dir.File("fifo.zip").c_str(), "a"), 0);
  EXPECT_EQ(zip_ExtractAll(m_dir.File("fifo.zip").c_str(), m_dir.File("out").c_str(), nullptr, nullptr, nullptr, nullptr), 0);
}

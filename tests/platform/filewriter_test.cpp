/*
 * Drives the replace-a-file writer and checks what is left on disk after success, a refused step
 * and real system errors. The fixture installs RecordStep as the writer's hook, so each step a
 * replacement reaches is logged in g_seen and the one equal to g_refuse is made to fail. Tests
 * then compare the step log, the folder listing, the file's bytes and its mode. The log and the
 * refusal setting are globals shared by the tests, so SetUp resets them before the hook goes in.
 * Two tests take the hook out again, so that the failure comes from the system itself.
 */
#include "platform/filewriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

struct StepSeen {
  FileWriterStep step;
  std::string path;
  mode_t mode;  // of the file at path, or 0
};

// The hook is a plain function, so what it sees and refuses lives here.
std::vector<StepSeen> g_seen;
// Compared with the step number in RecordStep; at -1 the full sequence runs through unrefused.
int g_refuse = -1;

// Runs inside the writer, so the mode it stores is the one the file had at that step, not the
// final one. A nonzero return refuses the step, which the writer reports as -1 with errno EIO.
int RecordStep(FileWriterStep step, const char* path) {
  struct stat st {};
  // The mask drops the file type bits: a regular file's 0100640 becomes 0640. A path that cannot
  // be examined gives 0.
  const mode_t mode = stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
  g_seen.push_back({step, path, mode});
  return step == g_refuse ? 1 : 0;
}

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_refuse = -1;
    filewriter_SetHook(RecordStep);
  }
  void TearDown() override { filewriter_SetHook(nullptr); }

  // Directory iteration has no fixed order, hence the sort. A temporary file left behind shows up
  // here as a second name.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.Path()))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<FileWriterStep> Steps() const {
    std::vector<FileWriterStep> steps;
    for (const StepSeen& seen : g_seen) steps.push_back(seen.step);
    return steps;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  TempDir m_dir;
};

using Names = std::vector<std::string>;

TEST_F(FileWriterTest, ReplacementTakesItsModeBeforeTheDataAndSyncsTheFolderAfterTheRename) {
  const mode_t modes[] = {0600, 0644, 0640};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    // The indexes 2 and 5 used below count from the start of this round, so the steps of the round
    // before must go.
    g_seen.clear();
    m_dir.Write("target.xml", "old");
    // The explicit length of 9 (3 + 1 + 5) carries the zero byte and what follows it; without it
    // the string would end at "new".
    ASSERT_EQ(filewriter_Replace(m_dir.File("target.xml"), std::string("new\0bytes", 9), mode), 0);
    EXPECT_EQ(m_dir.Read("target.xml"), std::string("new\0bytes", 9));
    EXPECT_EQ(ModeOf(m_dir.File("target.xml")), mode);
    EXPECT_EQ(Entries(), Names{"target.xml"});
    const std::vector<FileWriterStep> order = {FILEWRITER_CREATE, FILEWRITER_MODE,   FILEWRITER_WRITE,
                                               FILEWRITER_SYNC,   FILEWRITER_RENAME, FILEWRITER_SYNC_FOLDER};
    // An assertion that stops the test, because the lines after it index g_seen and need all six
    // entries.
    ASSERT_EQ(Steps(), order);
    // the temporary file sits beside the target and has its mode before any data
    EXPECT_EQ(std::filesystem::path(g_seen[2].path).parent_path(), m_dir.Path());
    EXPECT_EQ(g_seen[2].mode, mode);
    EXPECT_EQ(g_seen[5].path, m_dir.Path());
  }
}

TEST_F(FileWriterTest, RefusedStepLeavesTheOldFileAndNoTemporaryFile) {
  // The folder sync is left out because it comes after the rename, when the old file is already
  // gone; the next test covers it.
  const FileWriterStep steps[] = {FILEWRITER_CREATE, FILEWRITER_MODE, FILEWRITER_WRITE, FILEWRITER_SYNC,
                                  FILEWRITER_RENAME};
  for (FileWriterStep step : steps) {
    SCOPED_TRACE(step);
    m_dir.Write("target.xml", "old");
    g_refuse = step;
    // Cleared so that the EIO below can only come from this round's call.
    errno = 0;
    EXPECT_EQ(filewriter_Replace(m_dir.File("target.xml"), std::string("new"), 0600), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(m_dir.Read("target.xml"), "old");
    EXPECT_EQ(Entries(), Names{"target.xml"});
  }
}

// A result of -1 does not prove that the old content is still there: once the rename is done, a
// failing folder sync is reported but the new file stays.
TEST_F(FileWriterTest, FailedFolderSyncIsReportedAfterTheRename) {
  m_dir.Write("target.xml", "old");
  g_refuse = FILEWRITER_SYNC_FOLDER;
  EXPECT_EQ(filewriter_Replace(m_dir.File("target.xml"), std::string("new"), 0600), -1);
  EXPECT_EQ(m_dir.Read("target.xml"), "new");
  EXPECT_EQ(Entries(), Names{"target.xml"});
}

TEST_F(FileWriterTest, WriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
  filewriter_SetHook(nullptr);
  m_dir.Write("target.xml", "old");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // past the limit write fails with EFBIG once the signal is ignored
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, since an unprivileged process may raise that again up to the
  // hard limit. The text is 16 bytes long, so at most 4 of them fit before a write fails.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = filewriter_Replace(m_dir.File("target.xml"), std::string("longer than four"), 0600);
  // Saved at once, because restoring the limit and the signal handler may change errno. Both are
  // restored before the checks, as they apply to the whole process, test output included.
  const int error = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(m_dir.Read("target.xml"), "old");
  EXPECT_EQ(Entries(), Names{"target.xml"});
}

TEST_F(FileWriterTest, RenameOverAFolderFailsAndLeavesTheFolder) {
  filewriter_SetHook(nullptr);
  std::filesystem::create_directory(m_dir.File("target.xml"));
  // The entry inside proves that the folder was neither replaced nor emptied by the failed rename.
  m_dir.Write("target.xml/inside", "kept");
  EXPECT_EQ(filewriter_Replace(m_dir.File("target.xml"), std::string("new"), 0600), -1);
  EXPECT_EQ(m_dir.Read("target.xml/inside"), "kept");
  EXPECT_EQ(Entries(), Names{"target.xml"});
}

TEST_F(FileWriterTest, MissingFolderFailsWithoutCreatingIt) {
  EXPECT_EQ(filewriter_Replace(m_dir.File("absent/target.xml"), std::string("new"), 0600), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(FileWriterTest, StreamedFileReplacesTheTargetOnlyWhenCommitted) {
  m_dir.Write("member.pk3", "old");
  {
    // The inner scope ends the object's life without a commit. Until then the folder holds two
    // entries, the target and the temporary file; afterwards only the untouched target.
    CReplacementFile file;
    ASSERT_EQ(file.Open(m_dir.File("member.pk3"), 0644), 0);
    ASSERT_EQ(file.Write("part", 4), 0);
    EXPECT_EQ(Entries().size(), 2u);
  }  // dropped without a commit
  EXPECT_EQ(m_dir.Read("member.pk3"), "old");
  EXPECT_EQ(Entries(), Names{"member.pk3"});

  CReplacementFile file;
  ASSERT_EQ(file.Open(m_dir.File("member.pk3"), 0644), 0);
  ASSERT_EQ(file.Write("one,", 4), 0);
  ASSERT_EQ(file.Write("two", 3), 0);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_FALSE(file.IsOpen());
  // A commit closes the object, so a later write is refused and the committed bytes stay as they
  // are.
  EXPECT_EQ(file.Write("late", 4), -1);
  EXPECT_EQ(m_dir.Read("member.pk3"), "one,two");
  EXPECT_EQ(Entries(), Names{"member.pk3"});
}

TEST_F(FileWriterTest, ModeOfAnExistingFileOrTheFallback) {
  m_dir.Write("kept", "x");
  // Set with chmod because the mode given at creation is cut by the umask. 0604 differs from the
  // fallback 0644, so the two sources cannot be confused.
  ASSERT_EQ(chmod(m_dir.File("kept").c_str(), 0604), 0);
  EXPECT_EQ(filewriter_ModeOf(m_dir.File("kept"), 0644), 0604u);
  EXPECT_EQ(filewriter_ModeOf(m_dir.File("absent"), 0644), 0644u);
}

}  // namespace

/*
 * Checks the private runtime folder and the instance lock kept in it. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder, which has to happen before the code under test looks for
 * its own folder. A lock name is turned into a safe file name inside that folder, and the handle
 * holds the lock until it is closed or its process ends. The later tests fork children and use
 * pipes to know how far a child has come, so that no check depends on timing.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rundir.h"
#include "tests/support/tempdir.h"

namespace {

// Points the private folder at a fresh temporary runtime folder.
class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_hadOld = old != nullptr;
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (m_hadOld) m_old = old;
    setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set is removed again instead of being set to empty, which is a
    // different state.
    if (m_hadOld) {
      setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::string Private() const { return m_dir.Path() + "/sorvenix"; }

  TempDir m_dir;

 private:
  bool m_hadOld = false;
  std::string m_old;
};

// Uses lstat, so a symbolic link is examined itself and not the folder it points to. A missing
// path gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The added slash keeps a sibling out: /tmp/ab does not lie under /tmp/a.
bool Under(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

}  // namespace

TEST(SafeFileName, MapsEveryByteOutsideTheSafeSet) {
  struct Case {
    const char* name;
    bool fold;
    const char* expected;
  };
  // A byte outside the safe set becomes % and two uppercase hex digits. The dot is among them, so
  // ".." cannot name the parent folder. Folding lowers the letters of the name but not the digits
  // of an escape: E9 stays E9.
  const Case cases[] = {
      {"Sorvenix Instance Mutex", false, "Sorvenix%20Instance%20Mutex"},
      {"Sorvenix", true, "sorvenix"},
      {"sorvenix_trillian", false, "sorvenix_trillian"},
      {"..", false, "%2E%2E"},
      {"a/../b", false, "a%2F%2E%2E%2Fb"},
      {"x\xE9-", true, "x%E9-"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rundir_SafeFileName(c.name, c.fold), c.expected) << c.name;
  EXPECT_EQ(rundir_SafeFileName(nullptr, false), "");
}

using PrivateFolder = RuntimeFolder;

TEST_F(PrivateFolder, IsMadeClosedInsideTheRuntimeFolder) {
  EXPECT_EQ(rundir_PrivateFolder(false), "");  // not there yet, not made by a reader
  EXPECT_EQ(rundir_PrivateFolder(true), Private());
  EXPECT_EQ(ModeOf(Private()), 0700u);
  EXPECT_EQ(rundir_PrivateFolder(false), Private());
}

TEST_F(PrivateFolder, AnOpenedFolderOfOursIsClosedAgain) {
  ASSERT_EQ(mkdir(Private().c_str(), 0777), 0);
  // mkdir is subject to the umask, which with 022 would leave 0755; chmod makes the folder open to
  // everyone for certain.
  chmod(Private().c_str(), 0777);
  EXPECT_EQ(rundir_PrivateFolder(true), Private());
  EXPECT_EQ(ModeOf(Private()), 0700u);
}

TEST_F(PrivateFolder, RefusesWhatIsNotOurFolder) {
  // A symbolic link planted where the folder belongs.
  TempDir elsewhere;
  // The link leads to a real folder of the same user, so only a check of the link itself can
  // refuse it.
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), Private().c_str()), 0);
  std::string problem;
  EXPECT_EQ(rundir_PrivateFolder(true, &problem), "");
  EXPECT_EQ(problem, Private() + " is a symbolic link");
  unlink(Private().c_str());
  // A file in its place.
  m_dir.Write("sorvenix", "x");
  EXPECT_EQ(rundir_PrivateFolder(true, &problem), "");
  EXPECT_EQ(problem, Private() + " is not a folder");
  EXPECT_EQ(rundir_PrivateFolder(false), "");
}

TEST_F(PrivateFolder, ARuntimeFolderOthersMayEnterIsNotUsed) {
  // Once others can enter the runtime folder, the fallback under /tmp is used. Its name carries
  // the user id, so users do not share one.
  chmod(m_dir.Path().c_str(), 0755);
  const std::string folder = rundir_PrivateFolder(true);
  EXPECT_FALSE(Under(folder, m_dir.Path()));
  EXPECT_EQ(folder, "/tmp/sorvenix-" + std::to_string(geteuid()));
  EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(PrivateFolder, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_EQ(mkdir(Private().c_str(), 0700), 0);
  ASSERT_EQ(chown(Private().c_str(), 65534, 65534), 0);
  std::string problem;
  EXPECT_EQ(rundir_PrivateFolder(true, &problem), "");
  EXPECT_EQ(problem, Private() + " belongs to another user (user id 65534)");
  // the instance lock says so too, and never that no instance runs
  BOOL exists = TRUE;
  problem.clear();
  EXPECT_EQ(inst_CreateMutex("Sorvenix Instance Mutex", &exists, &problem), nullptr);
  EXPECT_FALSE(exists);
  EXPECT_EQ(problem, Private() + " belongs to another user (user id 65534)");
}

using InstanceLock = RuntimeFolder;

TEST_F(InstanceLock, SecondCreateSeesAlreadyExistsUntilTheFirstCloses) {
  BOOL exists = TRUE;
  InstanceHandle first = inst_CreateMutex("Sorvenix Instance Mutex", &exists);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(exists);

  // The same process asks again and must still be refused; a lock owned by the process as a whole,
  // like a fcntl record lock, would let it in.
  InstanceHandle second = inst_CreateMutex("Sorvenix Instance Mutex", &exists);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(exists);

  // Another name is another lock.
  InstanceHandle other = inst_CreateMutex("Sorvenix Other Mutex", &exists);
  EXPECT_NE(other, nullptr);
  EXPECT_FALSE(exists);
  inst_CloseMutex(other);

  inst_CloseMutex(first);
  second = inst_CreateMutex("Sorvenix Instance Mutex", &exists);
  EXPECT_NE(second, nullptr);
  EXPECT_FALSE(exists);
  inst_CloseMutex(second);
  // The file stays after the lock is closed, so its presence does not mean that an instance runs.
  EXPECT_TRUE(std::filesystem::exists(Private() + "/mutex-Sorvenix%20Instance%20Mutex.lock"));
}

TEST_F(InstanceLock, FailuresAreNotAlreadyExists) {
  BOOL exists = TRUE;
  EXPECT_EQ(inst_CreateMutex("", &exists), nullptr);
  EXPECT_FALSE(exists);
  EXPECT_EQ(inst_CreateMutex(nullptr, nullptr), nullptr);

  // A symbolic link in place of the lock file is never followed.
  ASSERT_FALSE(rundir_PrivateFolder(true).empty());
  const std::string target = m_dir.File("target");
  ASSERT_EQ(symlink(target.c_str(), (Private() + "/mutex-Planted.lock").c_str()), 0);
  exists = TRUE;
  EXPECT_EQ(inst_CreateMutex("Planted", &exists), nullptr);
  EXPECT_FALSE(exists);
  // The target did not exist before. Opening the lock file through the link with creation allowed
  // would have made it.
  EXPECT_FALSE(std::filesystem::exists(target));
  inst_CloseMutex(nullptr);
}

// A child takes the lock and ends without closing it, by _exit or by a kill
// it cannot catch; the system releases the lock with the process.
TEST_F(InstanceLock, ReleasedWhenTheHolderDies) {
  for (int how : {0, SIGKILL}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      InstanceHandle held = inst_CreateMutex("Sorvenix Instance Mutex", nullptr);
      char took = held != nullptr ? 'y' : 'n';
      (void)write(ready[1], &took, 1);
      // _exit skips destructors and exit handlers, so the child does not remove the temporary
      // folder the parent still uses.
      if (how == 0) _exit(0);
      for (;;) pause();
    }
    // With the parent's write end closed, the read below ends if the child dies before it reports,
    // instead of waiting forever.
    close(ready[1]);
    char took = 0;
    ASSERT_EQ(read(ready[0], &took, 1), 1);
    close(ready[0]);
    ASSERT_EQ(took, 'y');

    BOOL exists = FALSE;
    // Only the child that waits for its signal is sure to hold the lock still; the other may
    // already have ended.
    if (how != 0) {
      EXPECT_EQ(inst_CreateMutex("Sorvenix Instance Mutex", &exists), nullptr);
      EXPECT_TRUE(exists);
      kill(child, how);
    }
    int status = 0;
    // Waits until the child has really ended, as the lock is released only then.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    InstanceHandle mine = inst_CreateMutex("Sorvenix Instance Mutex", &exists);
    EXPECT_NE(mine, nullptr) << "signal " << how;
    EXPECT_FALSE(exists);
    inst_CloseMutex(mine);
  }
}

// A program we start (a game) must not keep the lock after we end.
TEST_F(InstanceLock, NotInheritedAcrossExec) {
  // Taken before the fork, so the child starts with a copy of whatever the handle has open.
  InstanceHandle mine = inst_CreateMutex("Sorvenix Instance Mutex", nullptr);
  ASSERT_NE(mine, nullptr);
  // The pipe's write end closes on exec: its end tells us the child runs
  // the new program.
  int execed[2];
  ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's own write end would otherwise keep the pipe open and the read would not return.
  close(execed[1]);
  char byte;
  EXPECT_EQ(read(execed[0], &byte, 1), 0);
  close(execed[0]);
  // Closed only after the child has changed programs; before that its inherited copy could still
  // hold the lock.
  inst_CloseMutex(mine);
  BOOL exists = TRUE;
  InstanceHandle again = inst_CreateMutex("Sorvenix Instance Mutex", &exists);
  EXPECT_NE(again, nullptr);
  EXPECT_FALSE(exists);
  inst_CloseMutex(again);
  // The child sleeps through the second attempt, so a lock carried across exec would have made
  // that attempt fail. It is then killed and reaped.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

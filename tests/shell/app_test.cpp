// The application object without a window: the settings folder and
// Settings.backup in a temporary home, the command line, the order in which
// the services are made and freed (recorded by stand-ins, each checking that
// its global is already null when it is freed) and the shut-down log.
#include "shell/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/addresshelpers.h"
#include "core/neighbours/events.h"
#include "core/neighbours/friends.h"
#include "core/neighbours/regions.h"
#include "core/registry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "filters/history.h"
#include "platform/regstore.h"
#include "query/pingframework.h"
#include "query/scheduler.h"
#include "query/stopflags.h"
#include "platform/msgbox.h"
#include "shell/commandservice.h"
#include "shell/settingsfile.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A complete document with one int setting. Tests read it back as ConnectionSpeed 512000 under
// Settings\Network, so that number proves the values came from this text and not from the
// defaults.
const std::string kGoodSettings =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n"
    "\t<settings>\r\n\t\t<setting>\r\n\t\t\t<group>Network</group>\r\n\t\t\t<id>ConnectionSpeed</id>\r\n"
    "\t\t\t<type>int</type>\r\n\t\t\t<value>512000</value>\r\n\t\t</setting>\r\n\t</settings>\r\n"
    "</sorvenix-data>\r\n";
// Well formed too, but with an empty settings list. Its bytes differ from kGoodSettings, which
// lets a test tell which of two good files was copied over the other.
const std::string kOtherGoodSettings =
    "<?xml version=\"1.0\"?>\r\n<sorvenix-data>\r\n\t<settings>\r\n\t</settings>\r\n</sorvenix-data>\r\n";

// Reads in binary mode, so carriage returns and zero bytes survive the comparison. A file that
// cannot be opened gives the text "<missing>", which keeps it apart from an empty file, whose
// result is "". Opening follows links and would wait on a FIFO without a writer, so callers check
// the file type first where a FIFO is possible.
std::string Slurp(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  std::string bytes;
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, n);
  std::fclose(file);
  return bytes;
}

// Makes the parent folders first, so a test can write into a settings folder that does not exist
// yet. An existing file is replaced through a link, not beside it. The ASSERT ends only this
// helper when the file cannot be opened; the calling test goes on.
void Spit(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Gives only the permission bits, with links followed. The -1 for a file that cannot be examined
// equals no mode, so a comparison with 0600 fails for a missing file as well.
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A home with a documents folder and an install folder, the registry, the
// runtime and the state folders inside one temporary folder; the install
// folder is the current folder while a test runs.
class AppHome : public testing::Test {
 protected:
  // The old current folder is noted before anything changes. The folders must exist before the
  // environment names them and before the test moves into the install folder. The globals are
  // reset last because they outlive the fixture and may hold what an earlier test in the same
  // process left.
  void SetUp() override {
    m_oldCwd = fs::current_path();
    fs::create_directories(Docs());
    fs::create_directories(Install());
    fs::create_directories(m_dir.File("registry"));
    Set("SV_DOCUMENTS_DIR", Docs());
    Set("SV_REGISTRY_DIR", m_dir.File("registry"));
    Set("XDG_STATE_HOME", m_dir.File("state"));
    Set("HOME", m_dir.File("home"));
    fs::current_path(Install());
    ResetGlobals();
  }
  // The current folder is left before m_dir is destroyed, which happens after this method.
  // Variables that a test removed directly, such as XDG_STATE_HOME, come back too, because the
  // saved map and not the present environment decides what is restored.
  void TearDown() override {
    fs::current_path(m_oldCwd);
    for (auto& [name, value] : m_savedEnv) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    ResetGlobals();
  }
  // The old value is saved only on the first call for a name; a second call would otherwise save
  // the test's own value as the original. The flag in the pair tells a variable that was unset
  // from one that was set to an empty text, so TearDown can unset the former.
  void Set(const std::string& name, const std::string& value) {
    if (!m_savedEnv.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_savedEnv[name] = {old != nullptr, old ? old : ""};
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
  // Tests that start several application objects call this between cases, since flags set by one
  // start would otherwise leak into the next. The exchange takes the pending action out of the
  // global and then frees it; deleting null is harmless. The service pointers are not touched
  // here, as ExitInstance is expected to clear those.
  static void ResetGlobals() {
    g_appFolder = ".";
    g_configFolder.clear();
    g_userSpecificSettings.store(0);
    g_firstRun.store(0);
    g_resetGui.store(0);
    g_shutdown.store(0);
    g_lanShutdown.store(0);
    delete g_pStartupAction.exchange(nullptr);
  }
  std::string Docs() const { return m_dir.File("home/Documents"); }
  std::string Install() const { return m_dir.File("install"); }
  std::string Personal() const { return Docs() + "/Sorvenix/Configuration Files"; }
  std::string Shared() const { return Install() + "/Configuration Files"; }
  // SetUp does not create this folder. The shut-down log is written only when it exists already,
  // so a test that wants to read the log has to create it before ExitInstance.
  std::string LogFolder() const { return m_dir.File("state/sorvenix/logs"); }

  TempDir m_dir;
  fs::path m_oldCwd;
  std::map<std::string, std::pair<bool, std::string>> m_savedEnv;
};

// ---- settings folder -------------------------------------------------------------------

TEST_F(AppHome, SettingsFolderTable) {
  enum Where { kPersonal, kShared };
  const struct {
    const char* personalFile;  // null: none
    const char* sharedFile;
    bool documentsKnown;
    Where expected;
    // The flag the function must report beside the path: 1 for the folder in Documents, 0 for the
    // one beside the program.
    int userSpecific;
  } cases[] = {
      {"x", "x", true, kPersonal, 1},    // the personal file wins
      {"", "x", true, kShared, 0},       // an empty personal file does not
      {nullptr, "x", true, kShared, 0},  //
      {nullptr, "", true, kPersonal, 1}, // neither: a new installation starts in Documents
      {nullptr, nullptr, true, kPersonal, 1},
      {nullptr, nullptr, false, kShared, 0},  // no documents folder at all
      {"x", nullptr, false, kShared, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.personalFile ? c.personalFile : "-") << "/"
                                    << (c.sharedFile ? c.sharedFile : "-") << "/" << c.documentsKnown);
    // Both candidates are wiped because the function creates the folder it chooses, and files of
    // the previous row would change the choice for this one.
    fs::remove_all(Docs());
    fs::remove_all(Shared());
    fs::create_directories(Docs());
    // A null pointer leaves the file out, while an empty text creates a file of zero bytes. The
    // table needs both, since an empty personal file loses to a shared one but does not stop a new
    // installation from starting in Documents.
    if (c.personalFile) Spit(Personal() + "/Settings.xml", c.personalFile);
    if (c.sharedFile) Spit(Shared() + "/Settings.xml", c.sharedFile);
    // Neither expected result is -1, so a call that forgets to write the flag fails in each row.
    int userSpecific = -1;
    // In the last row the personal file does exist on disk, but the documents path is withheld, so
    // the shared folder must be chosen although it holds no file.
    const std::string chosen = app_ChooseSettingsFolder(Install(), c.documentsKnown ? Docs() : "", &userSpecific);
    EXPECT_EQ(chosen, c.expected == kPersonal ? Personal() : Shared());
    EXPECT_EQ(userSpecific, c.userSpecific);
    EXPECT_TRUE(fs::is_directory(chosen));
  }
}

TEST_F(AppHome, SettingsFolderMatchesNamesWithoutRegardToCase) {
  // Only the folder names differ in case from Personal(); the file name is spelled as usual. The
  // result must carry the spelling found on disk, because the canonical spelling would name
  // another folder on a case-sensitive file system.
  Spit(Docs() + "/sorvenix/configuration files/Settings.xml", "x");
  int userSpecific = 0;
  EXPECT_EQ(app_ChooseSettingsFolder(Install(), Docs(), &userSpecific), Docs() + "/sorvenix/configuration files");
  EXPECT_EQ(userSpecific, 1);
}

// ---- Settings.backup -------------------------------------------------------------------

// The names in the folder besides Settings.xml and Settings.backup: what was
// kept aside, as "<name>:<kind>" with its contents for a regular file.
std::vector<std::string> KeptAside(const std::string& folder) {
  std::vector<std::string> kept;
  // Iterating over a folder that does not exist would throw, so a missing folder counts as one
  // with nothing kept.
  if (!fs::exists(folder)) return kept;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "Settings.xml" || name == "Settings.backup") continue;
    // The time stamp and the optional counter change from run to run, so they are cut off:
    // Settings.xml.damaged-12345678-123456-2 is shown as Settings.xml.damaged. A name that does
    // not fit keeps its full spelling, so an unexpected leftover makes the comparison fail instead
    // of vanishing.
    const std::regex aside("^(Settings\\.xml)\\.damaged-[0-9]{8}-[0-9]{6}(-[0-9]+)?$");
    std::smatch match;
    const std::string shown = std::regex_match(name, match, aside) ? match[1].str() + ".damaged" : name;
    // The status is taken without following links, so a link is reported as a link whatever it
    // points to. The type is settled before Slurp is called, because opening a FIFO for reading
    // here would hang the test.
    const auto status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status))
      kept.push_back(shown + ":link");
    else if (fs::is_fifo(status))
      kept.push_back(shown + ":fifo");
    else if (fs::is_directory(status))
      kept.push_back(shown + ":folder");
    else
      kept.push_back(shown + ":" + Slurp(entry.path().string()));
  }
  // The order of directory entries is unspecified; sorting makes the result comparable with a
  // fixed list.
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST_F(AppHome, BackupTable) {
  const std::string folder = m_dir.File("config");
  const std::string settings = folder + "/Settings.xml";
  const std::string backup = folder + "/Settings.backup";
  // The closing root tag with its line end is 18 bytes, so cutting 20 also takes the line end
  // before it. What is left stops right after the closing settings tag: all the values are there,
  // but the root element is never closed, and the file must still count as damaged.
  const std::string truncated = kGoodSettings.substr(0, kGoodSettings.size() - 20);
  // The same text that Slurp gives for an absent file. One marker therefore serves both as the
  // instruction to create no file and as the expected result when none should exist.
  const char* kMissing = "<missing>";
  using Names = std::vector<std::string>;
  const struct {
    const char* name;
    std::string settings;  // kMissing: no file
    std::string backup;
    std::string settingsAfter;
    std::string backupAfter;
    Names aside;          // what was kept beside them
    const char* message;  // part of the message; null: no message
  } cases[] = {
      {"good file backed up", kGoodSettings, kOtherGoodSettings, kGoodSettings, kGoodSettings, {}, nullptr},
      {"first backup", kGoodSettings, kMissing, kGoodSettings, kGoodSettings, {}, nullptr},
      {"missing file restored", kMissing, kGoodSettings, kGoodSettings, kGoodSettings, {}, nullptr},
      {"nothing there", kMissing, kMissing, kMissing, kMissing, {}, nullptr},
      {"empty file kept aside, backup used", "", kGoodSettings, kGoodSettings, kGoodSettings,
       {"Settings.xml.damaged:"}, "taken from "},
      {"cut short", truncated, kOtherGoodSettings, kOtherGoodSettings, kOtherGoodSettings,
       {"Settings.xml.damaged:" + truncated}, "taken from"},
      {"garbage", "\x01\x02garbage", kGoodSettings, kGoodSettings, kGoodSettings,
       {"Settings.xml.damaged:\x01\x02garbage"}, "taken from"},
      {"zeros", std::string(64, '\0'), kGoodSettings, kGoodSettings, kGoodSettings,
       {"Settings.xml.damaged:" + std::string(64, '\0')}, "taken from"},
      {"no good copy at all", "garbage", "", kMissing, "", {"Settings.xml.damaged:garbage"},
       "The default settings are used."},
  };
  // The rows separate three situations: a good file replaces the backup, a missing file is
  // restored without a word, and a damaged file is set aside and reported. In the last row the
  // empty backup is no good copy either, so it stays as it is and no settings file remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    // One side is a std::string, so this compares the text and not the pointers.
    if (c.settings != kMissing) Spit(settings, c.settings);
    if (c.backup != kMissing) Spit(backup, c.backup);
    const CSettingsFileCheck check = app_PrepareSettingsFile(folder);
    EXPECT_EQ(check.path, settings);
    EXPECT_EQ(Slurp(settings), c.settingsAfter);
    EXPECT_EQ(Slurp(backup), c.backupAfter);
    EXPECT_EQ(KeptAside(folder), c.aside);
    if (!c.message) {
      EXPECT_EQ(check.message, "");
    } else {
      EXPECT_NE(check.message.find("The settings file " + settings + " could not be read"), std::string::npos)
          << check.message;
      EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
      // The message has to name the backup only when something was restored from it. In the row
      // without a good copy it speaks of the default settings instead.
      if (c.settingsAfter != kMissing) {
        EXPECT_NE(check.message.find(backup), std::string::npos) << check.message;
      }
    }
    // Whatever was written is private (it holds encoded passwords).
    if (c.settings == kGoodSettings) {
      // Spit leaves the mode to the process umask, so a backup that was already there may be
      // readable by others. A good settings file must leave the new backup with mode 0600 in that
      // case too.
      EXPECT_EQ(Mode(backup), 0600);
    }
    // True exactly when the settings file was written by the function: it exists afterwards and
    // its contents changed. In the row "cut short" the mode is checked; in "good file backed up"
    // the file was left alone and keeps the mode it had.
    if (c.settingsAfter != kMissing && c.settings != c.settingsAfter) {
      EXPECT_EQ(Mode(settings), 0600);
    }
  }
}

// A damaged file is kept under a name that nobody had: older damaged copies
// of the same second stay.
TEST_F(AppHome, DamagedSettingsAreNeverKeptOverAnother) {
  const std::string folder = m_dir.File("config");
  // Three rounds normally fit into one second, so their time stamps collide and only the counter
  // keeps the names apart. There is no backup, so each round ends without a settings file and the
  // next one creates a new damaged one. KeptAside drops stamp and counter, so the result is the
  // same if the second changes in between.
  for (int run = 0; run < 3; ++run) {
    Spit(folder + "/Settings.xml", "damaged " + std::to_string(run));
    app_PrepareSettingsFile(folder);
  }
  EXPECT_EQ(KeptAside(folder), (std::vector<std::string>{"Settings.xml.damaged:damaged 0",
                                                          "Settings.xml.damaged:damaged 1",
                                                          "Settings.xml.damaged:damaged 2"}));
}

// Opens nothing that could block: a FIFO at Settings.xml once hung the start
// while the instance lock was held.  Should the preparation block anyway, a
// writer opened after a while lets it go, and the test fails instead of
// hanging.
class FifoRelease {
 public:
  // Finish must be called once before the object goes away, because destroying a std::thread that
  // was not joined ends the process.
  explicit FifoRelease(std::vector<std::string> fifos) : m_fifos(std::move(fifos)) {
    // The thread is started in the constructor body, after the lock, the condition and both flags
    // have been initialised. It uses them at once, so it must not start before them.
    m_thread = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_lock);
      // The condition is tested before sleeping and after each wake-up, so a Finish that comes
      // before the wait begins is not missed and a spurious wake-up changes nothing. A true result
      // means the preparation returned in time and no FIFO needs to be opened.
      if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; })) return;
      for (const std::string& fifo : m_fifos) {
        // Opening a FIFO for writing without blocking fails when nobody has it open for reading.
        // With a reader stuck in open the call succeeds, the reader continues, and closing the
        // descriptor gives it an end of file.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          m_released = true;
          close(fd);
        }
      }
    });
  }
  // True when the preparation had to be let go.
  bool Finish() {
    {
      // The flag is set under the lock so that the change cannot fall between the thread's test of
      // it and its going to sleep, where the notification would be lost.
      std::lock_guard<std::mutex> lock(m_lock);
      m_finished = true;
    }
    m_done.notify_all();
    // The join comes before m_released is read. The thread has ended by then, so its last write is
    // visible without taking the lock again.
    m_thread.join();
    return m_released;
  }

 private:
  std::vector<std::string> m_fifos;
  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  bool m_released = false;
  std::thread m_thread;
};

TEST_F(AppHome, SettingsThatAreNoRegularFileAreMovedAside) {
  const std::string folder = m_dir.File("config");
  const std::string settings = folder + "/Settings.xml";
  const std::string backup = folder + "/Settings.backup";
  // This FIFO lies outside the config folder, so clearing that folder for each case leaves it in
  // place. The check after the loop can then show that moving a link aside did not move or replace
  // what it points to.
  const std::string fifo = m_dir.File("a.fifo");
  const struct {
    const char* name;
    // A function and not a prepared file, because the folder is removed and made again for each
    // case and each backup variant. The entry has to be created after that.
    std::function<void()> make;
    const char* kind;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); }, "fifo"},
      {"folder", [&] { fs::create_directory(settings); }, "folder"},
      {"link to a fifo", [&] { fs::create_symlink(fifo, settings); }, "link"},
      {"dangling link", [&] { fs::create_symlink(m_dir.File("nowhere"), settings); }, "link"},
      {"link to a folder", [&] { fs::create_symlink(m_dir.Path(), settings); }, "link"},
  };
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With a backup the settings must be restored from it. Without one a FIFO stands at the
    // backup's name, so the function must recognise two entries that are no regular files and fall
    // back to the defaults.
    for (bool withBackup : {true, false}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      c.make();
      // A FIFO at the backup must not block either.
      if (withBackup)
        Spit(backup, kGoodSettings);
      else
        ASSERT_EQ(mkfifo(backup.c_str(), 0600), 0);
      // The watcher starts before the call it guards and knows all three paths, because the
      // preparation could hang on the settings, on the backup or on the FIFO behind a link.
      FifoRelease release({settings, backup, fifo});
      const CSettingsFileCheck check = app_PrepareSettingsFile(folder);
      EXPECT_FALSE(release.Finish()) << "the preparation blocked";
      EXPECT_EQ(check.path, settings);
      // The list must hold exactly one entry of the original kind. For a link this shows that the
      // link itself was renamed, not its target. The backup's own fate is not visible here, since
      // KeptAside skips that name.
      EXPECT_EQ(KeptAside(folder), (std::vector<std::string>{std::string("Settings.xml.damaged:") + c.kind}));
      EXPECT_NE(check.message.find(settings), std::string::npos) << check.message;
      EXPECT_EQ(Slurp(settings), withBackup ? kGoodSettings : "<missing>");
      EXPECT_NE(check.message.find(withBackup ? "taken from " + backup : "default settings are used"),
                std::string::npos)
          << check.message;
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the link's target is left alone";
}

// A link to a regular file of the user is followed: the store reads and
// writes the target, the link stays, and a damaged target is kept aside
// beside the target.
TEST_F(AppHome, SettingsLinkIsFollowedAndWrittenThrough) {
  const std::string folder = m_dir.File("config");
  const std::string settings = folder + "/Settings.xml";
  const std::string target = m_dir.File("dotfiles/sorvenix-settings.xml");
  fs::create_directories(folder);
  Spit(target, kGoodSettings);
  fs::create_symlink(target, settings);

  CSettingsFileCheck check = app_PrepareSettingsFile(folder);
  // The returned path is the link's target, and this is what the store has to be given: a save
  // that replaced the file at the link's own path would leave the target unchanged. The backup
  // below nevertheless lies in the config folder, beside the link.
  EXPECT_EQ(check.path, target);
  EXPECT_EQ(check.message, "");
  EXPECT_EQ(Slurp(folder + "/Settings.backup"), kGoodSettings);
  {
    // The store lives in its own block, so it is gone before the target is overwritten with
    // damaged text further down and cannot write its values over that text.
    CSettingsFramework store;
    store.SetPath(check.path.c_str());
    store.StartLoad(0);
    EXPECT_EQ(store.GetInt("Settings\\Network", "ConnectionSpeed", 0, 0), 512000);
    store.SetInt("Settings\\Network", "ConnectionSpeed", 28800);
    ASSERT_EQ(store.SaveFile(), 0);
  }
  // The value was saved and the link still stands, so the write reached the target without putting
  // a regular file in the link's place.
  EXPECT_TRUE(fs::is_symlink(settings));
  EXPECT_NE(Slurp(target).find("28800"), std::string::npos);

  Spit(target, "damaged");
  check = app_PrepareSettingsFile(folder);
  EXPECT_EQ(check.path, target);
  EXPECT_TRUE(fs::is_symlink(settings));
  EXPECT_NE(check.message.find(target), std::string::npos) << check.message;
  EXPECT_EQ(Slurp(target), kGoodSettings) << "the backup went through the link";
  // The folder should hold the restored target and the copy that was set aside. Neither is named
  // Settings.xml or Settings.backup, so KeptAside counts both.
  EXPECT_EQ(KeptAside(m_dir.File("dotfiles")).size(), 2u);
}

// The program's own temporary files are stale at start (the instance lock
// is held); nothing else of the folder is touched.
TEST_F(AppHome, StaleTemporaryFilesAreRemovedAtStart) {
  const std::string folder = m_dir.File("config");
  // Names that must go: a known file name with a dot in front and a six-character ending, or SETT
  // with six characters after it.
  for (const char* name : {".Settings.xml.AbC123", ".Settings.backup.x1y2z3", ".Settings.Qw3rty", "SETTa1b2c3",
                           ".History.xml.000000", ".FrameSettings.xml.zzzzzz"})
    Spit(folder + "/" + name, "partial");
  // Near misses that must stay: an ending of eight characters, a name that is not one of the
  // program's files, a missing leading dot, and SETT with only three characters after it.
  const std::vector<std::string> kept = {".Settings.xml.toolong7", ".notes.txt.abcdef", "Settings.xml.AbC123",
                                         "SETTabc", "notes.txt"};
  for (const std::string& name : kept) Spit(folder + "/" + name, "mine");
  // This link and the FIFO below have names that fit the pattern, each with a six-character
  // ending. Only their type can save them, so the test shows that the removal is limited to
  // regular files.
  fs::create_symlink(m_dir.File("elsewhere"), folder + "/.Settings.xml.L1nk00");
  ASSERT_EQ(mkfifo((folder + "/.Settings.xml.F1f000").c_str(), 0600), 0);
  app_PrepareSettingsFile(folder);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // The folder has neither a settings file nor a backup, so the preparation adds nothing and the
  // remaining names must equal this list exactly.
  std::vector<std::string> expected = kept;
  expected.push_back(".Settings.xml.L1nk00");
  expected.push_back(".Settings.xml.F1f000");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(AppHome, BackupIsNeverWrittenThroughALink) {
  const std::string folder = m_dir.File("config");
  fs::create_directories(folder);
  Spit(folder + "/Settings.xml", kGoodSettings);
  Spit(m_dir.File("elsewhere"), "precious");
  // Plain opening for writing would follow this link and overwrite the file behind it. The
  // expected result is that the link is replaced by a regular backup file while the file elsewhere
  // keeps its text.
  fs::create_symlink(m_dir.File("elsewhere"), folder + "/Settings.backup");
  app_PrepareSettingsFile(folder);
  EXPECT_EQ(Slurp(m_dir.File("elsewhere")), "precious");
  EXPECT_FALSE(fs::is_symlink(folder + "/Settings.backup"));
  EXPECT_EQ(Slurp(folder + "/Settings.backup"), kGoodSettings);
}

// ---- the life cycle with recording stand-ins ------------------------------------------------

std::vector<std::string>* g_log = nullptr;

void Record(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

class StubHistory : public CHistoryFramework {
 public:
  ~StubHistory() override {
    EXPECT_EQ(g_pHistoryFramework.load(), nullptr);
    Record("delete history");
  }
};

class StubFriends : public CFriendFramework {
 public:
  void OnServerQueried(CServerRecord*) override {}
  int RemoveServer(CServerRecord*) override { return 0; }
  ~StubFriends() override {
    EXPECT_EQ(g_pFriendFramework.load(), nullptr);
    Record("delete friends");
  }
};

class StubRegions : public CRegionFramework {
 public:
  int GetRegionName(int, std::string*) override { return 0; }
  void GetActiveRegionIds(std::vector<uint16_t>*) override {}
  ~StubRegions() override {
    EXPECT_EQ(g_pRegionFramework.load(), nullptr);
    Record("delete regions");
  }
};

class StubEvents : public CEventsFramework {
 public:
  void FireEvent(int) override {}
  ~StubEvents() override {
    EXPECT_EQ(g_pEventsFramework.load(), nullptr);
    Record("delete events");
  }
};

// Only the address matters: it serves as a lock handle that is not null and is never dereferenced
// here.
int g_lockToken = 0;

// Real settings, folder store, ping service (without ICMP) and schedulers;
// stand-ins for everything else.  Paths are recorded relative to the
// install folder (<app>) and the settings folder (<cfg>).
class RecordingServices : public CAppServices {
 public:
  explicit RecordingServices(std::vector<std::string>* log) : m_log(log) { g_log = log; }
  ~RecordingServices() override { g_log = nullptr; }

  // Taken and exists together describe three outcomes: TRUE and FALSE for a normal start, FALSE
  // and TRUE for a second instance that hands over, FALSE and FALSE for a lock that cannot be made
  // at all.
  BOOL lockTaken = TRUE;
  BOOL lockExists = FALSE;
  std::string lockProblem = "/run/user/1000/sorvenix is a symbolic link";
  BOOL socketsOk = TRUE;
  BOOL frameOk = TRUE;
  CHistoryFramework* history = nullptr;
  CFriendFramework* friends = nullptr;
  CRegionFramework* regions = nullptr;
  CEventsFramework* events = nullptr;

  InstanceHandle CreateInstanceMutex(const char* name, BOOL* exists, std::string* problem) override {
    Log(std::string("lock ") + name);
    *exists = lockExists;
    // A reason is given only when the lock failed without another instance being found; in the
    // other cases the caller's text stays as it was.
    if (!lockTaken && !lockExists) *problem = lockProblem;
    return lockTaken ? reinterpret_cast<InstanceHandle>(&g_lockToken) : nullptr;
  }
  // A null handle is not recorded, so an "unlock" in the log means that a lock really held was
  // given back.
  void CloseInstanceMutex(InstanceHandle handle) override {
    if (handle) Log("unlock");
  }
  int HandOver(const char* commandLine) override {
    Log(std::string("hand over '") + commandLine + "'");
    return 1;
  }
  DWORD StartCommandService() override {
    Log("start command service");
    // The same number shows up in two forms: as "42" in the recorded calls, which use decimal, and
    // as "2a" in the shut-down log, which uses hexadecimal.
    return 0x2a;
  }
  void StopCommandService(DWORD instance) override { Log("stop command service " + std::to_string(instance)); }
  // Not recorded, so a successful start shows no trace of this step in kStartOrder. A failure
  // shows through the message that follows it.
  BOOL InitSocketLibrary() override { return socketsOk; }
  void ShowMessage(const char* text) override { Log(std::string("message ") + text); }

  CSettingsFramework* NewSettingsFramework() override {
    Log("new settings");
    return new CSettingsFramework;
  }
  void DeleteSettingsFramework(CSettingsFramework* settings) override {
    EXPECT_EQ(g_pSettingsFramework, nullptr);
    Log("delete settings");
    delete settings;
  }
  void InitEventQueue() override { Log("event queue"); }
  void ShutdownEventQueue() override { Log("close event queue"); }
  void InitSocketLayer(const char* address) override { Log(std::string("sockets ") + address); }
  void ShutdownSocketLayer() override { Log("close sockets"); }
  CViewFramework* NewViewFramework() override {
    Log("new folders");
    return new CViewFramework;
  }
  // The folder store and the set of changed servers go together: both globals must be null before
  // the store is deleted.
  void DeleteViewFramework(CViewFramework* folders) override {
    EXPECT_EQ(g_pViewFramework, nullptr);
    EXPECT_EQ(g_changedServers, nullptr);
    Log("delete folders");
    delete folders;
  }
  void InitGameCatalogue(const char* folder) override { Log("games " + Rel(folder)); }
  void CreateWatchTable() override { Log("watch table"); }
  void DestroyWatchTable() override { Log("free watch table"); }
  void StartImaging() override { Log("imaging"); }
  void ShutdownImaging() override { Log("close imaging"); }
  CPingFramework* NewPingFramework() override {
    Log("new ping");
    return new CPingFramework(nullptr);
  }
  void DeletePingFramework(CPingFramework* ping) override {
    EXPECT_EQ(g_pPingFramework.load(), nullptr);
    Log("delete ping");
    delete ping;
  }
  CRefreshSchedulerList* NewRefreshSchedulers() override {
    Log("new schedulers");
    return new CRefreshSchedulerList;
  }
  void DeleteRefreshSchedulers(CRefreshSchedulerList* schedulers) override {
    EXPECT_EQ(g_pRefreshSchedulers.load(), nullptr);
    // The shut-down flag has to be raised before the schedulers are deleted, so that running query
    // work can see that the program is ending.
    EXPECT_EQ(g_shutdown.load(), 1);
    Log("delete schedulers");
    delete schedulers;
  }
  void JoinQueryThreads() override { Log("join query threads"); }
  CHistoryFramework* NewHistoryFramework(const char* file) override {
    Log("new history " + Rel(file));
    return history = new StubHistory;
  }
  CFriendFramework* NewFriendFramework() override {
    Log("new friends");
    return friends = new StubFriends;
  }
  CRegionFramework* NewRegionFramework(CSettingsFramework* settings, const char* file, const char* flags) override {
    EXPECT_EQ(settings, g_pSettingsFramework);
    Log("new regions " + Rel(file) + " " + Rel(flags));
    return regions = new StubRegions;
  }
  CEventsFramework* NewEventsFramework(const char* file) override {
    Log("new events " + Rel(file));
    return events = new StubEvents;
  }
  void LoadLanguage(const char* path) override { Log("language " + Rel(path)); }
  void FreeLanguage() override { Log("free language"); }
  void LoadMapshots(const char* folder) override { Log("mapshots " + Rel(folder)); }
  void FreeMapshots() override { Log("free mapshots"); }
  void InitImageCache() override { Log("image cache"); }
  void FreeImageCache() override { Log("free image cache"); }
  void LoadGameIcons(const char* folder) override { Log("game icons " + Rel(folder)); }
  void LoadThemes(const char* folder) override { Log("themes " + Rel(folder)); }
  void FreeThemes() override { Log("free themes"); }
  void SetupFilters(CSettingsFramework* settings, const char* root) override {
    EXPECT_EQ(settings, g_pSettingsFramework);
    Log("filters " + Rel(root));
  }
  void FreeServers() override { Log("free servers"); }
  void CloseUpdateOffer() override { Log("close update offer"); }
  BOOL CreateMainFrame() override {
    Log("main frame");
    return frameOk;
  }
  void LoadAppIcon() override { Log("app icon"); }
  void DestroyAppIcon() override { Log("destroy app icon"); }
  void RegisterClipboardFormat(const char* name) override { Log(std::string("clipboard ") + name); }

 private:
  void Log(const std::string& entry) { m_log->push_back(entry); }
  // The settings folder is tried first because it can lie inside the install folder; the other way
  // round History.xml there would show as <app>/Configuration Files/History.xml and not as
  // <cfg>/History.xml. An empty prefix is skipped since it would match any path. The globals are
  // read at each call because InitInstance sets them along the way.
  static std::string Rel(const char* path) {
    std::string text = path ? path : "";
    const std::string app = g_appFolder, cfg = g_configFolder;
    if (!cfg.empty() && text.compare(0, cfg.size(), cfg) == 0) return "<cfg>" + text.substr(cfg.size());
    if (!app.empty() && text.compare(0, app.size(), app) == 0) return "<app>" + text.substr(app.size());
    return text;
  }
  std::vector<std::string>* m_log;
};

// The sequence encodes dependencies: the lock comes before anything else, and the settings exist
// before the regions and filters that receive them. The last two entries follow the main frame,
// and the test of a failed frame cuts off exactly those two, so a step added at the end changes
// that count.
const std::vector<std::string> kStartOrder = {
    "lock Sorvenix Instance Mutex",
    "start command service",
    "new settings",
    "event queue",
    "sockets 0.0.0.0",
    "new folders",
    "games <app>/Data",
    "watch table",
    "imaging",
    "new ping",
    "new schedulers",
    "new history <cfg>/History.xml",
    "new friends",
    "new regions <app>/Data/region-filters.xml <app>/Graphics/Region Flags/",
    "new events <cfg>/Events.xml",
    "language <app>/Data/Languages/lang-en.xml",
    "mapshots <app>/Mapshots",
    "image cache",
    "game icons <app>/Graphics/Game Icons",
    "themes <app>/Graphics/Themes",
    "filters <app>",
    "main frame",
    "app icon",
    "clipboard Sorvenix-Servers",
};

// This is not the start order reversed. The schedulers and query threads end first, so no query is
// running when the services it may use disappear. The settings go near the end because the store
// still saves then, and the lock is given back only after that.
const std::vector<std::string> kExitOrder = {
    "stop command service 42",
    "destroy app icon",
    "close update offer",
    "delete schedulers",
    "join query threads",
    "delete friends",
    "delete events",
    "delete regions",
    "delete history",
    "delete ping",
    "free watch table",
    "free servers",
    "free image cache",
    "free mapshots",
    "free themes",
    "free language",
    "close imaging",
    "close event queue",
    "close sockets",
    "delete folders",
    "delete settings",
    "unlock",
};

// The step texts of the log, each checked for its time stamp.
std::vector<std::string> LogSteps(const std::string& path) {
  std::vector<std::string> steps;
  std::istringstream in(Slurp(path));
  const std::regex line("^[0-9]{14}:(.*)$");
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(text, match, line)) << text;
    steps.push_back(match.size() > 1 ? match[1].str() : text);
  }
  return steps;
}

// Writes the address in lower-case hexadecimal without a prefix, the form the shut-down log uses,
// so a null pointer becomes "0".
std::string Hex(const void* pointer) {
  std::ostringstream text;
  text << std::hex << reinterpret_cast<uintptr_t>(pointer);
  return text.str();
}

TEST_F(AppHome, ServicesAreMadeAndFreedInOrder) {
  fs::create_directories(LogFolder());
  std::vector<std::string> log;
  RecordingServices services(&log);
  CSorvenixApp app(&services);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(log, kStartOrder);

  EXPECT_EQ(g_appFolder, Install());
  EXPECT_EQ(g_configFolder, Personal());
  // There is no settings file in either place, so the start takes the new-installation path of
  // SettingsFolderTable: the folder in Documents, with the flag set to 1.
  EXPECT_EQ(g_userSpecificSettings.load(), 1);
  EXPECT_EQ(g_firstRun.load(), 1);
  EXPECT_EQ(g_resetGui.load(), 0);
  EXPECT_EQ(g_pStartupAction.load(), nullptr);
  ASSERT_NE(g_pSettingsFramework, nullptr);
  ASSERT_NE(g_pViewFramework, nullptr);
  EXPECT_NE(g_changedServers, nullptr);
  EXPECT_EQ(g_pHistoryFramework.load(), services.history);
  EXPECT_EQ(g_pFriendFramework.load(), services.friends);
  EXPECT_EQ(g_pRegionFramework.load(), services.regions);
  EXPECT_EQ(g_pEventsFramework.load(), services.events);
  CRefreshScheduler* queue = g_pRefreshSchedulers.load()->GetScheduler(1);
  EXPECT_EQ(queue->IsOneShot(), 1);
  EXPECT_EQ(queue->GetInterval(), 0);
  EXPECT_EQ(g_bindLocalIpAddress, "0.0.0.0");
  EXPECT_EQ(g_defaultMapshotImage, Install() + "/unknown.jpg");
  for (const char* folder : {"Data", "html", "slists", "slists/masters", "Mapshots", "Settings", "Graphics",
                             "Graphics/Themes"})
    EXPECT_TRUE(fs::is_directory(Install() + "/" + folder)) << folder;
  std::string written;
  // The start stores its install folder in the registry. The value lands in the test's own
  // registry folder, since SetUp points SV_REGISTRY_DIR there.
  EXPECT_TRUE(reg_ReadLongString("Misc", "LastExecutionPath", &written));
  EXPECT_EQ(written, Install());
  // Defaults read at start-up are stored.
  EXPECT_TRUE(g_pSettingsFramework->Exists("Settings\\Window\\Servers\\Rules", "EnableTooltips"));
  EXPECT_EQ(g_enableTooltips[3].load(), 1);

  // The addresses are turned into text while the objects are alive. After ExitInstance the globals
  // are null and the pointers in the services dangle.
  const std::string ping = Hex(g_pPingFramework.load());
  const std::string friends = Hex(services.friends), events = Hex(services.events);
  const std::string regions = Hex(services.regions), history = Hex(services.history);
  const std::string folders = Hex(g_pViewFramework), settings = Hex(g_pSettingsFramework);

  // Emptied so that the next comparison sees only what the shut-down does.
  log.clear();
  EXPECT_EQ(app.ExitInstance(), 1);
  EXPECT_EQ(log, kExitOrder);
  EXPECT_EQ(g_pSettingsFramework, nullptr);
  EXPECT_EQ(g_pRefreshSchedulers.load(), nullptr);

  // The file log is coarser than the recorded calls: steps such as joining the query threads or
  // freeing the themes leave no line here. Where an address is logged, its line precedes the
  // deletion, so a crash in between would leave the name of the object at fault as the last line.
  const std::vector<std::string> expected = {
      "dde_StopServer(2a)",
      "dde_StopServer(2a) exit",
      "g_pUpdatesAvailable=NULL",
      "g_pStartupAction=NULL",
      "g_pFriendFramework=" + friends,
      "g_pFriendFramework deleted",
      "g_pEventsFramework=" + events,
      "g_pEventsFramework deleted",
      "g_pRegionFramework=" + regions,
      "g_pRegionFramework deleted",
      "g_pHistoryFramework=" + history,
      "g_pHistoryFramework deleted",
      "g_pPingFramework=" + ping,
      "g_pPingFramework deleted",
      "ImgShutdown() completed",
      "net_sp_Shutdown() completed",
      "g_pViewFramework=" + folders,
      "g_pViewFramework deleted",
      "g_pSettingsFramework=" + settings,
      "g_pSettingsFramework deleted",
      "return TRUE",
  };
  EXPECT_EQ(LogSteps(LogFolder() + "/shutdownlog.txt"), expected);
  // The store saved on its way out.
  EXPECT_GT(fs::file_size(Personal() + "/Settings.xml"), 0u);
}

TEST_F(AppHome, SecondInstanceHandsOverAndTouchesNothing) {
  fs::create_directories(LogFolder());
  std::vector<std::string> log;
  RecordingServices services(&log);
  services.lockTaken = FALSE;
  services.lockExists = TRUE;
  CSorvenixApp app(&services);
  app.SetCommandLine("\"sorvenix://1.2.3.4:27960/?action=show\"");
  EXPECT_FALSE(app.InitInstance());
  // After the lock attempt only the hand-over follows, with the command line passed on unchanged
  // including its quotes. The instance parses nothing for itself, so no start-up action is stored.
  EXPECT_EQ(log, (std::vector<std::string>{"lock Sorvenix Instance Mutex",
                                           "hand over '\"sorvenix://1.2.3.4:27960/?action=show\"'"}));
  EXPECT_EQ(g_pStartupAction.load(), nullptr);
  EXPECT_TRUE(fs::is_empty(Docs()));
  EXPECT_TRUE(fs::is_empty(Install()));

  log.clear();
  EXPECT_EQ(app.ExitInstance(), 1);
  // ExitInstance must also work after a start that stopped early. It stops a command service with
  // the number 0 and leaves out all the services that were never made, and there is no "unlock"
  // because no lock was held.
  EXPECT_EQ(log, (std::vector<std::string>{"stop command service 0", "destroy app icon", "close update offer"}));
  EXPECT_EQ(LogSteps(LogFolder() + "/shutdownlog.txt"),
            (std::vector<std::string>{"dde_StopServer(0)", "dde_StopServer(0) exit", "g_pUpdatesAvailable=NULL",
                                      "g_pStartupAction=NULL", "return TRUE"}));
}

TEST_F(AppHome, FailedStartsLeaveTheRightThingsToFree) {
  {
    // Sockets fail: a message, the lock is given back and nothing is freed.
    std::vector<std::string> log;
    RecordingServices services(&log);
    services.socketsOk = FALSE;
    CSorvenixApp app(&services);
    EXPECT_FALSE(app.InitInstance());
    // The lock is given back within InitInstance itself. The exit afterwards must not release it a
    // second time, which the absence of "unlock" from the next comparison shows.
    EXPECT_EQ(log, (std::vector<std::string>{"lock Sorvenix Instance Mutex",
                                             std::string("message ") + APP_SOCKETS_FAILED_TEXT, "unlock"}));
    log.clear();
    app.ExitInstance();
    EXPECT_EQ(log, (std::vector<std::string>{"stop command service 0", "destroy app icon", "close update offer"}));
  }
  {
    // The frame fails: everything made so far is freed in the usual order.
    std::vector<std::string> log;
    RecordingServices services(&log);
    services.frameOk = FALSE;
    CSorvenixApp app(&services);
    EXPECT_FALSE(app.InitInstance());
    // The main frame is recorded before it reports failure, so the list ends with it. Only the app
    // icon and the clipboard format, the last two entries, are never reached.
    EXPECT_EQ(log, std::vector<std::string>(kStartOrder.begin(), kStartOrder.end() - 2));
    log.clear();
    app.ExitInstance();
    EXPECT_EQ(log, kExitOrder);
  }
}

TEST_F(AppHome, ARefusedInstanceLockFailsClosed) {
  // No lock can be made at all: another instance may run behind the
  // refused folder, so the start fails closed with a message that names
  // it, before the settings or any service is touched.
  std::vector<std::string> log;
  RecordingServices services(&log);
  // lockExists keeps its FALSE, so this is the refused lock and not a second instance; nothing is
  // handed over.
  services.lockTaken = FALSE;
  CSorvenixApp app(&services);
  // The check is called directly and InitInstance follows. The log holds a single lock attempt and
  // a single message, so InitInstance has to reuse the earlier result instead of trying and
  // complaining again.
  EXPECT_FALSE(app.CheckSingleInstance());
  EXPECT_TRUE(app.InstanceRefused());
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "lock Sorvenix Instance Mutex",
                     "message " + app_InstanceRefusedText("/run/user/1000/sorvenix is a symbolic link")}));
  EXPECT_NE(app_InstanceRefusedText("X is a symbolic link").find("cannot start: X is a symbolic link."),
            std::string::npos);
  EXPECT_FALSE(app.IsFirstInstance());
  EXPECT_TRUE(fs::is_empty(Docs()));
  EXPECT_TRUE(fs::is_empty(Install()));
  log.clear();
  app.ExitInstance();
  EXPECT_EQ(log, (std::vector<std::string>{"stop command service 0", "destroy app icon", "close update offer"}));
}

TEST_F(AppHome, ServicesThatAreMissingAreSkipped) {
  // Inherits the recording but makes no object for the services held in globals. The start has to
  // succeed all the same, and each later use must cope with a null pointer.
  class NoServices : public RecordingServices {
   public:
    using RecordingServices::RecordingServices;
    CHistoryFramework* NewHistoryFramework(const char*) override { return nullptr; }
    CFriendFramework* NewFriendFramework() override { return nullptr; }
    CRegionFramework* NewRegionFramework(CSettingsFramework*, const char*, const char*) override { return nullptr; }
    CEventsFramework* NewEventsFramework(const char*) override { return nullptr; }
    CPingFramework* NewPingFramework() override { return nullptr; }
    CRefreshSchedulerList* NewRefreshSchedulers() override { return nullptr; }
    CViewFramework* NewViewFramework() override { return nullptr; }
    CSettingsFramework* NewSettingsFramework() override { return nullptr; }
  };
  fs::create_directories(LogFolder());
  std::vector<std::string> log;
  NoServices services(&log);
  CSorvenixApp app(&services);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(g_pSettingsFramework, nullptr);
  EXPECT_EQ(g_changedServers, nullptr);
  EXPECT_EQ(g_firstRun.load(), 1);
  EXPECT_EQ(app.ExitInstance(), 1);
  const auto steps = LogSteps(LogFolder() + "/shutdownlog.txt");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "g_pFriendFramework deleted"), 0);
  // The start ran through, so the exit still reaches the settings step and logs the address as 0.
  // The friends step, by contrast, must not claim a deletion that did not happen.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "g_pSettingsFramework=0"), 1);
}

// ---- settings at start-up ---------------------------------------------------------------

TEST_F(AppHome, StartRestoresAnEmptySettingsFileFromItsBackup) {
  Spit(Personal() + "/Settings.xml", "");
  Spit(Personal() + "/Settings.backup", kGoodSettings);
  Spit(Shared() + "/Settings.xml", kOtherGoodSettings);
  std::vector<std::string> log;
  RecordingServices services(&log);
  CSorvenixApp app(&services);
  ASSERT_TRUE(app.InitInstance());
  // The empty personal file lost to the shared one, whose own backup is made.
  EXPECT_EQ(g_configFolder, Shared());
  EXPECT_EQ(g_userSpecificSettings.load(), 0);
  EXPECT_EQ(Slurp(Shared() + "/Settings.backup"), kOtherGoodSettings);
  // The shared file is well formed but holds no setting, and the start still counts as the first.
  // In the second half the restored file does hold one, and the flag is 0.
  EXPECT_EQ(g_firstRun.load(), 1);
  app.ExitInstance();

  // The second start needs clean flags and no shared folder. With both settings files unusable or
  // absent, the personal folder is chosen although its file is empty, and the preparation then
  // fills that file from the backup.
  ResetGlobals();
  fs::remove_all(Shared());
  CSorvenixApp again(&services);
  ASSERT_TRUE(again.InitInstance());
  EXPECT_EQ(g_configFolder, Personal());
  EXPECT_EQ(Slurp(Personal() + "/Settings.xml"), kGoodSettings);
  EXPECT_EQ(g_pSettingsFramework->GetInt("Settings\\Network", "ConnectionSpeed", 0, 0), 512000);
  EXPECT_EQ(g_firstRun.load(), 0);
  again.ExitInstance();
}

std::vector<std::string>* g_boxes = nullptr;

// A plain function, since it is installed as a hook, and so it finds its list through g_boxes. It
// answers as if the user had pressed OK, which lets the start continue without a window.
int RecordBox(HWND, const char* text, const char* caption, UINT) {
  if (g_boxes) g_boxes->push_back(std::string(caption) + ": " + text);
  return IDOK;
}

// The user is told once, through the program's message box, which file was
// damaged, where it was kept and where the settings come from.
TEST_F(AppHome, DamagedSettingsAreReportedOnceAtStart) {
  class BoxServices : public RecordingServices {
   public:
    using RecordingServices::RecordingServices;
    // Goes back to the base class instead of the recording, so the message takes the program's
    // real path to the message box, where the hook catches it.
    void ShowMessage(const char* text) override { CAppServices::ShowMessage(text); }
  };
  const std::string settings = Personal() + "/Settings.xml";
  const struct {
    const char* name;
    bool backup;
    const char* source;
    int speed;
  } cases[] = {
      {"with a backup", true, "The settings were taken from", 512000},
      {"without one", false, "The default settings are used.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGlobals();
    fs::remove_all(Personal());
    Spit(settings, "<sorvenix-data><settings>cut sh");
    if (c.backup) Spit(Personal() + "/Settings.backup", kGoodSettings);
    std::vector<std::string> boxes;
    g_boxes = &boxes;
    app_SetMessageBoxHook(RecordBox);
    std::vector<std::string> log;
    BoxServices services(&log);
    CSorvenixApp app(&services);
    // The result is kept and checked only after the hook and g_boxes are cleared. A failed ASSERT
    // leaves the test at once, and both would then stay behind, g_boxes pointing to a vector that
    // no longer exists.
    const BOOL started = app.InitInstance();
    app_SetMessageBoxHook(nullptr);
    g_boxes = nullptr;
    ASSERT_TRUE(started);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start of the text, so this checks
    // a prefix: the caption, then the sentence that names the damaged file.
    EXPECT_EQ(boxes[0].rfind(std::string(APP_PRODUCT_NAME) + ": The settings file " + settings, 0), 0u) << boxes[0];
    // The text stops at the hyphen because the time stamp that follows is not known in advance.
    EXPECT_NE(boxes[0].find("It was kept as " + settings + ".damaged-"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.source), std::string::npos) << boxes[0];
    EXPECT_EQ(g_pSettingsFramework->GetInt("Settings\\Network", "ConnectionSpeed", 0, 0), c.speed);
    EXPECT_EQ(KeptAside(Personal()),
              (std::vector<std::string>{"Settings.xml.damaged:<sorvenix-data><settings>cut sh"}));
    app.ExitInstance();
  }
}

// ---- command line -----------------------------------------------------------------------

TEST_F(AppHome, CommandLineTable) {
  // The rows fix how strict the parsing is. A quoted "-resetgui foo" is one argument and not the
  // switch. An address counts only at the very start, so the row with the switch in front stores
  // no action, while the switch behind an address is still found. In the BF2 row the game type
  // comes from the scheme alone.
  const struct {
    const char* line;
    int resetGui;
    bool action;
    int gameType;
    const char* address;
    int showOnly;
  } cases[] = {
      {"", 0, false, 0, "", 0},
      {"-resetgui", 1, false, 0, "", 0},
      {"-RESETGUI", 1, false, 0, "", 0},
      {"\"-resetgui foo\"", 0, false, 0, "", 0},
      {"-resetgui sorvenix://1.2.3.4:27960/?", 1, false, 0, "", 0},
      {"\"sorvenix://1.2.3.4:27960/?game=quake3&action=show\"", 0, true, 21, "1.2.3.4", 1},
      {"sorvenix://1.2.3.4:27960/?game=quake3 -resetgui", 1, true, 0, "1.2.3.4", 0},
      {"BF2://host.example.com:16567/?", 0, true, 89, "host.example.com", 0},
      // No white space is trimmed on the command line.
      {" sorvenix://1.2.3.4:27960/?", 0, false, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetGlobals();
    std::vector<std::string> log;
    RecordingServices services(&log);
    CSorvenixApp app(&services);
    app.SetCommandLine(c.line);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(g_resetGui.load(), c.resetGui);
    CStartupAction* action = g_pStartupAction.load();
    // A fatal check, because the comparisons that follow depend on whether an action exists. The
    // pointer is only looked at here; the application frees it in ExitInstance.
    ASSERT_EQ(action != nullptr, c.action);
    if (action) {
      EXPECT_EQ(action->gameType, c.gameType);
      EXPECT_EQ(action->address, c.address);
      EXPECT_EQ(action->showOnly, c.showOnly);
    }
    app.ExitInstance();
    EXPECT_EQ(g_pStartupAction.load(), nullptr);
  }
}

TEST(InstallFolder, FromTheRegisteredCommand) {
  // The result keeps its trailing separator, and both kinds of separator are accepted. The program
  // name must stand as a whole last path component: the folder Sorvenix2 is not mistaken for it,
  // and Sorvenixx gives an empty result.
  const struct {
    const char* command;
    const char* folder;
  } cases[] = {
      {"C:\\Program Files\\Sorvenix\\Sorvenix.exe \"%1\"", "C:\\Program Files\\Sorvenix\\"},
      {"/opt/Sorvenix/Sorvenix \"%1\"", "/opt/Sorvenix/"},
      {"/opt/sv/Sorvenix", "/opt/sv/"},
      {"/opt/Sorvenix2/bin/Sorvenix.exe", "/opt/Sorvenix2/bin/"},
      {"/opt/sv/Sorvenixx \"%1\"", ""},
      {"\"%1\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app_InstallFolderFromCommand(c.command), c.folder) << c.command;
}

TEST_F(AppHome, CommandLineMovesToTheRegisteredInstallFolder) {
  // The name contains a space and the registered command does not quote it, so cutting the command
  // at its first space would give a wrong folder.
  const std::string registered = m_dir.File("registered install");
  fs::create_directories(registered);
  const std::string key = "sorvenix\\Shell\\open\\command";
  // Builds a registry text value; the stored bytes include the terminating zero.
  auto text = [](const std::string& s) {
    RegValue value;
    value.type = REG_SZ;
    value.data.assign(s.begin(), s.end());
    value.data.push_back(0);
    return value;
  };
  ASSERT_TRUE(regstore_WriteValue(HKEY_CLASSES_ROOT, key, "", text(registered + "/Sorvenix \"%1\"")));

  // The order of the rows matters. ApplicationsLocation is never removed again, so the rows
  // without it must come before the one that writes it. In that last row the missing folder does
  // not lead back to the one in the command either: the current folder is kept.
  const struct {
    const char* line;
    const char* location;  // "ApplicationsLocation"; null: none
    std::string expected;
  } cases[] = {
      {"", nullptr, Install()},                    // no command line: the current folder
      {"-resetgui", nullptr, registered},          // the text before the program
      {"-resetgui", "/no/such/folder", Install()}, // a folder that is gone is not taken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetGlobals();
    // The previous start may have moved the process to the registered folder, and the rows that
    // expect the current folder need it to be the install folder again.
    fs::current_path(Install());
    if (c.location) regstore_WriteValue(HKEY_CLASSES_ROOT, key, "ApplicationsLocation", text(c.location));
    std::vector<std::string> log;
    RecordingServices services(&log);
    CSorvenixApp app(&services);
    app.SetCommandLine(c.line);
    ASSERT_TRUE(app.InitInstance());
    // The folder taken from the command ends in a separator, but the stored one must not, and the
    // process itself has to have moved there as well.
    EXPECT_EQ(g_appFolder, c.expected);
    EXPECT_EQ(fs::current_path().string(), c.expected);
    app.ExitInstance();
  }
}

// ---- the shut-down log ------------------------------------------------------------------

TEST_F(AppHome, ShutdownLogOnlyWhereTheUserMadeItsFolder) {
  // The log folder does not exist yet, so the call must do nothing; not even the state folder
  // above it may be created.
  app_WriteShutdownLog("first");
  EXPECT_FALSE(fs::exists(m_dir.File("state")));

  // A folder that is a link (someone else's trap) is not written into.
  fs::create_directories(m_dir.File("state/sorvenix"));
  fs::create_directories(m_dir.File("trap"));
  fs::create_directory_symlink(m_dir.File("trap"), LogFolder());
  app_WriteShutdownLog("second");
  EXPECT_TRUE(fs::is_empty(m_dir.File("trap")));
  // Removes only the link, which makes room for a real folder of the same name.
  fs::remove(LogFolder());

  // A log file that is a link is not followed; a FIFO does not block.
  fs::create_directories(LogFolder());
  Spit(m_dir.File("victim"), "keep");
  fs::create_symlink(m_dir.File("victim"), LogFolder() + "/shutdownlog.txt");
  app_WriteShutdownLog("third");
  EXPECT_EQ(Slurp(m_dir.File("victim")), "keep");
  fs::remove(LogFolder() + "/shutdownlog.txt");
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so the time
  // limit shows that the call gave up at once.
  ASSERT_EQ(mkfifo((LogFolder() + "/shutdownlog.txt").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  app_WriteShutdownLog("fourth");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  fs::remove(LogFolder() + "/shutdownlog.txt");

  // Two calls show that the log is appended to and not started anew. The file did not exist
  // before, so its mode of 0600 comes from the function that creates it.
  app_WriteShutdownLog("fifth");
  app_WriteShutdownLog("sixth");
  EXPECT_EQ(LogSteps(LogFolder() + "/shutdownlog.txt"), (std::vector<std::string>{"fifth", "sixth"}));
  EXPECT_EQ(Mode(LogFolder() + "/shutdownlog.txt"), 0600);

  // Without XDG_STATE_HOME the folder is under the home.
  unsetenv("XDG_STATE_HOME");
  // The folder is worked out from the environment at each call, so the change takes effect at
  // once. TearDown restores the variable from its saved value.
  EXPECT_EQ(app_ShutdownLogFolder(), m_dir.File("home") + "/.local/state/sorvenix/logs");
}

TEST(CommandLine, BuiltFromTheArguments) {
  char program[] = "Sorvenix", url[] = "sorvenix://1.2.3.4:1/?", spaced[] = "a b", empty[] = "";
  char* argv[] = {program, url, spaced, empty, nullptr};
  // The program name is left out. An argument with a space is quoted to keep it whole, and an
  // empty one becomes a pair of quotes because it would otherwise disappear; the address needs no
  // quotes and gets none.
  EXPECT_EQ(app_BuildCommandLine(4, argv), "sorvenix://1.2.3.4:1/? \"a b\" \"\"");
  EXPECT_EQ(app_BuildCommandLine(1, argv), "");
}

// The start-up's history store reads History.xml on its own thread; its
// deletion at exit waits for that read and writes what was added.
TEST(HistoryService, TheStoreOfTheStartUpKeepsTheFileAndWritesAtExit) {
  TempDir dir;
  // The item in the file is dated today in local time. The calendar structure counts years from
  // 1900 and months from 0, hence the two additions when the text is built.
  const time_t now = time(nullptr);
  struct tm today = {};
  localtime_r(&now, &today);
  dir.Write("History.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data>\n\t<history>\n"
                           "\t\t<history_date year=\"" + std::to_string(today.tm_year + 1900) + "\" month=\"" +
                           std::to_string(today.tm_mon + 1) + "\" day=\"" + std::to_string(today.tm_mday) +
                           "\">\n\t\t\t<history_item hour=\"0\" minute=\"0\" second=\"0\">\n"
                           "\t\t\t\t<action>FRIEND_LOGON</action>\n\t\t\t</history_item>\n\t\t</history_date>\n"
                           "\t</history>\n</sorvenix-data>\n");
  CAppServices services;
  CHistoryFramework* history = services.NewHistoryFramework(dir.File("History.xml").c_str());
  ASSERT_NE(history, nullptr);
  // The item is added without waiting for the file to be read, so it may arrive while the reading
  // thread is still at work. Neither side may lose its data.
  ASSERT_NE(history->AddItem(0, HISTORY_APPLICATION_SHUTDOWN, 0, nullptr, nullptr, 0, nullptr), nullptr);
  services.DeleteHistoryFramework(history);
  const std::string text = dir.Read("History.xml");
  // The old item shows that the save did not replace the file with the new item alone; the next
  // check shows that the new one was written before the deletion returned.
  EXPECT_NE(text.find("<action>FRIEND_LOGON</action>"), std::string::npos) << text;
  EXPECT_NE(text.find("<action>APPLICATION_SHUTDOWN</action>"), std::string::npos) << text;
}

}  // namespace

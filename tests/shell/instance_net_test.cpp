// One instance across processes: this test holds the instance lock and
// serves the command service as the running program would; the real
// Sorvenix program, started as a second instance without a display, hands
// its command line over (a URL, "QUIT", "quit ", nothing at all) and ends.
// A client of another user is refused.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/addresshelpers.h"
#include "core/messages.h"
#include "core/neighbours/mainframe.h"
#include "core/neighbours/views.h"
#include "platform/dde.h"
#include "platform/instance.h"
#include "shell/commandservice.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRunLimitSeconds = 20;
constexpr uid_t kOtherUser = 65534;

// The program beside this test's build: <build>/tests/<test> and
// <build>/shell/Sorvenix (SV_SORVENIX_BINARY overrides).
std::string ProgramPath() {
  const char* given = std::getenv("SV_SORVENIX_BINARY");
  if (given && *given) return given;
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  return (fs::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() / "shell" / "Sorvenix")
      .string();
}

class FakeFrame : public CMainFrame {
 public:
  HWND FindServerWindow(const char*) override { return 0; }
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

class FakeTree : public CSorvenixView {
 public:
  HWND GetHwnd() override { return target.Handle(); }
  CRecordingTarget target;
};

struct RunResult {
  int exitCode = -1;  // -1: killed at the time limit
  std::string errors;
};

class InstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    m_program = ProgramPath();
    ASSERT_TRUE(fs::exists(m_program)) << "build the Sorvenix target first: " << m_program;
    fs::create_directories(m_dir.File("run"));
    chmod(m_dir.File("run").c_str(), 0700);
    fs::create_directories(m_dir.File("install"));
    fs::create_directories(m_dir.File("documents"));
    fs::create_directories(m_dir.File("state/sorvenix/logs"));
    Set("XDG_RUNTIME_DIR", m_dir.File("run"));
    Set("SV_REGISTRY_DIR", m_dir.File("registry"));
    Set("SV_DOCUMENTS_DIR", m_dir.File("documents"));
    Set("XDG_STATE_HOME", m_dir.File("state"));
    Set("HOME", m_dir.File("home"));
    g_pMainFrame.store(&m_frame);
    g_pTreeView.store(&m_tree);
    cmd_SetCommandWindow(m_window.Handle());
  }

  void TearDown() override {
    cmd_StopService(m_instance);
    inst_CloseMutex(m_lock);
    cmd_SetCommandWindow(0);
    // Texts that the test did not hand on are freed here.
    for (const auto& m : m_window.Messages())
      if (m.message == WM_SV_DDECOMMAND) delete reinterpret_cast<std::string*>(m.lParam);
    g_pMainFrame.store(nullptr);
    g_pTreeView.store(nullptr);
    srv_FreeStartupActions();
    for (auto& [name, value] : m_savedEnv) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    m_savedEnv.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }

  // Be the running instance: the lock and the command service.
  void BecomeFirstInstance(bool serve = true) {
    BOOL exists = TRUE;
    m_lock = inst_CreateMutex(APP_INSTANCE_MUTEX_NAME, &exists);
    ASSERT_NE(m_lock, nullptr);
    if (serve) {
      m_instance = cmd_StartService();
      ASSERT_NE(m_instance, 0u);
    }
  }

  // Runs the program in the install folder, without a display, and waits
  // for it (bounded).
  RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env.push_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {m_program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errors = m_dir.File("stderr.txt");
    const std::string install = m_dir.File("install");

    RunResult result;
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 2);
      if (chdir(install.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (child < 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = m_dir.Read("stderr.txt");
    return result;
  }

  // Plays the window thread: hands every message the service posted to the
  // command window's handler.
  std::vector<std::string> DeliverCommands() {
    std::vector<std::string> texts;
    for (const auto& m : m_window.Messages()) {
      if (m.message == WM_SV_DDECOMMAND) texts.push_back(*reinterpret_cast<std::string*>(m.lParam));
      cmd_OnCommandWindowMessage(m.message, m.wParam, m.lParam);
    }
    m_window.Clear();
    return texts;
  }

  std::vector<UINT> FrameMessages() {
    std::vector<UINT> messages;
    for (const auto& m : m_frame.target.Messages()) messages.push_back(m.message);
    m_frame.target.Clear();
    return messages;
  }

  TempDir m_dir;
  std::string m_program;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_savedEnv;
  InstanceHandle m_lock = nullptr;
  DWORD m_instance = 0;
  FakeFrame m_frame;
  FakeTree m_tree;
  CRecordingTarget m_window;
};

TEST_F(InstanceTest, UrlIsHandedOverAndBecomesTheStartupAction) {
  BecomeFirstInstance();
  const RunResult run = Run({"sorvenix://1.2.3.4:27960/?game=Quake3&action=show"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(DeliverCommands(), std::vector<std::string>{"sorvenix://1.2.3.4:27960/?game=Quake3&action=show"});
  CStartupAction* action = g_pStartupAction.load();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->gameType, 21);
  EXPECT_EQ(action->address, "1.2.3.4");
  EXPECT_EQ(action->port, 27960);
  EXPECT_EQ(action->showOnly, 1);
  const auto toTree = m_tree.target.Messages();
  ASSERT_EQ(toTree.size(), 1u);
  EXPECT_EQ(toTree[0].message, WM_SV_RUNSTARTUPACTION);
  // Handed over, not activated; and a second start never touches the files.
  EXPECT_TRUE(FrameMessages().empty());
  EXPECT_TRUE(fs::is_empty(m_dir.File("documents")));
  EXPECT_TRUE(fs::is_empty(m_dir.File("install")));
}

TEST_F(InstanceTest, QuitClosesWithoutRegardToCaseOnly) {
  BecomeFirstInstance();
  const struct {
    std::vector<std::string> args;
    std::vector<UINT> toFrame;
  } cases[] = {
      {{"QUIT"}, {WM_SV_QUIT}},
      {{"Quit"}, {WM_SV_QUIT}},
      {{"quit "}, {}},
      {{"-resetgui"}, {}},  // acknowledged and ignored: no activation either
      {{}, {WM_SV_ACTIVATEINSTANCE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args[0]);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    DeliverCommands();
    EXPECT_EQ(FrameMessages(), c.toFrame);
  }
  EXPECT_EQ(g_pStartupAction.load(), nullptr);
  EXPECT_TRUE(m_tree.target.Messages().empty());
}

TEST_F(InstanceTest, AFailedHandOverEndsQuietly) {
  BecomeFirstInstance(false);
  const RunResult run = Run({"quit"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(m_window.Messages().empty());
  EXPECT_TRUE(fs::is_empty(m_dir.File("documents")));
}

TEST_F(InstanceTest, FirstInstanceWithoutADisplaySaysSoAndLetsGo) {
  const RunResult run = Run({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "Sorvenix needs a graphical display; run it under Xvfb with: xvfb-run -a Sorvenix\n");
  BOOL exists = TRUE;
  InstanceHandle lock = inst_CreateMutex(APP_INSTANCE_MUTEX_NAME, &exists);
  EXPECT_NE(lock, nullptr);
  inst_CloseMutex(lock);
}

// In a forked child that became another user: connect to the service's
// socket and send "quit".  Exit 2: the connection was refused; 3: the
// service closed or answered 0; 1: it acknowledged.
int QuitAsOtherUser(const std::string& socketPath, const std::string& request) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(9);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The service may close at once: a refused peer sees EPIPE, not SIGPIPE.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) _exit(3);
    char answer = 0;
    _exit(read(fd, &answer, 1) == 1 && answer == 1 ? 1 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  BecomeFirstInstance();
  const std::string path = dde_SocketPath(CMD_SERVICE_NAME);
  ASSERT_FALSE(path.empty());
  DdeRequest request;
  request.service = CMD_SERVICE_NAME;
  request.topic = CMD_TOPIC_NAME;
  request.text = "quit";
  const std::string bytes = dde_EncodeRequest(request);

  // The private folder keeps the other user out.
  EXPECT_EQ(QuitAsOtherUser(path, bytes), 2);
  // With the folders opened up, the service itself refuses the peer.
  const std::string run = m_dir.File("run");
  chmod(m_dir.Path().c_str(), 0711);
  chmod(run.c_str(), 0711);
  chmod((run + "/sorvenix").c_str(), 0711);
  chmod(path.c_str(), 0777);
  EXPECT_EQ(QuitAsOtherUser(path, bytes), 3);
  chmod((run + "/sorvenix").c_str(), 0700);
  chmod(run.c_str(), 0700);
  chmod(m_dir.Path().c_str(), 0700);

  EXPECT_TRUE(m_window.Messages().empty());
  // The owner still gets through.
  EXPECT_TRUE(dde_ExecuteCommand(CMD_SERVICE_NAME, "QUIT", CMD_TOPIC_NAME, nullptr));
  DeliverCommands();
  EXPECT_EQ(FrameMessages(), std::vector<UINT>{WM_SV_QUIT});
}

}  // namespace

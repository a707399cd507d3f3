// The built Sorvenix from the outside: started in a fresh home with an empty
// install folder as its working folder, it shows its frame with the status
// pane, the tree and the server list; F5 with no servers leaves it running;
// the window is not blank; "Sorvenix quit" from a second process closes it
// with exit status 0, and what it leaves behind is sound: Settings.xml reads
// back, FrameSettings.xml has the "NormalLayout" with all six toolbars and
// the docking panes, and the shut-down log lists its steps in order.
//
// The program tells what it shows through its test hook (SV_TEST_STATE_DIR,
// shell/teststate.h).  At start and on Refresh All it broadcasts on the LAN
// and may look for updates on the internet, so the test runs only inside a
// private network namespace with nothing but loopback: ctest runs it as
// shell.program_gui_test.private_netns.  Anywhere else it skips itself
// rather than let the program's packets leave the machine.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include "core/xml.h"
#include "tests/guisupport/gui.h"
#include "tests/shell/program_helpers.h"
#include "tests/support/tempdir.h"

#ifndef SV_SORVENIX_BINARY
#define SV_SORVENIX_BINARY ""
#endif

extern char** environ;

namespace {

using namespace programtest;

constexpr const char* kConfigFolder = "docs/Sorvenix/Configuration Files";
constexpr int kStartSeconds = 20;
constexpr int kExitSeconds = 20;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The text of the named child element, empty when there is none.
std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = node ? xml_FindChild(node, name, nullptr) : nullptr;
  if (!child || !child->value) return std::string();
  std::string text = child->value;
  xml_Unescape(&text);
  return text;
}

// The shut-down log without its time stamps ("YYYYmmddHHMMSS:").
std::vector<std::string> LogSteps(const std::string& text) {
  std::vector<std::string> steps;
  for (const std::string& line : Lines(text)) {
    const bool stamped = line.size() > 15 && line[14] == ':' &&
                         line.find_first_not_of("0123456789") == 14;
    steps.push_back(stamped ? line.substr(15) : "unstamped: " + line);
  }
  return steps;
}

// ---- the program -------------------------------------------------------------------------

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"install", "home", "docs", "config", "data", "registry", "run", "hook", "state",
                               "state/sorvenix", "state/sorvenix/logs", "state2", "state2/sorvenix",
                               "state2/sorvenix/logs"})
      mkdir(Path(folder).c_str(), 0700);
    static const char* const kOwn[] = {"HOME=",           "SV_DOCUMENTS_DIR=", "SV_REGISTRY_DIR=",
                                       "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",    "XDG_RUNTIME_DIR=",
                                       "XDG_STATE_HOME=",  "SV_TEST_STATE_DIR=", "SV_RESOURCE_DIR=",
                                       "GDK_BACKEND=",     "WAYLAND_DISPLAY="};
    for (char** variable = environ; *variable; ++variable) {
      const std::string entry = *variable;
      bool own = false;
      for (const char* prefix : kOwn) own = own || StartsWith(entry, prefix);
      if (!own) m_env.push_back(entry);
    }
    m_env.push_back("HOME=" + Path("home"));
    m_env.push_back("SV_DOCUMENTS_DIR=" + Path("docs"));
    m_env.push_back("SV_REGISTRY_DIR=" + Path("registry"));
    m_env.push_back("XDG_CONFIG_HOME=" + Path("config"));
    m_env.push_back("XDG_DATA_HOME=" + Path("data"));
    m_env.push_back("XDG_RUNTIME_DIR=" + Path("run"));
    m_env.push_back("SV_TEST_STATE_DIR=" + Path("hook"));
    SuppressToolkitLeaks();
  }

  // Under the leak checker the toolkit's libraries keep allocations for the
  // life of the process, as in the GUI tests' own main; a leak in our code
  // still fails the program's exit status.
  void SuppressToolkitLeaks() {
    std::ofstream(Path("lsan.supp")) << "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\n"
                                        "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libX11\n"
                                        "leak:libxkbcommon\nleak:libharfbuzz\nleak:libgio-2\nleak:libatk\n"
                                        "leak:libatspi\nleak:libdbus\nleak:libpixman\nleak:libfreetype\n"
                                        "leak:libwx_gtk3u_core\nleak:libwx_baseu\nleak:libepoxy\n"
                                        "leak:libgdk_pixbuf\n";
    const std::string option = "suppressions=" + Path("lsan.supp");
    for (std::string& entry : m_env) {
      if (!StartsWith(entry, "LSAN_OPTIONS=")) continue;
      entry += ":" + option;
      return;
    }
    m_env.push_back("LSAN_OPTIONS=" + option);
  }

  // Nothing the test started outlives it, whatever assertion failed.
  void TearDown() override {
    for (pid_t* pid : {&m_main, &m_second}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
      *pid = -1;
    }
  }

  std::string Path(const std::string& relative) const { return m_root.Path() + "/" + relative; }
  std::string Hook(const char* name) const { return ReadFile(Path("hook/") + name); }

  // Started in the install folder; the shut-down log goes under stateHome.
  pid_t Start(const std::vector<std::string>& arguments, const char* stateHome) {
    std::vector<std::string> args = {SV_SORVENIX_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = m_env;
    env.push_back("XDG_STATE_HOME=" + Path(stateHome));
    return StartIn(Path("install"), std::move(args), std::move(env));
  }

  // The exit status (128 + signal when killed) once the child ended within
  // the time; -1 otherwise (the child is then killed).  The pid is cleared.
  static int WaitForExit(pid_t* pid, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(*pid, &status, WNOHANG) != *pid) {
      if (Clock::now() >= end) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
        *pid = -1;
        return -1;
      }
      gui_Pump(100);
    }
    *pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string FindVisibleWindow() {
    std::string found;
    WaitFor(
        [&] {
          const auto ids = Lines(Output({kXdotool, "search", "--onlyvisible", "--pid", std::to_string(m_main),
                                         "--name", "Sorvenix"}));
          if (!ids.empty()) found = ids.front();
          return !found.empty();
        },
        10);
    return found;
  }

  TempDir m_root;
  std::vector<std::string> m_env;
  pid_t m_main = -1;
  pid_t m_second = -1;
};

// The first instance's shut-down: the command service, the start-up
// objects, then every service in the order it is freed, then the return.
// "g_pFriendFramework deleted" appears only when there was one.
const char* const kShutdownSteps[] = {
    "dde_StopServer(*)",         "dde_StopServer(*) exit",     "g_pUpdatesAvailable=NULL",
    "g_pStartupAction=NULL",    "g_pFriendFramework=*",       "g_pEventsFramework=*",
    "g_pEventsFramework deleted", "g_pRegionFramework=*",     "g_pRegionFramework deleted",
    "g_pHistoryFramework=*",    "g_pHistoryFramework deleted", "g_pPingFramework=*",
    "g_pPingFramework deleted", "ImgShutdown() completed",    "net_sp_Shutdown() completed",
    "g_pViewFramework=*",       "g_pViewFramework deleted",   "g_pSettingsFramework=*",
    "g_pSettingsFramework deleted", "return TRUE",
};

// A second instance only hands over and stops its command client.
const char* const kHandOverSteps[] = {"dde_StopServer(*)", "dde_StopServer(*) exit", "g_pUpdatesAvailable=NULL",
                                      "g_pStartupAction=NULL", "return TRUE"};

// "*" stands for the pointer or handle the line shows.
bool StepMatches(const std::string& step, const std::string& pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string::npos) return step == pattern;
  const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  return step.size() >= head.size() + tail.size() && StartsWith(step, head) &&
         step.compare(step.size() - tail.size(), tail.size(), tail) == 0;
}

template <size_t N>
void ExpectSteps(std::vector<std::string> steps, const char* const (&expected)[N], const char* what) {
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    if (StartsWith(steps[i], "g_pFriendFramework=") && steps[i + 1] == "g_pFriendFramework deleted") {
      steps.erase(steps.begin() + static_cast<long>(i) + 1);
      break;
    }
  }
  std::string shown;
  for (const std::string& step : steps) shown += "  " + step + "\n";
  ASSERT_EQ(steps.size(), N) << what << ":\n" << shown;
  for (size_t i = 0; i < N; ++i) EXPECT_TRUE(StepMatches(steps[i], expected[i])) << what << " step " << i << ":\n"
                                                                                  << shown;
  // The command service's stop names one handle in both of its lines.
  EXPECT_EQ(steps[0] + " exit", steps[1]) << what;
}

TEST_F(ProgramTest, StartsShowsItsFrameAndQuitsCleanly) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run under xvfb-run -a)";
  const char* netns = std::getenv("SV_PROGRAM_PRIVATE_NETNS");
  if (!netns || std::strcmp(netns, "1") != 0)
    GTEST_SKIP() << "runs only inside a private network namespace (ctest: shell.program_gui_test.private_netns)";
  if (std::strlen(SV_SORVENIX_BINARY) == 0 || access(SV_SORVENIX_BINARY, X_OK) != 0)
    GTEST_SKIP() << "the Sorvenix program is not built";
  if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

  m_main = Start({}, "state");
  ASSERT_GT(m_main, 0);

  // The frame is up once the status pane has published the panes.
  ASSERT_TRUE(WaitFor([&] { return Hook("panes") == "tree=1 contents=1 status=1\n"; }, kStartSeconds))
      << "the frame did not show its panes within " << kStartSeconds << " s; panes: \"" << Hook("panes") << "\"";
  EXPECT_FALSE(Hook("status").empty()) << "the status pane published no state";
  const std::string window = FindVisibleWindow();
  ASSERT_FALSE(window.empty()) << "no visible main window";

  // Refresh All with no servers: the program stays up and keeps answering.
  ASSERT_TRUE(WaitFor([&] { return !Hook("status.log").empty(); }, 10)) << "no welcome text";
  const size_t before = Lines(Hook("status.log")).size();
  // No window manager runs under Xvfb: focus the window directly, then the
  // key goes to it through XTEST like a real key press.
  Output({kXdotool, "windowfocus", "--sync", window});
  gui_Pump(300);
  Output({kXdotool, "key", "--clearmodifiers", "--window", window, "F5"});
  // With nothing to query the refresh starts and completes at once.
  const bool completed = WaitFor(
      [&] {
        const auto log = Lines(Hook("status.log"));
        bool refreshing = false;
        for (size_t i = before; i < log.size(); ++i) {
          refreshing = refreshing || StartsWith(log[i], "Refreshing");
          if (refreshing && log[i] == "Complete") return true;
        }
        return false;
      },
      10);
  ASSERT_EQ(waitpid(m_main, nullptr, WNOHANG), 0) << "the program ended after F5; status pane showed:\n"
                                                  << Hook("status.log");
  EXPECT_TRUE(completed) << "F5 did not run a refresh to its end; the status pane showed:\n" << Hook("status.log");

  const wxRect area = WindowArea(window);
  ASSERT_GT(area.width, 100);
  ASSERT_GT(area.height, 100);
  EXPECT_GT(ColoursOnScreen(area), 8) << "the window looks blank";

  // A second instance hands "quit" to the first, which closes.
  m_second = Start({"quit"}, "state2");
  ASSERT_GT(m_second, 0);
  EXPECT_EQ(WaitForExit(&m_second, 15), 0) << "the second instance did not hand \"quit\" over";
  EXPECT_EQ(WaitForExit(&m_main, kExitSeconds), 0) << "the first instance did not close cleanly on \"quit\"";

  // Settings.xml reads back as the store wrote it.
  const std::string config = Path(kConfigFolder);
  {
    std::unique_ptr<CXmlDocument> settings(xml_LoadFile((config + "/Settings.xml").c_str(), 0));
    ASSERT_NE(settings, nullptr) << "Settings.xml is missing or does not parse";
    EXPECT_NE(xml_FindTopNode(settings.get(), "sorvenix-data"), nullptr);
    const std::string text = ReadFile(config + "/Settings.xml");
    EXPECT_NE(text.find("ConnectionSpeed"), std::string::npos) << "the first run's settings were not saved";
  }

  // The frame's layout: all six toolbars, the client and the docking panes.
  {
    std::unique_ptr<CXmlDocument> layout(xml_LoadFile((config + "/FrameSettings.xml").c_str(), 0));
    ASSERT_NE(layout, nullptr) << "FrameSettings.xml is missing or does not parse";
    CXmlNode* root = xml_FindTopNode(layout.get(), "Settings");
    CXmlNode* normal = root ? xml_FindChild(root, "NormalLayout", nullptr) : nullptr;
    ASSERT_NE(normal, nullptr) << ReadFile(config + "/FrameSettings.xml");
    const std::string bars = ChildText(normal, "CommandBars");
    const std::string panes = ChildText(normal, "DockingPane");
    for (const char* toolbar : {"toolbar579", "toolbar585", "toolbar590", "toolbar599", "toolbar581", "toolbar745"}) {
      const std::string entry = std::string("name=") + toolbar + ";";
      EXPECT_NE(bars.find(entry), std::string::npos) << toolbar << " missing from the toolbars: " << bars;
      EXPECT_NE(panes.find(entry), std::string::npos) << toolbar << " missing from the panes: " << panes;
    }
    // Games & Folders, the right-hand filters group, Players/Rules, Mapshot,
    // Friends, and the client strip in the middle.
    for (const char* pane : {"client", "pane243", "pane245", "pane248", "pane251", "pane252"})
      EXPECT_NE(panes.find(std::string("name=") + pane + ";"), std::string::npos) << pane << ": " << panes;
  }

  ExpectSteps(LogSteps(ReadFile(Path("state/sorvenix/logs/shutdownlog.txt"))), kShutdownSteps,
              "the first instance's shut-down log");
  ExpectSteps(LogSteps(ReadFile(Path("state2/sorvenix/logs/shutdownlog.txt"))), kHandOverSteps,
              "the second instance's shut-down log");
}

}  // namespace

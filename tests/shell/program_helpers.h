#pragma once
// Helpers of the tests that start the real Sorvenix binary: files, lines,
// bounded waits that keep the toolkit's events flowing, running a small
// program for its output, looking at the screen through the X server, and
// the program itself in a home of its own.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "tests/guisupport/gui.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace programtest {

using Clock = std::chrono::steady_clock;

constexpr const char* kXdotool = "/usr/bin/xdotool";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    gui_Pump(100);
  }
  return done();
}

// Runs a program to its end (bounded) and returns its standard output.
inline std::string Output(const std::vector<std::string>& args, int deadlineMs = 5000) {
  int out[2];
  if (pipe(out) != 0) return std::string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
  char buffer[1024];
  while (pid > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return text;
}

// Starts the program with exactly these arguments and this environment, in
// the folder; the child's pid (it exits 126 when the folder is missing,
// 127 when the program cannot run).
inline pid_t StartIn(const std::string& folder, std::vector<std::string> args, std::vector<std::string> env) {
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." of xdotool's --shell output.
inline wxRect WindowArea(const std::string& window) {
  wxRect area;
  for (const std::string& line : Lines(Output({kXdotool, "getwindowgeometry", "--shell", window}))) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = atoi(line.c_str() + equals + 1);
    if (key == "X") area.x = value;
    if (key == "Y") area.y = value;
    if (key == "WIDTH") area.width = value;
    if (key == "HEIGHT") area.height = value;
  }
  return area;
}

// How many colours a screenshot of the area shows (every second pixel).
inline int ColoursOnScreen(const wxRect& area) {
  const wxImage image = gui_CaptureScreen(area);
  std::set<unsigned> colours;
  for (int y = 0; y < image.GetHeight(); y += 2)
    for (int x = 0; x < image.GetWidth(); x += 2)
      colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
  return static_cast<int>(colours.size());
}

// The built program with a home, documents, configuration, registry,
// runtime and test-state folders of its own under a temporary folder.
class Program {
 public:
  // The built program (binary) in a fresh home under root.
  Program(const TempDir& root, const char* binary) : m_root(root), m_binary(binary) {
    for (const char* folder : {"install", "home", "docs", "docs/Sorvenix", "docs/Sorvenix/Configuration Files",
                               "config", "data", "registry", "run", "state"})
      mkdir(Path(folder).c_str(), 0700);
    for (char** variable = environ; *variable; ++variable) {
      const std::string entry = *variable;
      static const char* const kOwn[] = {"HOME=", "SV_DOCUMENTS_DIR=", "SV_REGISTRY_DIR=", "XDG_CONFIG_HOME=",
                                         "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "SV_TEST_STATE_DIR=",
                                         "GDK_BACKEND=", "WAYLAND_DISPLAY="};
      bool own = false;
      for (const char* prefix : kOwn) own = own || entry.rfind(prefix, 0) == 0;
      if (!own) m_env.push_back(entry);
    }
    m_env.push_back("HOME=" + Path("home"));
    m_env.push_back("SV_DOCUMENTS_DIR=" + Path("docs"));
    m_env.push_back("SV_REGISTRY_DIR=" + Path("registry"));
    m_env.push_back("XDG_CONFIG_HOME=" + Path("config"));
    m_env.push_back("XDG_DATA_HOME=" + Path("data"));
    m_env.push_back("XDG_RUNTIME_DIR=" + Path("run"));
    m_env.push_back("SV_TEST_STATE_DIR=" + Path("state"));
  }
  ~Program() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  std::string Path(const std::string& relative) const { return m_root.Path() + "/" + relative; }
  std::string State(const char* name) const { return ReadFile(Path("state/") + name); }
  std::string SettingsPath() const { return Path("docs/Sorvenix/Configuration Files/Settings.xml"); }
  std::string Settings() const { return ReadFile(SettingsPath()); }
  void WriteSettings(const std::string& text) const { std::ofstream(SettingsPath(), std::ios::binary) << text; }

  // Started in the install folder.
  pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {m_binary};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return StartIn(Path("install"), std::move(args), m_env);
  }
  void StartMain() { m_pid = Start({}); }
  pid_t Pid() const { return m_pid; }

  // The exit status of the main instance once it ended within the time.
  int WaitForExit(int seconds) {
    const int status = WaitForChild(m_pid, seconds);
    if (status >= 0) m_pid = -1;
    return status;
  }

  // The exit status (128 + signal when killed) once the child ended within
  // the time; -1 otherwise (the child is then killed).
  static int WaitForChild(pid_t pid, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() >= end) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
      }
      gui_Pump(100);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  const TempDir& m_root;
  std::string m_binary;
  std::vector<std::string> m_env;
  pid_t m_pid = -1;
};

}  // namespace programtest

/*
 * Starts a Python FTP server as a child process and lets a test check which commands a client sent
 * and which files arrived. The constructor writes the script, forks, and blocks until the child
 * prints its port on a pipe; a port of 0 means that it did not start. The child appends each
 * command line to a log file, which the query methods read afresh on every call, so the two
 * processes share nothing but files.
 */
#pragma once
// A pyftpdlib server on 127.0.0.1 for the FTP upload tests: a free port, a
// temporary root, one user, and a log of every command it receives.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace pyftpd {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kUser = "uploader";
constexpr const char* kPassword = "pa55word";

// Binding to port 0 lets the system pick a free one. The print must flush, because output to a
// pipe is buffered and the port would not get through. Lines are logged before the command is
// handled, so refused ones appear too.
constexpr const char* kServerScript = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, log, user, password = sys.argv[1:5]
Handler = FTPHandler
if len(sys.argv) > 5:
    from pyftpdlib.handlers import TLS_FTPHandler as Handler
    Handler.certfile = sys.argv[5]
    Handler.tls_control_required = True
    Handler.tls_data_required = True
class Logged(Handler):
    def pre_process_command(self, line, cmd, arg):
        with open(log, "a") as f:
            f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Logged.authorizer = authorizer
Logged.auth_failed_timeout = 0
logging.disable(logging.CRITICAL)
server = FTPServer(("127.0.0.1", 0), Logged)
print(server.address[1], flush=True)
server.serve_forever(timeout=0.2)
)PY";

inline bool HavePyftpdlib() {
  std::string command = std::string(kPython) + " -c 'import pyftpdlib' >/dev/null 2>&1";
  // The interpreter is checked first, so no shell is started when it is missing.
  return access(kPython, X_OK) == 0 && system(command.c_str()) == 0;
}

// One pyftpdlib process; stopped (by its pid) when the object goes.
class FtpServer {
 public:
  // With a certificate file the server speaks explicit TLS only.
  explicit FtpServer(const TempDir& dir, const std::string& cert = std::string())
      : m_root(dir.File("root")), m_log(dir.File("commands.log")) {
    // The root has to exist when the script adds its user, so a file is put into it first.
    dir.Write("root/.keep", "");
    dir.Write("server.py", kServerScript);
    std::string script = dir.File("server.py");
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (cert.empty())
        execl(kPython, kPython, script.c_str(), m_root.c_str(), m_log.c_str(), kUser, kPassword, nullptr);
      else
        execl(kPython, kPython, script.c_str(), m_root.c_str(), m_log.c_str(), kUser, kPassword, cert.c_str(),
              nullptr);
      // Reached only when exec failed; _exit skips the exit handlers and buffers copied from the
      // test process.
      _exit(127);
    }
    // With this copy open, a child that dies early would not show as end of file, and ReadPort
    // would run to its deadline.
    close(out[1]);
    m_port = ReadPort(out[0]);
    close(out[0]);
  }
  ~FtpServer() {
    // Without a child m_pid is -1, and kill would then signal every process it may.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  int Port() const { return m_port; }
  std::string Root(const std::string& name) const { return m_root + "/" + name; }
  std::vector<std::string> Commands() const {
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Saw(const std::string& line) const {
    for (const std::string& seen : Commands()) {
      if (seen == line) return true;
    }
    return false;
  }
  bool SawVerb(const std::string& verb) const {
    for (const std::string& seen : Commands()) {
      // True when the line starts with verb, whatever arguments follow.
      if (seen.rfind(verb, 0) == 0) return true;
    }
    return false;
  }

 private:
  static int ReadPort(int fd) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      // A timeout or an interrupted poll just tries again until the deadline.
      if (poll(&wait, 1, 100) != 1) continue;
      char buffer[64];
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return atoi(text.c_str());
  }

  std::string m_root;
  std::string m_log;
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace pyftpd

#include "tests/support/openarena.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace openarena {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Without reaping it: while the leader is a zombie its group id cannot be
// reused, so signalling the group stays safe.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

}  // namespace

bool Installed() { return access(kServerBinary, X_OK) == 0; }

int FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Server::Start(int port, const std::vector<std::string>& words) {
  if (m_pid > 0 || port <= 0) return false;
  std::vector<std::string> args = {kServerBinary, "+set", "dedicated",  "1",  "+set", "net_ip",     "127.0.0.1",
                                   "+set",        "net_port", std::to_string(port), "+set", "sv_master1", "",
                                   "+set",        "sv_master2", "",         "+set", "sv_master3", ""};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setpgid(0, 0);
    setenv("HOME", m_home.Path().c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(kServerBinary, argv.data());
    _exit(127);
  }
  // also here, so the group exists before the parent may signal it
  setpgid(pid, pid);
  m_pid = pid;
  m_port = port;
  return true;
}

void Server::Stop() {
  if (m_pid <= 0) return;
  kill(-m_pid, SIGTERM);
  for (int i = 0; i < 50 && !Ended(m_pid); ++i) usleep(20000);
  // also whatever the engine left behind in its group
  kill(-m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

namespace {

constexpr int kBucketSize = 10;
constexpr int kBucketMargin = 2;  // the server's clock and ours differ a little
constexpr int64_t kDrainMs = 1000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The server's rule: each whole second since the last drain takes one
// request out; the remainder carries over.
void RequestSpacer::Drain(int64_t now) {
  const int64_t interval = now - m_last;
  const int64_t expired = interval / kDrainMs;
  if (expired > m_level) {
    m_level = 0;
    m_last = now;
  } else {
    m_level -= static_cast<int>(expired);
    m_last = now - interval % kDrainMs;
  }
}

void RequestSpacer::Reserve(int count) {
  for (;;) {
    const int64_t now = NowMs();
    Drain(now);
    if (m_level + count <= kBucketSize - kBucketMargin || m_level == 0) {
      m_level += count;
      return;
    }
    // a real server sets the pace: wait for its next drain
    std::this_thread::sleep_for(std::chrono::milliseconds(m_last + kDrainMs - now));
  }
}

bool Rcon(int port, const std::string& password, const std::string& command, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const std::string request = "\xff\xff\xff\xffrcon " + password + " " + command;
  const sockaddr_in to = Loopback(port);
  bool answered = false;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(request.size())) {
    pollfd p{fd, POLLIN, 0};
    char buffer[2048];
    answered = poll(&p, 1, timeoutMs) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0;
  }
  close(fd);
  return answered;
}

bool StartConsoleServer(Server* server, RequestSpacer* spacer, const char* hostName, const char* consolePassword,
                        int* port) {
  *port = FreeUdpPort();
  if (*port <= 0 ||
      !server->Start(*port, {"+set", "sv_hostname", hostName, "+set", "rconpassword", consolePassword, "+set",
                             "bot_minplayers", "0", "+devmap", "oa_dm1", "+addbot", "Sarge", "1", "+addbot", "Grism",
                             "1"}))
    return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < end) {
    spacer->Reserve(1);
    // The right password: the server also limits refused console requests.
    if (Rcon(*port, *consolePassword ? consolePassword : "probe", "echo up", 1000)) return true;
  }
  return false;
}

}  // namespace openarena

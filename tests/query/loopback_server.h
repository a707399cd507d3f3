#pragma once
// A scripted TCP server on 127.0.0.1 for the HTTP and stream tests: it
// accepts connections one after another, reads each request head (bounded in
// size and time), hands it to the case's script, then closes.  Every request
// head is kept for the test to check.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

inline bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Waits (at most limitMs) until the peer closes or sends more; the server
// of a stream keeps the connection open like a live stream does.
inline void WaitForPeerClose(int fd, int limitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[512];
  while (std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 50) == 1 && recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
  }
}

// A port on which nothing listens (bound, then closed again).
inline uint16_t RefusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class Server {
 public:
  using Script = std::function<void(int fd, const std::string& request)>;

  explicit Server(Script script) : m_script(std::move(script)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listen, 8);
    socklen_t size = sizeof(address);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~Server() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t Port() const { return m_port; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
  }

 private:
  static std::string ReadHead(int fd) {
    std::string head;
    char buffer[1024];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 &&
           std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 50) != 1) continue;
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
      if (!isalpha(static_cast<unsigned char>(head[0]))) break;  // not HTTP (a TLS hello)
    }
    return head;
  }

  void Run() {
    while (!m_stop) {
      pollfd wait{m_listen, POLLIN, 0};
      if (poll(&wait, 1, 50) != 1) continue;
      int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request = ReadHead(fd);
      {
        std::lock_guard<std::mutex> hold(m_lock);
        m_requests.push_back(request);
      }
      m_script(fd, request);
      close(fd);
    }
  }

  Script m_script;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace loopback

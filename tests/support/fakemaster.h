#pragma once
// A fake master server on a loopback address for the tests of the master
// exchange: it plays the handshake (hello, challenge, answer, optional filter
// path) and sends a list by script, piece by piece, and records what each
// connection brought.  Bounded: it serves connections one after another
// and stops by itself after 20 s; the destructor stops it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

struct CServerRecord;

namespace fakemaster {

using Clock = std::chrono::steady_clock;

inline const std::string kHello("\xFE\xFE\xFE\xFF", 4);
inline const std::string kChallengeHeader("\xFE\xFC\xFE\xFF", 4);
inline const std::string kAnswerHeader("\xFE\xFD\xFE\xFF", 4);
inline const std::string kListHeader("\xFE\xFB\xFE\xFF", 4);
inline constexpr BYTE kChallenge[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

inline std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The servers a job hands to its per-server callback (Remember), from the
// exchange's thread.
struct Callbacks {
  std::mutex lock;
  std::vector<CServerRecord*> seen;
};

inline void Remember(CServerRecord* record, void* context) {
  Callbacks* callbacks = static_cast<Callbacks*>(context);
  std::lock_guard<std::mutex> hold(callbacks->lock);
  callbacks->seen.push_back(record);
}

// ---- the fake master ---------------------------------------------------------------------

// How the fake master plays one connection.
struct Script {
  bool closeAfterHello = false;
  bool wrongChallengeHeader = false;
  bool wrongListHeader = false;
  bool omitCount = false;
  uint32_t count = 0;
  std::vector<std::string> pieces;  // the list, sent piece by piece
  int pauseMs = 30;                 // between pieces
  bool holdOpen = false;            // after the pieces, wait for the client to close
  bool holdList = false;            // send the list only after Release() (at most 5 s)
};

// What one connection brought.
struct Seen {
  std::string hello;
  std::string answer;
  std::string pathMessage;  // length and path as they came
};

inline bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Up to wanted bytes within 3 s.
inline std::string Receive(int fd, size_t wanted) {
  std::string bytes;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
  char buffer[4096];
  while (bytes.size() < wanted && Clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20) != 1) continue;
    const ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), wanted - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

inline void WaitForClose(int fd, int limitMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[256];
  while (Clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20) == 1 && recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
  }
}

// A master on one loopback address; serves connections one after another
// and stops by itself after 20 s.
class FakeMaster {
 public:
  FakeMaster(const char* address, uint16_t port) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(m_listen, 8) != 0) {
      close(m_listen);
      m_listen = -1;
      return;
    }
    socklen_t size = sizeof(local);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &size);
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~FakeMaster() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
  }
  FakeMaster(const FakeMaster&) = delete;
  FakeMaster& operator=(const FakeMaster&) = delete;

  bool Listening() const { return m_listen >= 0; }
  uint16_t Port() const { return m_port; }
  void SetScript(const Script& script) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_script = script;
  }
  // Lets a connection held by Script::holdList send its list.
  void Release() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_released = true;
    m_served.notify_all();
  }
  std::vector<Seen> Connections() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_seen;
  }
  // The connections once n of them were served (the master may still be
  // finishing the last one when the client returns); at most 3 s.
  std::vector<Seen> WaitForConnections(size_t n) const {
    std::unique_lock<std::mutex> hold(m_lock);
    m_served.wait_for(hold, std::chrono::seconds(3), [&] { return m_seen.size() >= n; });
    return m_seen;
  }

 private:
  void Run() {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (!m_stop && Clock::now() < end) {
      pollfd wait{m_listen, POLLIN, 0};
      if (poll(&wait, 1, 20) != 1) continue;
      const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      close(fd);
    }
  }

  void Record(const Seen& seen) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_seen.push_back(seen);
    m_served.notify_all();
  }

  void Serve(int fd) {
    Script script;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      script = m_script;
    }
    Seen seen;
    seen.hello = Receive(fd, 4);
    if (script.closeAfterHello) return Record(seen);
    const std::string header = script.wrongChallengeHeader ? kListHeader : kChallengeHeader;
    SendAll(fd, header + std::string(reinterpret_cast<const char*>(kChallenge), 16));
    seen.answer = Receive(fd, 24);
    if (seen.answer.size() == 24 && static_cast<BYTE>(seen.answer[21]) == 0x80) {
      seen.pathMessage = Receive(fd, 4);
      if (seen.pathMessage.size() == 4) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<BYTE>(seen.pathMessage[i])) << (8 * i);
        seen.pathMessage += Receive(fd, std::min<uint32_t>(length, 65536));
      }
    }
    Record(seen);
    if (script.holdList) {
      std::unique_lock<std::mutex> hold(m_lock);
      m_served.wait_for(hold, std::chrono::seconds(5), [&] { return m_released; });
    }
    SendAll(fd, script.wrongListHeader ? kChallengeHeader : kListHeader);
    if (script.omitCount) return;
    SendAll(fd, Le32(script.count));
    for (const std::string& piece : script.pieces) {
      std::this_thread::sleep_for(std::chrono::milliseconds(script.pauseMs));
      if (!SendAll(fd, piece)) return;
    }
    if (script.holdOpen) WaitForClose(fd, 5000);
  }

  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_served;  // a connection was served, or Release()
  bool m_released = false;
  Script m_script;
  std::vector<Seen> m_seen;
  std::thread m_thread;
};

// Three masters on 127.0.0.1, .2 and .3 sharing one port (the port is one
// setting for every master).
inline std::vector<std::unique_ptr<FakeMaster>> MakeTrio() {
  for (int tries = 0; tries < 20; ++tries) {
    std::vector<std::unique_ptr<FakeMaster>> trio;
    trio.push_back(std::make_unique<FakeMaster>("127.0.0.1", 0));
    if (!trio[0]->Listening()) continue;
    trio.push_back(std::make_unique<FakeMaster>("127.0.0.2", trio[0]->Port()));
    trio.push_back(std::make_unique<FakeMaster>("127.0.0.3", trio[0]->Port()));
    if (trio[1]->Listening() && trio[2]->Listening()) return trio;
  }
  return {};
}

// A port on which nothing listens.
inline uint16_t RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  socklen_t size = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  close(fd);
  return ntohs(local.sin_port);
}

}  // namespace fakemaster

#pragma once
// Runs quakestat (Debian's qstat) as a second opinion on a reply format:
// the test serves a scripted reply from a loopback fake server, asks
// quakestat for its XML or raw comma-separated report and compares what
// quakestat read with what the parser stored.  Bounded: quakestat is killed
// after its deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fakeserver.h"

extern char** environ;

namespace qstat {

constexpr const char* kBinary = "/usr/bin/quakestat";

inline bool Available() { return access(kBinary, X_OK) == 0; }

// quakestat's standard output; empty when it could not be run.
inline std::string Run(const std::vector<std::string>& args, int deadlineMs = 8000) {
  int out[2];
  if (pipe(out) != 0) return std::string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {kBinary};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(pid, SIGKILL);
        break;
      }
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return text;
}

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// quakestat's comma-separated report of one server.
struct RawReport {
  std::string output;                           // as printed, for failure messages
  std::vector<std::string> server;              // protocol, address, name, map, max, players, ping, retries
  std::vector<std::string> rules;               // only when the rules were asked for
  std::vector<std::vector<std::string>> rows;   // player lines, and team lines where the game has teams
};

// Asks quakestat for one server's raw report, players on and, with `rules`,
// the rules line too; quakestat prints that line second, before the players.
inline RawReport RunRaw(const std::string& protocol, const std::string& address, bool rules = false) {
  std::vector<std::string> args = {"-" + protocol, address, "-raw", ",", "-P", "-retry", "2"};
  if (rules) args.push_back("-R");
  RawReport report;
  report.output = Run(args, 20000);
  std::stringstream lines(report.output);
  std::string line;
  if (std::getline(lines, line)) report.server = SplitFields(line);
  if (rules && std::getline(lines, line)) report.rules = SplitFields(line);
  // blank lines before the first player are padding; the next one ends the server
  while (std::getline(lines, line)) {
    if (!line.empty())
      report.rows.push_back(SplitFields(line));
    else if (!report.rows.empty())
      break;
  }
  return report;
}

// The first field of every row, sorted: the names, when each row is a player.
inline std::vector<std::string> SortedNames(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> names;
  for (const std::vector<std::string>& row : rows) names.push_back(row.empty() ? std::string() : row[0]);
  std::sort(names.begin(), names.end());
  return names;
}

// The text of the first <tag> element at or after `from`, "" without one.
inline std::string Element(const std::string& xml, const std::string& tag, size_t from = 0,
                           size_t* after = nullptr) {
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  const size_t start = xml.find(open, from);
  if (start == std::string::npos) return std::string();
  const size_t end = xml.find(close, start);
  if (end == std::string::npos) return std::string();
  if (after != nullptr) *after = end + close.size();
  return xml.substr(start + open.size(), end - start - open.size());
}

struct Report {
  bool up = false;
  std::string name, map;
  int players = -1;
  std::vector<std::string> playerNames;
};

// What quakestat said about the one server of an XML report.
inline Report Parse(const std::string& xml) {
  Report r;
  r.up = xml.find("status=\"UP\"") != std::string::npos;
  const size_t playersAt = xml.find("<players>");
  const std::string server = xml.substr(0, playersAt);
  r.name = Element(server, "name");
  r.map = Element(server, "map");
  const std::string count = Element(server, "numplayers");
  if (!count.empty()) r.players = std::stoi(count);
  if (playersAt != std::string::npos) {
    // a player element may carry attributes; every name inside the list is a player's
    const std::string list = Element(xml, "players", playersAt);
    size_t at = 0;
    for (;;) {
      size_t after = 0;
      const std::string name = Element(list, "name", at, &after);
      if (after == 0) break;
      r.playerNames.push_back(name);
      at = after;
    }
  }
  return r;
}

// A fake-server rule that answers every request with one datagram.
inline fakeserver::Rule AnswerAlways(const std::string& datagram) {
  fakeserver::Rule rule;
  rule.answer.replies.push_back(datagram);
  return rule;
}

// A UDP socket on 127.0.0.1 that sends one request to the fake server and
// returns the first datagram that comes back (empty after timeoutMs).
inline std::string Exchange(uint16_t port, const std::string& request, int timeoutMs = 2000) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return std::string();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(request.size())) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) == 1) {
      char buffer[8192];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return reply;
}

}  // namespace qstat

#pragma once
// Runs quakestat (Debian's qstat) against a loopback server as a second
// opinion on what a reply holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qstat {

inline bool Installed() { return access("/usr/bin/quakestat", X_OK) == 0; }

struct Server {
  bool answered = false;
  std::string name, map;
  int players = -1;
  std::vector<std::string> playerNames;
  std::string output;
};

inline std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// One query in raw mode with rules and players: a server line, a rules line,
// then one line per player (name first).
inline Server Query(const std::string& protocol, const std::string& address) {
  Server s;
  const std::string command =
      "timeout 15 /usr/bin/quakestat " + protocol + " " + address + " -raw , -P -R -timeout 3 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return s;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) s.output.append(buffer, n);
  pclose(pipe);
  const std::vector<std::string> lines = Split(s.output, '\n');
  if (lines.empty()) return s;
  const std::vector<std::string> head = Split(lines[0], ',');
  // protocol, address, name, map, maximum, players, ping, retries
  if (head.size() < 6) return s;
  s.answered = true;
  s.name = head[2];
  s.map = head[3];
  s.players = atoi(head[5].c_str());
  for (size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) s.playerNames.push_back(Split(lines[i], ',')[0]);
  return s;
}

}  // namespace qstat

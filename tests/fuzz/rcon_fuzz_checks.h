#pragma once
// The remote console's parsers under arbitrary bytes, shared by the fuzz
// target (tests/fuzz/rcon_parse_fuzz.cpp) and the replay of its seeds in the
// ordinary test run.  Input: a byte choosing the dialect (game type and
// console or log socket), a byte choosing where the read is split in two,
// then the bytes of the read.  Each read lies in a heap block of exactly its
// size, so a read past it is an AddressSanitizer report; Check returns ""
// or what did not hold.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "shell/rconwire.h"

namespace rconfuzz {

struct Dialect {
  int gameType;
  int logSocket;
};
// Every parser and its game-table variants: Quake, Medal of Honor, the empty
// echo, the cvarlist probe, Half-Life console and log, Source console and
// log, Doom 3 with and without the bracketed prefix.
constexpr Dialect kDialects[] = {{21, 0}, {41, 0}, {115, 0}, {61, 0}, {13, 0}, {13, 1},
                                 {79, 0}, {79, 1}, {78, 0}, {91, 0}};
constexpr int kDialectCount = static_cast<int>(sizeof kDialects / sizeof kDialects[0]);

struct Parsed {
  std::vector<RconMessage> messages;
  int tail = 0;
};

inline Parsed ParseExact(const Dialect& dialect, const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) memcpy(exact.get(), data, size);
  const RconParseContext context{dialect.gameType, dialect.logSocket, "2357111317"};
  Parsed parsed;
  parsed.tail = rconwire_Parse(context, exact.get(), static_cast<int>(size), &parsed.messages);
  return parsed;
}

inline bool IsStream(const Dialect& d) { return !d.logSocket && game_GetRconForm(d.gameType) == GAME_RCON_SOURCE; }

// What one read must give: a tail within the read (none for a datagram),
// texts no longer than the read (the empty echo's stand-in aside) and
// without zero bytes, and only the kinds the dialect has.
inline std::string CheckRead(const Dialect& dialect, const Parsed& parsed, size_t size) {
  if (parsed.tail < 0 || static_cast<size_t>(parsed.tail) > size) return "tail outside the read";
  if (!IsStream(dialect) && parsed.tail != 0) return "a datagram dialect held bytes";
  for (const RconMessage& m : parsed.messages) {
    if (m.text.size() > size + RCON_PROBE_MARKER_LENGTH + 2) return "a text longer than the read";
    if (m.text.find('\0') != std::string::npos) return "a zero byte inside a text";
    if (dialect.logSocket && (m.kind != RCON_KIND_LOG || m.id != 0)) return "a log line of another kind";
    if (!IsStream(dialect) && !dialect.logSocket && m.kind != RCON_KIND_OUTPUT && m.kind != RCON_KIND_AUTH &&
        m.kind != RCON_KIND_CHALLENGE)
      return "an unknown kind";
  }
  return "";
}

inline std::string Check(const uint8_t* data, size_t size) {
  if (size < 2) return "";
  const Dialect& dialect = kDialects[data[0] % kDialectCount];
  const uint8_t* read = data + 2;
  const size_t length = size - 2;
  std::string fault = CheckRead(dialect, ParseExact(dialect, read, length), length);
  if (!fault.empty()) return "whole: " + fault;
  // Two reads as the reading pass makes them: the first one's tail goes in
  // front of the second.
  const size_t split = length > 0 ? data[1] % (length + 1) : 0;
  const Parsed first = ParseExact(dialect, read, split);
  if (!(fault = CheckRead(dialect, first, split)).empty()) return "first read: " + fault;
  std::vector<uint8_t> second(read + split - first.tail, read + length);
  if (!(fault = CheckRead(dialect, ParseExact(dialect, second.data(), second.size()), second.size())).empty())
    return "second read: " + fault;
  // The read as a command: every form builds it within the buffer or refuses.
  const std::string command(reinterpret_cast<const char*>(read), strnlen(reinterpret_cast<const char*>(read), length));
  uint8_t request[RCON_REQUEST_SIZE];
  RconRequest r;
  r.gameType = dialect.gameType;
  r.command = command.c_str();
  r.header = data[1] & 1;
  const int built = rconwire_BuildRequest(r, request);
  if (built > RCON_REQUEST_SIZE || built == 0 || built < -1) return "a request outside its buffer";
  return "";
}

}  // namespace rconfuzz

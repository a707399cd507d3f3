#pragma once
// The remote console's wire: the request forms and the answer parsers of
// every dialect, as pure functions (bytes in, messages and the unused tail
// out), so tests and the fuzz target drive them without sockets.
//
// Dialects by the game table's console form: Quake (and Medal of Honor's
// answers), Half-Life, Doom 3 engine and Source.  Datagram dialects take
// one datagram per read; only the Source stream holds an unfinished packet
// for the next read.
#include <cstdint>
#include <string>
#include <vector>

// The login probe's marker: the probe asks the server to echo it.
constexpr char RCON_PROBE_MARKER[] = "console_login_probe";
constexpr int RCON_PROBE_MARKER_LENGTH = 19;
static_assert(sizeof RCON_PROBE_MARKER == RCON_PROBE_MARKER_LENGTH + 1, "the marker is 19 characters");

// Kinds of a response (for Source answers the kind is the packet type).
constexpr int RCON_KIND_OUTPUT = 0;
constexpr int RCON_KIND_AUTH = 2;
constexpr int RCON_KIND_CHALLENGE = 3;
constexpr int RCON_KIND_LOG = 99;

constexpr int RCON_REQUEST_SIZE = 1024;  // every request fits in this
constexpr int RCON_RECEIVE_SIZE = 8192;  // what one reading pass holds
constexpr int RCON_SOURCE_COMMAND_MAX = 1010;
constexpr int RCON_HALFLIFE_RAW_COMMAND_MAX = 1019;

struct RconRequest {
  int gameType = 0;
  const char* password = "";
  const char* challenge = "";  // Half-Life
  const char* command = "";
  int header = 1;              // 0: the Half-Life raw form
  int requestId = 0;           // Source
  int authenticated = 0;       // Source: packet type 2 once logged in, else 3
};

// Writes the request's bytes to out (RCON_REQUEST_SIZE bytes); returns their
// count, or -1 when the game has no console or the request does not fit.
int rconwire_BuildRequest(const RconRequest& request, uint8_t* out);

struct RconMessage {
  int id = 0;
  int kind = 0;  // RCON_KIND_*; for Source the packet type
  std::string text;
  bool operator==(const RconMessage&) const = default;
};

struct RconParseContext {
  int gameType = 0;
  int logSocket = 0;           // 1: the read came from the log socket
  const char* challenge = "";  // Half-Life: the session's console challenge
};

// Parses one read of exactly length bytes (nothing past them is looked at),
// appends the messages to queue to out, and returns how many bytes at the
// end it cannot use yet (an unfinished Source packet), to be read again
// with the next read in front of them.
int rconwire_Parse(const RconParseContext& context, const uint8_t* data, int length, std::vector<RconMessage>* out);

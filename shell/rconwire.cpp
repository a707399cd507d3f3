/*
 * Builds remote console requests in the wire form of five protocol families and parses the bytes
 * that come back into typed messages; it opens no socket and keeps nothing between calls. The game
 * table picks the form in both directions. Requests go through RequestWriter, which will not pass
 * the end of the buffer, and reads through Wire. Half-Life needs a round trip: the parser reports
 * the server's challenge, and the caller hands it back for later requests and for filtering the
 * log. In the UDP forms a login is proved by a probe whose echoed marker the parsers look for.
 */
#include "shell/rconwire.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/game.h"

namespace {

constexpr std::string_view kOutOfBand("\xff\xff\xff\xff", 4);
constexpr std::string_view kQuakePrint("\xff\xff\xff\xffprint\n", 10);
constexpr std::string_view kMohPrint("\xff\xff\xff\xff\x01print\n", 11);
// The explicit length keeps the closing zero byte in the marker; a view made from the literal
// alone would stop before it.
constexpr std::string_view kDoom3Print("\xff\xffprint\0", 8);
constexpr std::string_view kHalfLifeChallenge("challenge rcon ", 15);
constexpr std::string_view kHalfLifeLog("\xff\xff\xff\xfflog ", 8);
constexpr std::string_view kSourceLog("\xff\xff\xff\xffR", 5);
constexpr std::string_view kSkippedLine("Rcon Packet ", 12);
// A server that does not know the echo command has still let the request through, so this
// complaint proves the password as well as the echo does.
constexpr std::string_view kAccepted("Unknown command \"echo\"", 22);
constexpr std::string_view kBadPassword[] = {"Bad rconpassword.\n", "Invalid password.\n"};
constexpr std::string_view kNotPermitted[] = {"No rconpassword set on the server.\n", "No rconpassword set.\n",
                                              "The server must set 'rcon_password'"};
// The Doom 3 print number of a refused password.
constexpr uint32_t kDoom3PrintRefused = 0;
constexpr uint32_t kDoom3PrintConsole = 2;
// A Source packet's size field counts id, type and the two terminators at
// least; a larger one than the receive buffer can never complete.
constexpr int32_t kSourceSizeMin = 10;
constexpr int32_t kSourceSizeMax = RCON_RECEIVE_SIZE - 4;
constexpr size_t kPrefixMax = 63;

// The probe's echo as the server prints it: the marker, a blank and a line
// feed (the text then ends), or the marker and a blank.
std::string EchoLine() { return std::string(RCON_PROBE_MARKER) + " \n"; }
std::string EchoPrefix() { return std::string(RCON_PROBE_MARKER) + " "; }

// Appends pieces to a buffer that must hold RCON_REQUEST_SIZE bytes. A piece that does not fit is
// left out whole and the overflow flag stays set, so a chain of calls needs one check, at Result.
// After an overflow the buffer may hold a request with a gap and must not be sent.
class RequestWriter {
 public:
  explicit RequestWriter(uint8_t* out) : m_out(out) {}
  RequestWriter& Bytes(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(RCON_REQUEST_SIZE) - m_used) {
      m_overflow = true;
    } else {
      memcpy(m_out + m_used, bytes.data(), bytes.size());
      m_used += bytes.size();
    }
    return *this;
  }
  // The length of 1 is needed: "\0" taken as a plain string would be empty and write nothing.
  RequestWriter& Zero() { return Bytes(std::string_view("\0", 1)); }
  RequestWriter& U32(uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    return Bytes(std::string_view(bytes, 4));
  }
  int Result() const { return m_overflow ? -1 : static_cast<int>(m_used); }
  // Overwrites four bytes already written.
  void PatchU32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  uint8_t* m_out;
  size_t m_used = 0;
  bool m_overflow = false;
};

// A null text counts as empty, so the builders accept requests with unset fields.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

std::string_view Cut(std::string_view text, size_t most) { return text.substr(0, std::min(text.size(), most)); }

// Layout: size, id, type, body, two zero bytes, with the numbers in little-endian order. The body
// is the command in both states; the password field is not read here, so a login (type 3) must
// carry its password as the command.
int BuildSource(const RconRequest& r, uint8_t* out) {
  RequestWriter w(out);
  w.U32(0).U32(static_cast<uint32_t>(r.requestId)).U32(r.authenticated ? 2 : 3);
  w.Bytes(Cut(Text(r.command), RCON_SOURCE_COMMAND_MAX)).Zero().Zero();
  const int length = w.Result();
  // The size field does not count itself. The command "status" gives 4 + 4 + 4 + 6 + 2 = 20 bytes,
  // and the field becomes 16. It is patched last because the body length is known only then.
  if (length > 0) w.PatchU32(0, static_cast<uint32_t>(length - 4));
  return length;
}

// The raw form, without header, sends only the command and is how a challenge can be asked for
// before one is known. It cuts a long command, whereas the full form yields -1 when password and
// command do not fit.
int BuildHalfLife(const RconRequest& r, uint8_t* out) {
  RequestWriter w(out);
  w.Bytes(kOutOfBand);
  if (!r.header) return w.Bytes(Cut(Text(r.command), RCON_HALFLIFE_RAW_COMMAND_MAX)).Zero().Result();
  w.Bytes("rcon ").Bytes(Text(r.challenge)).Bytes(" \"").Bytes(Text(r.password)).Bytes("\" ");
  return w.Bytes(Text(r.command)).Zero().Result();
}

int BuildMoh(const RconRequest& r, uint8_t* out) {
  RequestWriter w(out);
  w.Bytes(kOutOfBand).Bytes("\x02").Bytes("rcon \"").Bytes(Text(r.password)).Bytes("\" ");
  return w.Bytes(Text(r.command)).Zero().Result();
}

// Zero bytes separate the fields here, so the password needs no quotes and may contain blanks.
int BuildDoom3(const RconRequest& r, uint8_t* out) {
  RequestWriter w(out);
  w.Bytes("\xff\xff").Bytes("rcon").Zero().Bytes(Text(r.password)).Zero();
  return w.Bytes(Text(r.command)).Zero().Result();
}

int BuildQuake(const RconRequest& r, uint8_t* out) {
  RequestWriter w(out);
  w.Bytes(kOutOfBand).Bytes("rcon ").Bytes(Text(r.password)).Bytes(" ");
  return w.Bytes(Text(r.command)).Zero().Result();
}

// ---- reading ----------------------------------------------------------------

// A read as bytes; every look is bounded by its size.
class Wire {
 public:
  Wire(const uint8_t* data, int length)
      : m_bytes(reinterpret_cast<const char*>(data), data && length > 0 ? static_cast<size_t>(length) : 0) {}
  size_t Size() const { return m_bytes.size(); }
  // The position is tested first because substr throws when it lies past the end; a position
  // exactly at the end is allowed and matches no marker of one or more bytes.
  bool StartsAt(size_t at, std::string_view marker) const {
    return at <= m_bytes.size() && m_bytes.substr(at).starts_with(marker);
  }
  // The text from at up to its zero byte or the end of the read.
  std::string_view TextAt(size_t at) const {
    if (at >= m_bytes.size()) return {};
    const std::string_view rest = m_bytes.substr(at);
    return rest.substr(0, std::min(rest.find('\0'), rest.size()));
  }
  // The n bytes from at (fewer at the end of the read).
  Wire Slice(size_t at, size_t n) const {
    Wire part(nullptr, 0);
    if (at < m_bytes.size()) part.m_bytes = m_bytes.substr(at, n);
    return part;
  }
  // Little-endian, whatever the host. Bytes past the end of the read count as zero, so callers
  // check the remaining size before they trust the number.
  uint32_t U32At(size_t at) const {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < m_bytes.size(); ++i)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[at + i])) << (8 * i);
    return value;
  }

 private:
  std::string_view m_bytes;
};

// Where scanning goes on after a text that starts at `at`: `skip` bytes past
// its end, never past the read.
size_t After(const Wire& wire, size_t at, size_t textLength, size_t skip) {
  return std::min(wire.Size(), at + textLength + skip);
}

bool IsEchoLine(std::string_view text) { return text == EchoLine(); }

// ---- Half-Life --------------------------------------------------------------

std::string TrimLineBreaks(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// One read may hold several answers, so the scan moves on byte by byte until it finds the next
// out-of-band marker. The position never passes the read's size, which keeps the unsigned
// subtraction in the loop condition from wrapping.
void ParseHalfLifeConsole(const Wire& wire, std::vector<RconMessage>* out) {
  int previousKind = RCON_KIND_OUTPUT;
  size_t at = 0;
  while (wire.Size() - at >= kOutOfBand.size()) {
    if (!wire.StartsAt(at, kOutOfBand)) {
      ++at;
      continue;
    }
    at += kOutOfBand.size();
    RconMessage message;
    size_t textAt = at;
    if (wire.StartsAt(at, kHalfLifeChallenge)) {
      message.kind = RCON_KIND_CHALLENGE;
      // The blank stays in the message: "challenge rcon 123\n" yields " 123".
      textAt = at + kHalfLifeChallenge.size() - 1;  // from the marker's last blank
    } else if (wire.StartsAt(at, "l") && IsEchoLine(wire.TextAt(at + 1))) {
      message.kind = RCON_KIND_AUTH;
      textAt = at + 1 + EchoLine().size() + 1;  // past the echo's zero byte
    } else if (wire.StartsAt(at, "l")) {
      message.kind = RCON_KIND_OUTPUT;
      textAt = at + 1;
    } else {
      // A packet without a known marker is taken as a continuation of the one before it in this
      // read; the first one counts as output.
      message.kind = previousKind;
    }
    const std::string_view text = wire.TextAt(textAt);
    if (message.kind == RCON_KIND_CHALLENGE)
      message.text = TrimLineBreaks(text);
    else if (!text.starts_with("L "))  // the server's log echoed on the console
      message.text = std::string(text);
    // A suppressed log line is still queued, as a message with empty text.
    out->push_back(message);
    previousKind = message.kind;
    // The server ends a console answer with two zero bytes.
    at = After(wire, std::min(textAt, wire.Size()), text.size(), 2);
  }
}

// Our own commands are recognised by the challenge, which must be the very text used in the
// request. With " 123" the request reads rcon, two blanks, 123, and the search text is built with
// the same two blanks.
void ParseHalfLifeLog(const Wire& wire, const char* challenge, std::vector<RconMessage>* out) {
  if (!wire.StartsAt(0, kHalfLifeLog)) return;
  const std::string_view text = wire.TextAt(kHalfLifeLog.size());
  // The server logs our own commands with the challenge and the password.
  const std::string ownCommand = "\"rcon " + std::string(Text(challenge)) + " \"";
  if (text.find(ownCommand) != std::string_view::npos) return;
  out->push_back({0, RCON_KIND_LOG, std::string(text)});
}

// ---- Source -----------------------------------------------------------------

int ParseSourceConsole(const Wire& wire, std::vector<RconMessage>* out) {
  // TCP may split or join packets, so the result is the number of bytes at the end that form no
  // complete packet yet. A read of 27 bytes that starts with a 20-byte packet gives one message
  // and returns 7.
  size_t at = 0;
  while (wire.Size() - at >= 4) {
    const int32_t size = static_cast<int32_t>(wire.U32At(at));
    // The stream cannot be resynchronised after a size that no packet has.
    if (size < kSourceSizeMin || size > kSourceSizeMax) return 0;
    if (wire.Size() - at - 4 < static_cast<size_t>(size)) break;
    // The slice keeps a body without a terminator from running into the next packet. The body
    // starts at 8, after the id and the type, and the type number is passed on unchanged as the
    // message kind.
    const Wire packet = wire.Slice(at + 4, static_cast<size_t>(size));
    const std::string_view body = packet.TextAt(8);
    if (!body.starts_with("L "))
      out->push_back({static_cast<int32_t>(packet.U32At(0)), static_cast<int32_t>(packet.U32At(4)), std::string(body)});
    at += 4 + static_cast<size_t>(size);
  }
  return static_cast<int>(wire.Size() - at);
}

void ParseSourceLog(const Wire& wire, std::vector<RconMessage>* out) {
  if (wire.StartsAt(0, kSourceLog)) out->push_back({0, RCON_KIND_LOG, std::string(wire.TextAt(kSourceLog.size()))});
}

// ---- Doom 3 engine ----------------------------------------------------------

void RemoveAll(std::string* text, const std::string& part) {
  // An empty part would be found at every position and erase nothing, so the loop would never end;
  // the test for it comes first.
  for (size_t at = text->find(part); !part.empty() && at != std::string::npos; at = text->find(part, at))
    text->erase(at, part.size());
}

// Removes a leading "[...]" and returns it (at most kPrefixMax characters).
std::string TakeBracketPrefix(std::string* text) {
  if (!text->starts_with('[')) return {};
  const size_t close = text->find(']');
  if (close == std::string::npos) return {};
  std::string prefix = text->substr(0, close + 1);
  // The whole bracket leaves the text even when the returned copy is cut.
  text->erase(0, close + 1);
  prefix.resize(std::min(prefix.size(), kPrefixMax));
  return prefix;
}

// Print number 0 is a refused password and gives id -1. Otherwise the echo decides between a login
// result and output.
RconMessage ParseDoom3Print(int gameType, uint32_t number, std::string text) {
  if (number == kDoom3PrintRefused) return {-1, RCON_KIND_AUTH, text};
  std::string prefix;
  if (number == kDoom3PrintConsole && game_HasFact(static_cast<DWORD>(gameType), GAME_FACT_RCON_BRACKET_PREFIX))
    prefix = TakeBracketPrefix(&text);
  int kind = RCON_KIND_OUTPUT;
  // Behind a prefix the marker and a blank are enough, because further copies of the prefix may
  // still be in the text here. They are removed afterwards: "[a]x\n[a]y" ends as "x\ny".
  if (IsEchoLine(text) || (!prefix.empty() && text.starts_with(EchoPrefix()))) kind = RCON_KIND_AUTH;
  RemoveAll(&text, prefix);
  return {0, kind, text};
}

void ParseDoom3(const Wire& wire, int gameType, std::vector<RconMessage>* out) {
  constexpr size_t kLeast = 13;  // the header, the print number and a zero byte
  size_t at = 0;
  while (wire.Size() - at >= kLeast) {
    if (!wire.StartsAt(at, kDoom3Print)) {
      ++at;
      continue;
    }
    const uint32_t number = wire.U32At(at + kDoom3Print.size());
    const size_t textAt = at + kDoom3Print.size() + 4;
    const std::string_view text = wire.TextAt(textAt);
    out->push_back(ParseDoom3Print(gameType, number, std::string(text)));
    at = After(wire, textAt, text.size(), 1);
  }
}

// ---- Quake ------------------------------------------------------------------

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> markers) {
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view m) { return text.starts_with(m); });
}

// The id holds the login outcome: 0 accepted, -1 wrong password, -2 not permitted. Plain output
// also has id 0, so the kind must be looked at first.
RconMessage ClassifyQuake(std::string text) {
  const std::string_view t(text);
  // ioquake3 servers print the echo with a line feed and no blank.
  const bool echo = t.starts_with(RCON_PROBE_MARKER) && t.size() > RCON_PROBE_MARKER_LENGTH &&
                    (t[RCON_PROBE_MARKER_LENGTH] == ' ' || t[RCON_PROBE_MARKER_LENGTH] == '\n');
  if (echo || t.starts_with(kAccepted)) return {0, RCON_KIND_AUTH, text};
  if (StartsWithAny(t, {kBadPassword[0], kBadPassword[1]})) return {-1, RCON_KIND_AUTH, text};
  if (StartsWithAny(t, {kNotPermitted[0], kNotPermitted[1], kNotPermitted[2]})) return {-2, RCON_KIND_AUTH, text};
  return {0, RCON_KIND_OUTPUT, text};
}

void ParseQuake(const Wire& wire, int gameType, std::vector<RconMessage>* out) {
  size_t at = 0;
  while (wire.Size() - at >= kQuakePrint.size()) {
    size_t header = 0;
    if (wire.StartsAt(at, kQuakePrint)) header = kQuakePrint.size();
    // The fifth byte differs between the two headers, so at most one matches; both are accepted
    // whichever of the two forms the game has.
    if (wire.StartsAt(at, kMohPrint)) header = kMohPrint.size();
    if (header == 0) {
      ++at;
      continue;
    }
    const size_t textAt = at + header;
    const std::string_view whole = wire.TextAt(textAt);
    std::string_view text = whole;
    // Drops the line including its line feed: "Rcon Packet 5\nok" leaves "ok". Without a line
    // feed, find gives npos, the minimum picks the last character, and the whole text goes.
    if (text.starts_with(kSkippedLine)) text.remove_prefix(std::min(text.find('\n'), text.size() - 1) + 1);
    std::string kept(text);
    // For games with this fact an empty print stands for the echo; without the substitution the
    // next test would drop it and the login would see no answer.
    if (kept.empty() && game_HasFact(static_cast<DWORD>(gameType), GAME_FACT_RCON_EMPTY_ECHO)) kept = EchoLine();
    if (!kept.empty()) out->push_back(ClassifyQuake(kept));
    // Uses the length before the skipped line was removed, since that line still occupies bytes in
    // the read.
    at = After(wire, textAt, whole.size(), 1);
  }
}

}  // namespace

// Returns the number of bytes to send, or -1 for a null buffer, a request that does not fit or a
// game without a console form.
int rconwire_BuildRequest(const RconRequest& request, uint8_t* out) {
  if (out == nullptr) return -1;
  switch (game_GetRconForm(static_cast<DWORD>(request.gameType))) {
    case GAME_RCON_SOURCE: return BuildSource(request, out);
    case GAME_RCON_HALFLIFE: return BuildHalfLife(request, out);
    case GAME_RCON_MOHAA: return BuildMoh(request, out);
    case GAME_RCON_DOOM3: return BuildDoom3(request, out);
    case GAME_RCON_QUAKE: return BuildQuake(request, out);
    default: return -1;
  }
}

// Appends to the list without clearing it. Only the Source console can return more than 0: that
// many bytes at the end of the read must be presented again, ahead of the next ones. The other
// forms finish with each read and drop what they do not recognise.
int rconwire_Parse(const RconParseContext& context, const uint8_t* data, int length, std::vector<RconMessage>* out) {
  if (out == nullptr || data == nullptr || length < 1) return 0;
  const Wire wire(data, length);
  switch (game_GetRconForm(static_cast<DWORD>(context.gameType))) {
    case GAME_RCON_SOURCE:
      if (context.logSocket) {
        ParseSourceLog(wire, out);
        return 0;
      }
      return ParseSourceConsole(wire, out);
    case GAME_RCON_HALFLIFE:
      if (context.logSocket)
        ParseHalfLifeLog(wire, context.challenge, out);
      else
        ParseHalfLifeConsole(wire, out);
      return 0;
    case GAME_RCON_DOOM3: ParseDoom3(wire, context.gameType, out); return 0;
    case GAME_RCON_QUAKE:
    case GAME_RCON_MOHAA: ParseQuake(wire, context.gameType, out); return 0;
    default: return 0;
  }
}

// The query datagrams of every game.  Each packet here is a wire format and
// goes out byte for byte; the replies are read by the parsers of each family.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/game.h"
#include "core/gametable.h"

namespace {

// A byte buffer filled by chained calls that append at the end, so the order of the calls is the
// order on the wire. Each appending call returns the packet itself by reference; a chain begun on
// a temporary must be copied into a Packet or used within the same statement, because a reference
// kept to it would dangle.
class Packet {
 public:
  Packet& Bytes(std::initializer_list<BYTE> bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Packet& Byte(BYTE value) {
    m_data.push_back(value);
    return *this;
  }
  // ASCII bytes without a terminating zero.
  Packet& Text(const char* text) {
    m_data.insert(m_data.end(), text, text + std::strlen(text));
    return *this;
  }
  Packet& Text(const char* text, size_t length) {
    m_data.insert(m_data.end(), text, text + length);
    return *this;
  }
  Packet& Zeros(size_t count) {
    m_data.insert(m_data.end(), count, 0);
    return *this;
  }
  // Only grows the packet: the 11 bytes of kind 4 gain seven zeros to reach 18, while a packet
  // already that long or longer stays as it is.
  Packet& PadTo(size_t length) {
    if (m_data.size() < length) m_data.resize(length, 0);
    return *this;
  }
  const std::vector<BYTE>& Data() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
};

struct Datagram {
  std::vector<BYTE> bytes;
  // Game 76 wants its rules request on the query port plus 123.
  WORD portOffset = 0;
  // The extra Old info datagram of the Half-Life LAN query: sent, but its
  // result is not what the caller learns.
  bool reported = true;
};

using Datagrams = std::vector<Datagram>;

// Copies the bytes, which lets builders pass temporaries. Datagrams go out in the order they were
// added, and game_SendQuery returns the result of the last one marked as reported.
void Add(Datagrams& out, const Packet& packet, WORD portOffset = 0, bool reported = true) {
  out.push_back(Datagram{packet.Data(), portOffset, reported});
}

constexpr std::initializer_list<BYTE> kOutOfBand = {0xFF, 0xFF, 0xFF, 0xFF};

Packet OutOfBand() { return Packet().Bytes(kOutOfBand); }

Packet BackslashStatus() { return Packet().Text("\\status\\"); }

// Kind 1: Quake III engine status, or info for the games that ask for it.
void BuildQuake3(DWORD id, int mode, Datagrams& out) {
  const bool info = mode == GAME_QUERY_INFO && (id == GAME_WARSOW || id == GAME_URBANTERROR);
  Add(out, OutOfBand().Text(info ? "getinfo 123456789012" : "getstatus 123456789012"));
}

// Kind 3: the status text carries the game type id in lower-case hex.
void BuildCallOfDuty(DWORD id, int mode, Datagrams& out) {
  // At least two digits are written, so an id of 10 becomes "x0a" and 300 becomes "x12c". The
  // longest text, with eight digits, is 19 characters and fits with its terminator.
  char text[32];
  if (id == GAME_CALLOFDUTY4 && mode == GAME_QUERY_RULES) {
    std::snprintf(text, sizeof(text), "getinfo x%02x", static_cast<unsigned>(id));
  } else {
    std::snprintf(text, sizeof(text), "getstatus x%02x", static_cast<unsigned>(id));
  }
  Add(out, OutOfBand().Text(text));
}

// Kind 8: "\status\", or the LAN form of the games that have one.
void BuildBackslash(DWORD id, int lan, Datagrams& out) {
  // Each LAN form returns at once and so replaces the status text. A game without one leaves the
  // switch and gets the same request as on the internet, or no datagram when it does not use the
  // backslash protocol.
  if (lan) {
    switch (id) {
      case GAME_SHOGO:
      case GAME_BLOOD2:
        Add(out, Packet().Bytes({0x00, 0x01, 0xFF}));
        return;
      case GAME_SOUTHPARK:
        Add(out, Packet().Text("IAOT").Byte(0x00));
        return;
      case GAME_NOONELIVESFOREVER:
        Add(out, Packet().Bytes({0x00, 0x01, 0xC1, 0x2B, 0xFB, 0x1D, 0x40, 0xEB, 0xD2, 0x11,
                                 0xB7, 0xD2, 0x00, 0x60, 0x97, 0x17, 0x66, 0xC1, 0xFF}));
        return;
      case GAME_UNREALTOURNAMENT2003:
        Add(out, Packet().Bytes({0x78, 0x00, 0x00, 0x00, 0x00}));
        return;
      case GAME_MEDALOFHONORALLIEDASSAULT:
      case GAME_MEDALOFHONORALLIEDASSAULTSPEARHEAD:
      case GAME_MEDALOFHONORALLIEDASSAULTBREAKTHROUGH:
      case GAME_MEDALOFHONORPACIFICASSAULT:
        Add(out, OutOfBand().Byte(0x02).Text("getstatus 123456789012"));
        return;
      default:
        break;
    }
  }
  if (game_UsesBackslashProtocol(id)) Add(out, BackslashStatus());
}

bool AppendsGameSpy2Tail(DWORD id) {
  return id == GAME_FEAR || id == GAME_SERIOUS_SAM2 || id == GAME_VIETCONG2 ||
         id == GAME_GHOSTRECONADVANCEDWARFIGHTER || id == GAME_TITANQUEST;
}

// Kind 9: GameSpy second version, request id 5D AC 81 and the game id.
void BuildGameSpy2(DWORD id, int lan, int mode, Datagrams& out) {
  if (lan && (id == GAME_STARWARSBATTLEFRONT || id == GAME_STARWARSBATTLEFRONT2)) {
    Add(out, Packet().Bytes({0x02, 0xFF, 0xFF, 0x00, 0x00, 0xF2, 0x7B, 0x16, 0x4A, 0x01, 0x00,
                             0x00, 0x00}));
    return;
  }
  if (id == GAME_PAINKILLER) {
    // No datagram is added for players, and the rules request is a different text on a raised
    // port. The remaining modes leave this block and use the common packet below.
    if (mode == GAME_QUERY_PLAYERS) return;
    if (mode == GAME_QUERY_RULES) {
      Add(out, Packet().Text("s"), 123);
      return;
    }
  }
  Packet packet;
  packet.Bytes({0xFE, 0xFD, 0x00, 0x5D, 0xAC, 0x81}).Byte(static_cast<BYTE>(id));
  packet.Bytes({0xFF, 0xFF, 0xFF});
  if (AppendsGameSpy2Tail(id)) packet.Byte(0x01);
  Add(out, packet);
}

// Kind 10: GameSpy third version; the challenge travels most significant
// byte first.
void BuildGameSpy3(DWORD id, int mode, int32_t challenge, Datagrams& out) {
  if (mode == GAME_QUERY_CHALLENGE) {
    Add(out, Packet().Bytes({0xFE, 0xFD, 0x09, 0xF9, 0xA0}).Byte(static_cast<BYTE>(id)).Byte(0x00));
    return;
  }
  Packet packet;
  packet.Bytes({0xFE, 0xFD, 0x00, 0x5D, 0xAC, 0x81}).Byte(static_cast<BYTE>(id));
  // Zero stands for no challenge, and the four bytes are then left out rather than sent as zeros:
  // the request is 11 bytes long without and 15 with one. A challenge of 0x01020304 goes out as 01
  // 02 03 04.
  if (challenge != 0) {
    const uint32_t value = static_cast<uint32_t>(challenge);
    packet.Byte(static_cast<BYTE>(value >> 24)).Byte(static_cast<BYTE>(value >> 16));
    packet.Byte(static_cast<BYTE>(value >> 8)).Byte(static_cast<BYTE>(value));
  }
  packet.Bytes({0xFF, 0xFF, 0xFF, 0x01});
  Add(out, packet);
}

// The Half-Life requests carry the challenge least significant byte first.
Packet& AppendChallenge(Packet& packet, int32_t challenge) {
  // The unsigned copy makes the shifts plain bit moves for negative numbers too. 0x01020304 goes
  // out as 04 03 02 01, and -1 as four FF bytes.
  const uint32_t value = static_cast<uint32_t>(challenge);
  return packet.Byte(static_cast<BYTE>(value)).Byte(static_cast<BYTE>(value >> 8))
      .Byte(static_cast<BYTE>(value >> 16)).Byte(static_cast<BYTE>(value >> 24));
}
// Servers that want a challenge before the info answer the plain request
// with one; the request is then sent again with it (-1: none known yet).
Packet SourceInfo(int32_t challenge) {
  Packet packet = OutOfBand().Text("TSource Engine Query").Byte(0x00);
  // The plain request is 25 bytes, the one with a challenge 29. Here 0 is sent as a real
  // challenge, unlike in BuildGameSpy3.
  if (challenge != -1) AppendChallenge(packet, challenge);
  return packet;
}
// Shared form of the players and rules requests, nine bytes in all. Unlike SourceInfo it sends a
// challenge of -1 too, as FF FF FF FF. The return by value copies the local packet, so the
// reference from AppendChallenge does not outlive it.
Packet SourceWithChallenge(BYTE request, int32_t challenge) {
  Packet packet = OutOfBand().Byte(request);
  return AppendChallenge(packet, challenge);
}
Packet SourcePlayers(int32_t challenge) { return SourceWithChallenge(0x55, challenge); }
Packet SourceRules(int32_t challenge) { return SourceWithChallenge(0x56, challenge); }
Packet SourceChallenge() { return OutOfBand().Byte(0x57); }
Packet OldInfo() { return OutOfBand().Text("info").Byte(0x00); }
Packet OldPlayers() { return OutOfBand().Text("players").Byte(0x00); }
Packet OldRules() { return OutOfBand().Text("rules").Byte(0x00); }

// Chooses between two families of request. Only GAME_HALFLIFE_WON2 starts with the old text
// requests, and a nonzero alternative moves it to the Source ones. Status has no case of its own
// and ends in the default, so it fetches the rules.
Packet HalfLifeRequest(DWORD id, int mode, int32_t challenge, int alternative) {
  const bool old = id == GAME_HALFLIFE_WON2 && !alternative;
  switch (mode) {
    case GAME_QUERY_INFO:
      return old ? OldInfo() : SourceInfo(challenge);
    case GAME_QUERY_PLAYERS:
      return old ? OldPlayers() : SourcePlayers(challenge);
    case GAME_QUERY_CHALLENGE:
      // For this game alone the alternative changes the challenge request: a rules request
      // carrying the caller's challenge instead of the bare 0x57.
      if (id == GAME_HALFLIFE) return alternative ? SourceRules(challenge) : SourceChallenge();
      if (id == GAME_HALFLIFE_WON2) return SourceChallenge();
      // The Source games ask for the challenge with a rules request of challenge 0.
      return SourceRules(0);
    default:
      return old ? OldRules() : SourceRules(challenge);
  }
}

// Kind 12: Half-Life and Source.
void BuildHalfLife(DWORD id, int lan, int mode, int32_t challenge, int alternative, Datagrams& out) {
  // This request decides the result. The extra one below is marked as unreported, so neither its
  // failure nor its success changes what the caller learns about this one.
  Add(out, HalfLifeRequest(id, mode, challenge, alternative));
  // LAN servers of the older engine answer only the old info request.
  if (lan && (id == GAME_HALFLIFE || id == GAME_HALFLIFE_WON2)) Add(out, OldInfo(), 0, false);
}

// Kind 13: Unreal Engine 2.
void BuildUnreal2(DWORD id, int mode, Datagrams& out) {
  if (id == GAME_PARIAH || id == GAME_WARPATH) {
    Add(out, Packet().Bytes({0x77, 0x00, 0x00, 0x00, 0x04}));
    return;
  }
  // The mode picks the last byte: a rules request is 80 00 00 00 01, or 7E 00 00 00 01 for
  // GAME_UNREAL2XMP. Info, status and challenge keep the 0.
  const BYTE version = id == GAME_UNREAL2XMP ? 0x7E : 0x80;
  BYTE query = 0x00;
  if (mode == GAME_QUERY_PLAYERS) query = 0x02;
  if (mode == GAME_QUERY_RULES) query = 0x01;
  Add(out, Packet().Byte(version).Bytes({0x00, 0x00, 0x00}).Byte(query));
}

// Kind 14: Doom 3 engine.
void BuildDoom3(DWORD id, int alternative, Datagrams& out) {
  if (id == GAME_ENEMYTERRITORYQUAKEWARS) {
    // Both commands share the nine bytes that follow. The first of them ends the string, since
    // Text writes no terminator.
    Packet packet = Packet().Bytes({0xFF, 0xFF}).Text(alternative ? "getInfo" : "getInfoEx");
    packet.Bytes({0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    Add(out, packet);
    return;
  }
  Add(out, Packet().Bytes({0xFF, 0xFF}).Text("getInfo").Zeros(5));
}

// The NetQuake control header holds the datagram length in one byte, so a rule
// name is cut where the datagram would outgrow it.
constexpr size_t kNetQuakeMaxLength = 0xFF;
// The bytes around the name: three of header, the length, the request byte and the closing zero.
// It must change together with the layout in NetQuakeRules.
constexpr size_t kNetQuakeRulesOverhead = 6;

Packet NetQuakeRules(const char* text) {
  // At most 249 bytes of the name are taken, which makes the total 255, the largest value one byte
  // holds. A name of nine letters gives 15, or 0x0F; an empty one gives the six bytes 80 00 00 06
  // 04 00.
  const size_t length = strnlen(text, kNetQuakeMaxLength - kNetQuakeRulesOverhead);
  const BYTE total = static_cast<BYTE>(length + kNetQuakeRulesOverhead);
  return Packet().Bytes({0x80, 0x00, 0x00}).Byte(total).Byte(0x04).Text(text, length).Byte(0x00);
}

// Kind 15: NetQuake control requests.
void BuildNetQuake(DWORD id, int mode, const char* text, Datagrams& out) {
  // Mode and text are ignored for this game. The fourth byte counts the whole datagram, here 14,
  // so it has to follow a change to the length of the text.
  if (id == GAME_HEXEN2) {
    Add(out, Packet().Bytes({0x80, 0x00, 0x00, 0x0E, 0x02}).Text("HEXENII").Bytes({0x00, 0x04}));
    return;
  }
  const Packet info = Packet().Bytes({0x80, 0x00, 0x00, 0x0C, 0x02}).Text("QUAKE").Bytes({0x00, 0x03});
  // The first byte of text goes out as it is, with no digits parsed. It is read before the mode is
  // looked at, so text must not be null even when only the info is sent.
  const Packet players = Packet().Bytes({0x80, 0x00, 0x00, 0x06, 0x03}).Byte(static_cast<BYTE>(text[0]));
  switch (mode) {
    // Status sends three datagrams, and the result passed on is that of the last, the rules
    // request. A challenge request matches no case and adds nothing.
    case GAME_QUERY_STATUS:
      Add(out, info);
      Add(out, players);
      Add(out, NetQuakeRules(text));
      break;
    case GAME_QUERY_INFO:
      Add(out, info);
      break;
    case GAME_QUERY_PLAYERS:
      Add(out, players);
      break;
    case GAME_QUERY_RULES:
      Add(out, NetQuakeRules(text));
      break;
    default:
      break;
  }
}

// Kind 16: DirectPlay session enumeration.
void BuildDirectPlay(DWORD id, WORD listenerPort, Datagrams& out) {
  if (id == GAME_DELTAFORCELANDWARRIOR) {
    Add(out, Packet().Bytes({0xE0, 0x69, 0x88, 0xCF, 0x10, 0x10, 0x14, 0x00, 0x00, 0xFC, 0x43, 0xE2,
                             0x35, 0x6B, 0xD1, 0x11, 0x87, 0x87, 0x00, 0xC0, 0xF0, 0x16, 0xAF, 0x25}));
    return;
  }
  Packet packet;
  packet.Bytes({0x1C, 0x00, 0xB0, 0xFA, 0x02, 0x00});
  // The port is sent high byte first: 2302 (0x08FE) becomes 08 FE.
  packet.Byte(static_cast<BYTE>(listenerPort >> 8)).Byte(static_cast<BYTE>(listenerPort));
  packet.Zeros(12).Text("play").Bytes({0x04, 0x00, 0x08, 0x00});
  Add(out, packet);
}

// Kind 17: Red Storm.
void BuildRedStorm(DWORD id, Datagrams& out) {
  Packet packet = Packet().Bytes({0xC0, 0xDE, 0xF1, 0x11, 0x42});
  if (id == GAME_SUMOFALLFEARS) {
    packet.Bytes({0x06, 0x00, 0xF5, 0x03, 0x6F, 0xFE, 0x81, 0x00});
  } else if (id == GAME_GHOSTRECON) {
    packet.Bytes({0x06, 0x00, 0xF5, 0x03, 0xC7, 0xE1, 0x17, 0x02});
  } else {
    packet.Bytes({0x02, 0x00, 0xEE, 0x03});
  }
  Add(out, packet);
}

// Kind 18: the games with a request of their own.
void BuildOwnRequest(DWORD id, int lan, int mode, Datagrams& out) {
  switch (id) {
    case GAME_DESCENT3:
      Add(out, Packet().Bytes({0x1E, 0x07, 0x00, 0x85, 0xD0, 0x8C, 0x41}));
      break;
    case GAME_TRIBES:
      // The LAN flag, not the mode, selects the request, so info, players and rules send the same
      // bytes.
      if (lan) {
        Add(out, Packet().Bytes({0x10, 0x03, 0xFF, 0x00, 0x01, 0x01, 0x00, 0x00}));
      } else {
        Add(out, Packet().Bytes({0x62, 0x01, 0x01}));
      }
      break;
    case GAME_TRIBES2:
      // No players or challenge request exists; those modes send nothing.
      if (mode == GAME_QUERY_INFO) {
        Add(out, Packet().Bytes({0x0E, 0x02, 0x01, 0x02, 0x03, 0x04}));
      } else if (mode == GAME_QUERY_STATUS || mode == GAME_QUERY_RULES) {
        Add(out, Packet().Bytes({0x12, 0x02, 0x01, 0x02, 0x03, 0x04}));
      }
      break;
    case GAME_FREEDOMFORCE:
      Add(out, Packet()
                   .Bytes({0x00, 0x02, 0x11, 0x00, 0x01, 0x4F, 0x01, 0xA5, 0x04, 0x94, 0xB9,
                           0xB7, 0x48, 0xAE, 0x2B, 0x75, 0x22, 0xA2, 0xF1, 0x56, 0x80, 0x20})
                   .Text("3.674 ")
                   .Zeros(25));
      break;
    case GAME_AMERICASARMY3:
      Add(out, Packet().Bytes({0x4A, 0x35, 0x9B, 0x66, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00,
                               0x69, 0x3C, 0x17, 0x61, 0x43, 0x67, 0x1F, 0x2B, 0x3C, 0x51,
                               0x6C, 0x4D, 0x42, 0x01, 0x5B, 0x70, 0x10, 0x7C, 0x21, 0x32,
                               0x22, 0x47, 0x00, 0x64, 0x1E, 0x72, 0x79}));
      break;
    default:
      break;
  }
}

// The arguments of one query. The text is borrowed and must stay valid until the packets are
// built, which copy what they need; game_SendQuery makes sure it is not null.
struct QueryArgs {
  DWORD id;
  WORD listenerPort;
  int lan;
  int mode;
  const char* text;
  int32_t challenge;
  int alternative;
};

void BuildKind(int kind, const QueryArgs& a, Datagrams& out) {
  switch (kind) {
    case 1: BuildQuake3(a.id, a.mode, out); break;
    case 2: Add(out, OutOfBand().Text("getstatus xxx")); break;
    case 3: BuildCallOfDuty(a.id, a.mode, out); break;
    case 4: Add(out, OutOfBand().Text("status").Byte(0x0A).PadTo(18)); break;
    case 5: Add(out, Packet().Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).Text("status").Byte(0x0A)); break;
    case 6: Add(out, OutOfBand().Text("status").Bytes({0x0A, 0x00})); break;
    case 7: Add(out, OutOfBand().Text("getinfo")); break;
    case 8: BuildBackslash(a.id, a.lan, out); break;
    case 9: BuildGameSpy2(a.id, a.lan, a.mode, out); break;
    case 10: BuildGameSpy3(a.id, a.mode, a.challenge, out); break;
    case 11: Add(out, Packet().Text("s")); break;
    case 12: BuildHalfLife(a.id, a.lan, a.mode, a.challenge, a.alternative, out); break;
    case 13: BuildUnreal2(a.id, a.mode, out); break;
    case 14: BuildDoom3(a.id, a.alternative, out); break;
    case 15: BuildNetQuake(a.id, a.mode, a.text, out); break;
    case 16: BuildDirectPlay(a.id, a.listenerPort, out); break;
    case 17: BuildRedStorm(a.id, out); break;
    case 18: BuildOwnRequest(a.id, a.lan, a.mode, out); break;
    default: break;
  }
}

// Collects the datagrams without sending them. A table row takes precedence: its packet is built
// first and then packet2, where 0 means there is none. The two fallbacks apply only to ids without
// a row; an id that matches nothing gives an empty list.
Datagrams BuildQuery(const QueryArgs& args) {
  Datagrams out;
  const GameTableRow* row = game_TableRow(args.id);
  if (row != nullptr) {
    BuildKind(row->packet, args, out);
    if (row->packet2 != 0) BuildKind(row->packet2, args, out);
  } else if (args.id == GAME_HEAVYMETALFAKK2) {
    BuildKind(1, args, out);
  } else if (game_UsesBackslashProtocol(args.id)) {
    Add(out, BackslashStatus());
  }
  return out;
}

// The default sender. It gives 1 only when the whole datagram was taken; an error or a short count
// gives 0, as do unusable arguments.
int SendWithSendto(int socket, const BYTE* data, int length, const struct sockaddr* address,
                   int addressLength) {
  if (socket < 0 || data == nullptr || length < 1 || address == nullptr || addressLength <= 0) return 0;
  const ssize_t sent = sendto(socket, data, static_cast<size_t>(length), 0, address,
                              static_cast<socklen_t>(addressLength));
  return sent == length ? 1 : 0;
}

// Atomic so that it can be replaced while another thread sends. SendDatagram loads it once per
// datagram, so a single query may go out partly through each sender.
std::atomic<GameSendFunction> g_sendFunction{SendWithSendto};

// The raised port goes into a copy, so the caller's address never changes.
bool OffsetPort(const struct sockaddr* dest, int destLength, WORD offset, sockaddr_storage* copy) {
  if (destLength <= 0 || static_cast<size_t>(destLength) > sizeof(*copy)) return false;
  std::memset(copy, 0, sizeof(*copy));
  std::memcpy(copy, dest, static_cast<size_t>(destLength));
  // The family is not enough: the length must also cover the whole address structure before its
  // port is touched. The sum is made in host byte order and converted back, so 27015 plus 123
  // gives 27138. Another family returns false, and the datagram is not sent.
  if (copy->ss_family == AF_INET && static_cast<size_t>(destLength) >= sizeof(sockaddr_in)) {
    auto* in4 = reinterpret_cast<sockaddr_in*>(copy);
    in4->sin_port = htons(static_cast<uint16_t>(ntohs(in4->sin_port) + offset));
    return true;
  }
  if (copy->ss_family == AF_INET6 && static_cast<size_t>(destLength) >= sizeof(sockaddr_in6)) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(copy);
    in6->sin6_port = htons(static_cast<uint16_t>(ntohs(in6->sin6_port) + offset));
    return true;
  }
  return false;
}

int SendDatagram(int socket, const Datagram& datagram, const struct sockaddr* dest, int destLength) {
  const GameSendFunction send = g_sendFunction.load();
  const BYTE* data = datagram.bytes.data();
  const int length = static_cast<int>(datagram.bytes.size());
  if (datagram.portOffset == 0) return send(socket, data, length, dest, destLength);
  // The raised address lives only in this stack frame, so a replacement sender must not keep the
  // pointer after it returns.
  sockaddr_storage raised;
  if (!OffsetPort(dest, destLength, datagram.portOffset, &raised)) return 0;
  return send(socket, data, length, reinterpret_cast<const sockaddr*>(&raised), destLength);
}

}  // namespace

// A null argument brings back the default sender, so the stored pointer is never null and
// SendDatagram can call it unchecked.
void game_SetSendFunction(GameSendFunction send) {
  g_sendFunction.store(send != nullptr ? send : SendWithSendto);
}

// The return value is that of the last reported datagram, not a sum: a later result replaces an
// earlier one. It is also 0 when the id and mode have no request, because the loop then has
// nothing to send.
int game_SendQuery(DWORD id, int* socket, const struct sockaddr* dest, int destLength,
                   WORD listenerPort, int lan, int mode, const char* text, int32_t challenge,
                   int alternative) {
  if (socket == nullptr || dest == nullptr) return 0;
  // Any mode the engine does not know asks for the plain status.
  if (mode < GAME_QUERY_STATUS || mode > GAME_QUERY_CHALLENGE) mode = GAME_QUERY_STATUS;
  const QueryArgs args{id, listenerPort, lan, mode, text != nullptr ? text : "", challenge, alternative};
  int result = 0;
  for (const Datagram& datagram : BuildQuery(args)) {
    const int sent = SendDatagram(*socket, datagram, dest, destLength);
    if (datagram.reported) result = sent;
  }
  return result;
}

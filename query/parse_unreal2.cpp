// Replies of the Unreal Engine 2 query protocol.  Byte 0 is the protocol
// version, bytes 1-3 are zero, byte 4 says which reply follows; strings
// carry a length prefix.  The oldest version (119) numbers its kinds from 1
// and lays its fields out differently.
#include "query/parse_unreal2.h"

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/namechars.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr int kStringLimit = 256;

enum ReplyKind { KIND_INFO, KIND_RULES, KIND_PLAYERS, KIND_OTHER };

// The defaults serve versions 120, 121, 126 and 127; LayoutOf changes them for 119 and 128. The
// kinds are compared with byte 4, and the offsets count from the start of the reply, not from the
// end of the head.
struct Layout {
  int version = 0;
  int infoKind = 0, rulesKind = 1, playersKind = 2;
  int gamePortAt = 10;
  int infoAt = 18, rulesAt = 5, playersAt = 13;
};

bool KnownVersion(int v) { return v == 119 || v == 120 || v == 121 || v == 126 || v == 127 || v == 128; }

// Has to run before byte 4 can be interpreted: kind 1 is an info reply in version 119 but a rules
// reply in the others. Version 128 differs from the defaults only in the players offset, 5 instead
// of 13.
Layout LayoutOf(int version) {
  Layout l;
  l.version = version;
  if (version == 119) {
    l.infoKind = 1;
    l.rulesKind = 2;
    l.playersKind = 3;
    l.gamePortAt = 18;
    l.infoAt = 22;
    l.rulesAt = 6;
    l.playersAt = 6;
  } else if (version == 128) {
    l.playersAt = 5;
  }
  return l;
}

ReplyKind KindOf(const Layout& l, int kind) {
  if (kind == l.infoKind) return KIND_INFO;
  if (kind == l.rulesKind) return KIND_RULES;
  if (kind == l.playersKind) return KIND_PLAYERS;
  return KIND_OTHER;
}

bool Is(const std::string& text, const char* name) { return str_Equal(text.c_str(), name, 0) == 1; }

// A prefixed string; its length counts the terminating zero, which must not
// become part of the text.
bool String(ByteReader& r, int encoding, std::string& out) {
  if (!r.prefixed(encoding, out, kStringLimit)) return false;
  // strlen stops at the first zero, so "abc" sent with its terminator shrinks from 4 characters to
  // 3. A string sent without one keeps its full length, since c_str() ends in a zero of its own.
  out.resize(strlen(out.c_str()));
  return true;
}

// Takes the text by value, so the strip edits a private copy in place. It works on the bare buffer
// and cannot change size(), so the length is measured again up to the terminator.
std::string Stripped(int game, std::string text) {
  game_StripColorCodes(static_cast<DWORD>(game), text.data(), 0);
  text.resize(strlen(text.c_str()));
  return text;
}

void SetPassword(CServerRecord* record, int flag) {
  // the list shows the first copy, the connect routine reads the second
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

// ---- server info ---------------------------------------------------------------------

struct Info {
  std::string name, map, gameType;
  int players = 0, maxPlayers = 0, dedicated = 0, password = 0;
};

// Fields past the end of the reply stay empty (0 for numbers).
Info ReadInfo(const ByteReader& reply, const Layout& l) {
  Info info;
  ByteReader r = reply.sub(l.infoAt, reply.size());
  if (reply.size() <= l.infoAt) return info;
  // A string that is cut off ends the read: the texts read before it are kept and the counts stay
  // 0, because the numbers come after the strings.
  if (!String(r, 3, info.name) || !String(r, 2, info.map) || !String(r, 2, info.gameType)) return info;
  if (l.version == 119) {
    uint8_t players = 0, maxPlayers = 0, dedicated = 0, password = 0;
    if (r.u8(players)) info.players = players;
    if (r.u8(maxPlayers)) info.maxPlayers = maxPlayers;
    if (r.u8(dedicated)) info.dedicated = dedicated == 1 ? 1 : 0;
    if (r.u8(password)) info.password = password == 1 ? 1 : 0;
  } else {
    int32_t players = 0, maxPlayers = 0;
    if (r.s32(players)) info.players = players;
    if (r.s32(maxPlayers)) info.maxPlayers = maxPlayers;
    // No dedicated byte is read in these versions, so 1 is assumed here; a servermode rule other
    // than "dedicated" sets the record to 0 in ReadRules.
    info.dedicated = 1;
  }
  return info;
}

int GameFromVersion(int version, int game) {
  if (version == 119) return GAME_PARIAH;
  if (version == 120 || version == 121) return GAME_UNREALTOURNAMENT2003;
  if (version == 127 || version == 128) return GAME_UNREALTOURNAMENT2004;
  return game;
}

void StoreInfo(CServerRecord* record, const Info& info, const Layout& l, int gamePort, bool lan) {
  record->currentPlayers = info.players;
  record->maxPlayers = info.maxPlayers;
  srv_SetMap(record, info.map.c_str());
  std::string name = info.name;
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  srv_SetName(record, name.c_str());
  srv_RefreshColoredName(record);
  srv_SetText(record, SRV_TEXT_JOINPORT, std::to_string(gamePort).c_str());
  if (lan) srv_SetText(record, SRV_TEXT_GAMETYPE, info.gameType.c_str());
  record->dedicated = info.dedicated;
  // Only version 119 reads a password flag in ReadInfo. For the others info.password is just the
  // default 0, and storing it would erase what ReadRules took from the password rules.
  if (l.version == 119) SetPassword(record, info.password);
}

// ---- rules -----------------------------------------------------------------------------

void ReadRules(ByteReader& r, CServerRecord* record, const Layout& l, int game) {
  // A reply too short for the rules offset is moved to its end, so the loop does not run while
  // srv_BeginRules and srv_EndRules are still called as a pair.
  if (!r.seek(l.rulesAt)) r.seek(r.size());
  srv_BeginRules(record, 1);
  while (!r.atEnd()) {
    if (l.version == 119 && !r.skip(1)) break;
    std::string key, value;
    if (!String(r, 0, key) || !String(r, 0, value)) break;
    // Stripped before it is stored and compared, so a colour code around "true" does not hide a
    // set password.
    value = Stripped(game, value);
    srv_SetRule(record, key.c_str(), value.c_str(), 1);
    if (Is(key, "password") || Is(key, "gamepassword")) {
      SetPassword(record, Is(value, "true") ? 1 : 0);
    } else if (Is(key, "servermode")) {
      record->dedicated = Is(value, "dedicated") ? 1 : 0;
    } else if (Is(key, "serverversion")) {
      srv_SetText(record, SRV_TEXT_VERSION, value.c_str());
    } else if (Is(key, "timelimit")) {
      srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
    }
  }
  srv_EndRules(record, 1);
  record->rulesReceived = 1;
}

// ---- players -------------------------------------------------------------------------

struct Entry {
  std::string name;
  int ping = 0;
  int score = 0;
  // 4 goes with Red, 14 with Blue and 0 with no team; ReadPlayers hands the number to
  // srv_UpdatePlayer three times.
  int team = 0;
  const char* teamName = nullptr;
};

void TeamFromText(const std::string& value, Entry& e) {
  if (str_Find(value.c_str(), "red", 0) >= 0) {
    e.team = 4;
    e.teamName = "Red";
  } else if (str_Find(value.c_str(), "blue", 0) >= 0) {
    e.team = 14;
    e.teamName = "Blue";
  }
}

// One entry; false when the reply ends inside it.  The bytes that follow
// the last entry's statistics may be missing: they are skipped as far as
// they go.
bool ReadEntry(ByteReader& r, const Layout& l, Entry& e) {
  const int head = l.version == 119 ? 5 : (l.version == 128 ? 4 : 0);
  if (!r.skip(head)) return false;
  if (!String(r, 1, e.name)) return false;
  int32_t ping = 0;
  if (!r.s32(ping)) return false;
  e.ping = ping;
  if (l.version == 119) {
    int8_t score = 0;
    if (!r.s8(score)) return false;
    e.score = score;
    return true;
  }
  int32_t score = 0;
  if (!r.s32(score)) return false;
  e.score = score;
  if (l.version == 128) {
    uint32_t flags = 0;
    if (!r.u32(flags)) return false;
    // Bit 30 is tested before bit 29: 0x40000000 gives Blue, 0x20000000 gives Red, both set give
    // Blue, and neither leaves team 0 without a name.
    if (flags & 0x40000000u) {
      e.team = 14;
      e.teamName = "Blue";
    } else if (flags & 0x20000000u) {
      e.team = 4;
      e.teamName = "Red";
    }
    return true;
  }
  uint8_t count = 0;
  // The remaining versions carry a one-byte count of key and value pairs here. Each pair must be
  // read to reach the next entry, though only "team" is used.
  if (!r.skip(4) || !r.u8(count)) return false;
  for (int i = 0; i < count; ++i) {
    std::string key, value;
    if (!String(r, 1, key) || !String(r, 1, value)) return false;
    if (Is(key, "team")) TeamFromText(value, e);
  }
  if (!r.skip(8)) r.seek(r.size());
  return true;
}

int ReadPlayers(ByteReader& r, CServerRecord* record, const Layout& l, int game) {
  int bots = 0;
  srv_ClearPlayersSeen(record);
  // StoreInfo fills currentPlayers from the info reply, so a server reported empty has its players
  // reply left unread. The seen flags are cleared first so that the purge below can drop players
  // who were not updated.
  if (record->currentPlayers.load() != 0 && r.seek(l.playersAt)) {
    while (!r.atEnd()) {
      Entry e;
      if (!ReadEntry(r, l, e)) break;
      if (e.name.empty()) continue;
      // ids run on across the players replies of one query
      const int id = record->replyCount.fetch_add(1);
      const int bot = query_PlayerIsBot(game, e.ping);
      // Held from the update to the last use of the player pointer. When the lock is refused the
      // loop ends, and the players stored so far stay.
      if (!srv_LockPlayers(record)) break;
      CPlayerRecord* player = srv_UpdatePlayer(record, e.name.c_str(), 0, 0, e.ping, nullptr, e.team, e.team, e.team,
                                               0, 0, 0, 0, id, e.teamName != nullptr ? e.teamName : "", -1, 0, 0,
                                               static_cast<COLORREF>(-1), 0);
      if (player != nullptr) {
        srv_SetPlayerField(record, PLAYER_FIELD_SCORE, e.score, 0, nullptr, id, 0);
        player->isBot = bot;
      }
      srv_UnlockPlayers(record);
      bots += bot;
    }
  }
  record->playersReceived = 1;
  srv_PurgeUnseenPlayers(record);
  return bots;
}

}  // namespace

int query_ParseUnreal2Reply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (!KnownVersion(r.at(0)) || r.at(1) != 0 || r.at(2) != 0 || r.at(3) != 0 || r.at(4) < 0)
    return query_DropReply(reply);
  const Layout layout = LayoutOf(r.at(0));
  const ReplyKind kind = KindOf(layout, r.at(4));
  const bool lan = reply->lanSource == 1;

  int game = 0;
  int demo = 0;
  if (reply->server != nullptr) {
    game = reply->server->gameType.load();
    demo = reply->server->demo.load();
  }
  Info info;
  uint16_t gamePort = 0;
  if (kind == KIND_INFO) {
    // Read before the record is bound, because the class name and, on a LAN, the version decide
    // the game type that query_BindReplyRecord is given.
    info = ReadInfo(r, layout);
    ByteReader port = r.sub(layout.gamePortAt, 2);
    port.u16(gamePort);
    // On a LAN the version gives a first guess, which the class name then overrides: version 128
    // gives GAME_UNREALTOURNAMENT2004, but with "KFGameType" the result is GAME_KILLINGFLOOR.
    if (lan) {
      game = GameFromVersion(layout.version, game);
      demo = 0;
    }
    // the game's own class name is surer than the protocol version
    if (Is(info.gameType, "KFGameType")) {
      game = GAME_KILLINGFLOOR;
      demo = 0;
    } else if (Is(info.gameType, "ROTeamGame")) {
      game = GAME_REDORCHESTRA;
      demo = 0;
    } else if (Is(info.gameType, "XMPGameDemo")) {
      game = GAME_UNREAL2XMP;
      demo = 1;
    } else if (Is(info.gameType, "XMPGame")) {
      game = GAME_UNREAL2XMP;
      demo = 0;
    }
    if (reply->server != nullptr)
      srv_SetRule(reply->server, "hostport", std::to_string(gamePort).c_str(), 1);
  }

  // Without a record the game can come only from an info reply, so rules or players from an
  // unknown sender end here.
  if (reply->server == nullptr && game == 0) return query_DropReply(reply);
  CServerRecord* record = query_BindReplyRecord(reply, game);
  if (record == nullptr) return query_DropReply(reply);
  record->gameType = game;
  record->demo = demo;
  query_NoteAnswer(record, reply);

  int bots = 0;
  if (kind == KIND_INFO) {
    StoreInfo(record, info, layout, gamePort, lan);
  } else if (kind == KIND_RULES) {
    ReadRules(r, record, layout, game);
  } else if (kind == KIND_PLAYERS) {
    bots = ReadPlayers(r, record, layout, game);
  }

  record->bots = bots;
  // A players reply leaves the closing steps to query_AfterPlayers; the other kinds end the update
  // and take the ping here.
  if (kind == KIND_PLAYERS) {
    query_AfterPlayers(record, reply);
  } else {
    record->updateInProgress = 0;
    srv_SetPingFromReply(record, reply->receiveTime);
  }
  return query_FinishReply(record, reply);
}

// Replies of the ASE query protocol: "EYE1", then length-prefixed strings
// (the length byte counts itself): the header fields, key/value rules ended
// by the byte 0x01, then one block per player up to the end of the reply.
#include "query/parse_ase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr int kStringEncoding = 4;  // the length byte counts itself
constexpr int kTextLimit = 256;     // the 257-byte string buffer
constexpr int kMaxShownPlayers = 65;

bool Is(const std::string& text, const char* name) { return str_Equal(text.c_str(), name, 0) == 1; }

// "%d": a decimal number, 0 for text that is not one (clamped to 32 bits).
int Number(const std::string& text) {
  const long long value = strtoll(text.c_str(), nullptr, 10);
  return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int>(value));
}

// "%u": an unsigned decimal number, 0 for text that is not one.
int Unsigned(const std::string& text) {
  return static_cast<int>(static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)));
}

int GameOf(const std::string& gameName) {
  if (Is(gameName, "farcry")) return GAME_FARCRY;
  if (Is(gameName, "painkiller")) return GAME_PAINKILLER;
  return 0;
}

void SetPassword(CServerRecord* record, int flag) {
  record->passwordFlag = flag;
  record->passwordFlag2 = flag;
}

// The header strings after the game name; stops where the reply ends.
void ReadHeader(ByteReader& r, CServerRecord* record) {
  std::string text;
  uint8_t portLength = 0;
  r.peek(portLength);
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  // a port string of 128 bytes or more is no port
  if (portLength >= 1 && portLength <= 127) {
    srv_SetText(record, SRV_TEXT_JOINPORT, text.c_str());
    srv_SetRule(record, "hostport", text.c_str(), 1);
  }
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  srv_SetName(record, text.c_str());
  srv_RefreshColoredName(record);
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  srv_SetText(record, SRV_TEXT_GAMETYPE, text.c_str());
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  srv_SetMap(record, text.c_str());
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  srv_SetText(record, SRV_TEXT_VERSION, text.c_str());
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  SetPassword(record, !text.empty() && text[0] == '1' ? 1 : 0);
  srv_SetRule(record, "password", text.c_str(), 1);
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  record->currentPlayers = Unsigned(text);
  if (!r.prefixed(kStringEncoding, text, kTextLimit)) return;
  record->maxPlayers = Unsigned(text);
}

void ApplyRule(CServerRecord* record, const std::string& key, const std::string& value) {
  if (Is(key, "gr_DedicatedServer")) {
    record->dedicated = Unsigned(value) != 0 ? 1 : 0;
  } else if (Is(key, "cfg_password")) {
    SetPassword(record, Number(value) != 0 ? 1 : 0);
  } else if (Is(key, "fraglimit") || Is(key, "gr_ScoreLimit")) {
    srv_SetText(record, SRV_TEXT_FRAGLIMIT, value.c_str());
  } else if (Is(key, "maxplayers")) {
    record->maxPlayers = Number(value);
  } else if (Is(key, "modname")) {
    srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str());
  } else if (Is(key, "numplayers")) {
    record->currentPlayers = Number(value);
  } else if (Is(key, "timelimit") || Is(key, "gr_TimeLimit")) {
    srv_SetText(record, SRV_TEXT_TIMELIMIT, value.c_str());
  } else if (Is(key, "sv_punkbuster")) {
    record->punkBuster = (!value.empty() && value[0] == '0') ? 0 : 1;
  }
}

// Pairs up to the byte 0x01 (stepped over) or the end of the reply.
void ReadRules(ByteReader& r, CServerRecord* record) {
  std::string key, value;
  uint8_t next;
  srv_BeginRules(record, 1);
  while (r.peek(next)) {
    if (next == 0x01) {
      r.skip(1);
      break;
    }
    r.prefixed(kStringEncoding, key, kTextLimit);
    r.prefixed(kStringEncoding, value, kTextLimit);
    srv_SetRule(record, key.c_str(), value.c_str(), 1);
    ApplyRule(record, key, value);
  }
  srv_EndRules(record, 1);
}

int TeamCode(const std::string& team) {
  if (Is(team, "red")) return 4;
  if (Is(team, "blue")) return 14;
  return 0;  // "spectators", "players" and any other side
}

enum : uint8_t { kHasName = 0x01, kHasTeam = 0x02, kHasScore = 0x08 };

// One block per player up to the end of the reply; returns the bots.
int ReadPlayers(ByteReader& r, CServerRecord* record, int gameType) {
  int bots = 0;
  for (int id = 0; !r.atEnd(); ++id) {
    uint8_t flags = 0;
    r.u8(flags);
    std::string name, team, score, ping, unused;
    if (flags & kHasName) r.prefixed(kStringEncoding, name, kTextLimit);
    if (flags & kHasTeam) r.prefixed(kStringEncoding, team, kTextLimit);
    // the skin, ping and time slots are sent whatever the flags say
    r.prefixed(kStringEncoding, unused, kTextLimit);
    if (flags & kHasScore) r.prefixed(kStringEncoding, score, kTextLimit);
    r.prefixed(kStringEncoding, ping, kTextLimit);
    r.prefixed(kStringEncoding, unused, kTextLimit);
    const int pingValue = Unsigned(ping);
    const int code = TeamCode(team);
    const int bot = query_PlayerIsBot(gameType, pingValue);
    if (srv_LockPlayers(record)) {
      CPlayerRecord* player = srv_UpdatePlayer(record, name.c_str(), Unsigned(score), 0, pingValue, team.c_str(), code,
                                               code, code, 0, 0, 0, 0, id, nullptr, -1, 0, 0,
                                               static_cast<COLORREF>(-1), 0);
      if (player != nullptr) player->isBot = bot;
      srv_UnlockPlayers(record);
    }
    bots += bot;
    record->playersReceived = 1;
  }
  return bots;
}

}  // namespace

void query_NoteBinaryAnswer(CServerRecord* record, CServerReply* reply, int gameType) {
  if (record == nullptr || reply == nullptr) return;
  const bool first = record->answerCount.load() == 0;
  query_NoteAnswer(record, reply);
  if (!first) return;
  record->gameType = gameType;
  if (srv_LockName(record)) {
    memcpy(record->ipSockAddr, &reply->ipSockAddr, sizeof reply->ipSockAddr);
    srv_UnlockName(record);
  }
}

int query_ParseAseReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader r(reply->data, reply->length);
  if (!r.startsWith("EYE1", false)) return query_DropReply(reply);
  r.skip(4);
  std::string gameName;
  r.prefixed(kStringEncoding, gameName, kTextLimit);
  const int gameType = GameOf(gameName);
  if (gameType == 0) return query_DropReply(reply);

  CServerRecord* record = query_BindReplyRecord(reply, gameType);
  if (record == nullptr) return query_DropReply(reply);
  query_NoteBinaryAnswer(record, reply, gameType);
  record->demo = 0;

  ReadHeader(r, record);
  ReadRules(r, record);
  if (record->currentPlayers.load() > kMaxShownPlayers) record->currentPlayers = kMaxShownPlayers;
  if (record->maxPlayers.load() > kMaxShownPlayers) record->maxPlayers = kMaxShownPlayers;

  srv_ClearPlayersSeen(record);
  const int bots = ReadPlayers(r, record, record->gameType.load());
  record->bots = bots;
  srv_PurgeUnseenPlayers(record);
  query_AfterPlayers(record, reply);
  return query_FinishReply(record, reply);
}

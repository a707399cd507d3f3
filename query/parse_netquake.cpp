// NetQuake control replies: 0x80 0x00, a big-endian packet length, a reply
// code and zero-terminated strings.  The query asks for the server info,
// then for one player after another and one rule after another; the record
// remembers where it is (the next player number, the last rule name).
#include "query/parse_netquake.h"

#include <cstring>
#include <string>

#include "core/game.h"
#include "core/namechars.h"
#include "core/neighbours/friends.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/replycommon.h"
#include "query/serverreply.h"

namespace {

constexpr size_t kTextLimit = 255;
constexpr int kMaxPlayerNumber = 63;

constexpr uint8_t kServerInfo = 0x83;
constexpr uint8_t kPlayerInfo = 0x84;
constexpr uint8_t kRuleInfo = 0x85;

// The server name with Quake's font bytes mapped to plain characters.
std::string PlainName(std::string name) {
  game_StripColorCodes(GAME_QUAKE, name.data(), 1);
  name.resize(strlen(name.c_str()));
  if (name.size() > SRV_NAME_MAX) name.resize(SRV_NAME_MAX);
  str_LimitRepeats(name, 3);
  return name;
}

int Finish(CServerRecord* record, CServerReply* reply) {
  record->updateInProgress = 0;
  return query_FinishReply(record, reply);
}

// Nothing to do with the reply; it is handled all the same.
int Ignore(CServerReply* reply) {
  query_DropReply(reply);
  return 0;
}

int ServerInfo(ByteReader& r, CServerReply* reply) {
  CServerRecord* record = query_BindReplyRecord(reply, GAME_QUAKE);
  if (record == nullptr) return query_DropReply(reply);
  std::string address, name, map;
  uint8_t players = 0, maxPlayers = 0, protocol = 0;
  // a reply cut short keeps the fields before the cut
  const bool haveName = r.cstr(address, kTextLimit) && r.cstr(name, kTextLimit);
  const bool haveMap = haveName && r.cstr(map, kTextLimit);
  const bool haveCounts = haveMap && r.u8(players) && r.u8(maxPlayers);
  const bool haveProtocol = haveCounts && r.u8(protocol);

  const bool firstAnswer = record->answerCount.load() == 0;
  query_NoteAnswer(record, reply);
  if (firstAnswer && haveProtocol) {
    if (players == 0) record->playersReceived = 1;
    // protocols 4 and 5 are Hexen II's
    record->gameType = (protocol == 4 || protocol == 5) ? GAME_HEXEN2 : GAME_QUAKE;
  }
  srv_SetPingFromReply(record, reply->receiveTime);
  if (haveName) {
    srv_SetName(record, PlainName(name).c_str());
    srv_RefreshColoredName(record);
  }
  if (haveMap) srv_SetMap(record, map.c_str());
  if (haveCounts) {
    record->currentPlayers = players;
    record->maxPlayers = maxPlayers;
  }
  if (haveProtocol) record->protocolNumber = protocol;
  return Finish(record, reply);
}

int PlayerInfo(ByteReader& r, CServerRecord* record, CServerReply* reply) {
  uint8_t number = 0;
  std::string name, address;
  uint32_t colors = 0, seconds = 0;
  int32_t frags = 0;
  if (!r.u8(number) || !r.cstr(name, kTextLimit) || !r.u32(colors) || !r.s32(frags) || !r.u32(seconds) ||
      !r.cstr(address, kTextLimit) || number > kMaxPlayerNumber)
    return Ignore(reply);

  // the query asks for the next player once this one arrived
  int expected = number;
  record->replyCount.compare_exchange_strong(expected, number + 1);
  if (number == 0) srv_ClearPlayersSeen(record);
  const int top = (colors >> 4) & 15;
  const int bottom = colors & 15;
  srv_UpdatePlayer(record, name.c_str(), frags, 0, 0, address.c_str(), top, bottom, static_cast<int>(colors & 0xFF),
                   static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60), 0, number, nullptr, -1, 0, 0, static_cast<COLORREF>(-1), 1);
  if (number + 1 >= record->currentPlayers.load()) {
    srv_PurgeUnseenPlayers(record);
    record->playersReceived = 1;
  }
  CFriendFramework* friends = g_pFriendFramework.load();
  if (friends != nullptr) friends->OnServerQueried(record);
  return Finish(record, reply);
}

int RuleInfo(ByteReader& r, CServerRecord* record, CServerReply* reply) {
  std::string name, value;
  if (r.size() > 5 && (!r.cstr(name, kTextLimit) || !r.cstr(value, kTextLimit))) return Ignore(reply);
  if (!name.empty()) {
    srv_SetRule(record, name.c_str(), value.c_str(), 1);
    if (str_Equal(name.c_str(), "teamplay", 0) == 1) {
      // "0?ctf": the number, then the modification
      const size_t mark = value.find('?');
      if (mark != std::string::npos) srv_SetText(record, SRV_TEXT_MODIFICATION, value.c_str() + mark + 1);
    }
  } else {
    record->rulesReceived = 1;
  }
  // the next rule request names the rule after this one
  srv_SetText(record, SRV_TEXT_CHALLENGE, name.c_str());
  return Finish(record, reply);
}

}  // namespace

int query_ParseNetQuakeReply(CServerReply* reply) {
  if (query_ReplyIgnored(reply)) return -1;
  ByteReader whole(reply->data, reply->length);
  if (whole.at(0) != 0x80 || whole.at(1) != 0x00) return query_DropReply(reply);
  uint16_t length = 0;
  whole.seek(2);
  if (!whole.u16be(length)) return Ignore(reply);
  // The length field counts the header; LAN replies leave those 4 bytes out.
  // Either way nothing past the received bytes is read.
  int used = length + (reply->lanSource == 1 ? 4 : 0);
  if (used > whole.size()) used = whole.size();
  ByteReader r = whole.sub(0, used);
  uint8_t code = 0;
  if (!r.seek(4) || !r.u8(code)) return Ignore(reply);

  if (code == kServerInfo) return ServerInfo(r, reply);
  if (code != kPlayerInfo && code != kRuleInfo) return Ignore(reply);
  if (code == kRuleInfo && used < 5) return Ignore(reply);
  CServerRecord* record = reply->server != nullptr ? reply->server : srv_FindServer(GAME_QUAKE, reply->senderText);
  if (record == nullptr) return Ignore(reply);
  return code == kPlayerInfo ? PlayerInfo(r, record, reply) : RuleInfo(r, record, reply);
}

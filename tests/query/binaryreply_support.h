#pragma once
// Test helpers of the binary reply parsers (GameSpy 2 and 3, ASE): replies in
// blocks of exactly their size and readers of what a parser stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/strutil.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "shell/mainframe.h"
#include "tests/support/bytebuilder.h"

namespace binaryreply {

inline void InitParsers() {
  str_InternInit();
  srv_InitRegistries();
  g_zeroPingPlayersAreBots = 0;
  g_shutdown = 0;
  query_ResetLanRecordCap();
}

inline CServerRecord* Server(int game, const char* key = "127.0.0.1:29900") {
  return srv_Create("old name", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
}

// The first `length` bytes in a block of exactly that size, so AddressSanitizer
// reports a read past what was received.
inline CServerReply* Reply(const Bytes& bytes, size_t length, CServerRecord* server,
                           const char* sender = "127.0.0.1:29900") {
  CServerReply* reply = new CServerReply(static_cast<int>(length));
  if (length > 0) memcpy(reply->data, bytes.data(), length);
  reply->length = static_cast<int32_t>(length);
  reply->server = server;
  reply->senderText = sender;
  reply->receiveTime = 1000;
  return reply;
}
inline CServerReply* Reply(const Bytes& bytes, CServerRecord* server, const char* sender = "127.0.0.1:29900") {
  return Reply(bytes, bytes.size(), server, sender);
}

inline std::string Text(CServerRecord* record, SrvTextField field) {
  std::string out;
  srv_GetText(record, field, &out);
  return out;
}
inline std::string Name(CServerRecord* record) { return Text(record, SRV_TEXT_NAME); }
inline std::string Map(CServerRecord* record) { return Text(record, SRV_TEXT_MAP); }
inline std::string TeamName(CServerRecord* record, int slot) {
  std::string out;
  srv_GetTeamName(record, slot, &out);
  return out;
}

// The rule's value, "(none)" when the record has no such rule.
inline std::string Rule(CServerRecord* record, const char* key) {
  srv_LockRules(record);
  std::string found = "(none)";
  for (CRuleRecord* rule : record->rules) {
    std::string k;
    str_InternGetText(rule->keyIndex, &k);
    if (str_Equal(k.c_str(), key, 0)) found = rule->value;
  }
  srv_UnlockRules(record);
  return found;
}

struct Player {
  int id;
  std::string name;
  std::string team;
  int frags, deaths, score, ping, code, isBot;
  int skill, heroPoints, honor, rank, headshots;
  std::string idText;
};

inline std::vector<Player> Players(CServerRecord* record) {
  std::vector<Player> out;
  srv_LockPlayers(record);
  for (CPlayerRecord* p : record->players) {
    out.push_back({p->playerId, p->rawName, p->teamName, p->frags, p->deaths, p->score, static_cast<int>(p->ping),
                   p->topColor, p->isBot, p->skill, p->heroPoints, p->honor, p->rank, p->headshots,
                   p->playerIdText});
    // a team code goes to all three colour fields
    EXPECT_EQ(p->bottomColor, p->topColor);
    EXPECT_EQ(p->packedColor, p->topColor);
  }
  srv_UnlockPlayers(record);
  return out;
}

inline std::vector<std::string> PlayerNames(CServerRecord* record) {
  std::vector<std::string> names;
  for (const Player& p : Players(record)) names.push_back(p.name);
  return names;
}

}  // namespace binaryreply

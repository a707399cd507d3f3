/*
 * Builds a server record and a reply addressed to it, then reads back what a parser stored in that
 * record. A test creates the record first, passes it to Reply, runs its parser on the result and
 * compares the copies that Players or PlayerNames return. The record is the only state the steps
 * share.
 */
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
#include "tests/support/bytebuilder.h"
#include "tests/support/recordview.h"

namespace binaryreply {

inline CServerRecord* Server(int game, const char* key = "127.0.0.1:29900") {
  return srv_Create("old name", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
}

// Taking the length apart from the bytes lets a test pass a reply cut short.
inline CServerReply* Reply(const Bytes& bytes, size_t length, CServerRecord* server,
                           const char* sender = "127.0.0.1:29900") {
  return recordview::ExactReply(bytes, length, server, sender);
}
inline CServerReply* Reply(const Bytes& bytes, CServerRecord* server, const char* sender = "127.0.0.1:29900") {
  return Reply(bytes, bytes.size(), server, sender);
}

using recordview::Map;
using recordview::Name;
using recordview::Rule;
using recordview::TeamName;
using recordview::Text;

struct Player {
  int id;
  std::string name;
  std::string team;
  int frags, deaths, score, ping, code, isBot;
  int skill, heroPoints, honor, rank, headshots;
  std::string idText;
};

// Copies everything under the player lock, so the result stays usable after the unlock. The checks
// inside use EXPECT, which carries on after a failure and so still reaches the unlock.
inline std::vector<Player> Players(CServerRecord* record) {
  std::vector<Player> out;
  srv_LockPlayers(record);
  for (CPlayerRecord* p : record->players) {
    // The values must follow the field order of Player, since two swapped ints would still
    // compile.
    out.push_back({p->playerId, p->rawName.str(), p->teamName.str(), p->frags, p->deaths, p->score, static_cast<int>(p->ping),
                   p->topColor, p->isBot, p->skill, p->heroPoints, p->honor, p->rank, p->headshots,
                   p->playerIdText.str()});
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

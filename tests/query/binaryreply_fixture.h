#pragma once
// What the tests of the binary reply parsers (Doom 3, Unreal Engine 2,
// NetQuake, Tribes) share: a fresh registry and settings per test, records
// with their own address keys, replies in heap blocks of exactly their size
// (so AddressSanitizer sees a read one byte past them), and readers of what
// a parser stored.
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
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/support/bytebuilder.h"
#include "tests/support/recordview.h"

namespace binaryreply {

using Parser = int (*)(CServerReply*);

struct PlayerView {
  int id;
  std::string name;
  int frags, deaths, score, ping, rate, top, bottom, packed, packetLoss, isBot;
  int hours, minutes, seconds;
  std::string teamName, colorText;
  float experience;
};

class ReplyTest : public ParserTest {
 protected:
  // A record of the game with an address key no other test uses.
  static CServerRecord* Server(int game, std::string key = "") {
    static int next = 0;
    if (key.empty()) {
      ++next;
      key = "127.0." + std::to_string(next / 250 % 250) + "." + std::to_string(next % 250 + 1) + ":20000";
    }
    CServerRecord* record =
        srv_Create("old name", nullptr, key.c_str(), nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
    return record;
  }

  static CServerReply* Reply(const Bytes& bytes, size_t length, CServerRecord* server, int lan = 0,
                             const std::string& sender = "127.0.0.1:27666") {
    CServerReply* reply = recordview::ExactReply(bytes, length, server, sender);
    reply->lanSource = lan;
    return reply;
  }

  static int Parse(Parser parser, const Bytes& bytes, CServerRecord* server) {
    return parser(Reply(bytes, bytes.size(), server));
  }

  static std::string Text(CServerRecord* record, SrvTextField field) { return recordview::Text(record, field); }
  static std::string Name(CServerRecord* record) { return recordview::Name(record); }
  static std::string Map(CServerRecord* record) { return recordview::Map(record); }
  static std::string TeamName(CServerRecord* record, int slot) { return recordview::TeamName(record, slot); }
  // The value of a rule, "(none)" when the record has none.
  static std::string Rule(CServerRecord* record, const char* key) { return recordview::Rule(record, key); }
  static std::vector<PlayerView> Players(CServerRecord* record) {
    std::vector<PlayerView> out;
    srv_LockPlayers(record);
    for (CPlayerRecord* p : record->players)
      out.push_back({p->playerId, p->rawName.str(), p->frags, p->deaths, p->score, static_cast<int>(p->ping), p->rate,
                     p->topColor, p->bottomColor, p->packedColor, p->packetLoss, p->isBot, p->hours, p->minutes,
                     p->seconds, p->teamName.str(), p->colorText.str(), p->experience});
    srv_UnlockPlayers(record);
    return out;
  }
  static std::vector<std::string> PlayerNames(CServerRecord* record) {
    std::vector<std::string> names;
    for (const PlayerView& p : Players(record)) names.push_back(p.name);
    return names;
  }

  // Feeds every prefix of the reply (0 bytes up to all of them) to the
  // parser, each in a block of exactly its size, with a fresh record each
  // time; the parser must neither crash nor read past the block.
  static void FeedEveryCut(Parser parser, const Bytes& bytes, int game) {
    for (size_t n = 0; n <= bytes.size(); ++n) {
      CServerRecord* record = Server(game);
      const int result = parser(Reply(bytes, n, record));
      EXPECT_TRUE(result == 0 || result == -1) << "cut at " << n;
    }
  }
};

}  // namespace binaryreply

/*
 * Feeds hand-built binary replies to query_ParseFreedomForceReply and checks what lands in the
 * server record. Build turns an Answer into a zero-filled buffer with each field at a fixed
 * offset, Parse wraps it for a record made by Server, and the tests compare the result code with
 * the record's fields. The last field ends at offset 202, so 203 bytes is the shortest accepted
 * reply. A dropped reply must leave the record's name and answer count as they were. For unknown
 * senders the outcome also depends on the LAN record cap, which one test sets to 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_freedomforce.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

using probe::Rule;

const char* const kGuid = "4F 01 A5 04 94 B9 B7 48 AE 2B 75 22 A2 F1 56 80";

struct Answer {
  const char* mark = "00 03 11 00";
  const char* guid = kGuid;
  int maxPlayers = 4, currentPlayers = 2;
  std::string name = "Patriots", player = "Minute Man", map = "Crater";
  uint16_t timeLimit = 30, points = 5000;
  // Seven bytes above the minimum of 203, so a default reply passes and a test can shorten it to
  // probe the limit.
  size_t size = 210;
};

// Bytes that would fall past the end of the buffer are skipped. This lets Build make a 202-byte
// reply, in which the second byte of the points, due at offset 202, is simply lost.
void Put(Bytes& bytes, size_t at, const Bytes& what) {
  for (size_t i = 0; i < what.size() && at + i < bytes.size(); ++i) bytes[at + i] = what[i];
}

Bytes Build(const Answer& a) {
  // The zero fill also ends each text: "Patriots" covers offsets 95 to 102 and the zero at 103 is
  // its NUL. The two direct writes below need a size of at least 25.
  Bytes bytes(a.size, 0);
  Put(bytes, 0, ByteBuilder().hex(a.mark).bytes());
  bytes[20] = static_cast<uint8_t>(a.maxPlayers);
  bytes[24] = static_cast<uint8_t>(a.currentPlayers);
  Put(bytes, 76, ByteBuilder().hex(a.guid).bytes());
  Put(bytes, 95, ByteBuilder().text(a.name).bytes());
  Put(bytes, 130, ByteBuilder().text(a.player).bytes());
  Put(bytes, 161, ByteBuilder().text(a.map).bytes());
  Put(bytes, 192, ByteBuilder().u16(a.timeLimit).bytes());
  Put(bytes, 201, ByteBuilder().u16(a.points).bytes());
  return bytes;
}

class FreedomForceTest : public ParserTest {
 protected:
  static CServerRecord* Server(int game = GAME_FREEDOMFORCE, const char* key = "127.0.0.1:5050") {
    return srv_Create("old", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseFreedomForceReply(probe::Reply(bytes, server));
  }
};

TEST_F(FreedomForceTest, FieldsOfTheAnswer) {
  // The record starts as another game, so the gameType check shows that the parser sets it.
  CServerRecord* server = Server(GAME_JEDIKNIGHT);
  Answer a;
  a.name = "Patriooots";
  ASSERT_EQ(Parse(Build(a), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_FREEDOMFORCE);
  EXPECT_EQ(probe::Name(server), "Patriooots");
  EXPECT_EQ(probe::Map(server), "Crater");
  EXPECT_EQ(server->maxPlayers.load(), 4);
  EXPECT_EQ(server->currentPlayers.load(), 2);
  EXPECT_EQ(probe::PlayerNames(server), std::vector<std::string>{"Minute Man"});
  EXPECT_EQ(probe::Text(server, SRV_TEXT_TIMELIMIT), "30");
  EXPECT_EQ(Rule(server, "Timelimit"), "30");
  EXPECT_EQ(Rule(server, "Points"), "5000");
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);

  a.player = "Mentor";
  // A run of six comes down to three characters, while the three o's of the first name stayed as
  // they were.
  a.name = "zzzzzz";
  // The largest 16-bit value; a signed read would make it negative.
  a.points = 65535;
  ASSERT_EQ(Parse(Build(a), server), 0);
  EXPECT_EQ(probe::PlayerNames(server), std::vector<std::string>{"Mentor"});
  EXPECT_EQ(Rule(server, "Points"), "65535");
  EXPECT_EQ(probe::Name(server), "zzz");
  EXPECT_EQ(server->answerCount.load(), 2);
}

TEST_F(FreedomForceTest, WrongMarkGuidOrLengthIsDropped) {
  struct Case {
    const char* what;
    const char* mark;
    const char* guid;
    size_t size;
  } const cases[] = {
      {"other GUID", "00 03 11 00", "4F 01 A5 04 94 B9 B7 48 AE 2B 75 22 A2 F1 56 81", 210},
      {"other mark", "00 03 11 01", kGuid, 210},
      {"one byte short of the points", "00 03 11 00", kGuid, 202},
  };
  for (const Case& c : cases) {
    Answer a;
    a.mark = c.mark;
    a.guid = c.guid;
    a.size = c.size;
    CServerRecord* server = Server();
    EXPECT_EQ(Parse(Build(a), server), -1) << c.what;
    EXPECT_EQ(probe::Name(server), "old") << c.what;
    EXPECT_EQ(server->answerCount.load(), 0) << c.what;
  }
  Answer exact;
  exact.size = 203;
  EXPECT_EQ(Parse(Build(exact), Server()), 0);
  EXPECT_EQ(query_ParseFreedomForceReply(nullptr), -1);
}

TEST_F(FreedomForceTest, UnknownSendersGetARecordWithinTheCap) {
  // With room for one record, the first sender gets it and the second is refused. The third reply
  // passes because its sender already has a record and needs no new one.
  query_ResetLanRecordCap(1);
  ASSERT_EQ(query_ParseFreedomForceReply(probe::Reply(Build(Answer()), nullptr, "10.8.0.1:5050")), 0);
  CServerRecord* created = srv_FindServer(GAME_FREEDOMFORCE, "10.8.0.1:5050");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(probe::Name(created), "Patriots");
  // its pings keep their initial values
  EXPECT_EQ(created->ping.load(), -1);
  EXPECT_EQ(created->averagePing.load(), -1);
  EXPECT_EQ(created->discoveryGameType.load(), GAME_FREEDOMFORCE);
  EXPECT_EQ(query_ParseFreedomForceReply(probe::Reply(Build(Answer()), nullptr, "10.8.0.2:5050")), -1);
  EXPECT_EQ(srv_FindServer(GAME_FREEDOMFORCE, "10.8.0.2:5050"), nullptr);
  EXPECT_EQ(query_ParseFreedomForceReply(probe::Reply(Build(Answer()), nullptr, "10.8.0.1:5050")), 0);
  EXPECT_EQ(created->answerCount.load(), 2);
}

TEST_F(FreedomForceTest, AnAnswerOverIpxIsALanAnswer) {
  struct Case {
    int ipFlag, lanFlag;
  } const cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    CServerReply* reply = probe::Reply(Build(Answer()), server);
    reply->ipFlag = static_cast<BYTE>(c.ipFlag);
    // Set in both rows, so the different lanFlag results come from ipFlag alone.
    reply->lanSource = 1;
    ASSERT_EQ(query_ParseFreedomForceReply(reply), 0);
    EXPECT_EQ(server->lanFlag.load(), c.lanFlag);
    EXPECT_EQ(server->ipFlag.load(), c.ipFlag);
  }
}

TEST_F(FreedomForceTest, TextsStopAtTheEndAndAt255) {
  Answer a;
  a.size = 600;
  Bytes bytes = Build(a);
  // a map without its NUL runs on to the end of the reply, cut at 255
  for (size_t i = 161; i < bytes.size(); ++i) bytes[i] = 'm';
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(bytes, server), 0);
  // Offsets 161 to 599 hold 439 characters, of which 255 are kept. Unlike the server name, a run
  // in the map is not shortened to three.
  EXPECT_EQ(probe::Map(server), std::string(255, 'm'));
  bytes.resize(250);
  ASSERT_EQ(Parse(bytes, server), 0);
  EXPECT_EQ(probe::Map(server), std::string(250 - 161, 'm'));
}

TEST_F(FreedomForceTest, EveryCutStaysInsideTheReply) {
  const Bytes full = Build(Answer());
  CServerRecord* server = Server();
  for (size_t length = 0; length <= full.size(); ++length)
    EXPECT_EQ(query_ParseFreedomForceReply(probe::Reply(full, length, server)), length >= 203 ? 0 : -1) << length;
}

}  // namespace

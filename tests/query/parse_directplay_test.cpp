/*
 * Builds DirectPlay session answers and checks how query_ParseDirectPlayReply turns them into
 * records. Build() lays out a fixed block with the GUID, counts, flags and rank, then the session
 * name in wide characters, then the entries made by the entry helpers. The GUID picks the game,
 * and the game in turn affects how flags and rank are shown. A sender without a record gets one as
 * long as the LAN record cap leaves room. The demo flag is decided on the first answer of a query,
 * while the game is set again by later ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_directplay.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

using probe::Players;
using probe::Rule;

// Matches none of the known GUIDs: the table test below expects game 4 for it, the same as for a
// GUID that is one byte off.
const char* const kJediKnightGuid = "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff";
const char* const kReVoltGuid = "85 82 B7 6B DF 71 D2 11 B4 6C 0C 78 0C C1 08 40";
const char* const kMotsGuid = "60 39 FF A4 4F 3B D1 11 96 CB 44 45 53 54 00 00";

struct Session {
  const char* guid = kJediKnightGuid;
  int maxPlayers = 8;
  int currentPlayers = 0;
  int flagsA = 0;
  int flagsB = 0;
  int maxRank = 0;
  std::string sessionName = "Server\nlevel.jkl";
  Bytes entries;
};

// Fixed offsets: GUID at 80, maxPlayers at 96, currentPlayers at 100, flagsA at 124, flagsB at
// 125, maxRank at 130 and the session name at 136. Padding and order have to stay as they are for
// the parser to find the fields.
Bytes Build(const Session& s) {
  ByteBuilder b;
  b.zeros(80).hex(s.guid);
  b.u8(static_cast<uint8_t>(s.maxPlayers)).zeros(3).u8(static_cast<uint8_t>(s.currentPlayers)).zeros(23);
  b.u8(static_cast<uint8_t>(s.flagsA)).u8(static_cast<uint8_t>(s.flagsB)).zeros(4);
  b.u8(static_cast<uint8_t>(s.maxRank)).zeros(5);
  // Two bytes per character and a two-byte terminator; the entries start right after it, with no
  // padding.
  probe::Wide(b, s.sessionName).u16(0);
  b.append(s.entries);
  return b.bytes();
}

constexpr uint16_t kEntrySize = 16;

// A player entry: size, kind at 4, the name at size + 4; the next entry
// follows 2 x (name length) + 39 + size bytes after its start.
Bytes PlayerEntry(const std::string& name, uint8_t kind = 4) {
  ByteBuilder b;
  // The header fills 2 + 2 + 1 + 15 = 20 bytes, which puts the name at size + 4. With "alpha" the
  // entry has 20 + 10 + 2 + 33 = 65 bytes, the same as 2 x 5 + 39 + 16.
  b.u16(kEntrySize).zeros(2).u8(kind).zeros(kEntrySize - 1);
  probe::Wide(b, name).u16(0).zeros(33);
  return b.bytes();
}

// A kind-5 entry with the byte 7 at offset 12: two texts passed over.
Bytes GroupEntry(const std::string& first, const std::string& second) {
  ByteBuilder b;
  b.u16(kEntrySize).zeros(2).u8(5).zeros(7).u8(7).zeros(kEntrySize - 9);
  probe::Wide(b, first).u16(0);
  probe::Wide(b, second).u16(0);
  // The two terminators already make up 4 of the 37 bytes that follow the header besides the
  // characters.
  b.zeros(37 - 4);
  return b.bytes();
}

// An entry that only takes room: kind 15, or kind 5 without the 7.
Bytes PlainEntry(uint8_t kind) {
  ByteBuilder b;
  // 5 bytes are written before the zeros, so the whole entry has 37 + 16 = 53 bytes.
  b.u16(kEntrySize).zeros(2).u8(kind).zeros(37 + kEntrySize - 5);
  return b.bytes();
}

Bytes Join(std::initializer_list<Bytes> parts) {
  ByteBuilder b;
  for (const Bytes& part : parts) b.append(part);
  return b.bytes();
}

class DirectPlayTest : public ParserTest {
 protected:
  static CServerRecord* Server(int game = GAME_JEDIKNIGHT, const char* key = "127.0.0.1:47624") {
    return srv_Create("old", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseDirectPlayReply(probe::Reply(bytes, server));
  }
};

TEST_F(DirectPlayTest, EveryGuidNamesItsGameAndUnknownSendersGetARecord) {
  struct Row {
    const char* guid;
    int game;
  } const rows[] = {
      {"80 CA 9C 37 DD 8B D0 11 A0 78 00 40 95 E1 6E A5", 33},
      {"E0 74 C6 B7 3A BD D1 11 B7 C2 00 00 21 B5 60 39", 16},
      {"7C C4 10 8B 5D 30 D3 11 A3 F1 00 10 5A 07 16 C4", 32},
      {kMotsGuid, 6},
      {kReVoltGuid, 30},
      {"20 8C 43 09 6A E0 CE 11 86 81 00 AA 00 6C 5D 57", 7},
      {"20 8C 43 09 1F E0 CF 11 86 81 11 AA 15 3D 4E 58", 20},
      {"5F 5B D3 06 3E 78 88 48 83 AC B4 4B B4 BF E9 92", 37},
      // one byte off a known GUID, and none at all
      {"5F 5B D3 06 3E 78 88 48 83 AC B4 4B B4 BF E9 93", 4},
      {kJediKnightGuid, 4},
  };
  int row = 0;
  for (const Row& r : rows) {
    Session s;
    s.guid = r.guid;
    // Each row uses a sender of its own, so a record made by an earlier row cannot be found in its
    // place.
    const std::string sender = "10.4.0." + std::to_string(++row) + ":47624";
    // no queried record and no LAN flag: a session answer still makes one
    CServerReply* reply = probe::Reply(Build(s), nullptr, sender.c_str());
    ASSERT_EQ(query_ParseDirectPlayReply(reply), 0) << "row " << row;
    CServerRecord* record = srv_FindServer(r.game, sender);
    ASSERT_NE(record, nullptr) << "row " << row;
    EXPECT_EQ(record->gameType.load(), r.game) << "row " << row;
    EXPECT_EQ(record->ping.load(), 0) << "row " << row;
    EXPECT_EQ(probe::Name(record), "Server") << "row " << row;
  }
}

TEST_F(DirectPlayTest, TheGuidRetypesAQueriedRecordOnEveryReply) {
  CServerRecord* server = Server(GAME_JEDIKNIGHT);
  Session s;
  s.guid = kMotsGuid;
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_MOTS);
  s.guid = kReVoltGuid;
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_REVOLT);
  EXPECT_EQ(server->answerCount.load(), 2);
}

TEST_F(DirectPlayTest, SessionNameGivesNameMapAndDemoFlag) {
  // The name ends at the first newline or colon, and a further colon in the level becomes a
  // hyphen. The demo flag needs JK1MPDEM in capitals. A run of one character is cut to three, so
  // "aaaaaaa" becomes "aaa".
  struct Case {
    std::string session;
    std::string name, map;
    int demo;
  } const cases[] = {
      {"Demo Server\nJK1MPDEM:m4.jkl", "Demo Server", "JK1MPDEM-m4.jkl", 1},
      {"Colon:JK1MPDEM:m4.jkl", "Colon", "JK1MPDEM-m4.jkl", 1},
      {"Plain:jk1mpdem:m4.jkl", "Plain", "jk1mpdem-m4.jkl", 0},
      {"No level at all", "No level at all", "", 0},
      {"Trailing:", "Trailing", "", 0},
      {"Runs aaaaaaa:x", "Runs aaa", "x", 0},
      {std::string(120, 'n') + ":long", "", "long", 0},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    srv_SetMap(server, "previous map");
    Session s;
    s.sessionName = c.session;
    ASSERT_EQ(Parse(Build(s), server), 0) << c.session;
    // the 120 repeated characters are cut to 96, then their run to 3
    const std::string name = c.name.empty() ? "nnn" : c.name;
    EXPECT_EQ(probe::Name(server), name) << c.session;
    EXPECT_EQ(probe::Map(server), c.map) << c.session;
    EXPECT_EQ(server->demo.load(), c.demo) << c.session;
  }
}

TEST_F(DirectPlayTest, DemoFlagIsDecidedOnTheFirstReplyOfAQuery) {
  CServerRecord* server = Server();
  Session s;
  s.sessionName = "x\nJK1MPDEM:m4.jkl";
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(server->demo.load(), 1);
  // The level is no longer a demo, yet the flag stays 1, since answerCount shows that this query
  // was already answered once.
  s.sessionName = "x\nother.jkl";
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(server->demo.load(), 1);
  server->answerCount = 0;  // the next query
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(server->demo.load(), 0);
}

TEST_F(DirectPlayTest, ReVoltModeCountsAndRank) {
  // The whole byte is compared, not one bit of it: 4 means a single race, but 0x84, which contains
  // 4 as well, does not.
  struct Case {
    int flagsA;
    const char* modification;
  } const cases[] = {{4, "single race"}, {0, "battle tag"}, {0x84, "battle tag"}};
  for (const Case& c : cases) {
    CServerRecord* server = Server(GAME_REVOLT);
    Session s;
    s.guid = kReVoltGuid;
    s.flagsA = c.flagsA;
    s.maxPlayers = 12;
    s.currentPlayers = 0;
    s.maxRank = 3;
    ASSERT_EQ(Parse(Build(s), server), 0);
    EXPECT_EQ(probe::Text(server, SRV_TEXT_MODIFICATION), c.modification);
    EXPECT_EQ(server->maxPlayers.load(), 12);
    EXPECT_EQ(server->maxRank.load(), 3);
    EXPECT_EQ(Rule(server, "Max Rank"), "3-Apprentice");
  }
  CServerRecord* knight = Server();
  srv_SetText(knight, SRV_TEXT_MODIFICATION, "kept");
  ASSERT_EQ(Parse(Build(Session()), knight), 0);
  EXPECT_EQ(probe::Text(knight, SRV_TEXT_MODIFICATION), "kept");
}

TEST_F(DirectPlayTest, FlagsBecomeTextsAndRules) {
  // In flagsA 0x08 sets the time limit and 0x10 the frag limit; 0x98 is 0x80 + 0x10 + 0x08 and
  // sets both. Rank 8 still has a title, while 9 and -1, which is sent as 255, give an empty rule.
  // With kMotsGuid there is no rank rule; Personalities appears instead and is the opposite of
  // team play.
  struct Case {
    const char* guid;
    int flagsA, flagsB, rank;
    const char *teamPlay, *sameLevel, *timeLimit, *fragLimit, *maxRank, *personalities;
  } const cases[] = {
      {kJediKnightGuid, 0x00, 0x00, 0, "No", "No", "No", "No", "0-Unitiated", "(none)"},
      {kJediKnightGuid, 0x80, 0x01, 7, "Yes", "Yes", "No", "No", "7-Jedi Master", "(none)"},
      {kJediKnightGuid, 0x08, 0x00, 8, "No", "No", "Yes", "No", "8-Jedi Lord", "(none)"},
      {kJediKnightGuid, 0x10, 0x00, 9, "No", "No", "No", "Yes", "", "(none)"},
      {kJediKnightGuid, 0x98, 0x10, -1, "Yes", "Yes", "Yes", "Yes", "", "(none)"},
      {kMotsGuid, 0x00, 0x00, 3, "No", "No", "No", "No", "(none)", "Yes"},
      {kMotsGuid, 0x00, 0x10, 3, "Yes", "No", "No", "No", "(none)", "No"},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server();
    Session s;
    s.guid = c.guid;
    s.flagsA = c.flagsA;
    s.flagsB = c.flagsB;
    s.maxRank = c.rank;
    ASSERT_EQ(Parse(Build(s), server), 0);
    EXPECT_EQ(probe::Text(server, SRV_TEXT_TEAMPLAY), c.teamPlay) << row;
    EXPECT_EQ(probe::Text(server, SRV_TEXT_SAMELEVEL), c.sameLevel) << row;
    EXPECT_EQ(probe::Text(server, SRV_TEXT_TIMELIMIT), c.timeLimit) << row;
    EXPECT_EQ(probe::Text(server, SRV_TEXT_FRAGLIMIT), c.fragLimit) << row;
    EXPECT_EQ(Rule(server, "Teamplay"), c.teamPlay) << row;
    EXPECT_EQ(Rule(server, "Same Level"), c.sameLevel) << row;
    EXPECT_EQ(Rule(server, "Timelimit"), c.timeLimit) << row;
    EXPECT_EQ(Rule(server, "Fraglimit"), c.fragLimit) << row;
    EXPECT_EQ(Rule(server, "Max Rank"), c.maxRank) << row;
    EXPECT_EQ(Rule(server, "Personalities"), c.personalities) << row;
  }
}

TEST_F(DirectPlayTest, PlayerEntries) {
  // Kinds 4 and 12 hold a player, while 15 and 5 take room and the list goes on behind them.
  // currentPlayers limits how many names are read, so "gamma" in the first case is ignored.
  struct Case {
    const char* what;
    int current;
    Bytes entries;
    std::vector<std::string> names;
  } const cases[] = {
      {"two announced, three sent", 2,
       Join({PlayerEntry("alpha"), PlayerEntry("beta", 12), PlayerEntry("gamma")}), {"alpha", "beta"}},
      {"other kinds are passed over", 3,
       Join({PlainEntry(15), PlayerEntry("alpha"), GroupEntry("group", "text"), PlainEntry(5), PlayerEntry("beta"),
             PlayerEntry("gamma")}),
       {"alpha", "beta", "gamma"}},
      {"kind 9 ends the list", 3, Join({PlayerEntry("alpha"), PlainEntry(9), PlayerEntry("beta")}), {"alpha"}},
      {"size 0 ends the list", 3, Join({PlayerEntry("alpha"), Bytes(40, 0), PlayerEntry("beta")}), {"alpha"}},
      {"names stop at 64 characters", 1, PlayerEntry(std::string(70, 'p')), {std::string(64, 'p')}},
      {"entry cut inside its header", 3, Join({PlayerEntry("alpha"), Bytes{16, 0, 0}}), {"alpha"}},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    Session s;
    s.currentPlayers = c.current;
    s.entries = c.entries;
    ASSERT_EQ(Parse(Build(s), server), 0) << c.what;
    EXPECT_EQ(probe::PlayerNames(server), c.names) << c.what;
    EXPECT_EQ(server->playersReceived.load(), 1) << c.what;
    // The announced count stays as sent even if the list ends early: 3 with just "alpha" read.
    EXPECT_EQ(server->currentPlayers.load(), c.current) << c.what;
  }
}

TEST_F(DirectPlayTest, PlayersStartAfterTheNameWhenThereIsNoLevel) {
  CServerRecord* server = Server();
  Session s;
  s.sessionName = "No level";
  s.currentPlayers = 1;
  // With no separator in the session name, the entries begin behind its terminator at 136 + 2 x 8
  // + 2 = 154.
  s.entries = PlayerEntry("solo");
  ASSERT_EQ(Parse(Build(s), server), 0);
  ASSERT_EQ(Players(server).size(), 1u);
  EXPECT_EQ(Players(server)[0].id, 0);
  EXPECT_EQ(Players(server)[0].name, "solo");
}

TEST_F(DirectPlayTest, PlayersThatLeftArePurged) {
  CServerRecord* server = Server();
  Session s;
  s.currentPlayers = 3;
  s.entries = Join({PlayerEntry("a"), PlayerEntry("b"), PlayerEntry("c")});
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"a", "b", "c"}));
  s.currentPlayers = 1;
  // "c" moves from third to first place, so the first slot now takes its name and the two behind
  // it have to go.
  s.entries = PlayerEntry("c");
  ASSERT_EQ(Parse(Build(s), server), 0);
  EXPECT_EQ(probe::PlayerNames(server), std::vector<std::string>{"c"});
}

TEST_F(DirectPlayTest, LanFlagFollowsTheTransportOfTheFirstReply) {
  // The flag is 1 just when ipFlag is 0; lanSource makes no difference in either pair.
  struct Case {
    int ipFlag, lanSource, lanFlag;
  } const cases[] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    CServerReply* reply = probe::Reply(Build(Session()), server);
    reply->ipFlag = static_cast<BYTE>(c.ipFlag);
    reply->lanSource = c.lanSource;
    ASSERT_EQ(query_ParseDirectPlayReply(reply), 0);
    EXPECT_EQ(server->lanFlag.load(), c.lanFlag) << c.ipFlag << " " << c.lanSource;
  }
}

TEST_F(DirectPlayTest, NewRecordsCountAgainstTheLanRecordCap) {
  // With room for one new record the first sender gets it and the second is refused without
  // leaving a record.
  query_ResetLanRecordCap(1);
  EXPECT_EQ(query_ParseDirectPlayReply(probe::Reply(Build(Session()), nullptr, "10.5.0.1:47624")), 0);
  EXPECT_EQ(query_ParseDirectPlayReply(probe::Reply(Build(Session()), nullptr, "10.5.0.2:47624")), -1);
  EXPECT_EQ(srv_FindServer(GAME_JEDIKNIGHT, "10.5.0.2:47624"), nullptr);
  // a known sender needs no new record
  EXPECT_EQ(query_ParseDirectPlayReply(probe::Reply(Build(Session()), nullptr, "10.5.0.1:47624")), 0);
}

TEST_F(DirectPlayTest, NullShutDownAndShortReplies) {
  EXPECT_EQ(query_ParseDirectPlayReply(nullptr), -1);
  CServerRecord* server = Server();
  g_shutdown = 1;
  EXPECT_EQ(Parse(Build(Session()), server), -1);
  g_shutdown = 0;
  // The session name starts at 136 and its first character takes two bytes, so 138 is the shortest
  // answer taken; at 137 the record keeps its old name. That one character, "S", then becomes the
  // name.
  const Bytes full = Build(Session());
  // the fixed fields end with the first character of the session name
  EXPECT_EQ(query_ParseDirectPlayReply(probe::Reply(full, 137, server)), -1);
  EXPECT_EQ(probe::Name(server), "old");
  EXPECT_EQ(query_ParseDirectPlayReply(probe::Reply(full, 138, server)), 0);
  EXPECT_EQ(probe::Name(server), "S");
}

TEST_F(DirectPlayTest, EveryCutOfARichReplyStaysInsideIt) {
  Session s;
  s.currentPlayers = 3;
  s.entries = Join({PlainEntry(15), PlayerEntry("alpha"), GroupEntry("g", "t"), PlayerEntry("beta"),
                    PlayerEntry("gamma")});
  const Bytes full = Build(s);
  CServerRecord* server = Server();
  for (size_t length = 0; length <= full.size(); ++length) {
    const int result = query_ParseDirectPlayReply(probe::Reply(full, length, server));
    EXPECT_EQ(result, length >= 138 ? 0 : -1) << length;
    // The fixed block says 3 players, so a cut in the entries may bring fewer but not more.
    EXPECT_LE(Players(server).size(), 3u);
  }
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

// Session answers of unknown senders arrive on threads of their own: every
// sender gets one record, and no more records than the cap allows.
TEST_F(DirectPlayTest, UnknownSendersOnSeveralThreads) {
  // 4 threads with 4 senders each make 16 unknown senders for 6 places, so the threads compete for
  // the last ones.
  query_ResetLanRecordCap(6);
  Session s;
  s.currentPlayers = 1;
  s.entries = PlayerEntry("p");
  const Bytes reply = Build(s);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while the threads run; reply is shared by
  // reference and just read.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const std::string sender = "10.11." + std::to_string(t) + "." + std::to_string(i) + ":47624";
        query_ParseDirectPlayReply(probe::Reply(reply, nullptr, sender.c_str()));
      }
    });
  for (std::thread& t : threads) t.join();
  // The records are counted by looking up all 16 senders, not by return values, so a record made
  // past the cap would show.
  int created = 0;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 4; ++i)
      created += srv_FindServer(GAME_JEDIKNIGHT, "10.11." + std::to_string(t) + "." + std::to_string(i) + ":47624") !=
                 nullptr;
  EXPECT_EQ(created, 6);
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);
}

}  // namespace

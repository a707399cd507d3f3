/*
 * Feeds hand-built NetQuake replies to query_ParseNetQuakeReply and checks what they leave in the
 * server record. Small builders make the body of an info, player or rule reply and wrap it with
 * Packet; the fixture hands the bytes and a record to the parser, and the test reads the record
 * back. One reply carries one player or one rule, so the record itself holds the progress:
 * replyCount for players and the challenge text for rules. Tests that send several replies to one
 * record therefore depend on the order of their calls.
 */
#include "query/parse_netquake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using binaryreply::PlayerView;

// 0x80 0x00, the big-endian length of the whole packet (or the given one),
// the reply code and the body.
Bytes Packet(uint8_t code, const Bytes& body, int length = -1) {
  ByteBuilder b;
  // With the default -1 the field is computed from the body; a value of 0 or more is written as
  // given, which lets a test claim a length that differs from the bytes sent.
  b.hex("80 00").u16be(static_cast<uint16_t>(length >= 0 ? length : 5 + static_cast<int>(body.size())));
  return b.u8(code).append(body).bytes();
}

// The length argument changes just the header field, while the body is complete in either case.
// The fixed address takes 18 bytes with its zero byte, a number the tests below use to place a
// cut.
Bytes ServerInfo(const std::string& name, const std::string& map, int players, int maxPlayers, int protocol,
                 int length = -1) {
  return Packet(0x83,
                ByteBuilder()
                    .cstr("192.168.0.5:26000")
                    .cstr(name)
                    .cstr(map)
                    .u8(static_cast<uint8_t>(players))
                    .u8(static_cast<uint8_t>(maxPlayers))
                    .u8(static_cast<uint8_t>(protocol))
                    .bytes(),
                length);
}

// Frags may be negative: -1 is sent as the 32-bit value 0xFFFFFFFF and has to come back as -1.
Bytes PlayerInfo(int number, const std::string& name, uint32_t colors, int frags, uint32_t seconds,
                 const std::string& address = "10.0.0.9:27001") {
  return Packet(0x84, ByteBuilder()
                          .u8(static_cast<uint8_t>(number))
                          .cstr(name)
                          .u32(colors)
                          .u32(static_cast<uint32_t>(frags))
                          .u32(seconds)
                          .cstr(address)
                          .bytes());
}

Bytes RuleInfo(const std::string& name, const std::string& value) {
  return Packet(0x85, ByteBuilder().cstr(name).cstr(value).bytes());
}

// A rule reply without a body, five bytes in all, marks the end of the rule list.
Bytes LastRule() { return Packet(0x85, Bytes()); }

class NetQuakeTest : public binaryreply::ReplyTest {
 protected:
  static int Parse(const Bytes& bytes, CServerRecord* record) {
    return ReplyTest::Parse(query_ParseNetQuakeReply, bytes, record);
  }
};

TEST_F(NetQuakeTest, OnlyNetQuakeRepliesAreRead) {
  // A reply with a foreign header gives -1, but one with the right first two bytes and a missing
  // or unread code gives 0 and still leaves the record alone. In the second row just the second
  // byte is wrong: its length 0x20 matches the 5 + 27 bytes sent.
  struct Case {
    const char* what;
    Bytes reply;
    int result;
    bool changed;
  } const cases[] = {
      {"server info", ServerInfo("NQ", "e1m1", 1, 8, 3), 0, true},
      {"second byte not zero", ByteBuilder().hex("80 01 00 20 83").zeros(27).bytes(), -1, false},
      {"another protocol", ByteBuilder().hex("ff ff ff ff").text("infoResponse\n").bytes(), -1, false},
      {"one byte", ByteBuilder().hex("80").bytes(), -1, false},
      {"empty", Bytes(), -1, false},
      {"no reply code", ByteBuilder().hex("80 00 00 04").bytes(), 0, false},
      {"a code this parser does not read", Packet(0x86, ByteBuilder().cstr("x").bytes()), 0, false},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_QUAKE);
    EXPECT_EQ(Parse(c.reply, record), c.result) << c.what;
    EXPECT_EQ(Name(record), c.changed ? "NQ" : "old name") << c.what;
    EXPECT_EQ(record->answerCount.load(), c.changed ? 1 : 0) << c.what;
  }
}

TEST_F(NetQuakeTest, ServerInfo) {
  CServerRecord* record = Server(GAME_QUAKE);
  // The blank behind \x81 also ends the hex escape, which would otherwise take in following hex
  // digits. Five exclamation marks shrink to three, while the double blank is short enough to
  // stay.
  ASSERT_EQ(Parse(ServerInfo("\x80\x81 Quake  Server!!!!!", "e1m1", 0, 16, 3), record), 0);
  EXPECT_EQ(Name(record), "(= Quake  Server!!!");  // font bytes mapped, runs shortened
  EXPECT_EQ(Map(record), "e1m1");
  EXPECT_EQ(record->currentPlayers.load(), 0);
  EXPECT_EQ(record->maxPlayers.load(), 16);
  EXPECT_EQ(record->protocolNumber.load(), 3);
  EXPECT_EQ(record->gameType.load(), GAME_QUAKE);
  EXPECT_EQ(record->playersReceived.load(), 1);  // nobody to ask for
  EXPECT_EQ(record->infoReceived.load(), 1);
  EXPECT_EQ(record->updateInProgress.load(), 0);
}

// The game type is settled by the first reply: protocol 5 makes it GAME_HEXEN2, and a later
// protocol 3 updates protocolNumber but does not turn the type back.
TEST_F(NetQuakeTest, ProtocolSetsTheGameOnTheFirstReplyOnly) {
  CServerRecord* record = Server(GAME_QUAKE);
  ASSERT_EQ(Parse(ServerInfo("H2", "demo1", 2, 8, 5), record), 0);
  EXPECT_EQ(record->gameType.load(), GAME_HEXEN2);
  EXPECT_EQ(record->playersReceived.load(), 0);
  ASSERT_EQ(Parse(ServerInfo("H2 again", "demo2", 3, 8, 3), record), 0);
  EXPECT_EQ(record->gameType.load(), GAME_HEXEN2);
  EXPECT_EQ(Name(record), "H2 again");  // the rest is taken from every reply
  EXPECT_EQ(Map(record), "demo2");
  EXPECT_EQ(record->currentPlayers.load(), 3);
  EXPECT_EQ(record->protocolNumber.load(), 3);
  EXPECT_EQ(record->answerCount.load(), 2);

  // A second record is needed for protocol 4, since the first one has its type fixed already. Both
  // 4 and 5 mean GAME_HEXEN2.
  CServerRecord* hexen = Server(GAME_QUAKE);
  ASSERT_EQ(Parse(ServerInfo("H2", "demo1", 2, 8, 4), hexen), 0);
  EXPECT_EQ(hexen->gameType.load(), GAME_HEXEN2);
}

TEST_F(NetQuakeTest, UnknownSenders) {
  // The body has 34 bytes: 18 for the address, 7 for the name, 6 for the map and 3 counts. The
  // packet is thus 39 bytes long while its field says 35. Taken literally, that would cut off the
  // map's zero byte and the three counts, so the protocol check below proves that the parser reads
  // on to the real end.
  const Bytes info = ServerInfo("Lan NQ", "start", 0, 4, 3, 5 + 34 - 4);
  // the LAN form's length leaves out the 4 header bytes
  ASSERT_EQ(query_ParseNetQuakeReply(Reply(info, info.size(), nullptr, 1, "10.0.0.7:26000")), 0);
  CServerRecord* record = srv_FindServer(GAME_QUAKE, "10.0.0.7:26000");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Name(record), "Lan NQ");
  EXPECT_EQ(record->protocolNumber.load(), 3);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_EQ(record->treeItemCode.load(), 0x90000001u);

  // a query reply from an unknown sender is dropped; player and rule replies
  // for one are handled without effect
  EXPECT_EQ(query_ParseNetQuakeReply(Reply(info, info.size(), nullptr, 0, "10.0.0.8:26000")), -1);
  const Bytes player = PlayerInfo(0, "p", 0, 1, 1);
  EXPECT_EQ(query_ParseNetQuakeReply(Reply(player, player.size(), nullptr, 0, "10.0.0.8:26000")), 0);
  const Bytes rule = RuleInfo("a", "b");
  EXPECT_EQ(query_ParseNetQuakeReply(Reply(rule, rule.size(), nullptr, 0, "10.0.0.8:26000")), 0);
  // None of the three replies above may have created a record as a side effect.
  EXPECT_EQ(srv_FindServer(GAME_QUAKE, "10.0.0.8:26000"), nullptr);

  // a registered server is found by its sender text
  const Bytes named = RuleInfo("deathmatch", "1");
  EXPECT_EQ(query_ParseNetQuakeReply(Reply(named, named.size(), nullptr, 0, "10.0.0.7:26000")), 0);
  EXPECT_EQ(Rule(record, "deathmatch"), "1");
}

TEST_F(NetQuakeTest, LengthFieldIsClampedToWhatArrived) {
  const Bytes whole = ServerInfo("Len", "e2m3", 2, 8, 3);
  // The parser reads up to the smaller of the length field and the bytes received, and a text
  // without its zero byte inside that range is not taken. The third row ends at byte 29, two
  // letters into the map: the name is stored, the map and the counts are not. The fourth ends at
  // byte 15, inside the address, so nothing is stored.
  struct Case {
    const char* what;
    int lengthField;
    std::string name, map;
    int maxPlayers;
  } const cases[] = {
      {"exact", static_cast<int>(whole.size()), "Len", "e2m3", 8},
      {"larger than the datagram", 0xFFFF, "Len", "e2m3", 8},
      {"ends inside the map", 5 + 18 + 4 + 2, "Len", "old map", 0},
      {"ends before the name", 5 + 10, "old name", "old map", 0},
  };
  for (const Case& c : cases) {
    CServerRecord* record = Server(GAME_QUAKE);
    // A known old map makes it visible when the reply leaves the map untouched.
    srv_SetMap(record, "old map");
    ASSERT_EQ(Parse(ServerInfo("Len", "e2m3", 2, 8, 3, c.lengthField), record), 0) << c.what;
    EXPECT_EQ(Name(record), c.name) << c.what;
    EXPECT_EQ(Map(record), c.map) << c.what;
    EXPECT_EQ(record->maxPlayers.load(), c.maxPlayers) << c.what;
  }
}

TEST_F(NetQuakeTest, PlayersOneReplyEach) {
  CServerRecord* record = Server(GAME_QUAKE);
  // This player stands for one left over from an earlier list. It is removed when the third reply
  // completes the new list, not before, so the record does not look half empty in between.
  srv_UpdatePlayer(record, "gone", 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 9, nullptr, -1, 0, 0, 0, 1);
  ASSERT_EQ(Parse(ServerInfo("NQ", "e1m1", 3, 8, 3), record), 0);
  ASSERT_EQ(record->replyCount.load(), 0);

  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The colours 0x3B split into the high half 3
  // for the top and the low half 11 for the bottom.
  ASSERT_EQ(Parse(PlayerInfo(0, "zero", 0x3B, 12, 3725, "123.45.67.89:26000 and much more text"), record), 0);
  EXPECT_EQ(record->replyCount.load(), 1);
  EXPECT_EQ(Players(record).size(), 2u);  // "gone" stays until the list is complete
  ASSERT_EQ(Parse(PlayerInfo(1, "one", 0, -1, 59), record), 0);
  EXPECT_EQ(record->playersReceived.load(), 0);
  // This reply raises replyCount to 3, which equals currentPlayers; that sets playersReceived and
  // drops the players who were not listed again.
  ASSERT_EQ(Parse(PlayerInfo(2, "two", 0x4D, 3, 0), record), 0);
  EXPECT_EQ(record->replyCount.load(), 3);
  EXPECT_EQ(record->playersReceived.load(), 1);

  const std::vector<PlayerView> players = Players(record);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "zero");
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].top, 3);
  EXPECT_EQ(players[0].bottom, 11);
  EXPECT_EQ(players[0].packed, 0x3B);
  EXPECT_EQ(players[0].frags, 12);
  EXPECT_EQ(players[0].hours, 1);
  EXPECT_EQ(players[0].minutes, 2);
  EXPECT_EQ(players[0].seconds, 5);
  // The player's address is kept in the team name field, cut to its first 27 characters.
  EXPECT_EQ(players[0].teamName, std::string("123.45.67.89:26000 and much more text").substr(0, 27));
  EXPECT_EQ(players[1].frags, -1);
  EXPECT_EQ(players[1].seconds, 59);
  EXPECT_EQ(players[2].top, 4);
  EXPECT_EQ(players[2].bottom, 13);
}

// replyCount is also the number of the player to ask for next. If a late or repeated reply moved
// it, a player would be skipped, so number 5 leaves it at 2 and number 2 moves it to 3.
TEST_F(NetQuakeTest, CounterMovesOnlyForTheAskedPlayer) {
  CServerRecord* record = Server(GAME_QUAKE);
  record->currentPlayers = 8;
  record->replyCount = 2;
  ASSERT_EQ(Parse(PlayerInfo(5, "late", 0, 0, 0), record), 0);
  EXPECT_EQ(record->replyCount.load(), 2);
  ASSERT_EQ(Parse(PlayerInfo(2, "asked", 0, 0, 0), record), 0);
  EXPECT_EQ(record->replyCount.load(), 3);
}

TEST_F(NetQuakeTest, BadPlayerRepliesChangeNothing) {
  CServerRecord* record = Server(GAME_QUAKE);
  record->currentPlayers = 2;
  const Bytes whole = PlayerInfo(0, "cut", 0, 0, 0);
  // The last two bytes are missing, so the address has no zero byte, although the length field
  // still gives the full size. The player is dropped as a whole rather than stored in part.
  ASSERT_EQ(query_ParseNetQuakeReply(Reply(whole, whole.size() - 2, record)), 0);
  // Number 64 is outside the range the parser accepts; the reply still returns 0 but adds no
  // player.
  ASSERT_EQ(Parse(PlayerInfo(64, "wild", 0, 0, 0), record), 0);
  EXPECT_TRUE(Players(record).empty());
  EXPECT_EQ(record->replyCount.load(), 0);
}

TEST_F(NetQuakeTest, Rules) {
  CServerRecord* record = Server(GAME_QUAKE);
  // The text behind the '?' becomes the modification in lower case, so "0?CTF" gives "ctf", while
  // the rule keeps its value as sent. The rule's name goes to the challenge text for the next
  // request.
  ASSERT_EQ(Parse(RuleInfo("teamplay", "0?CTF"), record), 0);
  EXPECT_EQ(Rule(record, "teamplay"), "0?CTF");
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "ctf");
  EXPECT_EQ(Text(record, SRV_TEXT_CHALLENGE), "teamplay");
  EXPECT_EQ(record->rulesReceived.load(), 0);

  ASSERT_EQ(Parse(RuleInfo("TeamPlay", "1"), record), 0);  // no '?': the modification stays
  EXPECT_EQ(Text(record, SRV_TEXT_MODIFICATION), "ctf");

  // The empty reply ends the list and clears the challenge text, so that a later round of requests
  // starts at the first rule again.
  ASSERT_EQ(Parse(LastRule(), record), 0);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(Text(record, SRV_TEXT_CHALLENGE), "");
}

TEST_F(NetQuakeTest, EveryCutIsSafe) {
  // One reply of each form the parser reads, including the rule reply with no body.
  const Bytes replies[] = {ServerInfo("Name", "map", 2, 8, 3), PlayerInfo(0, "p", 0x12, 3, 100), RuleInfo("k", "v"),
                           LastRule()};
  for (const Bytes& reply : replies) FeedEveryCut(query_ParseNetQuakeReply, reply, GAME_QUAKE);
}

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_netquake)
// when SV_FUZZ_SEED_DIR names a folder: a mode byte (0: a queried record),
// then the reply.
TEST_F(NetQuakeTest, WriteFuzzSeeds) {
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  const Bytes seeds[] = {ServerInfo("Name", "map", 2, 8, 3), PlayerInfo(0, "p", 0x12, 3, 100),
                         RuleInfo("teamplay", "0?ctf"), LastRule()};
  int n = 0;
  for (const Bytes& seed : seeds) {
    // The leading mode byte belongs to the fuzz input, not to the reply, so the packet starts at
    // the second byte of the file.
    Bytes input = {0};
    input.insert(input.end(), seed.begin(), seed.end());
    // The files are numbered from 1 in the order of the array and replace files of the same name.
    // Binary mode keeps a byte such as 0x0A from being translated.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    // An ofstream does not throw by default, so a folder that does not exist shows up here; it is
    // not created.
    ASSERT_TRUE(out.good());
  }
}

}  // namespace

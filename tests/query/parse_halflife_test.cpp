/*
 * Builds Half-Life and Source server replies byte by byte, hands them to the two parsers and
 * checks what ends up in the server record. The builders at the top write the info, players and
 * rules layouts, and tests change a field, a count or a length to reach one case at a time. A test
 * either passes a record along with the datagram or gives a sender address and leaves the parser
 * to find or create the record. Return values matter throughout: 0 means the datagram was taken as
 * an answer, -1 that it was refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_halflife.h"
#include "query/replycommon.h"
#include "tests/query/binaryreply_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

using binaryreply::Parser;

const char* const kFF4 = "\xff\xff\xff\xff";

// The tests compare against these defaults as literals, so a changed default needs the
// expectations changed too. The mixed case in folder and description is deliberate, since the
// record is expected to hold both in lowercase. Application 240 leaves a Source record at its
// general type.
struct InfoFields {
  std::string name = "My Server", map = "de_dust2", folder = "CStrike", description = "Counter-Strike: Source";
  uint16_t application = 240;
  uint8_t players = 3, maxPlayers = 24, bots = 1;
  char dedicated = 'd', os = 'w';
  uint8_t password = 1, secure = 1;
  std::string version = "1.0.0.34";
};

// The Source form ('I').
Bytes InfoI(const InfoFields& f = InfoFields()) {
  // The calls follow the order of the fields in the reply, which has no field names, so moving one
  // shifts everything after it. The 7 is the protocol number the tests look for.
  return ByteBuilder()
      .raw(kFF4)
      .text("I")
      .u8(7)
      .cstr(f.name)
      .cstr(f.map)
      .cstr(f.folder)
      .cstr(f.description)
      .u16(f.application)
      .u8(f.players)
      .u8(f.maxPlayers)
      .u8(f.bots)
      .u8(static_cast<uint8_t>(f.dedicated))
      .u8(static_cast<uint8_t>(f.os))
      .u8(f.password)
      .u8(f.secure)
      .cstr(f.version)
      .bytes();
}

// The older Half-Life forms: 'm' (detailed) and 'C' (short).
Bytes InfoM(char form = 'm') {
  // Here an address comes before the name, and the player counts are followed by the protocol
  // number. The short form ends at that number, so it says nothing about the operating system.
  ByteBuilder b;
  b.raw(kFF4).u8(static_cast<uint8_t>(form)).cstr("10.0.0.1:27015").cstr("HL Box").cstr("crossfire").cstr("Valve");
  b.cstr("Half-Life").u8(5).u8(16).u8(47);
  if (form == 'm') b.text("l").text("w").u8(0).u8(1);
  return b.bytes();
}

// The index is the byte sent in the reply, not the position in the list. Tests set it to 0 or
// repeat it to see which player id results.
struct PlayerEntry {
  uint8_t index;
  std::string name;
  int32_t frags;
  float seconds;
};

// A count of -1 means the number of entries. Any other count is sent as given, even if it
// contradicts them: 0 with one entry announces nobody and still sends that player's bytes.
Bytes PlayersReply(const std::vector<PlayerEntry>& entries, int count = -1) {
  ByteBuilder b;
  b.raw(kFF4).text("D").u8(static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(entries.size())));
  for (const PlayerEntry& e : entries) b.u8(e.index).cstr(e.name).u32(static_cast<uint32_t>(e.frags)).f32(e.seconds);
  return b.bytes();
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Kept apart from RulesReply because the parts of a split reply carry the same pairs behind other
// headers.
ByteBuilder& AddPairs(ByteBuilder& b, const Pairs& pairs) {
  for (const auto& p : pairs) b.cstr(p.first).cstr(p.second);
  return b;
}

Bytes RulesReply(const Pairs& pairs) {
  ByteBuilder b;
  b.raw(kFF4).text("E").u16(static_cast<uint16_t>(pairs.size()));
  return AddPairs(b, pairs).bytes();
}

class HalfLifeTest : public binaryreply::ReplyTest {
 protected:
  static std::string UniqueSender() {
    static int next = 0;
    ++next;
    return "10.8." + std::to_string(next / 200) + "." + std::to_string(next % 200 + 1) + ":27015";
  }
};

// ---- info replies -----------------------------------------------------------------------

TEST_F(HalfLifeTest, SourceInfoReply) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, InfoI(), server), 0);
  EXPECT_EQ(Name(server), "My Server");
  EXPECT_EQ(Map(server), "de_dust2");
  EXPECT_EQ(Text(server, SRV_TEXT_GAMEMODE), "cstrike");
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "counter-strike: source");
  EXPECT_EQ(Text(server, SRV_TEXT_PROTOCOL), "7");
  EXPECT_EQ(Text(server, SRV_TEXT_VERSION), "1.0.0.34");
  EXPECT_EQ(server->currentPlayers.load(), 3);
  EXPECT_EQ(server->maxPlayers.load(), 24);
  EXPECT_EQ(server->bots.load(), 1);  // counted apart from the users, as in the Half-Life form
  EXPECT_EQ(server->dedicated.load(), 1);
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(Rule(server, "protocol"), "7");
  EXPECT_EQ(Rule(server, "os"), "windows");
  EXPECT_EQ(Rule(server, "vac_secure"), "1");
  EXPECT_EQ(Rule(server, "version"), "1.0.0.34");
  // The parsers publish different rules for the same reply. The Source one lists the version and
  // leaves out dedicated, the Half-Life one does the opposite, as the next test shows. The
  // record's own fields are filled by both.
  EXPECT_EQ(Rule(server, "dedicated"), "(none)");
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->updateInProgress.load(), 0);
  EXPECT_EQ(server->gameType.load(), GAME_HALFLIFE2);
  // The info reply gives a count of 3 but no names, so the list stays empty until a players reply
  // comes.
  EXPECT_TRUE(server->players.empty());
}

TEST_F(HalfLifeTest, HalfLifeInfoForms) {
  CServerRecord* server = Server(GAME_HALFLIFE);
  InfoFields f;
  f.dedicated = 'l';
  f.os = 'l';
  f.password = 0;
  f.secure = 0;
  // The Half-Life parser reads the Source form as well as the two older ones. With 'l' for
  // dedicated and zeros for password and secure, the flags must come out as 0.
  ASSERT_EQ(Parse(query_ParseHalfLifeReply, InfoI(f), server), 0);
  EXPECT_EQ(server->bots.load(), 1);
  EXPECT_EQ(Text(server, SRV_TEXT_VERSION), "1.0.0.34");
  EXPECT_EQ(Rule(server, "version"), "(none)");
  EXPECT_EQ(Rule(server, "dedicated"), "0");
  EXPECT_EQ(Rule(server, "os"), "linux");
  EXPECT_EQ(Rule(server, "vac_secure"), "0");
  EXPECT_EQ(server->dedicated.load(), 0);
  EXPECT_EQ(server->passwordFlag.load(), 0);

  CServerRecord* detailed = Server(GAME_HALFLIFE);
  ASSERT_EQ(Parse(query_ParseHalfLifeReply, InfoM('m'), detailed), 0);
  EXPECT_EQ(Name(detailed), "HL Box");
  EXPECT_EQ(Map(detailed), "crossfire");
  EXPECT_EQ(Text(detailed, SRV_TEXT_GAMEMODE), "valve");
  EXPECT_EQ(Text(detailed, SRV_TEXT_MODIFICATION), "half-life");
  EXPECT_EQ(detailed->currentPlayers.load(), 5);
  EXPECT_EQ(detailed->maxPlayers.load(), 16);
  EXPECT_EQ(Text(detailed, SRV_TEXT_PROTOCOL), "47");
  EXPECT_EQ(Rule(detailed, "dedicated"), "0");
  EXPECT_EQ(Rule(detailed, "os"), "windows");
  EXPECT_EQ(Rule(detailed, "vac_secure"), "1");
  EXPECT_EQ(detailed->passwordFlag.load(), 0);

  CServerRecord* shortForm = Server(GAME_HALFLIFE);
  ASSERT_EQ(Parse(query_ParseHalfLifeReply, InfoM('C'), shortForm), 0);
  EXPECT_EQ(Name(shortForm), "HL Box");
  EXPECT_EQ(Text(shortForm, SRV_TEXT_PROTOCOL), "47");
  EXPECT_EQ(Rule(shortForm, "os"), "(none)");

  // the older forms belong to the Half-Life parser only
  CServerRecord* source = Server(GAME_HALFLIFE2);
  // The result is 0 although nothing is decoded: the header fits, so the datagram counts as an
  // answer. The old name and the unset info mark show that the contents were left alone.
  ASSERT_EQ(Parse(query_ParseSourceReply, InfoM('m'), source), 0);
  EXPECT_EQ(Name(source), "old name");
  EXPECT_EQ(source->infoReceived.load(), 0);
  EXPECT_EQ(source->answerCount.load(), 1);
}

TEST_F(HalfLifeTest, SourceGameFromApplicationId) {
  // The application id decides the type, except that 1200 also needs the matching description:
  // "Red Orchestra 2" stays a plain Source game. The 550 row has a description that doesn't spell
  // out the game, so the id alone must be enough.
  struct Case {
    uint16_t application;
    const char* description;
    int game;
  } const cases[] = {
      {500, "Left 4 Dead", GAME_LEFT4DEAD},
      {550, "L4D - Co-op", GAME_LEFT4DEAD2},
      {1200, "red orchestra", GAME_REDORCHESTRA},
      {1200, "Red Orchestra 2", GAME_HALFLIFE2},
      {240, "Counter-Strike: Source", GAME_HALFLIFE2},
  };
  for (const Case& c : cases) {
    InfoFields f;
    f.application = c.application;
    f.description = c.description;
    // over LAN a record of that type is made
    const std::string sender = UniqueSender();
    const Bytes info = InfoI(f);
    // No record is passed and the LAN argument is 1, so the parser has to create one. Finding it
    // under c.game shows that the type was worked out before the record was filed.
    ASSERT_EQ(query_ParseSourceReply(Reply(info, info.size(), nullptr, 1, sender)), 0) << c.application;
    CServerRecord* lan = srv_FindServer(c.game, sender);
    ASSERT_NE(lan, nullptr) << c.application;
    EXPECT_EQ(lan->gameType.load(), c.game);
    EXPECT_EQ(lan->lanFlag.load(), 1);
    // a queried record is re-typed by the first datagram of a query only
    CServerRecord* server = Server(GAME_HALFLIFE2);
    // A count of 1 means the query has had an answer already, so the type must hold. Setting it
    // back to 0 below makes the same bytes the first answer of a query, and then the type may
    // change.
    server->answerCount = 1;
    ASSERT_EQ(Parse(query_ParseSourceReply, info, server), 0);
    EXPECT_EQ(server->gameType.load(), GAME_HALFLIFE2);
    server->answerCount = 0;
    ASSERT_EQ(Parse(query_ParseSourceReply, info, server), 0);
    EXPECT_EQ(server->gameType.load(), c.game);
  }
}

TEST_F(HalfLifeTest, InsurgencyMovesTheDescription) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  InfoFields f;
  f.application = 215;
  f.folder = "insurgency";
  f.description = "Insurgency Beta";
  // The description goes to the game type with its case kept, and the folder name takes its place
  // as the modification.
  ASSERT_EQ(Parse(query_ParseSourceReply, InfoI(f), server), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), "Insurgency Beta");
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "insurgency");

  CServerRecord* other = Server(GAME_HALFLIFE2);
  // The application id stays 215 and just the folder changes. That is enough to bring back the
  // usual handling, so the move depends on the folder and not on the id alone.
  f.folder = "dod";
  ASSERT_EQ(Parse(query_ParseSourceReply, InfoI(f), other), 0);
  EXPECT_EQ(Text(other, SRV_TEXT_GAMETYPE), "");
  EXPECT_EQ(Text(other, SRV_TEXT_MODIFICATION), "insurgency beta");
}

TEST_F(HalfLifeTest, NonInfoRepliesNeverRetype) {
  // The bytes of this players reply, read as an info reply, would carry the
  // application id 550: the record keeps its type.
  auto reply = [](const char* kind) {
    // As a players reply this is one player with index 1 named "a", and the bytes from "b" to the
    // 550 are its frags and time. As an info reply the first 1 is the protocol, the second begins
    // the name, "b", "c" and "d" are map, folder and description, and 550 lands on the application
    // id.
    ByteBuilder b;
    b.raw(kFF4).text(kind).u8(1).u8(1).cstr("a").cstr("b").cstr("c").cstr("d").u16(550).zeros(4);
    return b.bytes();
  };
  CServerRecord* server = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, reply("D"), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_HALFLIFE2);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a"}));
  // the same bytes as an info reply do say 550
  CServerRecord* control = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, reply("I"), control), 0);
  EXPECT_EQ(control->gameType.load(), GAME_LEFT4DEAD2);
}

// ---- rules replies -------------------------------------------------------------------------

TEST_F(HalfLifeTest, RulesReply) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  // The info has to come first. The rules modification_directory and modification checked below
  // are not among the pairs sent; their values are the folder and description from this reply.
  ASSERT_EQ(Parse(query_ParseSourceReply, InfoI(), server), 0);
  ASSERT_EQ(Parse(query_ParseSourceReply,
                  RulesReply({{"mp_timelimit", "30"},
                              {"mp_fraglimit", "50"},
                              {"mp_teamplay", "1"},
                              {"sv_password", "1"},
                              {"reserve_slots", "2"},
                              {"ctf_teamlist", "Red;Blue Team With A Long Name"},
                              {"mp_teamlist", "a;b"},
                              {"custom", "x"}}),
                  server),
            0);
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "30");
  EXPECT_EQ(Text(server, SRV_TEXT_FRAGLIMIT), "50");
  EXPECT_EQ(Text(server, SRV_TEXT_TEAMPLAY), "1");
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->reservedSlots.load(), 2);
  EXPECT_EQ(TeamName(server, 0), "Red");
  // The name is cut to 15 characters, and the space at the end is the fifteenth.
  EXPECT_EQ(TeamName(server, 1), "Blue Team With ");
  EXPECT_EQ(Rule(server, "custom"), "x");
  EXPECT_EQ(Rule(server, "modification_directory"), "cstrike");
  EXPECT_EQ(Rule(server, "modification"), "counter-strike: source");
  EXPECT_EQ(server->rulesReceived.load(), 1);
  const int position = server->teamList.load();
  // teamList holds a position in the rules, not text. It must be checked before the cast to
  // size_t, which would turn a negative value into a huge index.
  ASSERT_GE(position, 0);
  // The rule is read directly here, not through the fixture, so the test takes the lock itself.
  // The key is stored as an index of an interned string and has to be turned back into text.
  srv_LockRules(server);
  std::string key;
  str_InternGetText(server->rules[static_cast<size_t>(position)].keyIndex, &key);
  srv_UnlockRules(server);
  EXPECT_EQ(key, "mp_teamlist");

  // The key is matched without regard to case, so the flag set earlier is cleared. The pswrd value
  // "x" that follows must not set it again, while "1" in the next reply does.
  ASSERT_EQ(Parse(query_ParseSourceReply, RulesReply({{"SV_PASSWORD", "0"}, {"pswrd", "x"}}), server), 0);
  EXPECT_EQ(server->passwordFlag.load(), 0);
  ASSERT_EQ(Parse(query_ParseSourceReply, RulesReply({{"pswrd", "1"}}), server), 0);
  EXPECT_EQ(server->passwordFlag.load(), 1);
}

TEST_F(HalfLifeTest, TeamListWithoutUsableSeparatorNamesNoTeam) {
  // The three values have no separator, a separator with nothing before it, and no text. For
  // ";Blue" the second name is dropped too: teams are named as a pair or not at all.
  for (const char* value : {"RedBlue", ";Blue", ""}) {
    CServerRecord* server = Server(GAME_HALFLIFE);
    ASSERT_EQ(Parse(query_ParseHalfLifeReply, RulesReply({{"ctf_teamlist", value}}), server), 0);
    EXPECT_EQ(TeamName(server, 0), "") << value;
    EXPECT_EQ(TeamName(server, 1), "") << value;
  }
}

TEST_F(HalfLifeTest, SplitRulesPartsStartWhereTheirHeaderEnds) {
  // 0xFE, a 4-byte id, the packet byte at 8, then the first part's own
  // header; the pairs of the first part begin at 16 or 19.
  auto firstPart = [](bool shortHeader, const Pairs& pairs) {
    // The shared start is 4 + 4 + 1 + 1 = 10 bytes. The short header adds 6, so the pairs begin at
    // 16; the long one adds 9, so they begin at 19. Neither the id nor the filler bytes matter to
    // the checks, but their lengths do.
    ByteBuilder b;
    b.hex("fe ff ff ff").u32(77).u8(2).u8(0);  // bytes 0-9
    if (shortHeader)
      b.hex("ff ff ff ff").text("E").u8(1);  // bytes 10-15
    else
      b.hex("11 22 33 44 55 66 77 88 99");  // bytes 10-18
    return AddPairs(b, pairs).bytes();
  };
  struct Case {
    Parser parser;
    bool shortHeader;
    std::string key;
  } const cases[] = {
      {query_ParseSourceReply, false, "mp_timelimit"},   // read from 19
      {query_ParseSourceReply, true, "mp_timelimit"},    // bytes 10-11 0xFF: from 16
      {query_ParseHalfLifeReply, true, "mp_timelimit"},  // always 16
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server(GAME_HALFLIFE2);
    ASSERT_EQ(Parse(c.parser, firstPart(c.shortHeader, {{"mp_timelimit", "25"}}), server), 0);
    EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "25");
    EXPECT_EQ(server->rulesReceived.load(), 1);
  }
  // the Half-Life parser reads the long header from 16 as well: three header
  // bytes become the start of the first key
  CServerRecord* server = Server(GAME_HALFLIFE);
  ASSERT_EQ(Parse(query_ParseHalfLifeReply, firstPart(false, {{"mp_timelimit", "25"}}), server), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "");
  // A hex escape takes in every hex digit that follows it. This literal works because 'm' is not
  // one; a key starting with a letter from a to f would have to be split off as a separate string.
  EXPECT_EQ(Rule(server, "\x77\x88\x99mp_timelimit"), "25");

  // a second part starts at 9 and does not mark the rules as received
  ByteBuilder second;
  // This part has no byte between the packet byte and the pairs: 4 + 4 + 1 gives the start at 9.
  // The packet byte is 18 (0x12) where the first part has 2 (0x02).
  second.hex("fe ff ff ff").u32(77).u8(18);
  AddPairs(second, {{"mp_fraglimit", "9"}});
  CServerRecord* later = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, second.bytes(), later), 0);
  EXPECT_EQ(Text(later, SRV_TEXT_FRAGLIMIT), "9");
  EXPECT_EQ(later->rulesReceived.load(), 0);
}

// ---- players replies ---------------------------------------------------------------------

TEST_F(HalfLifeTest, PlayerIdsAndTimes) {
  // Index 0 appears twice, so the running number has to tell the two apart: they get ids 0 and 2.
  // The time 3725.5 splits into 1 hour, 2 minutes and 5 seconds, with the fraction dropped.
  const std::vector<PlayerEntry> entries = {
      {0, "zero", 1, 3725.5f}, {5, "five", -2, 59.9f}, {0, "again\r\r", 3, 0.0f}};
  CServerRecord* hl = Server(GAME_HALFLIFE);
  ASSERT_EQ(Parse(query_ParseHalfLifeReply, PlayersReply(entries), hl), 0);
  const auto hlPlayers = Players(hl);
  ASSERT_EQ(hlPlayers.size(), 3u);
  EXPECT_EQ(hlPlayers[0].id, 0);  // index 0: the running number
  EXPECT_EQ(hlPlayers[1].id, 4);  // index 5: 4
  EXPECT_EQ(hlPlayers[2].id, 2);
  EXPECT_EQ(hlPlayers[2].name, "again\r\r");
  EXPECT_EQ(hlPlayers[0].hours, 1);
  EXPECT_EQ(hlPlayers[0].minutes, 2);
  EXPECT_EQ(hlPlayers[0].seconds, 5);
  EXPECT_EQ(hlPlayers[1].frags, -2);
  EXPECT_EQ(hlPlayers[1].seconds, 59);
  EXPECT_EQ(hl->currentPlayers.load(), 3);
  EXPECT_EQ(hl->playersReceived.load(), 1);

  CServerRecord* source = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply(entries), source), 0);
  const auto sourcePlayers = Players(source);
  ASSERT_EQ(sourcePlayers.size(), 3u);
  EXPECT_EQ(sourcePlayers[0].id, 0);
  // The Source parser takes a nonzero index as it is, where the Half-Life one subtracts 1. For
  // index 0 both fall back to the running number.
  EXPECT_EQ(sourcePlayers[1].id, 5);
  EXPECT_EQ(sourcePlayers[2].id, 2);
  EXPECT_EQ(sourcePlayers[2].name, "again");  // trailing carriage returns dropped
}

TEST_F(HalfLifeTest, WildConnectTimesStayInRange) {
  // None of these can be converted to an integer of seconds as they stand: a float that is NaN or
  // beyond the integer's range has no defined result in C++. NaN and the negative time must read
  // as zero, while for the two huge ones the test asks for no exact value, just parts within
  // range.
  const std::vector<PlayerEntry> entries = {{1, "nan", 0, NAN},       {2, "neg", 0, -5.0f},
                                            {3, "inf", 0, INFINITY},  {4, "big", 0, 1e20f}};
  CServerRecord* server = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply(entries), server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 4u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(players[i].hours + players[i].minutes + players[i].seconds, 0);
  for (int i = 2; i < 4; ++i) {
    EXPECT_GE(players[i].hours, 0);
    EXPECT_LT(players[i].minutes, 60);
  }
}

TEST_F(HalfLifeTest, PlayersPurgedAcrossTwoReplies) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply({{1, "a", 1, 1}, {2, "b", 2, 2}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b"}));
  // A players reply replaces the list. Player "a" is missing from this one and must go, while "b"
  // stays with its new score.
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply({{2, "b", 5, 3}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Players(server)[0].frags, 5);
  // a count of 0 empties the list whatever follows
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply({{2, "b", 5, 3}}, 0), server), 0);
  EXPECT_TRUE(Players(server).empty());
  EXPECT_EQ(server->currentPlayers.load(), 0);
}

TEST_F(HalfLifeTest, BookkeepingByReplyKind) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  // Starts above zero so that a reset can be seen. A players reply clears the count, and the
  // unknown kind further down must leave it at 3.
  server->lanMissCount = 3;
  ASSERT_EQ(Parse(query_ParseSourceReply, PlayersReply({{1, "a", 1, 1}}), server), 0);
  EXPECT_EQ(server->infoReceived.load(), 0);  // only info replies mark it
  EXPECT_EQ(server->lastReplyTime.load(), 0u);
  EXPECT_EQ(server->lanMissCount.load(), 0);
  EXPECT_EQ(server->answerCount.load(), 1);
  EXPECT_EQ(server->updateInProgress.load(), 0);

  server->lanMissCount = 3;
  ASSERT_EQ(Parse(query_ParseSourceReply, ByteBuilder().raw(kFF4).text("Zjunk").bytes(), server), 0);
  EXPECT_EQ(server->lanMissCount.load(), 3);  // a reply of no known kind
  EXPECT_EQ(server->answerCount.load(), 2);
  EXPECT_EQ(server->infoReceived.load(), 0);

  ASSERT_EQ(Parse(query_ParseSourceReply, InfoI(), server), 0);
  EXPECT_EQ(server->infoReceived.load(), 1);
}

// Noise from the server's address is no answer, even where byte 4 happens to
// name a reply kind.
TEST_F(HalfLifeTest, DatagramsWithoutTheFamilysHeaderAreNoAnswer) {
  // This reply is well formed. The first row of noise differs from it in one byte of the header,
  // so a refusal there can't be blamed on the contents.
  const Bytes players = PlayersReply({{1, "intruder", 5, 9}});
  Bytes noHeader = players;
  noHeader[0] = 'x';
  const Bytes noise[] = {
      noHeader,
      ByteBuilder().text("junkDjunk").bytes(),
      ByteBuilder().hex("ff ff ff 00").text("I").u8(48).cstr("name").cstr("map").bytes(),
      ByteBuilder().text(std::string(40, '?')).bytes(),
  };
  for (auto parser : {query_ParseHalfLifeReply, query_ParseSourceReply}) {
    CServerRecord* server = Server(parser == query_ParseSourceReply ? GAME_HALFLIFE2 : GAME_HALFLIFE);
    for (size_t row = 0; row < sizeof noise / sizeof noise[0]; ++row) {
      // The result must be -1 and not the 0 given for an unknown kind behind a good header. A
      // refused datagram also must not raise the answer count, or it would pass for the first
      // answer of a query.
      EXPECT_EQ(Parse(parser, noise[row], server), -1) << "row " << row;
      EXPECT_EQ(server->answerCount.load(), 0) << "row " << row;
      EXPECT_TRUE(PlayerNames(server).empty()) << "row " << row;
    }
    // The untouched reply is accepted for the same record, which shows that the header alone
    // caused the refusals above.
    ASSERT_EQ(Parse(parser, players, server), 0);
    EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"intruder"}));
  }
}

// ---- binding -----------------------------------------------------------------------------

TEST_F(HalfLifeTest, HalfLifeBindingNeverRetypes) {
  const std::string sender = UniqueSender();
  CServerRecord* won2 = Server(GAME_HALFLIFE_WON2, sender);
  // The parser gets no record in the next call, so this one must be registered to be found by its
  // sender.
  srv_RegisterServer(GAME_HALFLIFE_WON2, won2, 1);
  const Bytes info = InfoI();
  ASSERT_EQ(query_ParseHalfLifeReply(Reply(info, info.size(), nullptr, 0, sender)), 0);
  EXPECT_EQ(Name(won2), "My Server");
  EXPECT_EQ(won2->gameType.load(), GAME_HALFLIFE_WON2);

  const std::string lanSender = UniqueSender();
  ASSERT_EQ(query_ParseHalfLifeReply(Reply(info, info.size(), nullptr, 1, lanSender)), 0);
  CServerRecord* lan = srv_FindServer(GAME_HALFLIFE, lanSender);
  ASSERT_NE(lan, nullptr);
  EXPECT_EQ(lan->treeItemCode.load(), 0x9000000Du);

  const std::string stranger = UniqueSender();
  // An unknown sender outside the LAN gets no record, so the same bytes that created one above are
  // refused here.
  EXPECT_EQ(query_ParseHalfLifeReply(Reply(info, info.size(), nullptr, 0, stranger)), -1);
  EXPECT_EQ(query_ParseSourceReply(Reply(info, info.size(), nullptr, 0, stranger)), -1);
  EXPECT_EQ(query_ParseHalfLifeReply(nullptr), -1);
  EXPECT_EQ(query_ParseSourceReply(nullptr), -1);

  CServerRecord* server = Server(GAME_HALFLIFE);
  g_shutdown = 1;
  // The checks between setting and clearing g_shutdown must not end the test early, hence EXPECT.
  // An ASSERT that failed would leave the flag set and make the parsers refuse replies in later
  // tests.
  EXPECT_EQ(Parse(query_ParseHalfLifeReply, info, server), -1);
  g_shutdown = 0;
  EXPECT_EQ(server->answerCount.load(), 0);
}

TEST_F(HalfLifeTest, SourceNonInfoRepliesFindKnownServersOfEveryType) {
  const std::string sender = UniqueSender();
  CServerRecord* l4d2 = Server(GAME_LEFT4DEAD2, sender);
  srv_RegisterServer(GAME_LEFT4DEAD2, l4d2, 1);
  // A players reply has no application id to tell the type from. The parser has to find the record
  // already known for this sender, whatever Source game it is filed under, and not create a second
  // one on the LAN.
  const Bytes players = PlayersReply({{1, "a", 1, 1}});
  ASSERT_EQ(query_ParseSourceReply(Reply(players, players.size(), nullptr, 1, sender)), 0);
  EXPECT_EQ(PlayerNames(l4d2), (std::vector<std::string>{"a"}));
  EXPECT_EQ(l4d2->gameType.load(), GAME_LEFT4DEAD2);
}

// LAN datagrams of one server are parsed on threads of their own, side by side.
TEST_F(HalfLifeTest, ConcurrentRepliesForOneRecord) {
  CServerRecord* server = Server(GAME_HALFLIFE2);
  const Bytes replies[] = {InfoI(), RulesReply({{"mp_teamlist", "a"}, {"ctf_teamlist", "r;b"}}),
                           PlayersReply({{1, "a", 1, 1}, {2, "b", 2, 2}}), PlayersReply({{3, "c", 1, 1}})};
  std::vector<std::thread> threads;
  // The threads hold references to elements of the array, which is safe because they are joined
  // before it goes out of scope.
  for (const Bytes& reply : replies) {
    threads.emplace_back([server, &reply] {
      for (int n = 0; n < 50; ++n) Parse(query_ParseSourceReply, reply, server);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads with 50 replies each make 200, and an increment lost between threads would show
  // as a lower number. The final player list depends on which reply came last, so it is not
  // checked. The name comes from just one of the replies.
  EXPECT_EQ(server->answerCount.load(), 200);
  EXPECT_EQ(Name(server), "My Server");
}

// ---- cut replies ---------------------------------------------------------------------------

TEST_F(HalfLifeTest, InfoCutShortKeepsWhatCameBefore) {
  const Bytes full = InfoI();
  // cut inside the map: name and the map's first bytes, nothing after
  const size_t cut = 4 + 1 + 1 + std::string("My Server").size() + 1 + 3;
  CServerRecord* server = Server(GAME_HALFLIFE2);
  ASSERT_EQ(query_ParseSourceReply(Reply(full, cut, server)), 0);
  EXPECT_EQ(Name(server), "My Server");
  EXPECT_EQ(Map(server), "de_");
  EXPECT_EQ(Text(server, SRV_TEXT_GAMEMODE), "");
  EXPECT_EQ(server->maxPlayers.load(), 0);
}

TEST_F(HalfLifeTest, RepliesCutAtEveryByte) {
  struct Case {
    Parser parser;
    Bytes reply;
  };
  ByteBuilder split;
  // The short header lets both parsers read the pairs from byte 16, so one split reply serves both
  // rows.
  split.hex("fe ff ff ff").u32(1).u8(2).u8(0).hex("ff ff ff ff").text("E").u8(1);
  AddPairs(split, {{"mp_timelimit", "1"}});
  // The rows cover info, rules, split and players replies, since cuts fall in different places in
  // each. The name "a\r" has a carriage return for the Source parser to trim, and some cuts land
  // right beside it.
  const Case cases[] = {
      {query_ParseSourceReply, InfoI()},
      {query_ParseHalfLifeReply, InfoI()},
      {query_ParseHalfLifeReply, InfoM('m')},
      {query_ParseHalfLifeReply, InfoM('C')},
      {query_ParseSourceReply, RulesReply({{"ctf_teamlist", "a;b"}, {"mp_teamlist", "x"}})},
      {query_ParseHalfLifeReply, split.bytes()},
      {query_ParseSourceReply, split.bytes()},
      {query_ParseSourceReply, PlayersReply({{0, "a\r", 1, 2.5f}, {3, "b", 2, 3}})},
      {query_ParseHalfLifeReply, PlayersReply({{0, "a", 1, 2.5f}, {3, "b", 2, 3}})},
  };
  for (const Case& c : cases) FeedEveryCut(c.parser, c.reply, GAME_HALFLIFE2);
}

}  // namespace

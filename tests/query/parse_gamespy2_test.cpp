/*
 * Drives query_ParseGameSpy2Reply with replies assembled byte by byte and checks the server record
 * afterwards. Gs2, Gs3 and BattlefrontAligned with NibbleShift build the reply forms, mostly from
 * the smaller Header and Add helpers; Parse hands the bytes over together with a record, and the
 * result is 0 for a reply taken and -1 for one dropped. Tests of LAN senders pass no record and
 * look it up in the registry afterwards. Some tests change process-wide state: the shutdown flag,
 * the bot setting, the LAN record cap and the dispatch hook, which TearDown removes.
 */
#include "query/parse_gamespy2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/game.h"
#include "query/serverreply.h"
#include "tests/query/binaryreply_support.h"
#include "tests/query/parser_fixture.h"

namespace {

using namespace binaryreply;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class GameSpy2Test : public ParserTest {
 protected:
  // The dispatch hook is a global that one test points at ParseThroughHook. Clearing it here keeps
  // it from staying installed for the tests that run later in the same process, even when that
  // test stops at a failed assertion.
  void TearDown() override {
    ParserTest::TearDown();
    query_SetDispatchHook(nullptr);
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseGameSpy2Reply(Reply(bytes, server));
  }
};

// ---- fixture builders ------------------------------------------------------------------

// 0x00, the echoed request id (its last two bytes 0x81 and the game type),
// the pairs, the empty key and empty value that end them.
ByteBuilder Header(int game) { return ByteBuilder().hex("00 5d ac 81").u8(static_cast<uint8_t>(game)); }

// Writes no end marker, so the caller has to close the list: Gs2 adds an empty key and an empty
// value, Gs3 a single empty key followed by a section number. It returns the same builder to allow
// chaining.
ByteBuilder& AddPairs(ByteBuilder& b, const Pairs& pairs) {
  for (const auto& p : pairs) b.cstr(p.first).cstr(p.second);
  return b;
}

// A table of the second version: count, field names, then the rows.
ByteBuilder& AddTable(ByteBuilder& b, const std::vector<std::string>& fields,
                      const std::vector<std::vector<std::string>>& rows) {
  // The count is a single byte, so a table can hold at most 255 rows. Values follow one another
  // with no mark between rows; a reader splits them by the number of field names, and a row with
  // one value too few would shift everything after it.
  b.u8(static_cast<uint8_t>(rows.size()));
  for (const std::string& f : fields) b.cstr(f);
  b.u8(0);
  for (const auto& row : rows)
    for (const std::string& v : row) b.cstr(v);
  return b;
}

// A whole second-version reply: pairs, players, then (after one skipped
// byte) the teams.
Bytes Gs2(int game, const Pairs& pairs, const std::vector<std::string>& fields = {},
          const std::vector<std::vector<std::string>>& rows = {}, const std::vector<std::string>& teamFields = {},
          const std::vector<std::vector<std::string>>& teams = {}) {
  ByteBuilder b = Header(game);
  // With no fields given, the reply still ends in a complete empty table: the two zeros here close
  // the pairs, then AddTable writes a count of 0 and the zero that ends an empty list of names.
  AddPairs(b, pairs).u8(0).u8(0);
  AddTable(b, fields, rows);
  // Without team fields the reply stops after the players, which the parser has to accept as well.
  if (!teamFields.empty()) {
    b.u8(0);
    AddTable(b, teamFields, teams);
  }
  return b.bytes();
}

// A column block of the third version: name, start index, values, the
// closing empty value.
ByteBuilder& AddColumn(ByteBuilder& b, const std::string& name, const std::vector<std::string>& values,
                       int start = 0) {
  // The start index is the player number of the first value, so a column can begin in the middle
  // of the table. An empty string among the values would look like the closing one and end the
  // column early.
  b.cstr(name).u8(static_cast<uint8_t>(start));
  for (const std::string& v : values) b.cstr(v);
  return b.u8(0);
}

// A third-version reply in one datagram: "splitnum" with packet 0 (last) of
// section 0, the pairs ended by an empty key and the player section id 0x01.
ByteBuilder Gs3(int game, const Pairs& pairs) {
  ByteBuilder b = Header(game);
  // 0x80 is packet index 0 with the top bit set, which marks the last packet. One datagram is
  // therefore a whole reply and needs no joining.
  b.cstr("splitnum").u8(0x80).u8(0);
  AddPairs(b, pairs).u8(0).u8(0x01);
  return b;
}

// The Battlefront answer before its three texts were shifted: header, four
// bytes, name, game type, map (each a length byte and the characters), the
// flags (16 bits; the 32-bit read takes two more), padding to offset 33, then
// the numbers.
Bytes BattlefrontAligned(const std::string& name, const std::string& mode, const std::string& map, uint16_t flags,
                         const std::vector<uint32_t>& numbers) {
  ByteBuilder b;
  // Five header bytes and four zeros put the first length byte at offset 9, where NibbleShift
  // starts its work.
  b.hex("03 ff ff 00 00").zeros(4);
  for (const std::string* t : {&name, &mode, &map}) b.u8(static_cast<uint8_t>(t->size())).text(*t);
  // For "x", "c" and "m" the texts end at offset 14, the flags take 15 and 16, and padding fills
  // 17 to 32. With "Rebel Base", "conquest" and "tat2" the flags end at 35, so no padding is added
  // and the numbers begin at 36.
  b.u16(flags);
  while (b.size() < 33) b.u8(0);
  for (uint32_t n : numbers) b.u32(n);
  return b.bytes();
}

// The answer as it travels: over the region the parser realigns (from offset
// 9: three length bytes with their characters, at least one each), every
// byte's value starts in the high half of its own byte and ends in the low
// half of the next.  The byte after the region carries the last character's
// high half in its low half.
Bytes NibbleShift(const Bytes& aligned) {
  // Collects the offsets to shift first and computes every output byte from the unshifted input,
  // so that a byte already written never feeds the next. For the name "x", the bytes 01 78 and the
  // next length 01 become 10 80 17: each low half moves up within its own byte, and the 7 of 0x78
  // lands in the byte after it.
  const int n = static_cast<int>(aligned.size());
  std::vector<int> region;
  int position = 9;
  for (int text = 0; text < 3 && position < n; ++text) {
    // An empty text still takes one character position, so a length of 0 moves on by two bytes:
    // the length itself and that one character.
    const int count = std::max<int>(aligned[position], 1);
    region.push_back(position++);
    for (int i = 0; i < count && position < n; ++i) region.push_back(position++);
  }
  Bytes wire = aligned;
  for (int i : region) {
    // The first byte of the region has no predecessor inside it, so its low half is 0 and not part
    // of the byte at offset 8.
    const uint8_t lowHalf = i > 9 ? static_cast<uint8_t>(aligned[i - 1] >> 4) : 0;
    wire[i] = static_cast<uint8_t>(((aligned[i] & 0x0F) << 4) | lowHalf);
  }
  // This is the first byte of the flags. It keeps its own high half, but its low half is replaced
  // by the last character's high half, so the lowest four bits of that byte do not survive the
  // trip.
  if (position < n) wire[position] = static_cast<uint8_t>((aligned[position] & 0xF0) | (aligned[position - 1] >> 4));
  return wire;
}

// ---- header ----------------------------------------------------------------------------

TEST_F(GameSpy2Test, HeaderTable) {
  struct Case {
    Bytes reply;
    int result;
    int game;  // the record's game type after the reply (it starts as 84)
  } const cases[] = {
      {Gs2('Y', {{"hostname", "x"}}), 0, 89},
      {Gs2(49, {{"hostname", "x"}}), 0, 49},
      {Gs2(122, {{"hostname", "x"}}), 0, 122},
      // byte 3 is not 0x81, byte 0 is not 0, byte 4 names no game of this family
      {ByteBuilder().hex("00 5d ac 80 59").cstr("hostname").cstr("x").zeros(3).bytes(), -1, 84},
      {ByteBuilder().hex("01 5d ac 81 59").cstr("hostname").cstr("x").zeros(3).bytes(), -1, 84},
      {Gs2(21, {{"hostname", "x"}}), -1, 84},
      {Gs2(74, {{"hostname", "x"}}), -1, 84},
      // "EYE1" of 6 bytes or less is an unknown header
      {ByteBuilder().text("EYE1").hex("07 66").bytes(), -1, 84},
      {ByteBuilder().hex("00 5d ac").bytes(), -1, 84},
      {Bytes(), -1, 84},
      {NibbleShift(BattlefrontAligned("x", "c", "m", 0, {1, 2, 3, 4, 5, 6})), 0, 81},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    // A fresh record for each row, so a game type left by an accepted reply cannot hide a rejected
    // one. A dropped reply must leave both the type, 84, and the answer count, 0, alone.
    CServerRecord* server = Server(GAME_SWAT4);
    EXPECT_EQ(Parse(c.reply, server), c.result) << "row " << row;
    EXPECT_EQ(server->gameType.load(), c.game) << "row " << row;
    EXPECT_EQ(server->answerCount.load(), c.result == 0 ? 1 : 0) << "row " << row;
  }
}

TEST_F(GameSpy2Test, DemoBattlefieldReplyWithoutPlayersPurgesTheList) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  // Fills the list with two players first; otherwise an empty list at the end would prove nothing.
  ASSERT_EQ(Parse(Gs2('Y', {{"hostname", "x"}}, {"player_"}, {{"a"}, {"b"}}), server), 0);
  ASSERT_EQ(Players(server).size(), 2u);
  // Cleared by hand so that the last check can tell whether the second reply sets it again. It
  // does not: an empty table in this form empties the list without reporting players as received,
  // while the column form with "numplayers" 0 does report them.
  server->playersReceived = 0;
  // The pairs are closed by two zeros and the third is a row count of 0, with no field names
  // behind it. The trailing "d" in the game name is what sets the demo flag, while the type stays
  // 89.
  const Bytes reply = ByteBuilder()
                          .hex("00 5d ac 81")
                          .u8('Y')
                          .cstr("hostname")
                          .cstr("x")
                          .cstr("gamename")
                          .cstr("battlefield2d")
                          .zeros(2)
                          .u8(0)
                          .bytes();
  ASSERT_EQ(Parse(reply, server), 0);
  EXPECT_EQ(server->gameType.load(), 89);
  EXPECT_EQ(server->demo.load(), 1);
  EXPECT_EQ(Name(server), "x");
  EXPECT_TRUE(Players(server).empty());
  EXPECT_EQ(server->playersReceived.load(), 0);
}

TEST_F(GameSpy2Test, ShutDownNullAndUnknownSendersAreDropped) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  const Bytes reply = Gs2('Y', {{"hostname", "new"}});
  EXPECT_EQ(query_ParseGameSpy2Reply(nullptr), -1);
  // The flag is global, so it has to go back to 0 before the next reply; otherwise that one would
  // be dropped for the wrong reason.
  g_shutdown = 1;
  EXPECT_EQ(Parse(reply, server), -1);
  g_shutdown = 0;
  EXPECT_EQ(Name(server), "old name");

  // A sender without a record, and the reply is not marked as coming from the LAN. Such a reply
  // must not create a record, whereas the LAN tests further down set lanSource and do get one.
  CServerReply* stray = Reply(reply, nullptr);
  stray->senderText = "10.9.9.9:29900";
  EXPECT_EQ(query_ParseGameSpy2Reply(stray), -1);
  EXPECT_EQ(srv_FindServer(89, "10.9.9.9:29900"), nullptr);
}

// ---- which game answered ------------------------------------------------------------------

TEST_F(GameSpy2Test, GameDetectionTable) {
  // The header value serves both as the record's type and as byte 4 of the reply; the pairs may
  // then refine it. "gamevariant" moves a record between 84 and 97 in either direction, but has no
  // effect when the header says 49. For 64 the version decides: 0608 stays 64 and 0609 becomes 75.
  // The names ending in "d" in the rows with demo 1 give the same type as the plain name.
  struct Case {
    int header;
    Pairs pairs;
    int game;
    int demo;
  } const cases[] = {
      {84, {{"gamevariant", "SWAT 4X"}}, 97, 0},
      {84, {{"gamevariant", "swat 4x"}}, 97, 0},
      {97, {{"gamevariant", "SWAT 4"}}, 84, 0},
      {97, {{"gamevariant", "SWAT 4X"}}, 97, 0},
      {49, {{"gamevariant", "SWAT 4X"}}, 49, 0},
      {64, {{"gamever", "01.00.00.0609"}}, 75, 0},
      {64, {{"gamever", "01.00.00.0608"}}, 64, 0},
      {49, {{"gamename", "armygame"}}, 51, 0},
      {49, {{"gamename", "battlefield2"}}, 89, 0},
      {49, {{"gamename", "BF2142"}}, 104, 0},
      {49, {{"gamename", "bfvietnam"}}, 73, 0},
      {49, {{"gamename", "bfv_ww2mod"}}, 73, 0},
      {49, {{"gamename", "poe"}}, 73, 0},
      {49, {{"gamename", "contractjack"}}, 67, 0},
      {49, {{"gamename", "contractjackd"}}, 67, 1},
      {49, {{"game_id", "fear"}}, 90, 0},
      {49, {{"gsgamename", "feard"}}, 90, 1},
      {49, {{"gamename", "stella"}}, 104, 0},
      {49, {{"gamename", "stellad"}}, 104, 1},
      {49, {{"gamename", "tribesv"}}, 83, 0},
      {49, {{"gamename", "tribesvd"}}, 83, 1},
      {49, {{"gamename", "somethingelse"}}, 49, 0},
      // the first of the three keys ends the scan, whatever its value
      {49, {{"gamename", "somethingelse"}, {"game_id", "fear"}}, 49, 0},
      {49, {{"gamename", "feard"}, {"gamename", "bf2142"}}, 90, 1},
      {84, {{"gamename", "x"}, {"gamevariant", "SWAT 4X"}}, 84, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.header);
    ASSERT_EQ(Parse(Gs2(c.header, c.pairs), server), 0) << "row " << row;
    EXPECT_EQ(server->gameType.load(), c.game) << "row " << row;
    EXPECT_EQ(server->demo.load(), c.demo) << "row " << row;
  }
}

TEST_F(GameSpy2Test, LaterDatagramsOfAQueryKeepTheGameType) {
  CServerRecord* server = Server(GAME_SWAT4);
  ASSERT_EQ(Parse(Gs2(84, {{"gamevariant", "SWAT 4X"}}), server), 0);
  EXPECT_EQ(server->gameType.load(), 97);
  // The second header says 84 again and carries no "gamevariant". Falling back to the header would
  // undo what the first reply found out, so the type has to stay 97 while the other fields are
  // still updated.
  ASSERT_EQ(Parse(Gs2(84, {{"hostname", "second"}}), server), 0);
  EXPECT_EQ(server->gameType.load(), 97);
  EXPECT_EQ(server->answerCount.load(), 2);
  EXPECT_EQ(Name(server), "second");
}

// ---- the key/value section -------------------------------------------------------------------

TEST_F(GameSpy2Test, PairsFillTheRecord) {
  CServerRecord* server = Server(GAME_HALO);
  // 18 characters and 100 times "n" make 118, so the cut to 96 drops the last 22.
  const std::string longName = "Big   Serverrrrrr " + std::string(100, 'n');
  ASSERT_EQ(Parse(Gs2(64,
                      {{"hostname", longName},
                       {"gamever", "1.07"},
                       {"hostport", "2302"},
                       {"maxplayers", "16"},
                       {"numplayers", "3"},
                       {"password", "1"},
                       {"mapname", "bloodgulch"},
                       {"dedicated", "1"},
                       {"modname", "MyMod"},
                       {"NumPrivateConnections", "2"},
                       {"gametype", "CTF"},
                       {"anticheat", "1"},
                       {"teamonescore", "7"},
                       {"teamtwoscore", "9"},
                       {"fraglimit", "50"},
                       {"timelimit", "20"},
                       {"teamone", "Attackers"},
                       {"teamname_1", "Defenders"},
                       {"unknownkey", "kept"}}),
                  server),
            0);
  // cut to 96 characters first, then runs shortened to three
  std::string cut = longName.substr(0, 96);
  // The expected name is made with the same helper as the rest of the program uses, so this test
  // checks that the limit is applied, not how the helper shortens a run.
  str_LimitRepeats(cut, 3);
  EXPECT_EQ(Name(server), cut);
  EXPECT_EQ(Text(server, SRV_TEXT_VERSION), "1.07");
  EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), "2302");
  EXPECT_EQ(server->maxPlayers.load(), 16);
  EXPECT_EQ(server->currentPlayers.load(), 3);
  EXPECT_EQ(server->passwordFlag.load(), 1);
  // One "password" key sets both flags. The table of other spellings below tests them separately.
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(Map(server), "bloodgulch");
  EXPECT_EQ(server->dedicated.load(), 1);
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "mymod");
  EXPECT_EQ(server->reservedSlots.load(), 2);
  EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), "CTF");
  EXPECT_EQ(server->punkBuster.load(), 1);
  // Scores are not stored under 0 and 1: the first side uses slot 4 and the second slot 14, the
  // same numbers that players carry as their team code.
  EXPECT_EQ(server->teamScores[4].load(), 7);
  EXPECT_EQ(server->teamScores[14].load(), 9);
  EXPECT_EQ(Text(server, SRV_TEXT_FRAGLIMIT), "50");
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "20");
  // The two keys fill neighbouring slots although their names suggest otherwise: "teamone" gives
  // slot 1 and "teamname_1" gives slot 2.
  EXPECT_EQ(TeamName(server, 1), "Attackers");
  EXPECT_EQ(TeamName(server, 2), "Defenders");
  EXPECT_EQ(Rule(server, "unknownkey"), "kept");
  // A key that fills a field of its own is also kept as a rule, so the port appears in both
  // places.
  EXPECT_EQ(Rule(server, "hostport"), "2302");
  EXPECT_EQ(server->infoReceived.load(), 1);
}

TEST_F(GameSpy2Test, KeysWithOtherSpellings) {
  // The order of the pairs matters in some rows. A "gamevariant" after "modname" does not replace
  // it, while for game 105 map and mission are joined as map/mission whichever comes first. For
  // game 64 the mission is left out of the map.
  struct Case {
    int game;
    Pairs pairs;
    SrvTextField field;
    const char* text;
  } const cases[] = {
      {64, {{"engineversion", "e1"}}, SRV_TEXT_VERSION, "e1"},
      {64, {{"vCRC", "c1"}}, SRV_TEXT_VERSION, "c1"},
      {64, {{"p1073741826", "Duel"}}, SRV_TEXT_GAMETYPE, "Duel"},
      {64, {{"p268435704", "30"}}, SRV_TEXT_FRAGLIMIT, "30"},
      {64, {{"p268435705", "15"}}, SRV_TEXT_TIMELIMIT, "15"},
      {64, {{"gamevariant", "Variant"}}, SRV_TEXT_MODIFICATION, "variant"},
      {64, {{"modname", "first"}, {"gamevariant", "Variant"}}, SRV_TEXT_MODIFICATION, "first"},
      {114, {{"p1073741825", "DM-Deck"}}, SRV_TEXT_MAP, "DM-Deck"},
      {105, {{"mapname", "Sahrani"}, {"mission", "Coop1"}}, SRV_TEXT_MAP, "Sahrani/Coop1"},
      {105, {{"mission", "Coop1"}, {"mapname", "Sahrani"}}, SRV_TEXT_MAP, "Sahrani/Coop1"},
      {64, {{"mission", "Coop1"}, {"mapname", "Sahrani"}}, SRV_TEXT_MAP, "Sahrani"},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Gs2(c.game, c.pairs), server), 0) << "row " << row;
    EXPECT_EQ(Text(server, c.field), c.text) << "row " << row;
  }

  struct Flag {
    Pairs pairs;
    // A pointer to member lets each row name the atomic field it checks, so one loop can cover
    // several fields of the record.
    std::atomic<int32_t> CServerRecord::*field;
    int value;
  } const flags[] = {
      {{{"custom_locked_key", "1"}}, &CServerRecord::passwordFlag, 1},
      {{{"s7", "0"}}, &CServerRecord::passwordFlag, 0},
      {{{"password", "x"}}, &CServerRecord::passwordFlag2, 0},
      {{{"bf2_dedicated", "2"}}, &CServerRecord::dedicated, 1},
      {{{"bIsDedicated", "true"}}, &CServerRecord::dedicated, 1},
      {{{"bIsDedicated", "1"}}, &CServerRecord::dedicated, 0},
      {{{"bf2_reservedslots", "4"}}, &CServerRecord::reservedSlots, 4},
      {{{"bf2142_reservedslots", "5"}}, &CServerRecord::reservedSlots, 5},
      {{{"anticheat", "0"}}, &CServerRecord::punkBuster, 0},
  };
  row = 0;
  for (const Flag& f : flags) {
    ++row;
    CServerRecord* server = Server(64);
    // Preset to 1 so that the rows expecting 0 show a real write: "s7" of "0", "password" of "x"
    // and "anticheat" of "0" must each clear their flag. Starting from 0, those rows would pass
    // even if the key were ignored.
    server->passwordFlag = 1;
    server->passwordFlag2 = 1;
    server->punkBuster = 1;
    ASSERT_EQ(Parse(Gs2(64, f.pairs), server), 0) << "flag row " << row;
    EXPECT_EQ((server->*f.field).load(), f.value) << "flag row " << row;
  }
}

// For game 114 "mapname" is dropped completely, as a field and as a rule, and the map comes from
// the numbered key. That key is kept as a rule too.
TEST_F(GameSpy2Test, UnrealTournament3IgnoresMapname) {
  CServerRecord* server = Server(GAME_UNREALTOURNAMENT3);
  ASSERT_EQ(Parse(Gs2(114, {{"mapname", "file.ut3"}, {"p1073741825", "DM-Deck"}}), server), 0);
  EXPECT_EQ(Map(server), "DM-Deck");
  EXPECT_EQ(Rule(server, "mapname"), "(none)");
  EXPECT_EQ(Rule(server, "p1073741825"), "DM-Deck");
}

TEST_F(GameSpy2Test, ExpansionsAndModesFromTheMap) {
  // Two separate derivations from the map. For 89 and 104 certain maps turn a plain "bf2" or
  // "bf2142" into an expansion name; case is ignored, and another variant such as "xpack" is left
  // alone. For 95 the part after the last underscore names the mode: "a_b_ass" gives "assault". An
  // unknown ending keeps the mode that was sent, and 89 gets no mode from its map.
  struct Case {
    int game;
    Pairs pairs;
    const char* modification;
    const char* gameType;
  } const cases[] = {
      {89, {{"gamevariant", "bf2"}, {"mapname", "GREAT WALL"}}, "bf2_euro_force", ""},
      {89, {{"gamevariant", "bf2"}, {"mapname", "Taraba Quarry"}}, "bf2_euro_force", ""},
      {89, {{"gamevariant", "bf2"}, {"mapname", "midnight sun"}}, "bf2_armored_fury", ""},
      {89, {{"gamevariant", "bf2"}, {"mapname", "Operation Road Rage"}}, "bf2_armored_fury", ""},
      {89, {{"gamevariant", "bf2"}, {"mapname", "strike at karkand"}}, "bf2", ""},
      {89, {{"gamevariant", "xpack"}, {"mapname", "great wall"}}, "xpack", ""},
      {104, {{"gamevariant", "bf2142"}, {"mapname", "Port_Bavaria"}}, "bf2142_northern_strike", ""},
      {104, {{"gamevariant", "bf2142"}, {"mapname", "cerbere_landing"}}, "bf2142", ""},
      {95, {{"gametype", "old"}, {"mapname", "kas2g_CTF"}}, "", "ctf"},
      {95, {{"mapname", "tat3_1flag"}}, "", "1flag"},
      {95, {{"mapname", "a_b_ass"}}, "", "assault"},
      {95, {{"mapname", "hot_con"}}, "", "conquest"},
      {95, {{"mapname", "hot_eli"}}, "", "elimination"},
      {95, {{"mapname", "hot_hunt"}}, "", "hunt"},
      {95, {{"mapname", "hot_obj"}}, "", "objective"},
      {95, {{"gametype", "kept"}, {"mapname", "hot_xyz"}}, "", "kept"},
      {89, {{"mapname", "hot_ctf"}}, "", ""},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Gs2(c.game, c.pairs), server), 0) << "row " << row;
    EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), c.modification) << "row " << row;
    EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), c.gameType) << "row " << row;
    // For this game the derived mode must reach the rule list as well. "tat3_1flag" comes without
    // a "gametype" pair, yet the rule has to read "1flag"; for "kas2g_CTF" the rule changes from
    // "old" to "ctf".
    if (c.game == 95) {
      EXPECT_EQ(Rule(server, "gametype"), c.gameType) << "row " << row;
    }
  }
}

TEST_F(GameSpy2Test, PlayerCountsAbove65Become65) {
  CServerRecord* server = Server(GAME_HALO);
  ASSERT_EQ(Parse(Gs2(64, {{"numplayers", "80"}, {"maxplayers", "70"}}), server), 0);
  EXPECT_EQ(server->currentPlayers.load(), 65);
  EXPECT_EQ(server->maxPlayers.load(), 65);
  // The limit applies to the numeric fields; the rule keeps the text as it was sent.
  EXPECT_EQ(Rule(server, "numplayers"), "80");
}

TEST_F(GameSpy2Test, FearOptionList) {
  CServerRecord* server = Server(GAME_FEAR);
  // Items are separated by semicolons and have the form (number)value. "(8)50" gives ScoreLimit
  // 50, and in "(9)(20)" the parentheses around the value are removed, giving TimeLimit 20. A
  // number without a known name, such as 44, is used as the rule name itself.
  ASSERT_EQ(Parse(Gs2(90, {{"options", "(0)1.2;(3)(1);(8)50;(9)(20);(12)3;(20)16;(27)0;(44)x;(5;(7"}}), server), 0);
  EXPECT_EQ(Rule(server, "RunSpeed"), "1.2");
  EXPECT_EQ(Rule(server, "FriendlyFire"), "1");
  EXPECT_EQ(Rule(server, "ScoreLimit"), "50");
  EXPECT_EQ(Rule(server, "TimeLimit"), "20");
  EXPECT_EQ(Rule(server, "NumRounds"), "3");
  EXPECT_EQ(Rule(server, "MaxPlayers"), "16");
  EXPECT_EQ(Rule(server, "UseWeaponRestrictions"), "0");
  EXPECT_EQ(Rule(server, "44"), "x");
  // items without a closing parenthesis are skipped
  EXPECT_EQ(Rule(server, "5"), "(none)");
  EXPECT_EQ(Rule(server, "7"), "(none)");

  // other games keep "options" as a rule only
  CServerRecord* other = Server(GAME_HALO);
  ASSERT_EQ(Parse(Gs2(64, {{"options", "(0)1.2"}}), other), 0);
  EXPECT_EQ(Rule(other, "RunSpeed"), "(none)");
  EXPECT_EQ(Rule(other, "options"), "(0)1.2");
}

// ---- the second version's tables ------------------------------------------------------------

TEST_F(GameSpy2Test, PlayerTeamsByGame) {
  // The team value can be a name or a number. Names match without regard to case and give the
  // spelling from the pairs, so "usmc" becomes "USMC". A number can yield a code without a text:
  // "2" with only the first team named gives 14 and an empty string. Names in the pairs also shift
  // the meaning: "1" is Blue with code 14 by default, but Attackers with code 4 once "teamone" is
  // sent.
  struct Case {
    int game;
    Pairs pairs;
    const char* team;  // the player's team value
    const char* text;
    int code;
  } const cases[] = {
      {89, {{"bf2_team1", "MEC"}, {"bf2_team2", "USMC"}}, "MEC", "MEC", 4},
      {89, {{"bf2_team1", "MEC"}, {"bf2_team2", "USMC"}}, "usmc", "USMC", 14},
      {89, {{"bf2_team1", "MEC"}}, "2", "", 14},
      {89, {}, "0", "Red", 4},
      {49, {}, "1", "Blue", 14},
      {49, {}, "2", "Blue", 14},
      {49, {}, "0", "Red", 4},
      {49, {}, "nobody", "Red", 4},  // no entry matches: team 0
      {49, {}, "3", "", 0},
      {49, {{"teamone", "Attackers"}}, "1", "Attackers", 4},
      {49, {{"teamname_1", "Defenders"}}, "2", "Defenders", 14},
      {73, {}, "1", "N.V.A.", 4},
      {73, {}, "2", "U.S.", 14},
      {81, {}, "1", "Empire", 4},
      {95, {}, "2", "Rebels", 14},
      {109, {}, "1", "Red", 4},   // S.T.A.L.K.E.R. names its sides
      {118, {}, "2", "Blue", 14},
      {49, {}, "-3", "", 0},
      {49, {}, "99999", "", 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Gs2(c.game, c.pairs, {"player_", "team_"}, {{"p", c.team}}), server), 0) << "row " << row;
    const auto players = Players(server);
    // Stops the test before the index below is used on an empty list.
    ASSERT_EQ(players.size(), 1u) << "row " << row;
    EXPECT_EQ(players[0].team, c.text) << "row " << row;
    EXPECT_EQ(players[0].code, c.code) << "row " << row;
  }
}

TEST_F(GameSpy2Test, PlayerFields) {
  // With this setting on, a player whose ping reads as 0 counts as a bot. The second row depends
  // on it.
  g_zeroPingPlayersAreBots = 1;
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  // Twelve names and twelve values in each row, including two fields that none of the checks below
  // look at. They stand at the end of the row, so a wrong step over them would spoil the next
  // player's name.
  const Bytes reply = Gs2('Y', {{"hostname", "x"}},
                          {"player_", "score_", "ping_", "team_", "deaths_", "pid_", "skill_", "honor_",
                           "heropoints_", "kills_", "color_", "handicap_"},
                          {{"alpha", "10", "50", "1", "3", "1001", "4", "5", "6", "7", "c", "h"},
                           {"bot", "0", "0", "2", "0", "1002", "0", "0", "0", "0", "c", "h"},
                           {"noping", "1", "", "", "", "", "", "", "", "", "", ""}});
  ASSERT_EQ(Parse(reply, server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].name, "alpha");
  EXPECT_EQ(players[0].score, 10);
  EXPECT_EQ(players[0].ping, 50);
  EXPECT_EQ(players[0].deaths, 3);
  EXPECT_EQ(players[0].idText, "1001");
  EXPECT_EQ(players[0].skill, 4);
  EXPECT_EQ(players[0].honor, 5);
  EXPECT_EQ(players[0].heroPoints, 6);
  EXPECT_EQ(players[0].frags, 7);
  EXPECT_EQ(players[0].isBot, 0);
  EXPECT_EQ(players[1].id, 1);
  EXPECT_EQ(players[1].isBot, 1);
  // an empty ping is not read, so it marks no bot
  EXPECT_EQ(players[2].ping, 0);
  EXPECT_EQ(players[2].isBot, 0);
  EXPECT_EQ(server->bots.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);

  // without the fields, frags, deaths and score read as "not given"
  CServerRecord* bare = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(Gs2('Y', {}, {"player_"}, {{"a"}}), bare), 0);
  const auto b = Players(bare);
  ASSERT_EQ(b.size(), 1u);
  // -9999 tells a field that was not sent from a real 0. The column form differs here: its players
  // without a kills column get 0 frags.
  EXPECT_EQ(b[0].frags, -9999);
  EXPECT_EQ(b[0].deaths, -9999);
  EXPECT_EQ(b[0].score, -9999);
  EXPECT_EQ(b[0].team, "");
}

TEST_F(GameSpy2Test, PlayersWithoutNameAreSkipped) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  // The rows hold scores and pings but no name field. Without a name there is no entry to store,
  // so the list stays empty and is not reported as received.
  ASSERT_EQ(Parse(Gs2('Y', {}, {"score_", "ping_"}, {{"1", "2"}, {"3", "4"}}), server), 0);
  EXPECT_TRUE(Players(server).empty());
  EXPECT_EQ(server->playersReceived.load(), 0);
}

TEST_F(GameSpy2Test, FieldNamesBeyondSixteenArePassedOver) {
  // One name, sixteen fillers and "ping_" make eighteen fields. The parser still has to read
  // eighteen values per row, even for fields it cannot remember; leaving out the surplus would
  // turn a leftover "7" into the next player's name.
  std::vector<std::string> fields = {"player_"};
  for (int i = 1; i < 17; ++i) fields.push_back("x" + std::to_string(i) + "_");
  fields.push_back("ping_");  // the 18th name: no room for its kind
  std::vector<std::vector<std::string>> rows;
  for (const char* name : {"one", "two"}) {
    // All values besides the name are "7", so a ping of 0 below shows that the eighteenth value
    // was read past and not stored.
    std::vector<std::string> row(fields.size(), "7");
    row[0] = name;
    rows.push_back(row);
  }
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(Gs2('Y', {}, fields, rows, {"team_t", "score_t"}, {{"Red", "5"}}), server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].name, "one");
  EXPECT_EQ(players[1].name, "two");  // every value was read in step
  EXPECT_EQ(players[0].ping, 0);
  EXPECT_EQ(TeamName(server, 0), "Red");  // and the team table after them too
}

TEST_F(GameSpy2Test, TeamTable) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  // Names and scores go to different places. Names fill the slots 0, 1, 2 in order of arrival;
  // scores go to slot 4 for the first team, slot 14 for the second and slot 0 for the rest, where
  // 400 replaces 300.
  ASSERT_EQ(Parse(Gs2('Y', {}, {"player_"}, {{"a"}}, {"team_t", "score_t", "other_t"},
                      {{"MEC", "100", "x"}, {"USMC", "200", "y"}, {"Third", "300", "z"}, {"", "400", ""}}),
                  server),
            0);
  EXPECT_EQ(TeamName(server, 0), "MEC");
  EXPECT_EQ(TeamName(server, 1), "USMC");
  EXPECT_EQ(TeamName(server, 2), "Third");
  EXPECT_EQ(server->teamScores[4].load(), 100);
  EXPECT_EQ(server->teamScores[14].load(), 200);
  // every further team writes slot 0; the last one had an empty name
  EXPECT_EQ(server->teamScores[0].load(), 400);

  // a score without a name leaves the slots alone; more than 16 teams stop at slot 15
  CServerRecord* many = Server(GAME_BATTLEFIELD2);
  std::vector<std::vector<std::string>> teams;
  // Twenty teams named T0 to T19, each with its own number as score, so the value left in slot 0
  // tells which team was read last. It is 15: had the remaining four been counted, it would be 19.
  for (int i = 0; i < 20; ++i) teams.push_back({"T" + std::to_string(i), std::to_string(i)});
  ASSERT_EQ(Parse(Gs2('Y', {}, {"player_"}, {{"a"}}, {"team_t", "score_t"}, teams), many), 0);
  EXPECT_EQ(TeamName(many, 15), "T15");
  EXPECT_EQ(many->teamScores[0].load(), 15);
}

TEST_F(GameSpy2Test, PurgeAcrossTwoReplies) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(Gs2('Y', {}, {"player_", "score_"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b", "c"}));
  // The second table is the complete current list, not an addition. "c" is missing from it and
  // must disappear, while "b" stays and takes its new score of 6.
  ASSERT_EQ(Parse(Gs2('Y', {}, {"player_", "score_"}, {{"a", "5"}, {"b", "6"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Players(server)[1].score, 6);
}

// ---- the third version's column form ---------------------------------------------------------

TEST_F(GameSpy2Test, ColumnFormInOneDatagram) {
  g_zeroPingPlayersAreBots = 1;
  // "numplayers" comes before the columns and matters in this form: it tells how many players the
  // columns describe. With 0 no player is stored, as the next test shows.
  ByteBuilder b = Gs3('Y', {{"hostname", "Three"}, {"numplayers", "3"}, {"maxplayers", "32"}, {"bf2_team1", "MEC"},
                            {"bf2_team2", "USMC"}});
  AddColumn(b, "player_", {"alpha", "beta", "gamma"});
  AddColumn(b, "score_", {"10", "20", "30"});
  // An explicit bot column. It marks "gamma" although its ping is 70, and "beta" is marked by its
  // ping of 0, which gives the two bots counted below.
  AddColumn(b, "AIBot_", {"0", "0", "1"});
  AddColumn(b, "ping_", {"50", "0", "70"});
  AddColumn(b, "team_", {"1", "2", "20"});
  AddColumn(b, "deaths_", {"1", "2", "3"});
  AddColumn(b, "pid_", {"p1", "p2", "p3"});
  AddColumn(b, "skill_", {"4", "5", "6"});
  AddColumn(b, "heropoints_", {"7", "8", "9"});
  AddColumn(b, "rank_", {"11", "12", "13"});
  AddColumn(b, "headshots_", {"21", "22", "23"});
  AddColumn(b, "unknown_", {"u", "v", "w"});
  // This block is no column: a name and four raw bytes, without start index or closing zero. None
  // of the four is zero, so reading them as text would run on into the section change and the team
  // scores would be lost.
  b.cstr("artefacts_").u32(0xFFFFFFFF);
  b.u8(0).u8(0x02);  // the team section
  AddColumn(b, "score_t", {"100", "200"});
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  EXPECT_EQ(Name(server), "Three");
  // "splitnum" is part of the framing and must not show up among the server's rules.
  EXPECT_EQ(Rule(server, "splitnum"), "(none)");
  EXPECT_EQ(server->maxPlayers.load(), 32);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "alpha");
  EXPECT_EQ(players[0].score, 10);
  EXPECT_EQ(players[0].frags, 0);
  EXPECT_EQ(players[0].ping, 50);
  EXPECT_EQ(players[0].team, "MEC");
  EXPECT_EQ(players[0].code, 4);
  EXPECT_EQ(players[0].deaths, 1);
  EXPECT_EQ(players[0].idText, "p1");
  EXPECT_EQ(players[0].skill, 4);
  EXPECT_EQ(players[0].heroPoints, 7);
  EXPECT_EQ(players[0].rank, 11);
  EXPECT_EQ(players[0].headshots, 21);
  EXPECT_EQ(players[0].isBot, 0);
  EXPECT_EQ(players[1].team, "USMC");
  EXPECT_EQ(players[1].code, 14);
  EXPECT_EQ(players[1].isBot, 1);  // ping 0
  EXPECT_EQ(players[2].team, "");  // no team slot 20
  // A team number beyond the named slots gives no text but still the second side's code. Compare
  // the table form, where "99999" gives code 0.
  EXPECT_EQ(players[2].code, 14);
  EXPECT_EQ(players[2].isBot, 1);  // AIBot_
  EXPECT_EQ(server->bots.load(), 2);
  EXPECT_EQ(server->teamScores[4].load(), 100);
  EXPECT_EQ(server->teamScores[14].load(), 200);
  EXPECT_EQ(server->playersReceived.load(), 1);
}

TEST_F(GameSpy2Test, ColumnFormWithoutPlayers) {
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  ByteBuilder first = Gs3('Y', {{"numplayers", "2"}});
  AddColumn(first, "player_", {"a", "b"});
  ASSERT_EQ(Parse(first.bytes(), server), 0);
  ASSERT_EQ(Players(server).size(), 2u);
  // Stale values on purpose. The reply with no players has to reset the bot count and has to set
  // playersReceived, so neither check can pass on what the first reply left behind.
  server->bots = 5;
  server->playersReceived = 0;
  ByteBuilder empty = Gs3('Y', {{"numplayers", "0"}});
  // A name is sent although the count says 0. The count wins and "ghost" must not be stored.
  AddColumn(empty, "player_", {"ghost"});
  ASSERT_EQ(Parse(empty.bytes(), server), 0);
  EXPECT_TRUE(Players(server).empty());
  EXPECT_EQ(server->bots.load(), 0);
  EXPECT_EQ(server->playersReceived.load(), 1);
}

TEST_F(GameSpy2Test, ColumnTablesHold65Players) {
  // 70 players announced and sent: the first 65 are stored, the values of the
  // rest are passed over and the next column is still read in step.
  std::vector<std::string> names, pings;
  for (int i = 0; i < 70; ++i) {
    names.push_back("p" + std::to_string(i));
    // Player i has ping 100 + i, so number 64, the last one stored, must read 164. If the five
    // surplus names were not passed over, this column would start at the wrong place.
    pings.push_back(std::to_string(100 + i));
  }
  ByteBuilder b = Gs3('Y', {{"numplayers", "70"}});
  AddColumn(b, "player_", names);
  AddColumn(b, "ping_", pings);
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 65u);
  EXPECT_EQ(players[64].name, "p64");
  EXPECT_EQ(players[64].ping, 164);
  EXPECT_EQ(server->currentPlayers.load(), 65);

  // a column that starts past the table's end stores nothing
  ByteBuilder late = Gs3('Y', {{"numplayers", "2"}});
  AddColumn(late, "player_", {"a", "b"});
  // Start index 200 lies far beyond the 65 places. The value has to be skipped without being
  // written, and the two players already read must remain.
  AddColumn(late, "ping_", {"9"}, 200);
  CServerRecord* other = Server(GAME_BATTLEFIELD2);
  ASSERT_EQ(Parse(late.bytes(), other), 0);
  EXPECT_EQ(Players(other).size(), 2u);
}

// GameSpy 3 datagrams: packet index, last flag, kind, then the part.
Bytes Gs3Part(int index, bool last, int kind, const Bytes& payload) {
  return Header('Y').cstr("splitnum").u8(static_cast<uint8_t>(index | (last ? 0x80 : 0)))
      .u8(static_cast<uint8_t>(kind)).append(payload).bytes();
}

// Starts at a value that the tests never expect from the parser, so a hook that was not called can
// be told from a parse that returned 0 or -1.
int g_hookResult = -2;
int ParseThroughHook(CServerReply* reply, DWORD) {
  g_hookResult = query_ParseGameSpy2Reply(reply);
  return g_hookResult;
}

TEST_F(GameSpy2Test, PartsArrivingOutOfOrderAreJoinedBeforeParsing) {
  // the info section ends with its last value: the reassembly adds the empty
  // key and value that close it
  ByteBuilder info;
  AddPairs(info, {{"hostname", "Split"}, {"numplayers", "2"}, {"mapname", "Gulf of Oman"}});
  ByteBuilder names, pings;
  AddColumn(names, "player_", {"alpha", "beta"});
  AddColumn(pings, "ping_", {"40", "60"});
  const Bytes parts[3] = {Gs3Part(0, false, 0, info.bytes()), Gs3Part(1, false, 1, names.bytes()),
                          Gs3Part(2, true, 1, pings.bytes())};

  // The hook stands in for the normal dispatch, so the joined reply goes straight to the parser
  // and its result can be checked.
  query_SetDispatchHook(ParseThroughHook);
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  // These objects live outside the loop because the parts held so far must carry over from one
  // datagram to the next.
  CReplyAssembly assembly;
  CReceiveCall call;
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  int32_t challenge = 0;
  // The last part comes first. Its flag tells that there are three parts, but parsing has to wait
  // for the other two, hence two held results and one dispatched.
  const int order[3] = {2, 0, 1};
  std::vector<ReplyAction> actions;
  for (int i : order) {
    // This buffer is gone at the end of each turn, so a held part must not be reached through it
    // later. The joined reply can be right only if the assembly keeps its own bytes.
    auto copy = ExactCopy(parts[i], parts[i].size());
    actions.push_back(query_HandleDatagram(&assembly, &call, server, GAME_QUERY_STATUS, copy.get(),
                                           static_cast<int>(parts[i].size()), &sender, 1000, &challenge));
  }
  EXPECT_EQ(actions, (std::vector<ReplyAction>{REPLY_HELD, REPLY_HELD, REPLY_DISPATCHED}));
  EXPECT_EQ(g_hookResult, 0);
  // Three datagrams count as one answer, since the parser runs once on the joined reply.
  EXPECT_EQ(server->answerCount.load(), 1);
  EXPECT_EQ(Name(server), "Split");
  EXPECT_EQ(Map(server), "Gulf of Oman");
  const auto players = Players(server);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].name, "alpha");
  EXPECT_EQ(players[0].ping, 40);
  EXPECT_EQ(players[1].name, "beta");
  EXPECT_EQ(players[1].ping, 60);
}

// ---- the Battlefront LAN answer ------------------------------------------------------------

TEST_F(GameSpy2Test, NibbleShiftedBattlefrontAnswer) {
  // The flag words are chosen to separate the options. 0x140 is 0x100 and 0x40 and turns on the
  // password and the heroes; 0x1E0 adds 0x80 and 0x20, and then team damage and automatic teams
  // are on as well. The last number is the server kind, of which 2 is shown as dedicated and 0 and
  // 1 are not.
  struct Case {
    std::string name, mode, map;
    uint16_t flags;
    std::vector<uint32_t> numbers;  // AI units, reinforcements twice, players, maximum, server kind
    const char* password;
    const char* teamDamage;
    const char* heroes;
    const char* teams;
    const char* dedicated;
  } const cases[] = {
      {"Rebel Base", "conquest", "tat2", 0x1E0, {8, 150, 200, 5, 16, 2}, "Yes", "On", "On", "Auto Assign", "Yes"},
      {"x", "c", "m", 0x000, {0, 1, 2, 3, 4, 1}, "No", "Off", "Off", "Player Select", "No"},
      {"Far Away Server Name", "hunt", "yav1", 0x140, {1, 2, 3, 4, 5, 0}, "Yes", "Off", "On", "Player Select", "No"},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    const Bytes aligned = BattlefrontAligned(c.name, c.mode, c.map, c.flags, c.numbers);
    const Bytes wire = NibbleShift(aligned);
    // Makes sure the helper really changed the bytes; otherwise the test could pass without using
    // the realignment at all.
    ASSERT_NE(wire, aligned);
    // Each row uses an address of its own and no record, so the lookup below finds the record made
    // for this row and not an earlier one.
    CServerReply* reply = Reply(wire, nullptr, ("10.2.0." + std::to_string(row) + ":3658").c_str());
    reply->lanSource = 1;
    ASSERT_EQ(query_ParseGameSpy2Reply(reply), 0) << "row " << row;
    CServerRecord* record = srv_FindServer(GAME_STARWARSBATTLEFRONT, "10.2.0." + std::to_string(row) + ":3658");
    ASSERT_NE(record, nullptr) << "row " << row;
    EXPECT_EQ(record->gameType.load(), 81);
    EXPECT_EQ(record->lanFlag.load(), 1);
    EXPECT_EQ(Name(record), c.name) << "row " << row;
    EXPECT_EQ(Text(record, SRV_TEXT_GAMETYPE), c.mode) << "row " << row;
    EXPECT_EQ(Map(record), c.map) << "row " << row;
    EXPECT_EQ(Rule(record, "Password"), c.password) << "row " << row;
    EXPECT_EQ(record->passwordFlag.load(), std::string(c.password) == "Yes" ? 1 : 0);
    EXPECT_EQ(Rule(record, "Team Damage"), c.teamDamage) << "row " << row;
    EXPECT_EQ(Rule(record, "Heroes"), c.heroes) << "row " << row;
    EXPECT_EQ(Rule(record, "Teams"), c.teams) << "row " << row;
    EXPECT_EQ(Rule(record, "AI Units Per Team"), std::to_string(c.numbers[0])) << "row " << row;
    // The second and third numbers are joined into one rule, so 150 and 200 become "150/200".
    EXPECT_EQ(Rule(record, "Reinforcements"), std::to_string(c.numbers[1]) + "/" + std::to_string(c.numbers[2]));
    EXPECT_EQ(record->currentPlayers.load(), static_cast<int>(c.numbers[3])) << "row " << row;
    EXPECT_EQ(record->maxPlayers.load(), static_cast<int>(c.numbers[4])) << "row " << row;
    EXPECT_EQ(Rule(record, "Dedicated Server"), c.dedicated) << "row " << row;
    EXPECT_EQ(record->dedicated.load(), std::string(c.dedicated) == "Yes" ? 1 : 0);
  }
}

TEST_F(GameSpy2Test, BattlefrontAnswerKeepsThePlayers) {
  CServerRecord* server = Server(GAME_STARWARSBATTLEFRONT);
  server->lanFlag = 1;
  // a LAN server of game 81 that sends the key/value form with "hostname" first
  ASSERT_EQ(Parse(Gs2(81, {{"hostname", "kv"}}, {"player_"}, {{"a"}, {"b"}}), server), 0);
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b"}));
  // This layout carries a player count but no names. The reply therefore replaces the server name
  // and must leave the existing list alone instead of emptying it.
  ASSERT_EQ(Parse(NibbleShift(BattlefrontAligned("bf", "c", "m", 0, {1, 2, 3, 4, 5, 6})), server), 0);
  EXPECT_EQ(Name(server), "bf");
  EXPECT_EQ(PlayerNames(server), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GameSpy2Test, LanServerWithoutHostnameFirstIsReadAsBattlefront) {
  // the key/value header from a LAN server of game 81 whose reply does not
  // start with "hostname": the body is the Battlefront layout (not shifted)
  CServerRecord* server = Server(GAME_STARWARSBATTLEFRONT);
  server->queryAsLan = 1;
  Bytes aligned = BattlefrontAligned("plain", "c", "m", 0x100, {1, 2, 3, 4, 5, 2});
  const Bytes header = Header(81).bytes();
  // Both headers are five bytes long, so overwriting one with the other leaves the first length
  // byte at offset 9. Only the opening changes; the texts stay unshifted and have to be read that
  // way.
  std::copy(header.begin(), header.end(), aligned.begin());
  ASSERT_EQ(Parse(aligned, server), 0);
  EXPECT_EQ(Name(server), "plain");
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->maxPlayers.load(), 5);

  // Battlefield 2 always sends key/value replies
  CServerRecord* bf2 = Server(GAME_BATTLEFIELD2);
  bf2->lanFlag = 1;
  // "hostname" comes second here and the record is a LAN server, the situation that selects the
  // other layout for game 81. For game 89 it must make no difference.
  ASSERT_EQ(Parse(Gs2('Y', {{"numplayers", "1"}, {"hostname", "late"}}), bf2), 0);
  EXPECT_EQ(Name(bf2), "late");
}

// ---- ASE hand-over and LAN records ----------------------------------------------------------

TEST_F(GameSpy2Test, EyeRepliesGoToTheAseParserWithItsResult) {
  // Each string is preceded by a length byte that counts itself, so "Pain" is sent with 5. The
  // closing 0x01 is thus an empty string.
  auto ase = [](const std::string& game) {
    ByteBuilder b;
    b.text("EYE1");
    for (const std::string& s : {game, std::string("3455"), std::string("Pain"), std::string("DM"),
                                 std::string("DM_Sacred"), std::string("1.6"), std::string("0"), std::string("0"),
                                 std::string("8")})
      b.u8(static_cast<uint8_t>(s.size() + 1)).text(s);
    return b.u8(0x01).bytes();
  };
  CServerRecord* server = Server(GAME_PAINKILLER);
  EXPECT_EQ(Parse(ase("painkiller"), server), 0);
  EXPECT_EQ(Name(server), "Pain");
  EXPECT_EQ(Map(server), "DM_Sacred");
  // a game the ASE parser does not know: dropped, and reported as dropped
  CServerRecord* other = Server(GAME_PAINKILLER);
  // The result of the other parser has to come back unchanged. Returning 0 here would report a
  // reply as taken although the record was not touched.
  EXPECT_EQ(Parse(ase("quake"), other), -1);
  EXPECT_EQ(Name(other), "old name");
  EXPECT_EQ(other->answerCount.load(), 0);
}

TEST_F(GameSpy2Test, LanRepliesCreateRecordsOfTheDetectedGame) {
  // The header says 84 but the pairs make it 97, and the record is looked up under 97. Detection
  // therefore has to come before the record is created.
  CServerReply* reply = Reply(Gs2(84, {{"hostname", "lan"}, {"gamevariant", "SWAT 4X"}}), nullptr, "10.3.0.1:10481");
  reply->lanSource = 1;
  ASSERT_EQ(query_ParseGameSpy2Reply(reply), 0);
  CServerRecord* record = srv_FindServer(97, "10.3.0.1:10481");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->gameType.load(), 97);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_EQ(Name(record), "lan");

  // With a cap of 0 no new LAN record fits, so the reply is dropped and nothing is registered.
  query_ResetLanRecordCap(0);
  CServerReply* capped = Reply(Gs2(84, {{"hostname", "lan"}}), nullptr, "10.3.0.2:10481");
  capped->lanSource = 1;
  EXPECT_EQ(query_ParseGameSpy2Reply(capped), -1);
  EXPECT_EQ(srv_FindServer(84, "10.3.0.2:10481"), nullptr);
}

TEST_F(GameSpy2Test, RepliesOfOneServerParsedAtOnce) {
  // LAN datagrams are parsed on threads of their own, several for one server
  CServerRecord* server = Server(GAME_BATTLEFIELD2);
  const Bytes gs2 = Gs2('Y', {{"hostname", "busy"}, {"bf2_team1", "MEC"}}, {"player_", "team_", "ping_"},
                        {{"a", "MEC", "1"}, {"b", "2", "2"}}, {"team_t", "score_t"}, {{"MEC", "1"}});
  ByteBuilder gs3 = Gs3('Y', {{"hostname", "busy"}, {"numplayers", "2"}});
  AddColumn(gs3, "player_", {"a", "b"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop changes it while the threads run.
    // The sum n + t alternates the two reply forms within a thread and offsets neighbouring
    // threads, so that both forms can meet on the same record.
    threads.emplace_back([&, t] {
      for (int n = 0; n < 50; ++n) {
        CServerReply* reply = Reply((n + t) % 2 ? gs2 : gs3.bytes(), server);
        reply->lanSource = 1;
        query_ParseGameSpy2Reply(reply);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Name(server), "busy");
  // Four threads with 50 replies each give 200, so no count may be lost. The player list has only
  // an upper bound, since the purge of one reply may run between the steps of another.
  EXPECT_EQ(server->answerCount.load(), 200);
  EXPECT_LE(Players(server).size(), 2u);
}

// ---- cut replies ---------------------------------------------------------------------------

TEST_F(GameSpy2Test, RepliesCutAtEveryByte) {
  ByteBuilder gs3 = Gs3('Y', {{"hostname", "cut"}, {"numplayers", "2"}});
  AddColumn(gs3, "player_", {"a", "b"});
  AddColumn(gs3, "ping_", {"1", "2"});
  gs3.cstr("artefacts_").u32(1).u8(0).u8(2);
  AddColumn(gs3, "score_t", {"1", "2"});
  ByteBuilder fear = Header(90);
  AddPairs(fear, {{"hostname", "cut"}, {"options", "(0)1;(3)(1)"}}).u8(0).u8(0);
  // One reply for each main path: tables, columns, the option list, the joined map and mission,
  // and the shifted layout. A cut can then fall inside each kind of length, text and number.
  const Bytes replies[] = {
      Gs2('Y', {{"hostname", "cut"}, {"bf2_team1", "MEC"}, {"mapname", "great wall"}, {"gamevariant", "bf2"}},
          {"player_", "score_", "ping_", "team_"}, {{"a", "1", "2", "MEC"}, {"b", "3", "0", "2"}},
          {"team_t", "score_t"}, {{"MEC", "1"}, {"USMC", "2"}}),
      gs3.bytes(),
      fear.bytes(),
      Gs2(105, {{"hostname", "cut"}, {"mapname", "m"}, {"mission", "x"}}),
      NibbleShift(BattlefrontAligned("cut", "conquest", "tat2", 0x1E0, {8, 150, 200, 5, 16, 2})),
  };
  for (const Bytes& full : replies) {
    for (size_t length = 0; length <= full.size(); ++length) {
      // A new record for each length, so that the name checked at full length cannot come from an
      // earlier cut. A cut body still counts as an answer once the header is complete, so from
      // five bytes on the expected result is 0.
      CServerRecord* server = Server(GAME_BATTLEFIELD2);
      server->lanFlag = 1;
      const int result = query_ParseGameSpy2Reply(Reply(full, length, server));
      // five bytes make a header
      EXPECT_EQ(result, length < 5 ? -1 : 0) << length;
      if (length == full.size()) {
        EXPECT_EQ(Name(server), "cut");
      }
    }
  }
}

// ---- fuzz seeds ------------------------------------------------------------------------------

// Writes the seed inputs of the fuzz target (tests/fuzz/corpus/parse_gamespy2)
// when SV_FUZZ_SEED_DIR names a folder.
TEST_F(GameSpy2Test, WriteFuzzSeeds) {
  // Without the variable the test is skipped, so a normal run writes no files.
  const char* folder = getenv("SV_FUZZ_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "SV_FUZZ_SEED_DIR is not set";
  ByteBuilder gs3 = Gs3('Y', {{"hostname", "seed"}, {"numplayers", "2"}, {"bf2_team1", "MEC"}});
  AddColumn(gs3, "player_", {"a", "b"});
  AddColumn(gs3, "ping_", {"0", "20"});
  AddColumn(gs3, "team_", {"1", "2"});
  gs3.cstr("artefacts_").u32(1).u8(0).u8(2);
  AddColumn(gs3, "score_t", {"1", "2"});
  ByteBuilder fear = Header(90);
  // The last option has no closing parenthesis, which gives the fuzzer a starting point for the
  // broken form as well.
  AddPairs(fear, {{"hostname", "seed"}, {"gamename", "feard"}, {"options", "(0)1;(3)(1);(9"}}).u8(0).u8(0);
  const Bytes seeds[] = {
      Gs2('Y', {{"hostname", "seed"}, {"bf2_team1", "MEC"}, {"mapname", "great wall"}, {"gamevariant", "bf2"}},
          {"player_", "score_", "ping_", "team_", "pid_", "honor_"},
          {{"a", "1", "2", "MEC", "7", "1"}, {"b", "3", "0", "2", "8", "2"}}, {"team_t", "score_t"},
          {{"MEC", "1"}, {"USMC", "2"}}),
      gs3.bytes(),
      fear.bytes(),
      Gs2(95, {{"hostname", "seed"}, {"mapname", "kas2_ctf"}, {"gamevariant", "SWAT 4X"}}),
      NibbleShift(BattlefrontAligned("seed", "conquest", "tat2", 0x1E0, {8, 150, 200, 5, 16, 2})),
  };
  int n = 0;
  for (const Bytes& seed : seeds) {
    // The counter is raised before use, so the five files are named seed1.bin to seed5.bin. Binary
    // mode keeps bytes equal to a line feed from being translated on Windows.
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(++n) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace

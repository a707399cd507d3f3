/*
 * Checks query_ParseQuake3Reply, which turns one text reply of a Quake 3 style server into fields,
 * rules and players of a server record. Status and ByteBuilder make the bytes, Reply copies them
 * into a block of the exact size, and the fixture's readers take copies from the record under its
 * locks. The tests follow the parser's path: the header gives a first guess of the game, the pairs
 * may settle it, and the game then decides which keys count and how a player line is laid out.
 * Later tests cover what happens to a record over several replies, replies without a record from
 * the LAN, parsing on several threads and replies cut short.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/strutil.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/support/bytebuilder.h"

namespace {

const char* const kFF4 = "\xff\xff\xff\xff";

class Quake3Test : public ParserTest {
 protected:
  // The name "old name" is the mark by which tests see that a refused reply left the record alone.
  // Tests that need several records side by side pass a key of their own.
  static CServerRecord* Server(int game, const char* key = "127.0.0.1:27960") {
    return srv_Create("old name", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }

  // The reply in a block of exactly its size.
  static CServerReply* Reply(const Bytes& bytes, size_t length, CServerRecord* server) {
    // The block has no spare bytes, so a read past the end can be noticed by a memory checker. The
    // copy is skipped for length 0 because an empty vector may have a null data pointer, which
    // memcpy does not allow. After the parse call the tests neither use nor delete the reply.
    CServerReply* reply = new CServerReply(static_cast<int>(length));
    if (length > 0) memcpy(reply->data, bytes.data(), length);
    reply->length = static_cast<int32_t>(length);
    reply->server = server;
    reply->senderText = "127.0.0.1:27960";
    reply->receiveTime = 1000;
    return reply;
  }
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseQuake3Reply(Reply(bytes, bytes.size(), server));
  }

  static std::string Text(CServerRecord* record, SrvTextField field) {
    std::string out;
    srv_GetText(record, field, &out);
    return out;
  }
  static std::string Name(CServerRecord* record) { return Text(record, SRV_TEXT_NAME); }
  // Keys are interned, so each rule's text is fetched through its index before it is compared.
  // "(none)" tells a missing rule from one with an empty value. The loop runs on after a match, so
  // the last of several equal keys would win.
  static std::string Rule(CServerRecord* record, const char* key) {
    srv_LockRules(record);
    std::string found = "(none)";
    for (const CRuleRecord& rule : record->rules) {
      std::string k;
      str_InternGetText(rule.keyIndex, &k);
      if (str_Equal(k.c_str(), key, 0)) found = rule.value.str();
    }
    srv_UnlockRules(record);
    return found;
  }
  // The expected rows further down fill this struct by position, so its fields must keep their
  // order.
  struct Player {
    int id;
    std::string name;
    int frags, ping, top, bottom, packed, isBot;
    std::string colorText;
    COLORREF teamColor;
  };
  // The fields are copied while the lock is held, so a test can look at them later without
  // pointers into a list that the next reply may change.
  static std::vector<Player> Players(CServerRecord* record) {
    std::vector<Player> out;
    srv_LockPlayers(record);
    for (CPlayerRecord* p : record->players)
      out.push_back({p->playerId, p->rawName.str(), p->frags, static_cast<int>(p->ping), p->topColor, p->bottomColor,
                     p->packedColor, p->isBot, p->colorText.str(), p->teamColor});
    srv_UnlockPlayers(record);
    return out;
  }
};

// A Quake 3 status reply: the pairs, then the player lines.  A harmless pair
// pads the section to the 32 bytes a reply needs (and stands in for an empty
// one).
Bytes Status(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& players = "") {
  ByteBuilder b;
  b.raw(kFF4).text("statusResponse\n");
  // A pair takes its key, its value and two backslashes. The header has 19 bytes, so 16 bytes of
  // pairs are enough to pass the limit of 32; for less, a pair of 21 bytes is put in front.
  size_t length = 0;
  for (const auto& p : pairs) length += p.first.size() + p.second.size() + 2;
  if (length < 16) b.pair("pad", std::string(16, 'p'));
  for (const auto& p : pairs) b.pair(p.first, p.second);
  // This line feed starts the player list, even if no line follows. An empty list removes the
  // players of the record, whereas a reply that ends before the line feed has no list and keeps
  // them.
  b.text("\n").text(players);
  return b.bytes();
}

// ---- the header -----------------------------------------------------------------------

TEST_F(Quake3Test, HeaderTable) {
  // Each reply's first key is "hostname" with the value H; a LAN reply makes
  // a new record of the header's guess (no key here says which game).
  const std::string pairs = "hostname\\H\\pad\\" + std::string(24, 'p') + "\n";
  // Just the header differs between the rows, so the type of the new record shows the guess. The
  // first row has a fifth 0xFF byte and gives 9; the others give 2. They cover a caption line,
  // upper case, one or two backslashes and the two-byte form followed by ten zeros.
  struct Case {
    Bytes reply;
    int game;
  } const cases[] = {
      {ByteBuilder().raw(kFF4).u8(0xFF).text("n\\").text(pairs).bytes(), 9},
      {ByteBuilder().raw(kFF4).text("print\n\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("print\nsome caption\n\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("print\nsome caption\n").text(pairs).bytes(), 2},
      {ByteBuilder().hex("ff ff").text("infoResponse").zeros(10).text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("infoResponse\n\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("INFORESPONSE\n\\\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("infoResponse\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("statusResponse\n\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("statusResponse\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).u8(1).text("statusResponse\n\\").text(pairs).bytes(), 2},
      {ByteBuilder().raw(kFF4).text("n\\").text(pairs).bytes(), 2},
  };
  int row = 0;
  for (const Case& c : cases) {
    // Each row gets a sender of its own; with a shared one, a later row would find the record made
    // by an earlier row.
    const std::string sender = "10.1.0." + std::to_string(++row) + ":27960";
    CServerReply* reply = Reply(c.reply, c.reply.size(), nullptr);
    reply->senderText = sender;
    // A reply without a record is accepted only with this flag, and the parser then creates the
    // record itself.
    reply->lanSource = 1;
    ASSERT_EQ(query_ParseQuake3Reply(reply), 0) << "row " << row;
    CServerRecord* record = srv_FindServer(c.game, sender);
    ASSERT_NE(record, nullptr) << "row " << row;
    EXPECT_EQ(record->gameType.load(), c.game) << "row " << row;
    EXPECT_EQ(Name(record), "H") << "row " << row;
  }
}

TEST_F(Quake3Test, ShortRepliesShutDownAndUnknownSendersAreDropped) {
  CServerRecord* server = Server(21);
  const Bytes full = Status({{"sv_hostname", "new"}});
  // 31 bytes are one short of the smallest reply the parser reads.
  const Bytes cut31(full.begin(), full.begin() + 31);
  EXPECT_EQ(Parse(cut31, server), -1);
  EXPECT_EQ(Name(server), "old name");
  EXPECT_EQ(server->answerCount.load(), 0);

  // The flag is global, so it is cleared right after the call; otherwise the parses that follow
  // would be refused for the wrong reason. The full reply used here shows that the flag alone
  // causes the -1.
  g_shutdown = 1;
  EXPECT_EQ(Parse(full, server), -1);
  g_shutdown = 0;
  EXPECT_EQ(Name(server), "old name");

  // no record and no LAN source flag
  CServerReply* stray = Reply(full, full.size(), nullptr);
  stray->senderText = "10.9.9.9:1";
  EXPECT_EQ(query_ParseQuake3Reply(stray), -1);
  EXPECT_EQ(srv_FindServer(2, "10.9.9.9:1"), nullptr);
  EXPECT_EQ(query_ParseQuake3Reply(nullptr), -1);
}

// Noise from a queried address (even one that looks like a status reply
// behind a damaged header) is no answer: the server stays as it was.
TEST_F(Quake3Test, RepliesWithoutTheOutOfBandHeaderAreNoAnswer) {
  // These pairs and the player line are well formed, so a parser that let the header pass would
  // change the name, the rules and the players, and the checks below would see it.
  const std::string pairs = "\\sv_hostname\\junk\\mapname\\q3dm1\\sv_maxclients\\8\n0 5 \"bot\"\n";
  // Among the rows are a missing header, one wrong byte in it and a byte in front of it. The two
  // 0xFF bytes of the fourth row are a valid start before infoResponse, but not before
  // statusResponse.
  const Bytes garbage[] = {
      ByteBuilder().text("statusResponse\n").text(pairs).bytes(),
      ByteBuilder().hex("ff ff ff fe").text("statusResponse\n").text(pairs).bytes(),
      ByteBuilder().hex("00 ff ff ff ff").text("statusResponse\n").text(pairs).bytes(),
      ByteBuilder().hex("ff ff").text("statusResponse").zeros(10).text(pairs).bytes(),
      ByteBuilder().text(std::string(64, 'A')).bytes(),
      ByteBuilder().hex("9c 21 07 ee 00 13 5a 5a").text(pairs).bytes(),
  };
  // All rows share one record, so a change made by any of them would also show in the rows after
  // it.
  CServerRecord* server = Server(21);
  for (size_t row = 0; row < sizeof garbage / sizeof garbage[0]; ++row) {
    EXPECT_EQ(Parse(garbage[row], server), -1) << "row " << row;
    EXPECT_EQ(server->answerCount.load(), 0) << "row " << row;
    EXPECT_EQ(server->rulesReceived.load(), 0) << "row " << row;
    EXPECT_EQ(Name(server), "old name") << "row " << row;
    EXPECT_TRUE(Players(server).empty()) << "row " << row;
  }
  // The same pairs behind the right header are accepted, which proves that the rows above failed
  // because of their headers.
  EXPECT_EQ(Parse(ByteBuilder().raw(kFF4).text("statusResponse\n").text(pairs).bytes(), server), 0);
  EXPECT_EQ(server->answerCount.load(), 1);
  EXPECT_EQ(Name(server), "junk");
}

// ---- pass 1: which game ----------------------------------------------------------------

TEST_F(Quake3Test, GameDetectionTable) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The order of the keys matters, because a type that is settled can hold against a later key.
  // Protocol 32 alone gives 31, but after cashlimit it stays 22; protocol 3 alone gives 10, but
  // after version 5.0 it stays 12. Not each key is final: the gamedir arena still gives 107 after
  // a Quake II version.
  struct Case {
    int current;  // the record's game type before the reply
    Pairs pairs;
    int expected;
  } const cases[] = {
      {21, {{"version", "IOQ3 1.36+oa linux"}}, 113},
      {21, {{"version", "IOQ3 1.36 linux"}}, 21},
      {21, {{"version", "ioq3 1.36_GIT"}}, 21},
      {21, {{"version", "ioq3 1.36+OA"}}, 21},  // "+oa" is compared with case
      {21, {{"version", "Q3 1.32 linux"}}, 21},
      {21, {{"version", "CNQ3 1.51"}}, 21},
      {21, {{"version", "ET 2.60b"}}, 61},
      {21, {{"version", "ETTV 1"}}, 61},
      {21, {{"version", "JAmp: v1.0.1.0"}}, 63},
      {21, {{"version", "(internal)JAmp: v1"}}, 63},
      {21, {{"version", "JK2MP: v1.04"}}, 42},
      {21, {{"version", "GTV 0.1"}}, 21},
      {21, {{"version", "Wolf 1.41"}}, 39},
      {21, {{"version", "tremulous 1.1.0"}}, 100},
      {21, {{"version", "Iron Grip: Warlord 1"}}, 119},
      {21, {{"version", "Medal of Honor Spearhead 2.15"}}, 55},
      {21, {{"version", "q2pro r1"}}, 5},  // any other version: Quake II
      {21, {{"version", "5.61 x86"}}, 12},
      {21, {{"version", "R1Q2 b7000"}, {"game", "arena"}}, 5},  // decided
      {21, {{"game", "arena"}}, 107},
      {21, {{"game", "q3ut4"}}, 108},
      {21, {{"mapname", "ra2map3"}, {"gamename", "Nexuiz"}}, 87},
      {21, {{"dialog", "2"}}, 10},
      {21, {{"ctf_sintek_skin", "x"}}, 10},
      {21, {{"cashlimit", "0"}}, 22},
      {21, {{"dm_locational_damage", "1"}}, 22},
      {21, {{"game_version", "SOF2MP-1.03"}}, 44},
      {21, {{"protocol", "34"}}, 5},
      {21, {{"protocol", "3"}}, 10},
      {21, {{"protocol", "32"}}, 31},
      {21, {{"cashlimit", "0"}, {"protocol", "32"}}, 22},
      {21, {{"version", "5.0"}, {"protocol", "3"}}, 12},
      {21, {{"gamename", "CoD:United Offensive"}, {"protocol", "3"}}, 80},
      {21, {{"gamename", "call of duty"}}, 68},
      {21, {{"gamename", "Call Of Duty 2"}}, 94},
      {21, {{"gamename", "call of duty: world at war"}}, 120},
      {21, {{"gamename", "baseoa"}}, 113},
      {21, {{"version", "IOQ3 1.36+oa"}, {"gamename", "baseq3"}}, 113},
      {5, {{"gamename", "baseq3"}}, 21},
      {21, {{"gamename", "wop"}}, 110},
      {21, {{"version", "q2 3.20"}, {"gamename", "data1"}, {"gamedir", "arena"}}, 107},
      {21, {{"version", "Q3 1.32"}, {"challenge", "x73"}}, 115},
      {21, {{"gamename", "Warsow"}, {"challenge", "x73"}}, 101},  // decided first
      // keys that name no game keep the record's type (not the header's guess)
      {21, {{"sv_hostname", "x"}, {"g_needpass", "0"}}, 21},
      {113, {{"sv_hostname", "x"}, {"protocol", "71"}}, 113},
      {68, {{"gamename", "unknown mod"}}, 68},
      {0, {{"sv_hostname", "x"}}, 2},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    // The record starts with the row's type, because a reply that names no game keeps it. Only
    // type 0 in the last row gives way to the header's guess 2.
    CServerRecord* server = Server(c.current);
    ASSERT_EQ(Parse(Status(c.pairs), server), 0) << "row " << row;
    EXPECT_EQ(server->gameType.load(), c.expected) << "row " << row;
  }
}

// ---- pass 2: the record -------------------------------------------------------------------

TEST_F(Quake3Test, PairsFillTheRecord) {
  CServerRecord* server = Server(21);
  // The x is the 101st character and shows the order of the two steps. Cutting to 96 first removes
  // it, and the run of n then shrinks to "nnn"; shortening the run first would leave "nnnx".
  const std::string longName = std::string(100, 'n') + "x";
  // no line feed after the pairs: a reply without a player list
  Bytes reply = Status({{"sv_hostname", "^1Big^7  Serverrrrrrr"},
                        {"mapname", "q3dm17"},
                        {"sv_maxclients", "16"},
                        {"sv_privateclients", "2"},
                        {"sv_punkbuster", "1"},
                        {"version", "Q3 1.32c"},
                        {"protocol", "68X"},
                        {"gamename", "BaseQ3"},
                        {"g_gametype", "4"},
                        {"timelimit", "20"},
                        {"fraglimit", "30"},
                        {"teamplay", "1"},
                        {"mode_current", "ctf"},
                        {"redscore", "7"},
                        {"bluescore", "9"},
                        {"url", "http://x"},
                        {"admin", "Ann"},
                        {"e-mail", "a@b"},
                        {"features", "vote"},
                        {"clients", "3"},
                        {"Custom_Key", "custom value"}});
  reply.pop_back();
  ASSERT_EQ(Parse(reply, server), 0);
  // The run of r is limited to three, while the colour codes and the double blank stay in the
  // stored name.
  EXPECT_EQ(Name(server), "^1Big^7  Serverrr");
  EXPECT_EQ(Text(server, SRV_TEXT_MAP), "q3dm17");
  EXPECT_EQ(server->maxPlayers.load(), 16);
  EXPECT_EQ(server->reservedSlots.load(), 2);
  EXPECT_EQ(server->punkBuster.load(), 1);
  EXPECT_EQ(server->currentPlayers.load(), 3);
  EXPECT_EQ(Text(server, SRV_TEXT_VERSION), "Q3 1.32c");
  // Protocol and modification are stored in lower case, but the version keeps its case.
  EXPECT_EQ(Text(server, SRV_TEXT_PROTOCOL), "68x");
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "baseq3");
  EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), "4");
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "20");
  EXPECT_EQ(Text(server, SRV_TEXT_FRAGLIMIT), "30");
  EXPECT_EQ(Text(server, SRV_TEXT_TEAMPLAY), "1");
  EXPECT_EQ(Text(server, SRV_TEXT_MODE), "ctf");
  // The scores are stored by colour number, 4 for red and 14 for blue, the same numbers the player
  // lines of game 44 give to their Red and Blue teams.
  EXPECT_EQ(server->teamScores[4].load(), 7);
  EXPECT_EQ(server->teamScores[14].load(), 9);
  EXPECT_EQ(Text(server, SRV_TEXT_WEBSITE), "http://x");
  // Admin, e-mail and features share one text field, each behind a label of its own.
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), "Admin: Ann E-mail: a@b Features: vote");
  EXPECT_EQ(Rule(server, "custom_key"), "custom value");
  // The rule list keeps the value as it was sent; the shortening applies to the name field alone.
  EXPECT_EQ(Rule(server, "sv_hostname"), "^1Big^7  Serverrrrrrr");
  EXPECT_EQ(server->rulesReceived.load(), 1);
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->updateInProgress.load(), 0);  // also without a player list
  EXPECT_EQ(server->answerCount.load(), 1);

  // a second "admin" does not extend comments that hold "Admin: " already
  ASSERT_EQ(Parse(Status({{"admin", "Bob"}, {"hostname", longName}}), server), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), "Admin: Ann E-mail: a@b Features: vote");
  EXPECT_EQ(Name(server), "nnn");  // cut to 96, then the run limited to 3
  EXPECT_EQ(server->answerCount.load(), 2);
}

TEST_F(Quake3Test, PasswordFlags) {
  // For needpass the lowest bit counts, not whether the number is zero: 2 clears the flags and 3
  // sets them. An empty value counts as 0.
  struct Case {
    const char* key;
    const char* value;
    int flag;
  } const cases[] = {
      {"needpass", "2", 0}, {"needpass", "3", 1}, {"needpass", "1", 1}, {"needpass", "0", 0}, {"needpass", "", 0},
      {"pswrd", "0", 0},    {"pswrd", "1", 1},    {"g_needpass", "0", 0}, {"g_needpass", "1", 1},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server(21);
    // Both flags start at the opposite of the expected value, so a parser that did not write them
    // would fail in each row.
    server->passwordFlag = 1 - c.flag;
    server->passwordFlag2 = 1 - c.flag;
    ASSERT_EQ(Parse(Status({{c.key, c.value}}), server), 0);
    EXPECT_EQ(server->passwordFlag.load(), c.flag) << c.key << "=" << c.value;
    EXPECT_EQ(server->passwordFlag2.load(), c.flag) << c.key << "=" << c.value;
  }
}

TEST_F(Quake3Test, GameSpecificKeys) {
  // For game 94 the version comes from shortversion and the game type from mp_gametype.
  CServerRecord* cod = Server(94);
  ASSERT_EQ(Parse(Status({{"gamename", "call of duty 2"}, {"shortversion", "1.3"}, {"mp_gametype", "dm"}}), cod), 0);
  EXPECT_EQ(Text(cod, SRV_TEXT_VERSION), "1.3");
  EXPECT_EQ(Text(cod, SRV_TEXT_GAMETYPE), "dm");

  // The same kind of keys means nothing for game 21: they must leave the version, the game type
  // and the modification empty.
  CServerRecord* q3 = Server(21);
  ASSERT_EQ(Parse(Status({{"shortversion", "1.3"}, {"gametype", "ctf"}, {"fs_game", "cpma"}}), q3), 0);
  EXPECT_EQ(Text(q3, SRV_TEXT_VERSION), "");
  EXPECT_EQ(Text(q3, SRV_TEXT_GAMETYPE), "");
  EXPECT_EQ(Text(q3, SRV_TEXT_MODIFICATION), "");

  // Game 101 does read gametype and fs_game, and the modification is again put in lower case.
  CServerRecord* warsow = Server(101);
  ASSERT_EQ(Parse(Status({{"gamename", "Warsow"}, {"gametype", "ca"}, {"fs_game", "Basewsw"}}), warsow), 0);
  EXPECT_EQ(Text(warsow, SRV_TEXT_GAMETYPE), "ca");
  EXPECT_EQ(Text(warsow, SRV_TEXT_MODIFICATION), "basewsw");

  CServerRecord* wolf = Server(39);
  // The control bytes at both ends are removed from the name, but the blank behind the first one
  // stays.
  ASSERT_EQ(Parse(Status({{"version", "Wolf 1.4"}, {"sv_hostname", "\x02 Wolf Server\x1f\x01"}}), wolf), 0);
  EXPECT_EQ(Name(wolf), " Wolf Server");

  CServerRecord* sof2 = Server(44);
  ASSERT_EQ(Parse(Status({{"game_version", "sof2mp-1.03"}}), sof2), 0);
  std::string team;
  srv_GetTeamName(sof2, 2, &team);
  EXPECT_EQ(team, "Blue");
  // The team names depend on what follows "sof2mp-": with 1.03 team 2 is called Blue, with nothing
  // behind the dash it has no name.
  CServerRecord* sof2old = Server(44);
  ASSERT_EQ(Parse(Status({{"game_version", "sof2mp-"}}), sof2old), 0);
  srv_GetTeamName(sof2old, 2, &team);
  EXPECT_EQ(team, "");
}

TEST_F(Quake3Test, SectionSkipsCaptionLines) {
  CServerRecord* server = Server(5);
  // Two captions, "info string" and "keys and values", stand between the pairs and must not be
  // taken as keys or values. If one were, the pairs after it would shift by one, and hostname or
  // maxclients would be lost. The last backslash and line feed close the section, so the line with
  // p1 is read as a player.
  const Bytes reply = ByteBuilder().raw(kFF4).text("print\n").pair("a", "1").text("\\info string\n\\")
                          .text("hostname\\Q2\\keys and values\nmaxclients\\8\\\n")
                          .text("3 40 \"p1\"\n").bytes();
  ASSERT_EQ(Parse(reply, server), 0);
  EXPECT_EQ(Name(server), "Q2");
  EXPECT_EQ(server->maxPlayers.load(), 8);
  EXPECT_EQ(Rule(server, "a"), "1");
  ASSERT_EQ(Players(server).size(), 1u);
  EXPECT_EQ(Players(server)[0].name, "p1");
}

// ---- players -----------------------------------------------------------------------------

TEST_F(Quake3Test, Quake3PlayersAndPurgeAcrossTwoReplies) {
  // The second reply lists "a" but not "gone", so a player missing from a complete list has to
  // disappear. No clients key is sent, so the count of 2 and then 1 comes from the player lines.
  CServerRecord* server = Server(21);
  ASSERT_EQ(Parse(Status({{"sv_hostname", "x"}, {"version", "Q3 1.32"}}, "0 50 \"a\"\n3 20 \"gone\"\n"), server),
            0);
  ASSERT_EQ(Players(server).size(), 2u);
  EXPECT_EQ(server->currentPlayers.load(), 2);

  const Bytes reply = ByteBuilder().raw(kFF4).text("statusResponse\n").pair("sv_hostname", "x")
                          .pair("version", "Q3 1.32").text("\n0 50 \"a\"\n").bytes();
  ASSERT_EQ(Parse(reply, server), 0);
  EXPECT_EQ(Name(server), "x");
  EXPECT_EQ(server->gameType.load(), 21);
  const std::vector<Player> players = Players(server);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].name, "a");
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].frags, 0);
  EXPECT_EQ(players[0].ping, 50);
  EXPECT_EQ(players[0].teamColor, static_cast<COLORREF>(-1));
  EXPECT_EQ(server->currentPlayers.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);
  EXPECT_EQ(server->updateInProgress.load(), 0);

  // a reply whose list is empty removes everybody; one without a list keeps them
  ASSERT_EQ(Parse(Status({{"sv_hostname", "x"}}), server), 0);
  EXPECT_EQ(Players(server).size(), 0u);
  // This puts "b" on the record, so the next reply, which has no list, has somebody to keep.
  ASSERT_EQ(Parse(Status({{"sv_hostname", "y"}}, "1 1 \"b\"\n"), server), 0);
  const Bytes noList = ByteBuilder().raw(kFF4).text("statusResponse\n").pair("sv_hostname", "z")
                           .pair("pad", std::string(20, 'p')).bytes();
  ASSERT_EQ(Parse(noList, server), 0);
  EXPECT_EQ(Name(server), "z");
  EXPECT_EQ(Players(server).size(), 1u);
}

TEST_F(Quake3Test, Quake3PlayerLineForms) {
  struct Case {
    int game;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string lines;
    std::vector<Player> expected;
  };
  // This value marks a player without a team colour; 0 would not do, since it is a real colour,
  // black.
  const COLORREF none = static_cast<COLORREF>(-1);
  // The game decides where a line's fields are. For 21 the name runs to the last quote, so it may
  // hold quotes, and a blank line uses up no id. For 107 a quoted address follows the name and is
  // dropped. For 101 the team follows the name and may be missing; for 44 it stands before the
  // name. In the row for 119 a ping of 0 makes the player a bot, while the ping of 0 in the row
  // for 107 does not.
  const Case cases[] = {
      {21, {}, "12 33 \"^1Red \"quoted\" name\"\n", {{0, "^1Red \"quoted\" name", 12, 33, 0, 0, 0, 0, "", none}}},
      {21, {}, "-3 999 \"a\"\n\n5 7 \"b\"\n",
       {{0, "a", -3, 999, 0, 0, 0, 0, "", none}, {1, "b", 5, 7, 0, 0, 0, 0, "", none}}},
      {21, {}, "1 2 unquoted\n", {{0, "unquoted", 1, 2, 0, 0, 0, 0, "", none}}},
      {107, {{"game", "arena"}}, "4 60 \"alien\" \"10.0.0.1:27901\"\n2 0 \"bot\" \"\"\n",
       {{0, "alien", 4, 60, 0, 0, 0, 0, "", none}, {1, "bot", 2, 0, 0, 0, 0, 0, "", none}}},
      {101, {{"gamename", "Warsow"}}, "10 40 \"w1\" 2\n11 41 \"w2\" 3\n1 0 \"watcher\" 0\n2 2 \"plain\"\n",
       {{0, "w1", 10, 40, 2, 2, 2, 0, "Alpha", 0x2341FF},
        {1, "w2", 11, 41, 3, 3, 3, 0, "Beta", 0xFF3E96},
        {2, "watcher", 1, 0, 0, 0, 0, 0, "Spectator", 0x7F7F7F},
        {3, "plain", 2, 2, 0, 0, 0, 0, "", none}}},
      {44, {{"game_version", "sof2mp-1.03"}}, "5 50 1 \"r\"\n6 60 2 \"b\"\n7 70 0 \"o\"\n",
       {{0, "r", 5, 50, 4, 4, 4, 0, "Red", none},
        {1, "b", 6, 60, 14, 14, 14, 0, "Blue", none},
        {2, "o", 7, 70, 0, 0, 0, 0, "Observers", none}}},
      {119, {{"version", "Iron Grip: Warlord 1"}}, "0 0 \"zero\"\n",
       {{0, "zero", 0, 0, 0, 0, 0, 1, "", none}}},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    CServerRecord* server = Server(c.game);
    ASSERT_EQ(Parse(Status(c.pairs, c.lines), server), 0) << "row " << row;
    // The type is checked before the players, because a wrong game would read the lines in another
    // layout and make the later messages misleading.
    ASSERT_EQ(server->gameType.load(), c.game) << "row " << row;
    const std::vector<Player> players = Players(server);
    // This must be an ASSERT: with a different number of players the loop below could index past
    // the expected list.
    ASSERT_EQ(players.size(), c.expected.size()) << "row " << row;
    for (size_t i = 0; i < players.size(); ++i) {
      const Player& p = players[i];
      const Player& e = c.expected[i];
      EXPECT_EQ(p.id, e.id) << "row " << row << " player " << i;
      EXPECT_EQ(p.name, e.name) << "row " << row << " player " << i;
      EXPECT_EQ(p.frags, e.frags) << "row " << row << " player " << i;
      EXPECT_EQ(p.ping, e.ping) << "row " << row << " player " << i;
      EXPECT_EQ(p.top, e.top) << "row " << row << " player " << i;
      EXPECT_EQ(p.bottom, e.bottom) << "row " << row << " player " << i;
      EXPECT_EQ(p.packed, e.packed) << "row " << row << " player " << i;
      EXPECT_EQ(p.isBot, e.isBot) << "row " << row << " player " << i;
      EXPECT_EQ(p.colorText, e.colorText) << "row " << row << " player " << i;
      EXPECT_EQ(p.teamColor, e.teamColor) << "row " << row << " player " << i;
    }
  }
}

TEST_F(Quake3Test, WarsowListEndsAtChallengeAndSetsTeamColours) {
  CServerRecord* server = Server(101);
  // The challenge line in the middle ends the list, so "b" is not read although its line is well
  // formed. Team 1 is a valid team with the name "None".
  ASSERT_EQ(Parse(Status({{"gamename", "Warsow"}}, "1 2 \"a\" 1\n\\challenge\\x\n3 4 \"b\" 1\n"), server), 0);
  ASSERT_EQ(Players(server).size(), 1u);
  EXPECT_EQ(Players(server)[0].colorText, "None");
  // The colours of all four teams are set on the record, not just that of the one player's team.
  EXPECT_EQ(server->teamColors[0].load(), 0x7F7F7Fu);
  EXPECT_EQ(server->teamColors[1].load(), 0x000000u);
  EXPECT_EQ(server->teamColors[2].load(), 0x2341FFu);
  EXPECT_EQ(server->teamColors[3].load(), 0xFF3E96u);
}

TEST_F(Quake3Test, QuakeWorldPlayerLines) {
  CServerRecord* server = Server(2);
  // The lines hold eight fields: frags are the second, ping the fourth, then come the quoted name
  // and another quoted text, and the two colours end the line. The line with a single x ends the
  // list, so "after" is not read.
  const Bytes reply = ByteBuilder().raw(kFF4).text("n\\hostname\\QW\\maxclients\\16\n")
                          .text("5 12 30 25 \"Name With Blanks\" \"base\" 4 3\n")
                          .text("6 123456 30 7 \"b\" \"\" 17 2\n")
                          .text("x\n7 1 1 1 \"after\" \"\" 0 0\n").bytes();
  ASSERT_EQ(Parse(reply, server), 0);
  EXPECT_EQ(server->gameType.load(), 2);
  const std::vector<Player> players = Players(server);
  ASSERT_EQ(players.size(), 2u);  // a one-character line ends the list
  EXPECT_EQ(players[0].name, "Name With Blanks");
  EXPECT_EQ(players[0].frags, 12);
  EXPECT_EQ(players[0].ping, 25);
  EXPECT_EQ(players[0].top, 4);
  EXPECT_EQ(players[0].bottom, 3);
  // The bottom colour takes the low four bits and the top colour the next four: 3 + 4 * 16 = 67.
  EXPECT_EQ(players[0].packed, 3 + 4 * 16);
  EXPECT_EQ(players[1].frags, 9999);  // a 6-character number
  // A colour is cut to four bits before it is packed. 17 becomes 1, so the result is 2 + 16 = 18
  // and the top colour cannot spill into higher bits.
  EXPECT_EQ(players[1].packed, 2 + (17 & 15) * 16);
  EXPECT_EQ(server->currentPlayers.load(), 2);
}

TEST_F(Quake3Test, BotsByPing) {
  CServerRecord* server = Server(21);
  ASSERT_EQ(Parse(Status({{"version", "Q3 1.32"}}, "0 0 \"b1\"\n0 0 \"b2\"\n0 40 \"human\"\n"), server), 0);
  EXPECT_EQ(server->bots.load(), 0);
  // The same reply is parsed with the switch off and then on. Two of its three players have ping
  // 0, so bots goes from 0 to 2, and the player with ping 40 is not marked.
  g_zeroPingPlayersAreBots = 1;
  ASSERT_EQ(Parse(Status({{"version", "Q3 1.32"}}, "0 0 \"b1\"\n0 0 \"b2\"\n0 40 \"human\"\n"), server), 0);
  EXPECT_EQ(server->bots.load(), 2);
  EXPECT_EQ(Players(server)[0].isBot, 1);
  EXPECT_EQ(Players(server)[2].isBot, 0);
}

// DarkPlaces servers count their bots among the clients and name their
// number in a "bots" key, which beats the guess by ping.
TEST_F(Quake3Test, BotsKeyCountsTheBots) {
  // The guess by ping is switched on, so that the bots key has something to compete with.
  g_zeroPingPlayersAreBots = 1;
  // The info reply has no player lines, so its 3 bots can come from the key alone. A negative
  // count is raised to 0 and does not reach the record.
  const struct {
    const char* what;
    Bytes reply;
    int players, bots;
  } cases[] = {
      {"info reply", ByteBuilder().raw(kFF4).text("infoResponse\n").pair("gamename", "Nexuiz").pair("clients", "4")
                         .pair("bots", "3").pair("hostname", "D").bytes(), 4, 3},
      {"status reply with a bot of ping 0 and one that is not",
       Status({{"gamename", "Nexuiz"}, {"clients", "3"}, {"bots", "2"}}, "0 0 \"b1\"\n0 40 \"b2\"\n0 0 \"human\"\n"), 3,
       2},
      {"a count below 0", Status({{"gamename", "Nexuiz"}, {"clients", "1"}, {"bots", "-4"}}), 1, 0},
  };
  for (const auto& c : cases) {
    CServerRecord* server = Server(87);
    ASSERT_EQ(Parse(c.reply, server), 0) << c.what;
    // The clients number is stored as sent: the bots are part of it and are not subtracted.
    EXPECT_EQ(server->currentPlayers.load(), c.players) << c.what;
    EXPECT_EQ(server->bots.load(), c.bots) << c.what;
    EXPECT_NE(Rule(server, "bots"), "(none)") << c.what;  // still listed with the rules
  }
}

TEST_F(Quake3Test, UrbanTerrorInfoReplyDoesNotCountAsPlayers) {
  CServerRecord* server = Server(108);
  // The reply carries a well-formed player line, yet for this game an info reply must not mark the
  // players as received. Otherwise the status reply with the real list might seem unnecessary.
  const Bytes info = ByteBuilder().raw(kFF4).text("infoResponse\n\\").text("gamename\\q3ut4\\hostname\\U\n")
                         .text("1 2 \"p\"\n").bytes();
  ASSERT_EQ(Parse(info, server), 0);
  EXPECT_EQ(server->playersReceived.load(), 0);
  ASSERT_EQ(Parse(Status({{"gamename", "q3ut4"}}, "1 2 \"p\"\n"), server), 0);
  EXPECT_EQ(server->playersReceived.load(), 1);
}

// ---- rules replaced by each reply ---------------------------------------------------------

TEST_F(Quake3Test, AReplyReplacesTheRulesOfTheReplyBefore) {
  // A status reply replaces the whole rule list: old_key is gone after the second reply and
  // kept_key has its new value. The info reply afterwards adds to the list instead, so both
  // kept_key and hostname are found.
  CServerRecord* server = Server(2, "10.3.0.1:27960");
  ASSERT_EQ(Parse(Status({{"sv_hostname", "A"}, {"old_key", "1"}, {"kept_key", "2"}}), server), 0);
  ASSERT_EQ(Parse(Status({{"sv_hostname", "A"}, {"kept_key", "3"}}), server), 0);
  EXPECT_EQ(Rule(server, "old_key"), "(none)");
  EXPECT_EQ(Rule(server, "kept_key"), "3");
  // An info reply (fewer keys) leaves what the status reply listed.
  const Bytes info = ByteBuilder().raw(kFF4).text("infoResponse\n\\").text("hostname\\I\\pad\\")
                         .text(std::string(24, 'p')).text("\n").bytes();
  ASSERT_EQ(Parse(info, server), 0);
  EXPECT_EQ(Rule(server, "kept_key"), "3");
  EXPECT_EQ(Rule(server, "hostname"), "I");
}

// Servers that send new keys in every reply: 20 of them over 100 rounds
// (once 719,000 rules and +125 MB) hold only the keys of their last reply,
// and the interned table holds only those.
TEST_F(Quake3Test, RuleKeyChurnKeepsMemoryFlat) {
  constexpr int kServers = 20;
  constexpr int kKeys = 40;
  std::vector<CServerRecord*> servers;
  for (int i = 0; i < kServers; ++i) servers.push_back(Server(2, ("10.4.0." + std::to_string(i + 1) + ":27960").c_str()));
  // The table may hold entries of earlier tests, so the last check measures the growth from here
  // and not the total.
  const int internBefore = str_InternCount();
  auto round = [&](int n) {
    for (int i = 0; i < kServers; ++i) {
      // Each server sends 41 pairs per round: sv_hostname, which is the same for all, and 40 keys
      // that hold the round, the server and a number, as in r100_s0_k0, and so do not occur twice.
      std::vector<std::pair<std::string, std::string>> pairs{{"sv_hostname", "churn"}};
      for (int k = 0; k < kKeys; ++k)
        pairs.push_back({"r" + std::to_string(n) + "_s" + std::to_string(i) + "_k" + std::to_string(k), "v"});
      // An ASSERT inside a lambda leaves the lambda, not the test; the checks after the rounds
      // still run.
      ASSERT_EQ(Parse(Status(pairs), servers[static_cast<size_t>(i)]), 0);
    }
  };
  // Each server's list is counted under its own lock, one server at a time.
  auto rules = [&] {
    size_t total = 0;
    for (CServerRecord* server : servers) {
      srv_LockRules(server);
      total += server->rules.size();
      srv_UnlockRules(server);
    }
    return total;
  };
  // Rounds 100 to 199 spell their keys at the same length.
  round(100);
  // The first round is the measure for the rest: a steady state has to show the same numbers after
  // each later round.
  const size_t rulesAfterFirst = rules();
  const int entriesAfterFirst = str_InternCount();
  const size_t bytesAfterFirst = str_InternBytes();
  // 20 servers with 41 rules each make 820.
  EXPECT_EQ(rulesAfterFirst, static_cast<size_t>(kServers * (kKeys + 1)));
  for (int n = 101; n < 200; ++n) round(n);
  EXPECT_EQ(rules(), rulesAfterFirst);
  // An equal count means that the keys of the 99 replaced rounds were released. The byte total can
  // be compared exactly because the keys of all these rounds have the same lengths.
  EXPECT_EQ(str_InternCount(), entriesAfterFirst);
  EXPECT_EQ(str_InternBytes(), bytesAfterFirst);
  // The growth is at most 801 entries: 800 keys that belong to one server each and one sv_hostname
  // shared by all 20.
  EXPECT_LE(str_InternCount() - internBefore, kServers * kKeys + 1);
}

// ---- LAN replies -----------------------------------------------------------------------------

TEST_F(Quake3Test, LanRepliesCreateRecordsUpToTheCap) {
  query_ResetLanRecordCap(2);
  // The version makes these records type 21, the type they are looked up by below. Without a key
  // that names the game they would get the header's guess 2.
  const Bytes reply = Status({{"sv_hostname", "lan"}, {"version", "Q3 1.32"}}, "1 2 \"p\"\n");
  for (int n = 1; n <= 3; ++n) {
    CServerReply* r = Reply(reply, reply.size(), nullptr);
    r->senderText = "192.168.7." + std::to_string(n) + ":27960";
    r->lanSource = 1;
    r->ipFlag = 1;
    // The first two senders use up both slots, so the third reply gives -1 and leaves no record
    // behind.
    EXPECT_EQ(query_ParseQuake3Reply(r), n <= 2 ? 0 : -1) << n;
  }
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);
  EXPECT_EQ(srv_FindServer(21, "192.168.7.3:27960"), nullptr);
  CServerRecord* record = srv_FindServer(21, "192.168.7.1:27960");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_EQ(record->discoveryGameType.load(), 21);
  EXPECT_EQ(record->averagePing.load(), 0);
  // The tree code of a LAN record is 0x90000000 combined with its game type.
  EXPECT_EQ(record->treeItemCode.load(), 0x90000000u | 21u);
  EXPECT_EQ(Name(record), "lan");

  // a known LAN server keeps answering once the cap is used up
  CServerReply* again = Reply(reply, reply.size(), nullptr);
  again->senderText = "192.168.7.1:27960";
  again->lanSource = 1;
  EXPECT_EQ(query_ParseQuake3Reply(again), 0);
  // The second answer went to the existing record: it took no slot, and none was left.
  EXPECT_EQ(record->answerCount.load(), 2);

  // A negative cap counts as 0.
  query_ResetLanRecordCap(-5);
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);
  // Without an argument the call restores the default cap, so the small values used here do not
  // stay in force.
  query_ResetLanRecordCap();
  EXPECT_EQ(query_LanRecordSlotsLeft(), REPLY_LAN_RECORD_CAP);
}

TEST_F(Quake3Test, RepliesOfOneServerParsedAtOnce) {
  // LAN datagrams of one server are parsed on threads of their own; the
  // record's locks and atomics keep them apart, and the cap is never overdrawn.
  query_ResetLanRecordCap(10);
  // This record exists before the threads start and is shared by them, so the replies sent to it
  // compete for the same fields, rules and players.
  CServerRecord* server = Server(21);
  const Bytes reply = Status({{"sv_hostname", "busy"}, {"version", "Q3 1.32"}, {"admin", "a"}},
                             "1 2 \"p\"\n3 0 \"q\"\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop changes t while earlier threads run.
    // The rest is captured by reference, which holds because the threads are joined before the
    // test ends.
    threads.emplace_back([&, t] {
      for (int n = 0; n < 50; ++n) {
        // Odd rounds go to the shared record, 100 in all. Even rounds come from 100 different LAN
        // addresses without a record and compete for the 10 slots.
        CServerReply* r = Reply(reply, reply.size(), (n & 1) ? server : nullptr);
        r->senderText = "10.4." + std::to_string(t) + "." + std::to_string(n) + ":27960";
        r->lanSource = 1;
        // The result is not checked, because 90 of the LAN replies must be refused and which ones
        // depends on how the threads are scheduled.
        query_ParseQuake3Reply(r);
      }
    });
  }
  // The checks below have to wait for all threads; before that, the counts could still change.
  for (std::thread& t : threads) t.join();
  // After 100 parses of the same two players there must be two entries and no duplicates.
  EXPECT_EQ(Players(server).size(), 2u);
  EXPECT_EQ(Name(server), "busy");
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);
  // Any of the even addresses may have won a slot, so all 100 are looked up. A count below 10
  // would mean a lost slot, a count above it one that was spent twice.
  int created = 0;
  for (int t = 0; t < 4; ++t)
    for (int n = 0; n < 50; n += 2)
      if (srv_FindServer(21, "10.4." + std::to_string(t) + "." + std::to_string(n) + ":27960")) ++created;
  EXPECT_EQ(created, 10);
}

// ---- cut replies ------------------------------------------------------------------------------

TEST_F(Quake3Test, RepliesCutAtEveryByte) {
  // Each length from an exact-size block: under AddressSanitizer a read past
  // the received bytes is reported.
  const Bytes replies[] = {
      Status({{"sv_hostname", "cut"}, {"version", "Q3 1.32"}, {"admin", "a"}}, "1 2 \"p\"\n3 4 \"q\"\n"),
      Status({{"gamename", "Warsow"}}, "1 2 \"a\" 1\n3 4 \"b\"\n"),
      Status({{"game", "arena"}}, "1 2 \"a\" \"ip\"\n"),
      Status({{"game_version", "sof2mp-1.03"}}, "1 2 1 \"a\"\n"),
      ByteBuilder().raw(kFF4).text("n\\hostname\\QW\n5 12 30 25 \"N\" \"base\" 4 3\n").bytes(),
      ByteBuilder().raw(kFF4).text("print\n\\info string\n\\a\\b\\keys and values\nc\\d\\\n0 1 \"x\"\n").bytes(),
      ByteBuilder().raw(kFF4).text("print\nline\n\\a\\b\n").bytes(),
      ByteBuilder().raw(kFF4).text("infoResponse\n\\\\a\\b\n").bytes(),
      ByteBuilder().hex("ff ff").text("infoResponse").zeros(10).text("a\\b\n").bytes(),
      ByteBuilder().raw(kFF4).u8(0xFF).text("n\\a\\b\\\n").bytes(),
  };
  for (const Bytes& full : replies) {
    // The range includes 0, the empty reply, and the full size, so the uncut reply is checked as
    // well.
    for (size_t length = 0; length <= full.size(); ++length) {
      // The record is set up anew for each length, so a type found in a longer or different reply
      // does not steer how this one is read.
      CServerRecord* server = Server(21);
      const int result = query_ParseQuake3Reply(Reply(full, length, server));
      // The result depends on the length alone: from 32 bytes on a reply is accepted, even if the
      // cut falls inside a key, a value or a player line.
      EXPECT_EQ(result, length < 32 ? -1 : 0) << length;
    }
  }
}

}  // namespace

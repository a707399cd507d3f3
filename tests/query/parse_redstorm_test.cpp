/*
 * Checks both Red Storm reply parsers by building replies byte by byte, parsing them into a server
 * record and reading that record back. Later and Older describe a reply of each form; the two
 * Build overloads lay them out, with 32-bit text lengths in the later form and 16-bit ones in the
 * older. Block supplies the settings that end a later reply, and its entry count has to match the
 * reply's player count or the Ghost Recon offsets no longer line up. The fixtures create the
 * record and pick the parser. Beyond well-formed replies, the tests cut them at every length and
 * give lengths larger than the data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "query/parse_redstorm.h"
#include "query/replycommon.h"
#include "query/serverreply.h"
#include "query/stopflags.h"
#include "tests/query/parser_fixture.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

using probe::Rule;
using probe::Text;

// ---- the later form -------------------------------------------------------------------

ByteBuilder& LText(ByteBuilder& b, const std::string& text) { return b.u32(static_cast<uint32_t>(text.size())).text(text); }

// A settings block written at fixed offsets.  Offsets are those of a reply
// with one player entry: Ghost Recon's 5-byte player entries start at
// offset 8, so with more entries everything past offset 8 lies 5 bytes
// further per entry (shift).
class Block {
 public:
  // The shift is in bytes, not entries. The default of 0 suits a layout that does not move with
  // the players, as in SumOfAllFearsBlock.
  explicit Block(size_t shift = 0) : m_shift(shift) {}
  Block& u8(size_t at, uint8_t v) {
    at = place(at);
    grow(at + 1);
    m_bytes[at] = v;
    return *this;
  }
  Block& f32(size_t at, float v) {
    at = place(at);
    grow(at + 4);
    // Copied bytewise because offsets such as 55 are not aligned for a float. The bytes go out in
    // the host's own order.
    memcpy(&m_bytes[at], &v, 4);
    return *this;
  }
  // A 32-bit length text; returns the offset right after it.
  size_t text(size_t at, const std::string& t) {
    ByteBuilder b;
    LText(b, t);
    const size_t placed = place(at);
    grow(placed + b.size());
    memcpy(&m_bytes[placed], b.bytes().data(), b.size());
    // The result is based on the unshifted offset, since callers hand it back to u8, which applies
    // place again; returning the placed offset would shift twice. A 12-character text at 99 gives
    // 99 + 4 + 12 = 115, whatever the shift.
    return at + b.size();
  }
  const Bytes& bytes() const { return m_bytes; }
  // Public so that a test can work out where to cut a reply: with two entries, offset 84 lands at
  // 89. Offset 8 itself stays put, being the start of the first entry.
  size_t place(size_t at) const { return at > 8 ? at + m_shift : at; }

 private:
  // Only enlarges, and fills gaps with zeros, so fields can be written in any order and bytes
  // nobody sets read as 0. The block ends with the furthest byte written, which decides how long
  // the whole reply is.
  void grow(size_t size) {
    if (m_bytes.size() < size) m_bytes.resize(size, 0);
  }
  size_t m_shift;
  Bytes m_bytes;
};

// The defaults make a valid Ghost Recon reply (kind 20 is header byte 0x14), so a test changes
// only what it is about. currentPlayers and players are separate fields and nothing keeps them
// equal; a test that changes one normally has to change the other. With settings left empty, the
// reply stops after the respawn choice.
struct Later {
  int kind = 20;
  std::string name = "Red Storm Server", map = "Mountain", unused = "x", modification = "Origmiss";
  int password = 1;
  uint32_t maxPlayers = 36, currentPlayers = 2;
  std::vector<std::string> players = {"alpha", "beta"};
  uint16_t port = 2346;
  int dedicated = 1, status = 4, mode = 3, respawn = 2;
  std::string comments = "Welcome";
  Bytes settings;
};

// The kind byte sits at offset 9 and the name's length field at offset 25, after 15 zero bytes.
// Settings are appended last, so a test finds their start by subtracting their size from that of
// the whole reply.
Bytes Build(const Later& l) {
  ByteBuilder b;
  b.hex("C0 DE F1 11 00 00 00 F4 03").u8(static_cast<uint8_t>(l.kind)).zeros(15);
  LText(b, l.name);
  LText(b, l.map);
  LText(b, l.unused);
  LText(b, l.modification);
  b.u8(0).u8(static_cast<uint8_t>(l.password)).u32(l.maxPlayers).u32(l.currentPlayers);
  for (const std::string& p : l.players) LText(b, p);
  b.zeros(9).u16(l.port).zeros(6);
  LText(b, "unused one");
  LText(b, "unused two");
  b.u8(static_cast<uint8_t>(l.dedicated)).zeros(4).u8(static_cast<uint8_t>(l.status)).zeros(3);
  b.u8(static_cast<uint8_t>(l.mode)).zeros(3);
  LText(b, l.comments);
  b.u8(static_cast<uint8_t>(l.respawn)).zeros(3);
  b.append(l.settings);
  return b.bytes();
}

// The settings of a Ghost Recon reply with that many player entries (the
// fixture below sends two).
Block GhostReconBlock(size_t entries = 2) {
  // Needs at least one entry: with 0 the unsigned subtraction wraps around to a huge shift. Two
  // entries shift by 5, nine by 40, which moves the difficulty byte from 75 to 115.
  Block k(5 * (entries - 1));
  k.f32(0, 900.0f).u8(8, 1).u8(54, 1).f32(55, 30.0f).f32(59, 12.5f).f32(63, 5.4f).f32(67, 60.0f).f32(71, 3.0f);
  k.u8(75, 2).u8(79, 7).u8(83, 1).u8(84, 0).u8(85, 1).u8(86, 0).u8(92, 1).u8(93, 1);
  const size_t end = k.text(99, "rifle,sniper");  // k = 12
  // These follow the kits text, so they are placed from its end: 115 + 1 = 116 for the next map
  // choice and 115 + 5 = 120 for the map repetitions.
  k.u8(end + 1, 2).u8(end + 5, 4);
  return k;
}

// No shift here, although the tests send this block behind two player names: these offsets stay
// the same. The byte at 54 is 0 while 99 seconds stand at 55, a pair for which "No timeout" is
// expected rather than "99.00". The empty kits text still takes its 4 length bytes, so end is 93.
Block SumOfAllFearsBlock() {
  Block k;
  k.u8(54, 0).f32(55, 99.0f).f32(59, 45.0f).u8(63, 1).u8(67, 3).u8(72, 1).u8(73, 0).u8(74, 1).u8(75, 0).u8(76, 1);
  k.u8(82, 2).u8(83, 0);
  const size_t end = k.text(89, "");  // k = 0
  k.u8(end + 1, 1).u8(end + 5, 9);
  return k;
}

class RedStormTest : public ParserTest {
 protected:
  // The game given here is just the record's starting type. Several tests pass a different one on
  // purpose, to see the parser replace it with the game named by the reply header.
  static CServerRecord* Server(int game = GAME_GHOSTRECON, const char* key = "127.0.0.1:2348") {
    return srv_Create("old", nullptr, key, nullptr, nullptr, nullptr, 0x1000000 | game, 0, game);
  }
  // Passes the whole byte string. Tests that cut a reply short call the parser directly and give
  // probe::Reply a length.
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseRedStormReply(probe::Reply(bytes, server));
  }
};

TEST_F(RedStormTest, HeaderBytesNameTheGame) {
  struct Case {
    const char* header;
    int game;  // 0: dropped
  } const cases[] = {
      {"C0 DE F1 11 00 00 00 F4 03 0D", GAME_SUMOFALLFEARS}, {"C0 DE F1 11 00 00 00 F4 03 0E", GAME_SUMOFALLFEARS},
      {"C0 DE F1 11 00 00 00 F4 03 14", GAME_GHOSTRECON},    {"C0 DE F1 11 00 00 00 F4 03 0F", 0},
      {"C0 DE F1 11 00 00 00 F4 02 14", 0},                  {"C0 DE F1 11 00 00 00 EF 03 14", 0},
      {"C0 DE F1 11 00 00 00 F4 03", 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    // A fresh address for each row, so the lookup below cannot find a record made by an earlier
    // row.
    const std::string sender = "10.6.0." + std::to_string(++row) + ":2348";
    Later l;
    Bytes bytes = Build(l);
    ByteBuilder header;
    header.hex(c.header);
    // the header replaces the first bytes (the 9-byte one is the whole reply)
    if (header.size() == 10)
      memcpy(bytes.data(), header.bytes().data(), 10);
    else
      bytes = header.bytes();
    CServerReply* reply = probe::Reply(bytes, nullptr, sender.c_str());
    // Without this mark a reply from an unknown sender is dropped, as the next test shows; with it
    // the parser creates the record, which then carries the LAN flag.
    reply->lanSource = 1;
    EXPECT_EQ(query_ParseRedStormReply(reply), c.game ? 0 : -1) << row;
    if (c.game == 0) continue;
    CServerRecord* record = srv_FindServer(c.game, sender);
    ASSERT_NE(record, nullptr) << row;
    EXPECT_EQ(record->gameType.load(), c.game) << row;
    EXPECT_EQ(record->lanFlag.load(), 1) << row;
  }
}

TEST_F(RedStormTest, UnknownSendersWithoutTheLanFlagAreDropped) {
  EXPECT_EQ(query_ParseRedStormReply(probe::Reply(Build(Later()), nullptr, "10.6.1.1:2348")), -1);
  EXPECT_EQ(srv_FindServer(GAME_GHOSTRECON, "10.6.1.1:2348"), nullptr);
  EXPECT_EQ(query_ParseRedStormReply(nullptr), -1);
  // Raised last, because from here on even a valid reply for a known server is refused with -1 and
  // would prove nothing about the sender.
  g_shutdown = 1;
  EXPECT_EQ(Parse(Build(Later()), Server()), -1);
}

// Shows what the parser changes on the way in: a run of four equal letters shrinks to three while
// three spaces stay, the modification becomes lower case, and a maximum of 100 players is limited
// to 65. The second reply goes to the same record to show that the password flags are cleared
// again and players no longer listed are removed.
TEST_F(RedStormTest, ServerFieldsPlayersAndTexts) {
  CServerRecord* server = Server(GAME_SUMOFALLFEARS);
  Later l;
  l.name = "Red   Stoooorm";
  l.maxPlayers = 100;
  l.currentPlayers = 2;
  ASSERT_EQ(Parse(Build(l), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_GHOSTRECON);
  EXPECT_EQ(probe::Name(server), "Red   Stooorm");
  EXPECT_EQ(probe::Map(server), "Mountain");
  EXPECT_EQ(Text(server, SRV_TEXT_MODIFICATION), "origmiss");
  EXPECT_EQ(server->passwordFlag.load(), 1);
  EXPECT_EQ(server->passwordFlag2.load(), 1);
  EXPECT_EQ(server->maxPlayers.load(), 65);
  EXPECT_EQ(server->currentPlayers.load(), 2);
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), "2346");
  EXPECT_EQ(Rule(server, "Dedicated"), "True");
  EXPECT_EQ(Rule(server, "Status"), "Playing");
  EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), "Solo");
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), "Welcome");
  EXPECT_EQ(Rule(server, "Respawn"), "Team");
  EXPECT_EQ(server->infoReceived.load(), 1);
  EXPECT_EQ(server->playersReceived.load(), 1);

  l.password = 0;
  l.players = {"beta"};
  l.currentPlayers = 1;
  ASSERT_EQ(Parse(Build(l), server), 0);
  EXPECT_EQ(server->passwordFlag.load(), 0);
  EXPECT_EQ(server->passwordFlag2.load(), 0);
  // the id is the running number: "beta" is player 0 now, and player 1 left
  EXPECT_EQ(probe::PlayerNames(server), std::vector<std::string>{"beta"});
}

// The last row gives status 9, which has no text of its own and must yield an empty rule rather
// than fail the parse.
TEST_F(RedStormTest, StatusModeAndRespawnTexts) {
  struct Case {
    int status, mode, respawn;
    const char *statusText, *modeText, *respawnText;
  } const cases[] = {
      {3, 2, 1, "Joining", "CO-OP", "Individual"}, {4, 3, 2, "Playing", "Solo", "Team"},
      {5, 4, 3, "Debreifing", "Team", "Infinite"}, {9, 1, 0, "", "Last Man Standing", "None"},
  };
  for (const Case& c : cases) {
    CServerRecord* server = Server();
    Later l;
    l.status = c.status;
    l.mode = c.mode;
    l.respawn = c.respawn;
    ASSERT_EQ(Parse(Build(l), server), 0);
    EXPECT_EQ(Rule(server, "Status"), c.statusText);
    EXPECT_EQ(Text(server, SRV_TEXT_GAMETYPE), c.modeText);
    EXPECT_EQ(Rule(server, "Respawn"), c.respawnText);
  }
}

// The times are formatted differently: 900 seconds become 15 minutes, the two timers keep two
// decimals (12.5 gives "12.50"), and the respawn times lose their fraction (5.4 gives "5").
TEST_F(RedStormTest, GhostReconSettingsAtTheirOffsets) {
  CServerRecord* server = Server();
  Later l;
  l.settings = GhostReconBlock().bytes();
  ASSERT_EQ(Parse(Build(l), server), 0);
  const std::pair<const char*, const char*> rules[] = {
      {"sv_timelimit", "15"},
      {"Allow voting", "True"},
      {"Auto-start timer", "30.00"},
      {"After-action timer", "12.50"},
      {"Respawn minimum time", "5"},
      {"Respawn maximum time", "60"},
      {"Respawn invulnerability time", "3"},
      {"Difficulty", "Elite"},
      {"Respawn count", "7"},
      {"Random insertion zones", "True"},
      {"Allow observers", "False"},
      {"Arcade mode", "True"},
      {"AI backup", "False"},
      {"Max IFF", "Reticule"},
      {"Use threat indicator", "True"},
      {"Available kits", "rifle,sniper"},
      {"Next map", "Same"},
      {"Map reps", "4"},
  };
  for (const auto& rule : rules) EXPECT_EQ(Rule(server, rule.first), rule.second) << rule.first;
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "15");
}

// The settings past the player entries move with the number of entries:
// read at the one-entry offsets, a reply with several players showed the
// bytes of other fields.
TEST_F(RedStormTest, GhostReconSettingsMoveWithThePlayerEntries) {
  for (size_t entries : {1u, 2u, 4u, 9u}) {
    Later l;
    l.players.clear();
    for (size_t i = 0; i < entries; ++i) l.players.push_back("player" + std::to_string(i));
    l.currentPlayers = static_cast<uint32_t>(entries);
    l.settings = GhostReconBlock(entries).bytes();
    CServerRecord* server = Server();
    ASSERT_EQ(Parse(Build(l), server), 0);
    const std::pair<const char*, const char*> rules[] = {
        {"sv_timelimit", "15"},          {"Allow voting", "True"},     {"Auto-start timer", "30.00"},
        {"Respawn invulnerability time", "3"}, {"Difficulty", "Elite"}, {"Respawn count", "7"},
        {"Allow observers", "False"},    {"Max IFF", "Reticule"},      {"Use threat indicator", "True"},
        {"Available kits", "rifle,sniper"}, {"Map reps", "4"},
    };
    for (const auto& rule : rules) EXPECT_EQ(Rule(server, rule.first), rule.second) << rule.first << " " << entries;
  }
}

// The time limit and voting rules must stay unset for this game, and a time limit text stored
// earlier has to survive the parse.
TEST_F(RedStormTest, SumOfAllFearsSettingsAtTheirOffsets) {
  CServerRecord* server = Server(GAME_SUMOFALLFEARS);
  srv_SetText(server, SRV_TEXT_TIMELIMIT, "kept");
  Later l;
  l.kind = 13;
  l.settings = SumOfAllFearsBlock().bytes();
  ASSERT_EQ(Parse(Build(l), server), 0);
  const std::pair<const char*, const char*> rules[] = {
      {"Auto-start timer", "No timeout"},
      {"After-action timer", "45.00"},
      {"Difficulty", "Medium"},
      {"Respawn count", "3"},
      {"Allow observers", "True"},
      {"Allow auto-targeting", "False"},
      {"Show all enemies", "True"},
      {"Arcade mode", "False"},
      {"AI backup", "True"},
      {"Max IFF", "Names"},
      {"Use threat indicator", "False"},
      {"Available kits", ""},
      {"Next map", "Random"},
      {"Map reps", "9"},
      {"sv_timelimit", "(none)"},
      {"Allow voting", "(none)"},
  };
  for (const auto& rule : rules) EXPECT_EQ(Rule(server, rule.first), rule.second) << rule.first;
  EXPECT_EQ(Text(server, SRV_TEXT_TIMELIMIT), "kept");
}

// Both bytes get the same value, which tests two settings per row. Values past the last choice, 3
// and 5 here, fall back to the first one. Kinds 13 and 14 share one layout, while Ghost Recon has
// its own offsets and difficulty names.
TEST_F(RedStormTest, ChoicesOfTheSettings) {
  struct Case {
    int kind;
    size_t difficultyAt, iffAt;
    int value;
    const char *difficulty, *iff;
  } const cases[] = {
      {20, 75, 92, 0, "Recruit", "Off"},  {20, 75, 92, 1, "Veteran", "Reticule"}, {20, 75, 92, 2, "Elite", "Names"},
      {20, 75, 92, 3, "Recruit", "Off"},  {13, 63, 82, 0, "Easy", "Off"},         {13, 63, 82, 1, "Medium", "Reticule"},
      {13, 63, 82, 2, "Hard", "Names"},   {14, 63, 82, 5, "Easy", "Off"},
  };
  for (const Case& c : cases) {
    Block k = c.kind == 20 ? GhostReconBlock() : SumOfAllFearsBlock();
    k.u8(c.difficultyAt, static_cast<uint8_t>(c.value)).u8(c.iffAt, static_cast<uint8_t>(c.value));
    Later l;
    l.kind = c.kind;
    l.settings = k.bytes();
    CServerRecord* server = Server();
    ASSERT_EQ(Parse(Build(l), server), 0);
    EXPECT_EQ(Rule(server, "Difficulty"), c.difficulty) << c.kind << " " << c.value;
    EXPECT_EQ(Rule(server, "Max IFF"), c.iff) << c.kind << " " << c.value;
  }
}

TEST_F(RedStormTest, ReplyEndingInsideTheSettingsKeepsWhatWasRead) {
  Later l;
  l.settings = GhostReconBlock().bytes();
  const Bytes full = Build(l);
  // Start of the settings within the reply. Adding a placed block offset gives the length that
  // cuts the reply just before that offset.
  const size_t base = full.size() - l.settings.size();
  CServerRecord* server = Server();
  srv_SetRule(server, "Allow observers", "from before", 1);
  srv_SetRule(server, "Map reps", "from before", 1);
  // Used only for its place method, so the cuts follow the same two-entry shift as the bytes in
  // the reply.
  const Block k = GhostReconBlock();
  // the block ends right after "Random insertion zones" (offset 83)
  ASSERT_EQ(query_ParseRedStormReply(probe::Reply(full, base + k.place(84), server)), 0);
  EXPECT_EQ(Rule(server, "Random insertion zones"), "True");
  EXPECT_EQ(Rule(server, "Respawn count"), "7");
  EXPECT_EQ(Rule(server, "Allow observers"), "from before");
  EXPECT_EQ(Rule(server, "Map reps"), "from before");
  // the block ends inside the kits text: nothing after it is read
  ASSERT_EQ(query_ParseRedStormReply(probe::Reply(full, base + k.place(103 + 5), server)), 0);
  EXPECT_EQ(Rule(server, "Use threat indicator"), "True");
  EXPECT_EQ(Rule(server, "Available kits"), "(none)");
  EXPECT_EQ(Rule(server, "Next map"), "(none)");
}

// The reply announces four players but holds two complete names; the third claims 500 bytes where
// 45 follow. The parse still succeeds, keeps the announced count of 4 and the two names, and reads
// none of the fields behind the list.
TEST_F(RedStormTest, PlayerNameRunningPastTheEndEndsTheList) {
  ByteBuilder b;
  b.hex("C0 DE F1 11 00 00 00 F4 03 14").zeros(15);
  for (const char* text : {"name", "map", "x", "mod"}) LText(b, text);
  b.u8(0).u8(0).u32(8).u32(4);
  LText(b, "one");
  LText(b, "two");
  // the third name claims more bytes than follow it
  b.u32(500).text("three").zeros(40);
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(b.bytes(), server), 0);
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(server->currentPlayers.load(), 4);
  EXPECT_EQ(server->playersReceived.load(), 1);
  EXPECT_EQ(Rule(server, "Dedicated"), "(none)");
}

TEST_F(RedStormTest, LengthFieldsFromTheWireAreClamped) {
  struct Case {
    const char* what;
    uint32_t length;
  } const cases[] = {{"past the end", 0xFFFFFFF0u}, {"one too many", 0}, {"negative as signed", 0x80000000u}};
  for (const Case& c : cases) {
    ByteBuilder b;
    b.hex("C0 DE F1 11 00 00 00 F4 03 14").zeros(15);
    LText(b, "name");
    // A length of 0 in the table stands for 5, one more than the four characters of "map" plus
    // nothing behind it could ever fill.
    const uint32_t length = c.length ? c.length : 5;
    b.u32(length).text("map");  // claims more than is there
    CServerRecord* server = Server();
    srv_SetMap(server, "previous");
    ASSERT_EQ(Parse(b.bytes(), server), 0) << c.what;
    EXPECT_EQ(probe::Name(server), "name") << c.what;
    EXPECT_EQ(probe::Map(server), "previous") << c.what;
  }
}

// Limits what is stored, not how far the parser moves: it must step over all 3000 comment bytes to
// find the settings, though it keeps 1023. The name ends at its zero byte, and the 40 equal
// letters before it shrink to three.
TEST_F(RedStormTest, TextsAreCutToTheWorkBuffer) {
  Later l;
  l.comments = std::string(3000, 'c');
  l.name = std::string(40, 'a') + std::string(1, '\0') + "hidden";
  l.settings = GhostReconBlock().bytes();
  CServerRecord* server = Server();
  ASSERT_EQ(Parse(Build(l), server), 0);
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), std::string(1023, 'c'));
  EXPECT_EQ(probe::Name(server), "aaa");
  // the fields after the long text are still found
  EXPECT_EQ(Rule(server, "Map reps"), "4");
}

// Ten bytes are the shortest accepted reply, since the kind byte is the tenth. The loop runs up to
// and including the full length, so the last pass parses everything and the map repetitions can be
// checked afterwards.
TEST_F(RedStormTest, EveryCutStaysInsideTheReply) {
  for (int kind : {20, 13}) {
    Later l;
    l.kind = kind;
    l.settings = (kind == 20 ? GhostReconBlock() : SumOfAllFearsBlock()).bytes();
    const Bytes full = Build(l);
    CServerRecord* server = Server();
    for (size_t length = 0; length <= full.size(); ++length)
      EXPECT_EQ(query_ParseRedStormReply(probe::Reply(full, length, server)), length >= 10 ? 0 : -1) << length;
    EXPECT_EQ(Rule(server, "Map reps"), kind == 20 ? "4" : "9");
  }
}

// ---- the older form -----------------------------------------------------------------------

ByteBuilder& SText(ByteBuilder& b, const std::string& text) {
  return b.u16(static_cast<uint16_t>(text.size())).text(text);
}

// The header string fills bytes 7 to 9 and the marks bytes 10 and 11. The counts are raw bytes
// because their number and order differ by game, so each test spells them out.
struct Older {
  const char* header = "EF 03 02";
  uint8_t mark10 = 0, mark11 = 0;
  std::string name = "Rainbow", comments = "Hello";
  uint16_t port = 2348;
  Bytes counts;  // the bytes after the port
  std::vector<std::string> names;
};

Bytes Build(const Older& o) {
  ByteBuilder b;
  b.hex("C0 DE F1 11 00 00 00").hex(o.header).u8(o.mark10).u8(o.mark11);
  // Compares the text of the header, so it has to be written exactly like this to select the other
  // layout. That layout starts the name at offset 12 instead of 17 and carries no comments; the
  // comments field is then ignored.
  const bool fears = std::string(o.header) == "F4 03 0D";
  if (fears) {
    SText(b, o.name).u8(0);
    SText(b, "skipped").u16(o.port);
  } else {
    b.zeros(5);
    SText(b, o.name);
    SText(b, o.comments).u16(o.port);
  }
  b.append(o.counts);
  for (const std::string& n : o.names) SText(b, n);
  return b.bytes();
}

// Its Parse hides the inherited one, so the same call in these tests reaches the older form's
// parser, while Server is shared.
class RainbowSixTest : public RedStormTest {
 protected:
  static int Parse(const Bytes& bytes, CServerRecord* server) {
    return query_ParseRainbowSixReply(probe::Reply(bytes, server));
  }
};

// Both the count and the list stop at 32: names p32 to p39 are in the reply but must not be
// stored. The maximum of 16 is not taken from the reply, whose only count byte is 40.
TEST_F(RainbowSixTest, RainbowSixCountsAreCappedAt32) {
  Older o;
  o.counts = {40};
  for (int i = 0; i < 40; ++i) o.names.push_back("p" + std::to_string(i));
  CServerRecord* server = Server(GAME_RAINBOWSIX);
  ASSERT_EQ(Parse(Build(o), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_RAINBOWSIX);
  EXPECT_EQ(probe::Name(server), "Rainbow");
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), "Hello");
  EXPECT_EQ(server->currentPlayers.load(), 32);
  EXPECT_EQ(server->maxPlayers.load(), 16);
  const auto names = probe::PlayerNames(server);
  ASSERT_EQ(names.size(), 32u);
  EXPECT_EQ(names.front(), "p0");
  EXPECT_EQ(names.back(), "p31");
}

// The filler byte 99 differs from the real maximum of 10, so reading at the wrong position shows
// up at once. After the maximum and the current count come five bytes, then the names.
TEST_F(RainbowSixTest, RogueSpearLayoutMarks) {
  struct Case {
    uint8_t mark10, mark11;
    Bytes counts;
  } const cases[] = {
      // marks 2, 2: the maximum players right after the port bytes
      {2, 2, {10, 2, 0, 0, 0, 0, 0}},
      // other marks: one byte more before it
      {2, 1, {99, 10, 2, 0, 0, 0, 0, 0}},
      {0, 0, {99, 10, 2, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Older o;
    o.header = "EF 03 05";
    o.mark10 = c.mark10;
    o.mark11 = c.mark11;
    o.counts = c.counts;
    o.names = {"rs1", "rs2"};
    CServerRecord* server = Server(GAME_RAINBOWSIX);
    ASSERT_EQ(Parse(Build(o), server), 0);
    EXPECT_EQ(server->gameType.load(), GAME_ROGUESPEAR);
    EXPECT_EQ(server->maxPlayers.load(), 10) << int(c.mark10) << int(c.mark11);
    EXPECT_EQ(server->currentPlayers.load(), 2);
    EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"rs1", "rs2"}));
  }
}

// The count of 5 is stored without any names, and the players still count as received. A comments
// text from before stays, as this layout brings none.
TEST_F(RainbowSixTest, EarlySumOfAllFearsHasAPortAndNoNames) {
  Older o;
  o.header = "F4 03 0D";
  o.port = 7777;
  o.counts = {5};
  CServerRecord* server = Server(GAME_RAINBOWSIX);
  srv_SetText(server, SRV_TEXT_COMMENTS, "kept");
  ASSERT_EQ(Parse(Build(o), server), 0);
  EXPECT_EQ(server->gameType.load(), GAME_SUMOFALLFEARS);
  EXPECT_EQ(probe::Name(server), "Rainbow");
  EXPECT_EQ(Text(server, SRV_TEXT_JOINPORT), "7777");
  EXPECT_EQ(Text(server, SRV_TEXT_COMMENTS), "kept");
  EXPECT_EQ(server->currentPlayers.load(), 5);
  EXPECT_EQ(server->maxPlayers.load(), 16);
  EXPECT_TRUE(probe::Players(server).empty());
  EXPECT_EQ(server->playersReceived.load(), 1);
}

TEST_F(RainbowSixTest, WrongHeadersAreDroppedAndCutsStayInside) {
  // "F4 03 14" is the Ghost Recon header that the later form's parser accepts; this parser must
  // refuse it.
  for (const char* header : {"EF 03 03", "F4 03 14", "00 00 00"}) {
    Older o;
    o.header = header;
    o.counts = {0};
    EXPECT_EQ(Parse(Build(o), Server()), -1) << header;
  }
  Older o;
  o.header = "EF 03 05";
  o.counts = {99, 10, 3, 0, 0, 0, 0, 0};
  o.names = {"a", "b", "c"};
  // A 2000-byte name makes most of the cuts fall inside a text. On the full reply its run of equal
  // letters shrinks to "nnn", and the fields behind it are still found.
  o.name = std::string(2000, 'n');
  const Bytes full = Build(o);
  CServerRecord* server = Server(GAME_RAINBOWSIX);
  for (size_t length = 0; length <= full.size(); ++length)
    EXPECT_EQ(query_ParseRainbowSixReply(probe::Reply(full, length, server)), length >= 10 ? 0 : -1) << length;
  EXPECT_EQ(probe::PlayerNames(server), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(probe::Name(server), "nnn");
}

}  // namespace

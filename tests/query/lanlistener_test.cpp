// LAN receiving without a network: which parser each datagram reaches, what
// is kept of it, the subnet rule of the game-36 answer, the parser pool's
// bounds and the three LAN-only parsers.
#include "query/lanlistener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/intern.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "query/parse_directplay.h"
#include "query/parse_doom3.h"
#include "query/parse_freedomforce.h"
#include "query/parse_gamespy.h"
#include "query/parse_gamespy2.h"
#include "query/parse_halflife.h"
#include "query/parse_netquake.h"
#include "query/parse_redstorm.h"
#include "query/parse_tribes.h"
#include "query/parse_tribes2.h"
#include "query/parse_unreal2.h"
#include "query/replycommon.h"
#include "query/stopflags.h"
#include "tests/query/record_probe.h"
#include "tests/support/bytebuilder.h"

namespace {

Bytes Hex(const char* digits) { return ByteBuilder().hex(digits).bytes(); }
Bytes Text(const std::string& text) { return ByteBuilder().text(text).bytes(); }

// ---- classification ----------------------------------------------------------------------------

struct ClassCase {
  // The row is compared as well as the parser because some parsers serve two rows:
  // query_ParseGameSpyReply belongs to rows 7 and 17, query_ParseGameSpy2Reply to rows 4 and 6.
  // The parser alone would not show which rule matched.
  int row;
  ReplyParserFunction parser;
  Bytes datagram;
};

// Rows overlap, so their order counts: FF FF FF FF 49 has to give row 1 although the bare prefix
// FF FF FF FF is row 3. Several row 18 entries are near misses of earlier rows, such as 78 with
// three zeros where row 14 needs four, and show that an incomplete pattern falls through to the
// NetQuake parser.
TEST(LanClassification, BroadcastDatagramsFollowTheEighteenRows) {
  const ClassCase cases[] = {
      {1, query_ParseSourceReply, Hex("ff ff ff ff 49 11")},
      {2, query_ParseHalfLifeReply, Hex("ff ff ff ff 43")},
      {2, query_ParseHalfLifeReply, Hex("ff ff ff ff 44")},
      {2, query_ParseHalfLifeReply, Hex("ff ff ff ff 45")},
      {2, query_ParseHalfLifeReply, Hex("ff ff ff ff 6d")},
      {3, query_ParseQuake3Reply, ByteBuilder().hex("ff ff ff ff").text("statusResponse\n").bytes()},
      {3, query_ParseQuake3Reply, Hex("ff ff ff ff")},  // nothing after the prefix
      {4, query_ParseGameSpy2Reply, Hex("03 ff ff 00 00 01")},
      {5, query_ParseDoom3Reply, ByteBuilder().hex("ff ff").text("infoResponse").u8(0).bytes()},
      {5, query_ParseDoom3Reply, ByteBuilder().hex("ff ff").text("infoExResponse").bytes()},
      {6, query_ParseGameSpy2Reply, Hex("00 5d ac 81 00")},
      {7, query_ParseGameSpyReply, Text("\\hostname\\x")},
      {8, query_ParseFreedomForceReply, Hex("00 03 11 00 05")},
      {9, lan_ParseChunkedReply, Hex("00 02 5b")},
      {10, lan_ParseDescent3Reply, Hex("1f 00 00 cf")},
      {11, query_ParseTribesReply, Text("c")},
      {11, query_ParseTribesReply, Hex("10 01")},
      {12, query_ParseTribes2Reply, Hex("14 02 01 02 03 04 00")},
      {13, lan_ParseServReply, Text("SERV")},
      {14, query_ParseUnreal2Reply, Hex("78 00 00 00 00")},
      {14, query_ParseUnreal2Reply, Hex("7f 00 00 00 00 09")},
      {14, query_ParseUnreal2Reply, Hex("80 00 00 00 00")},
      {15, query_ParseRedStormReply, Hex("c0 de f1 11 00 00 00 f4 03 0d")},
      {15, query_ParseRedStormReply, Hex("c0 de f1 11 00 00 00 f4 03 0e")},
      {15, query_ParseRedStormReply, Hex("c0 de f1 11 00 00 00 f4 03 14")},
      {16, query_ParseRainbowSixReply, Hex("c0 de f1 11 00 00 00 f4 03 0f")},
      {16, query_ParseRainbowSixReply, Hex("c0 de f1 11 00 00 00 f4 03")},  // byte 9 missing
      {17, query_ParseGameSpyReply, Text("ARMYOPS \\x")},
      {17, query_ParseGameSpyReply, Text("armyops 2")},
      {17, query_ParseGameSpyReply, Text("Unreal 1")},
      {18, query_ParseNetQuakeReply, Hex("80 00 00 0c 83")},
      {18, query_ParseNetQuakeReply, Text("ARMYOPS")},        // no blank after it
      {18, query_ParseNetQuakeReply, Hex("ff ff 69 6e 66 6f")},  // "info" only
      {18, query_ParseNetQuakeReply, Hex("78 00 00 00")},     // one zero short
      {18, query_ParseNetQuakeReply, Hex("1f 00 00")},         // byte 3 missing
      {18, query_ParseNetQuakeReply, Hex("00")},
      {18, query_ParseNetQuakeReply, Bytes{}},
  };
  for (const ClassCase& c : cases) {
    // the datagram in a block of its own size, so a read past it is seen
    std::vector<BYTE> exact(c.datagram.begin(), c.datagram.end());
    // Starts at 0, a value no case expects, so a classifier that forgets to write the row fails
    // the check.
    int row = 0;
    // An empty datagram goes in as a null pointer with length 0, so the classifier has to test the
    // length before it reads a byte.
    EXPECT_EQ(lan_ClassifyBroadcastDatagram(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()),
                                            &row),
              c.parser)
        << "row " << c.row;
    EXPECT_EQ(row, c.row);
  }
}

// The out value here is a DirectPlay flag, not a row number. A leading 5C is shared by two
// parsers: 5C 00 B0 FA goes to DirectPlay with the flag set, while a text starting with a
// backslash, or the lone byte 5C, goes to GameSpy with the flag 0.
TEST(LanClassification, ListenerChunksFollowTheListenerRules) {
  struct Case {
    ReplyParserFunction parser;
    int directPlay;
    Bytes chunk;
  } cases[] = {
      {query_ParseSourceReply, 0, Hex("ff ff ff ff 49")},
      {query_ParseHalfLifeReply, 0, Hex("ff ff ff ff 6d")},
      {query_ParseQuake3Reply, 0, Hex("ff ff ff ff 6e")},
      {query_ParseDirectPlayReply, 1, Hex("5c 00 b0 fa 01 00")},
      {query_ParseGameSpyReply, 0, Text("\\hostname\\x")},
      {lan_ParseDescent3Reply, 0, Hex("1f 01 02 cf")},
      {query_ParseTribesReply, 0, Text("c")},
      {query_ParseTribes2Reply, 0, Hex("14 02 01 02 03 04")},
      {query_ParseRedStormReply, 0, Hex("c0 de f1 11 00 00 00 f4 03 14")},
      {query_ParseRainbowSixReply, 0, Hex("c0 de f1 11")},
      // what only the broadcast socket knows goes to the NetQuake parser here
      {query_ParseNetQuakeReply, 0, Hex("00 02 5b")},
      {query_ParseNetQuakeReply, 0, Text("SERV")},
      {query_ParseNetQuakeReply, 0, Hex("03 ff ff 00 00")},
      {query_ParseNetQuakeReply, 0, Text("UNREAL x")},
      {query_ParseGameSpyReply, 0, Hex("5c")},  // too short for B0 FA
  };
  for (const auto& c : cases) {
    std::vector<BYTE> exact(c.chunk.begin(), c.chunk.end());
    // Set to -1 beforehand so that the expected 0 must have been written by the call.
    int directPlay = -1;
    EXPECT_EQ(lan_ClassifyListenerChunk(exact.data(), static_cast<int>(exact.size()), &directPlay), c.parser);
    EXPECT_EQ(directPlay, c.directPlay);
  }
}

// The trim looks for the pair 00 FF behind a leading 00 02 and keeps what starts at the FF. In 00
// 02 41 00 FF FF FF FF 49 the pair begins at index 3, so the offset is 4 and 9 - 4 = 5 bytes are
// kept. With 00 02 00 FF just one byte would remain, so the result is -1, yet offset and answer
// are still reported.
TEST(LanClassification, ChunkedPrefixWithMarkerKeepsTheTailAndAsksForTheAnswer) {
  struct Case {
    const char* datagram;
    int kept, offset, answer;
  } cases[] = {
      {"00 02 5b 4e 3a 78 5d", 7, 0, 0},        // no 00 FF: kept whole
      {"00 02 41 00 ff ff ff ff 49", 5, 4, 1},  // from the FF on
      {"00 02 00 ff 5c", 2, 3, 1},
      {"00 02 00 ff", -1, 3, 1},                // fewer than 2 bytes remain
      {"00 02 41 42 00", 5, 0, 0},              // a 00 at the end: no pair
      {"00 ff 00 ff 01", 5, 0, 0},              // not 00 02
      {"00", 1, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes datagram = Hex(c.datagram);
    int offset = -1, answer = -1;
    EXPECT_EQ(lan_TrimBroadcastDatagram(datagram.data(), static_cast<int>(datagram.size()), &offset, &answer),
              c.kept)
        << c.datagram;
    EXPECT_EQ(offset, c.offset) << c.datagram;
    EXPECT_EQ(answer, c.answer) << c.datagram;
  }
}

TEST(LanSubnets, SendersOnTheInterfacesSubnetsOnly) {
  // Gives the address in network byte order, as inet_pton writes it. Addresses, masks and senders
  // all pass through here, so they can be masked and compared without converting any of them.
  auto a = [](const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
  };
  const std::vector<LanInterface> interfaces = {
      {a("192.168.1.20"), a("255.255.255.0")},
      {a("10.7.0.1"), a("255.255.0.0")},
      {a("203.0.113.9"), a("0.0.0.0")},  // a zero mask makes nothing local
  };
  struct Case {
    const char* sender;
    int local;
  } cases[] = {
      {"192.168.1.1", 1}, {"192.168.1.255", 1}, {"192.168.2.1", 0}, {"10.7.200.3", 1},
      {"10.8.0.1", 0},    {"8.8.8.8", 0},       {"203.0.113.10", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lan_IsOnSubnet(a(c.sender), interfaces), c.local) << c.sender;
  EXPECT_EQ(lan_IsOnSubnet(a("1.2.3.4"), {}), 0);

  // the loopback interface is always there
  EXPECT_EQ(lan_IsOnSubnet(a("127.0.0.1"), lan_ReadInterfaces()), 1);
}

// ---- the parser pool --------------------------------------------------------------------------------

std::atomic<int> g_gateOpen{0};
// Counts the replies whose parser got past the gate. It is atomic because several pool workers may
// add to it at once.
std::atomic<int> g_parsed{0};

// Stands in for a real parser and holds its worker until the gate opens, which lets the test fill
// the queue behind it. It disposes of the reply through query_DropReply, since a parser owns what
// it is handed. A worker in here cannot return while the gate stays shut.
int GateParser(CServerReply* reply) {
  while (!g_gateOpen.load()) std::this_thread::yield();
  ++g_parsed;
  return query_DropReply(reply);
}

TEST(LanParserPool, QueueIsBoundedAndStopFreesWhatIsLeft) {
  // This flag has to be clear first: the end of the test shows that submissions are refused while
  // it is set.
  g_lanShutdown = 0;
  g_gateOpen = 0;
  g_parsed = 0;
  const BYTE byte = 1;
  // the workers block on the first replies, the rest fill the queue
  int queued = 0;
  // Offers 50 replies more than the workers and the queue can hold together, so some must be
  // refused. No pointer to a refused reply is kept here, which leaves freeing it to
  // lan_SubmitReply.
  for (int i = 0; i < LAN_PARSER_THREADS + LAN_PARSER_QUEUE_MAX + 50; ++i)
    queued += lan_SubmitReply(GateParser, query_NewReplyFrom(&byte, 1));
  // The accepted number is a range because it depends on timing: if no worker has taken a reply
  // before the queue is full it is LAN_PARSER_QUEUE_MAX, and if all of them hold one it is larger
  // by LAN_PARSER_THREADS.
  EXPECT_GE(queued, LAN_PARSER_QUEUE_MAX);
  EXPECT_LE(queued, LAN_PARSER_THREADS + LAN_PARSER_QUEUE_MAX);
  // The gate must open before the wait, or the workers would spin in GateParser until the 10
  // seconds ran out.
  g_gateOpen = 1;
  ASSERT_EQ(lan_WaitParsersIdle(10000), 1);
  EXPECT_EQ(g_parsed.load(), queued);

  // after a stop the pool starts again; queued replies are freed unparsed
  g_gateOpen = 0;
  g_parsed = 0;
  for (int i = 0; i < 10; ++i) lan_SubmitReply(GateParser, query_NewReplyFrom(&byte, 1));
  // The test thread is busy in lan_StopParserPool while workers may still be held at the gate, so
  // another thread has to open it. The 20 ms let the stop begin first; if the gate opened earlier,
  // the workers could go on to parse replies that should be freed from the queue.
  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_gateOpen = 1;
  });
  lan_StopParserPool();
  opener.join();
  // A worker can hold one reply at the gate when the stop begins, so no more than one per worker
  // may be counted.
  EXPECT_LE(g_parsed.load(), LAN_PARSER_THREADS);

  // nothing is queued once the LAN is shut down
  g_lanShutdown = 1;
  EXPECT_EQ(lan_SubmitReply(GateParser, query_NewReplyFrom(&byte, 1)), 0);
  g_lanShutdown = 0;
  // The shutdown flag is cleared again before this call, so the null parser is the one reason left
  // for the refusal.
  EXPECT_EQ(lan_SubmitReply(nullptr, query_NewReplyFrom(&byte, 1)), 0);
  lan_StopParserPool();
}

// ---- the LAN-only parsers ------------------------------------------------------------------------------

class LanParserTest : public ::testing::Test {
 protected:
  // The interning and the registries come first because the sets and records made afterwards rest
  // on them. The cap is reset because one test lowers it to 2, which would otherwise carry over
  // into the next test.
  void SetUp() override {
    str_InternInit();
    srv_InitRegistries();
    g_shutdown = 0;
    g_lanShutdown = 0;
    query_ResetLanRecordCap();
    g_pViewFramework = new CViewFramework;
    // Fetches the LAN folder's set, so that a test can check that a parser has put its record
    // there as well as in the registry.
    m_lanSet = g_pViewFramework->GetOrCreateSet(REPLY_LAN_FOLDER);
  }
  void TearDown() override {
    // The fixture's reference to the set is released before the framework it came from is deleted.
    m_lanSet.reset();
    delete g_pViewFramework;
    g_pViewFramework = nullptr;
    g_shutdown = 0;
    g_lanShutdown = 0;
  }
  // The registries are freed once after the last test and not in TearDown, and the tests use
  // sender addresses that differ from one test to the next.
  static void TearDownTestSuite() { srv_FreeRegistries(); }

  // Wraps bytes as a reply from the given sender; a length below the full size presents a cut
  // datagram, and the default SIZE_MAX means all of it. The parser it is passed to takes the reply
  // over, so the tests do not free it.
  static CServerReply* Lan(const Bytes& bytes, const char* sender, size_t length = SIZE_MAX) {
    CServerReply* reply = probe::Reply(bytes, length == SIZE_MAX ? bytes.size() : length, nullptr, sender);
    // Marks the reply as coming from the LAN, which is what lets a parser make a record for a
    // sender it does not know yet. With 0 such a reply is dropped.
    reply->lanSource = 1;
    reply->ipFlag = 1;
    return reply;
  }
  bool InLanSet(CServerRecord* record) { return m_lanSet->IsIncluded(record) == 1; }

  CServerSetPtr m_lanSet;
};

// Builds a reply whose fields are separated by filler bytes that are not zero. A parser that lands
// one byte off a count reads 0xAA, which is -86 as a signed byte, and so fails the check instead
// of finding a plausible number.
Bytes Descent3(const std::string& name, const std::string& map, int current, int maximum) {
  return ByteBuilder()
      .hex("1f 00 00 cf")
      .zeros(16)
      .cstr(name)
      .u8(0x55)
      .cstr(map)
      .u8(0x55)
      .cstr("Anarchy")
      .u8(0xAA)
      .u8(0xAA)
      .u8(static_cast<uint8_t>(current))
      .u8(0xAA)
      .u8(static_cast<uint8_t>(maximum))
      .bytes();
}

TEST_F(LanParserTest, Descent3ReplyMakesALanRecord) {
  const Bytes reply = Descent3("Pyro   Pit!!!!!!", "Retribution.d3l", 3, 8);
  ASSERT_EQ(lan_ParseDescent3Reply(Lan(reply, "192.168.3.4:2092")), 0);
  CServerRecord* record = srv_FindServer(GAME_DESCENT3, "192.168.3.4:2092");
  ASSERT_NE(record, nullptr);
  // 16 characters go in and 13 come out: the run of six exclamation marks is shortened to three,
  // while the run of three blanks stays as it is.
  EXPECT_EQ(probe::Name(record), "Pyro   Pit!!!");
  EXPECT_EQ(probe::Map(record), "Retribution.d3l");
  EXPECT_EQ(record->currentPlayers.load(), 3);
  EXPECT_EQ(record->maxPlayers.load(), 8);
  EXPECT_EQ(record->treeItemCode.load(), 0x9000000Fu);
  EXPECT_EQ(record->lanFlag.load(), 1);
  EXPECT_EQ(record->averagePing.load(), 0);
  EXPECT_TRUE(probe::Players(record).empty());
  EXPECT_TRUE(InLanSet(record));

  // negative counts are signed bytes
  ASSERT_EQ(lan_ParseDescent3Reply(Lan(Descent3("x", "y", -1, 0x80), "192.168.3.4:2092")), 0);
  // The record pointer from the first reply is still used, so a second reply from the same address
  // has to update that record in place. The bytes FF and 80 must read as -1 and -128, not as 255
  // and 128.
  EXPECT_EQ(record->currentPlayers.load(), -1);
  EXPECT_EQ(record->maxPlayers.load(), -128);
}

TEST_F(LanParserTest, ShortDescent3DatagramsAreDropped) {
  const Bytes full = Descent3("name", "map", 2, 4);
  // every cut: inside the header, inside each text, and one byte short of the maximum
  for (size_t length = 0; length < full.size(); ++length) {
    // A sender of its own for each length means a record found below can come just from this cut.
    // The remainder keeps the last octet in its valid range.
    const std::string sender = "10.9.0." + std::to_string(length % 250) + ":2092";
    EXPECT_EQ(lan_ParseDescent3Reply(Lan(full, sender.c_str(), length)), -1) << length;
    EXPECT_EQ(srv_FindServer(GAME_DESCENT3, sender), nullptr) << length;
  }
  // The uncut datagram is accepted, so the failures above come from the missing bytes and not from
  // the builder.
  EXPECT_EQ(lan_ParseDescent3Reply(Lan(full, "10.9.1.1:2092")), 0);
}

TEST_F(LanParserTest, ChunkedReplyGivesNameMapPlayersAndFrags) {
  // The number in the key ties a player's chunks together: PLRN0 and PLRF0 both describe player 0.
  // The map keeps what follows the last backslash, so Worlds\NetGames\Strike becomes Strike, and
  // the unknown key junk is passed over.
  const Bytes reply = ByteBuilder()
                          .hex("00 02")
                          .text("[NAME:Shogo LAN][LEVL:Worlds\\NetGames\\Strike][PLRS:3]")
                          .text("[PLRN0:Sanjuro][PLRF0:12][junk:1]")
                          .bytes();
  ASSERT_EQ(lan_ParseChunkedReply(Lan(reply, "192.168.3.9:27888")), 0);
  CServerRecord* record = srv_FindServer(GAME_SHOGO, "192.168.3.9:27888");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(probe::Name(record), "Shogo LAN");
  EXPECT_EQ(probe::Map(record), "Strike");
  EXPECT_EQ(record->currentPlayers.load(), 3);
  // No chunk in this reply carries a maximum, so the 32 is supplied by the parser.
  EXPECT_EQ(record->maxPlayers.load(), 32);
  const std::vector<probe::Player> players = probe::Players(record);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].id, 0);
  EXPECT_EQ(players[0].name, "Sanjuro");
  EXPECT_EQ(players[0].frags, 12);
  EXPECT_EQ(record->treeItemCode.load(), 0x9000000Bu);
  EXPECT_TRUE(InLanSet(record));

  // the next reply names another player: the first one is purged
  const Bytes next = ByteBuilder().hex("00 02").text("[plrn7:Kura][PLRF7:99999999999][LEVL:\\Top]").bytes();
  ASSERT_EQ(lan_ParseChunkedReply(Lan(next, "192.168.3.9:27888")), 0);
  const std::vector<probe::Player> after = probe::Players(record);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, 7);
  EXPECT_EQ(after[0].name, "Kura");
  EXPECT_EQ(after[0].frags, 2147483647);  // clamped, never overflowed
  EXPECT_EQ(probe::Map(record), "\\Top");  // a leading backslash does not count
}

TEST_F(LanParserTest, ChunkRulesForStrayBrackets) {
  struct Case {
    const char* body;
    const char* name;
  } cases[] = {
      {"[NAME:a:b]", "a:b"},        // a colon in the value belongs to it
      {"[NAME:x[NAME:y]", "y"},     // a bracket restarts the chunk
      {"NAME:z]", "old"},           // no chunk opened
      {"[NAME]z:w]", "old"},        // ']' in the key does not end it: key "NAME]z"
      {"[NAME:unterminated", "old"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string sender = "192.168.4." + std::to_string(++n) + ":27888";
    CServerRecord* record =
        srv_Create("old", nullptr, sender.c_str(), nullptr, nullptr, nullptr, 0x9000000B, SRV_NO_FOLDER, 11);
    // The record is registered under the sender's address before the reply is parsed, so the
    // parser finds it instead of making one. A name that is still "old" afterwards proves that no
    // name chunk was accepted.
    srv_RegisterServer(GAME_SHOGO, record, 1);
    // Broken chunks are skipped without failing the reply, so the result is 0 in all cases, even
    // where nothing usable was found.
    ASSERT_EQ(lan_ParseChunkedReply(Lan(ByteBuilder().hex("00 02").text(c.body).bytes(), sender.c_str())), 0);
    EXPECT_EQ(probe::Name(record), c.name) << c.body;
  }
}

// Builds the fixed layout of 195 bytes: the tag at 0, the name at 4, the player at 68, the flags
// and counts from 132, the time limit at 142 and the maximum at 194.
Bytes Serv(const std::string& name, const std::string& player, int teamGame, int teamFrag, int current, int ko,
           int time, int maximum) {
  ByteBuilder b;
  b.text("SERV").cstr(name);
  // The padding is the start of the next slot minus the bytes written so far, so a text has to fit
  // its slot; a longer one would take this difference below zero.
  b.zeros(68 - b.bytes().size()).cstr(player);
  b.zeros(132 - b.bytes().size());
  b.u8(static_cast<uint8_t>(teamGame)).u8(static_cast<uint8_t>(teamFrag)).u8(static_cast<uint8_t>(current));
  b.u8(0).u8(static_cast<uint8_t>(ko));
  b.zeros(142 - b.bytes().size()).u8(static_cast<uint8_t>(time));
  b.zeros(194 - b.bytes().size()).u8(static_cast<uint8_t>(maximum));
  return b.bytes();
}

TEST_F(LanParserTest, ServReplyFillsTheFixedFields) {
  const Bytes reply = Serv("Cow Town", "Cartman", 1, 0, 3, 10, 20, 8);
  // Checks the builder itself: at 195 bytes the maximum at offset 194 is the last byte, which the
  // short datagram test relies on.
  ASSERT_EQ(reply.size(), 195u);
  ASSERT_EQ(lan_ParseServReply(Lan(reply, "192.168.3.7:10240")), 0);
  CServerRecord* record = srv_FindServer(GAME_SOUTHPARK, "192.168.3.7:10240");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(probe::Name(record), "Cow Town");
  EXPECT_EQ(probe::Text(record, SRV_TEXT_TEAMPLAY), "Yes");
  EXPECT_EQ(probe::Rule(record, "Team Game"), "Yes");
  EXPECT_EQ(probe::Rule(record, "Team Frag"), "No");
  EXPECT_EQ(probe::Rule(record, "KO Limit"), "10");
  EXPECT_EQ(probe::Text(record, SRV_TEXT_FRAGLIMIT), "10");
  EXPECT_EQ(probe::Rule(record, "Time Limit"), "20");
  EXPECT_EQ(probe::Text(record, SRV_TEXT_TIMELIMIT), "20");
  EXPECT_EQ(record->currentPlayers.load(), 3);
  EXPECT_EQ(record->maxPlayers.load(), 8);
  EXPECT_EQ(record->playersReceived.load(), 1);
  EXPECT_EQ(record->rulesReceived.load(), 1);
  EXPECT_EQ(probe::PlayerNames(record), (std::vector<std::string>{"Cartman"}));
  EXPECT_EQ(record->treeItemCode.load(), 0x90000017u);
  EXPECT_TRUE(InLanSet(record));

  // signed bytes; an empty player slot leaves no player
  ASSERT_EQ(lan_ParseServReply(Lan(Serv("Cow Town", "", 0, 1, 0, -1, -5, 8), "192.168.3.7:10240")), 0);
  EXPECT_EQ(probe::Rule(record, "KO Limit"), "-1");
  EXPECT_EQ(probe::Rule(record, "Time Limit"), "-5");
  EXPECT_EQ(probe::Text(record, SRV_TEXT_TEAMPLAY), "No");
  EXPECT_EQ(probe::Rule(record, "Team Frag"), "Yes");
  EXPECT_TRUE(probe::Players(record).empty());
}

TEST_F(LanParserTest, ShortServDatagramIsDropped) {
  const Bytes reply = Serv("Cow Town", "Kenny", 0, 0, 1, 1, 1, 4);
  // The lengths cut before and inside the tag, right behind it, within the player's slot, and one
  // byte short of the maximum.
  for (size_t length : {0u, 3u, 4u, 100u, 194u}) {
    EXPECT_EQ(lan_ParseServReply(Lan(reply, "192.168.3.8:10240", length)), -1) << length;
    EXPECT_EQ(srv_FindServer(GAME_SOUTHPARK, "192.168.3.8:10240"), nullptr);
  }
}

TEST_F(LanParserTest, UnknownSenderWithoutLanSourceAndShutDownAreDropped) {
  CServerReply* quiet = Lan(Serv("a", "b", 0, 0, 0, 0, 0, 0), "192.168.3.10:10240");
  // The datagram is complete, so the cleared mark is the one thing that can get it dropped.
  quiet->lanSource = 0;
  EXPECT_EQ(lan_ParseServReply(quiet), -1);
  EXPECT_EQ(srv_FindServer(GAME_SOUTHPARK, "192.168.3.10:10240"), nullptr);

  g_lanShutdown = 1;
  EXPECT_EQ(lan_ParseChunkedReply(Lan(Hex("00 02"), "192.168.3.11:27888")), -1);
  EXPECT_EQ(lan_ParseDescent3Reply(Lan(Descent3("a", "b", 1, 2), "192.168.3.11:2092")), -1);
  // Cleared before g_shutdown is set, so that each flag is shown to stop a parser without the
  // other.
  g_lanShutdown = 0;
  g_shutdown = 1;
  EXPECT_EQ(lan_ParseServReply(Lan(Serv("a", "b", 0, 0, 0, 0, 0, 0), "192.168.3.11:10240")), -1);
  g_shutdown = 0;
  EXPECT_EQ(srv_FindServer(GAME_SHOGO, "192.168.3.11:27888"), nullptr);
  EXPECT_EQ(lan_ParseDescent3Reply(nullptr), -1);
}

TEST_F(LanParserTest, LanRecordsCountAgainstTheCap) {
  // With two slots the senders ending in 1 and 2 get records and the third is refused with -1,
  // leaving nothing in the registry.
  query_ResetLanRecordCap(2);
  for (int n = 1; n <= 3; ++n) {
    const std::string sender = "192.168.6." + std::to_string(n) + ":27888";
    EXPECT_EQ(lan_ParseChunkedReply(Lan(ByteBuilder().hex("00 02").text("[NAME:x]").bytes(), sender.c_str())),
              n <= 2 ? 0 : -1);
  }
  EXPECT_EQ(srv_FindServer(GAME_SHOGO, "192.168.6.3:27888"), nullptr);
  EXPECT_EQ(query_LanRecordSlotsLeft(), 0);
}

}  // namespace
